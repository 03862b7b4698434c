/*
 * Runs the "INTRO" screen and moves on to the "SignIn" module when its dialog reports that it is
 * done. The databases are opened before the dialog is built from them, and the dialog is deleted
 * before the world is reset.
 */
#include "game/shell/COpening.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "game/shell/COpeningDlg.h"

namespace {
constexpr int32_t kMemoryBudget = 5000000;
}

LxModule* COpening::Create()
{
    return new COpening;
}

COpening::COpening()
{
    OpenDatabases();
    CreateDialog();
}

COpening::~COpening()
{
    // The dialog points to the builder and is attached to the world, so it goes before either.
    delete fDialog;
    fDialog = nullptr;
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
}

void COpening::OpenDatabases()
{
    for (const char* file : kResourceFiles)
        fResources.Open(file, kLxSearchPath, true, false, 1, kMemoryBudget);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void COpening::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new COpeningDlg;
    fBuilder.BuildScreen(fDialog, "INTRO", -1);
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(kDialogId);
    fDialog->AddListener(this);
    fDialog->SetBuilder(&fBuilder);
    // The steps are set up only once the screen is built and the dialog has its builder.
    fDialog->SetUpSteps();
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fDialog);
}

void COpening::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == kDialogId)
        return;
    // Handled here in full: the base class does not see this message.
    if (id == kTrn2MsgIntroDone) {
        GoToModule("SignIn");
        return;
    }
    LxModule::ListenToMessage(id, data);
}

void COpening::GoToModule(const std::string& name)
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->GoToModule(name);
    // The next module is named first; the flag is set even when there is no application to tell.
    fQuit = true;
}
