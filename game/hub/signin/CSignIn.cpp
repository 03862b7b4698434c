/*
 * Runs the sign-in screen from opening to hand-over. The constructor opens the databases, then
 * builds the dialog and registers as its listener. The dialog's closing message picks the next
 * module through RequestModule, and DoPeriodical makes the switch once the stopwatch has run long
 * enough. DeleteDialog undoes the set-up both on failure and at the end.
 */
#include "game/hub/signin/CSignIn.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/signin/CSigninDlg.h"

namespace {

constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";
constexpr int32_t kReadMode = 1;
constexpr int32_t kReadWriteMode = 2;

}  // namespace

LxModule* CSignIn::Create()
{
    return new CSignIn;
}

CSignIn::CSignIn()
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        if (PexaViewport* viewport = app->GetViewport())
            viewport->clearColour = PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    try {
        OpenDatabases();
        CreateDialog();
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the raw dialog
        // pointer has to be released here.
        DeleteDialog();
        throw;
    }
}

CSignIn::~CSignIn()
{
    try {
        DeleteDialog();
    } catch (const PexaError&) {
        // The screen is going; nothing is left to report to.
    }
}

void CSignIn::OpenDatabases()
{
    int32_t entry = 0;
    for (const char* file : kResourceFiles) {
        const int32_t mode = entry == 0 ? kReadWriteMode : kReadMode;
        // Open has to return the file's place in the list: the first file must give 0, the second
        // 1.
        if (fResources.Open(file, kLxSearchPath, true, false, mode, kLxPXTBudget) != entry)
            throw PexaError(kPexaErrCantOpen, 0, __FILE__, __LINE__, std::string("The sign-in screen cannot open ") + file);
        ++entry;
    }
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CSignIn::CreateDialog()
{
    bool internet = false;
    {
        // The inner block destroys this database object before the dialog's own one is made for
        // the same file.
        CTrn2Database session(kGameDatabase, kLxSearchPath);
        SessionRecord record;
        session.GetSession(record);
        internet = record.Internet;
    }
    fSwitchWatch = std::make_unique<Stopwatch>();
    fDatabase = std::make_unique<CTrn2Database>(kGameDatabase, kLxSearchPath);
    fDialog = new CSigninDlg(fDatabase.get());
    fDialog->SetInternet(internet);
    if (!fBuilder.BuildScreen(fDialog, "SIGNIN", -1))
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "The screen database has no screen SIGNIN");
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(CSigninDlg::kDialogId);
    fDialog->AddListener(this);
    // Set before BuildObjects, which hands the builder to the timer and the idle helper; LoadSlots
    // comes last because it indexes the objects that BuildObjects lists.
    fDialog->SetBuilder(&fBuilder);
    fDialog->SetPictureDatabase(fResources.GetDatabase(0));
    fDialog->BuildObjects();
    fDialog->LoadSlots();
}

void CSignIn::DeleteDialog()
{
    // The dialog goes first because it keeps a plain pointer to fDatabase. After a failed set-up
    // these pointers may be null, which delete and reset accept.
    delete fDialog;
    fDialog = nullptr;
    fDatabase.reset();
    fSwitchWatch.reset();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
}

void CSignIn::ListenToMessage(PexaMessageID id, void* data)
{
    switch (id) {
    case CSigninDlg::kGoChooser: RequestModule("ChoosePrincess"); break;
    case CSigninDlg::kGoGarden: RequestModule("Garden"); break;
    case CSigninDlg::kGoMirror: RequestModule("Mirror"); break;
    default: LxModule::ListenToMessage(id, data); break;
    }
}

void CSignIn::RequestModule(const std::string& name)
{
    fTarget = name;
    fSwitchWatch->Restart(0);
    fSwitchPending = true;
}

void CSignIn::DoPeriodical()
{
    // Exactly 2000 ms still waits; 2001 switches.
    if (!fSwitchPending || fSwitchWatch->Elapsed() <= kSwitchDelayMs)
        return;
    fSwitchPending = false;
    fSwitchWatch->Stop();
    GoToModule(fTarget);
    SessionRecord session;
    // Read back first so that saving changes only PrevModule and keeps the child the dialog
    // stored.
    fDatabase->GetSession(session);
    session.PrevModule = "SignIn";
    fDatabase->SaveSession(session);
}
