/*
 * Sets up the credits screen and leaves for the garden when it ends. The databases are opened
 * first, then the builder fills a CCreditsDlg from them; that dialog does the paging and fading by
 * itself and reports back through ListenToMessage.
 */
#include "game/shell/CCredits.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/World/PexaViewport.h"
#include "game/shell/CCreditsDlg.h"

namespace {
constexpr int32_t kMemoryBudget = 5000000;
}  // namespace

LxModule* CCredits::Create()
{
    return new CCredits;
}

CCredits::CCredits()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app->GetViewport())
        viewport->clearColour = PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    LoadData();
    CreateDialog();
    if (LxSoundEngine* sound = app->GetSoundEngine())
        sound->PlaySound(kLxSoundAmbience, kAmbience, app->GetResourceDatabases(), -1, false, true);
}

// The dialog is deleted here, before the builder and the databases it was built from go with the
// other members.
CCredits::~CCredits()
{
    DeleteDialog();
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
}

void CCredits::LoadData()
{
    for (const char* file : kResourceFiles)
        fResources.Open(file, kLxSearchPath, true, false, file == kResourceFiles[2] ? 2 : 1, kMemoryBudget);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CCredits::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new CCreditsDlg;
    fBuilder.BuildScreen(fDialog, "CREDITS", -1);
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(kDialogId);
    fDialog->AddListener(this);
    fDialog->SetBuilder(&fBuilder);
    fDialog->LoadPages();
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fDialog);
}

void CCredits::DeleteDialog()
{
    delete fDialog;
    fDialog = nullptr;
}

void CCredits::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == PexaMsgQuit) {
        // The quit message is turned into the change of module and is not passed on to LxModule.
        LxModule::GoToModule("Garden");
        return;
    }
    if (id == kDialogId)
        return;
    LxModule::ListenToMessage(id, data);
}
