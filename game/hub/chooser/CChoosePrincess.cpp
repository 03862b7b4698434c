/*
 * Runs the princess chooser as a module. The constructor opens the databases and then builds the
 * dialog on top of them. When the dialog reports a confirmation, ListenToMessage only notes the
 * target and starts a watch; DoPeriodical makes the switch once the delay has passed, and GoTo
 * records this module in the session before leaving.
 */
#include "game/hub/chooser/CChoosePrincess.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/chooser/CChoosePrincessDlg.h"

namespace {

constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";

}  // namespace

LxModule* CChoosePrincess::Create()
{
    return new CChoosePrincess;
}

CChoosePrincess::CChoosePrincess()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (app && app->GetViewport())
        app->GetViewport()->clearColour = PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    try {
        OpenDatabases();
        CreateDialog();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the raw dialog
        // pointer has to be freed here.
        DeleteDialog();
        throw;
    }
}

CChoosePrincess::~CChoosePrincess()
{
    try {
        DeleteDialog();
    } catch (const PexaError&) {
        // The screen is going; nothing is left to report to.
    }
}

void CChoosePrincess::OpenDatabases()
{
    int32_t entry = 0;
    for (const char* file : kResourceFiles) {
        // Open must answer the file's place in kResourceFiles, 0 for the first and 1 for the
        // second; any other answer counts as a failure.
        if (fResources.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget) != entry++)
            throw PexaError(kPexaErrCantOpen, 0, __FILE__, __LINE__,
                            std::string("The princess chooser cannot open ") + file);
    }
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CChoosePrincess::CreateDialog()
{
    fWatch = std::make_unique<Stopwatch>();
    // Created before the dialog, which is given a pointer to it; DeleteDialog frees them in the
    // reverse order.
    fDatabase = std::make_unique<CTrn2Database>(kGameDatabase, kLxSearchPath);
    fDialog = new CChoosePrincessDlg(fDatabase.get());
    if (!fBuilder.BuildScreen(fDialog, "CHOOSEPRINCESS", -1))
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "The screen database has no screen CHOOSEPRINCESS");
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(CChoosePrincessDlg::kDialogId);
    fDialog->AddListener(this);
    fDialog->SetBuilder(&fBuilder);
    fDialog->SetUpButtons(&fResources);
    fDialog->SetUpMovies();
    const PexaVector3 at = fDialog->GetPosition();
    // Only the depth changes; x and y stay where the screen database put them.
    fDialog->SetPosition(at.x, at.y, 500.0f);
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fDialog);
}

void CChoosePrincess::DeleteDialog()
{
    delete fDialog;
    fDialog = nullptr;
    fDatabase.reset();
    fWatch.reset();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
}

void CChoosePrincess::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == CChoosePrincessDlg::kConfirmed) {
        fTarget = "Mirror";
        // A second confirmation during the wait starts the delay again.
        fWatch->Restart(0);
        fSwitchPending = true;
        return;
    }
    LxModule::ListenToMessage(id, data);
}

void CChoosePrincess::DoPeriodical()
{
    if (!fSwitchPending || fWatch->Elapsed() <= kSwitchDelayMs)
        return;
    // Cleared before GoTo, so one confirmation leads to one switch.
    fSwitchPending = false;
    fWatch->Stop();
    GoTo(fTarget);
}

void CChoosePrincess::GoTo(const std::string& module)
{
    SessionRecord session;
    // The stored record is read first, so saving it back changes PrevModule alone.
    fDatabase->GetSession(session);
    session.PrevModule = "ChoosePrincess";
    fDatabase->SaveSession(session);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->GoToModule(module);
    LxModule::ListenToMessage(-100, nullptr);
}
