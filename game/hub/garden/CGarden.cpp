/*
 * Builds the garden screen and turns the dialog's messages into module switches. A delayed switch
 * is spread over three methods: PlayClickSound starts the stopwatch, ListenToMessage stores the
 * module name in fTarget, and DoPeriodical calls GoTo when the time is up. A non-empty fTarget is
 * therefore the mark that a switch is pending. The databases have to be open before the dialog is
 * created, because fBuilder reads the screen from them.
 */
#include "game/hub/garden/CGarden.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/web/CCmnInternet.h"

namespace {


bool IsWindowClose(PexaMessageID id, void* data)
{
    const auto* event = static_cast<const PexaEvent*>(data);
    // The event is read only after the id has matched, since other messages carry other types in
    // data.
    return id == PexaMsgWindowEvent && event && event->kind == kPexaEventClose;
}

}  // namespace

LxModule* CGarden::Create()
{
    return new CGarden;
}

CGarden::CGarden()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app ? app->GetViewport() : nullptr) {
        viewport->clearColour = PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f};
        // The garden's pictures are added in no order of depth (the background comes after the
        // screen's elements): the viewport draws them by depth while the garden shows.
        fViewportFlags = viewport->firstPassFlags;
        viewport->firstPassFlags |= kPexaViewBatch;
    }
    try {
        OpenDatabases();
        CreateDialog();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the half-built dialog and the
        // changed viewport flags are undone here.
        DeleteDialog();
        RestoreViewport();
        throw;
    }
}

CGarden::~CGarden()
{
    // The dialog is attached to the world, so it goes before the world is reset.
    DeleteDialog();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
    RestoreViewport();
}

void CGarden::RestoreViewport()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app ? app->GetViewport() : nullptr)
        viewport->firstPassFlags = fViewportFlags;
}

void CGarden::OpenDatabases()
{
    for (const char* file : kResourceFiles)
        if (fResources.Open(file, kLxSearchPath, true, false, 1, 5000000) < 0)
            throw PexaError(kPexaErrCantOpen, 0, __FILE__, __LINE__, std::string("the garden cannot open ") + file);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CGarden::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    // Stored in the member before anything can throw, so the constructor's catch can delete it.
    fDialog = new CGardenDlg(true);
    if (!fBuilder.BuildScreen(fDialog, "GARDEN", -1))
        throw CGardenDlg::MissingElement("the screen GARDEN");
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(CGardenDlg::kDialogId);
    fDialog->AddListener(this);
    // SetUp hands the builder on to the dialog's parts, so it must be set first. Keys are
    // connected last, when the dialog is complete.
    fDialog->SetBuilder(&fBuilder);
    fDialog->SetUp();
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fDialog);
}

void CGarden::DeleteDialog()
{
    delete fDialog;
    fDialog = nullptr;
}

void CGarden::ListenToMessage(PexaMessageID id, void* data)
{
    if (!fTarget.empty()) {
        // Switching: everything waits for the switch, but a closed window still ends the game.
        if (IsWindowClose(id, data)) {
            // Clearing the target keeps DoPeriodical from switching modules while the game is
            // ending.
            fTarget.clear();
            fStopwatch.Stop();
            LxModule::ListenToMessage(id, data);
        }
        return;
    }
    switch (id) {
    case kGardenCredits:
        GoTo("Credits");
        break;
    case kGardenStarStory:
        PlayClickSound("MAIN_SSTORY_SFX");
        fTarget = "StarStory";
        break;
    case kGardenTower:
        PlayClickSound("MAIN_SSTORY_SFX");
        fTarget = "Tower";
        break;
    case kGardenMirror:
        PlayClickSound("MAIN_MIRROR_SFX");
        fTarget = "Mirror";
        break;
    case kGardenWorlds:
        PlayClickSound("MAIN_STOWER_SFX");
        fTarget = "Worlds";
        break;
    case kGardenEmail:
        if (fDialog)
            fDialog->SaveEmailPicture();
        break;
    case kGardenDownload:
        OpenSewing();
        break;
    default:
        LxModule::ListenToMessage(id, data);
        break;
    }
}

void CGarden::DoPeriodical()
{
    // At 1499 ms the garden still waits; at 1500 ms it switches. fTarget stays set afterwards, so
    // late clicks are still dropped.
    if (fTarget.empty() || fStopwatch.Elapsed() < kSwitchDelay)
        return;
    fStopwatch.Stop();
    GoTo(fTarget);
}

void CGarden::PlayClickSound(const std::string& key)
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->PlaySound(kLxSoundEffects, key, &fResources, -1, false, false);
    // The delay counts from this sound, so callers that set fTarget next get the full wait.
    fStopwatch.Stop();
    fStopwatch.Restart();
}

void CGarden::GoTo(const std::string& module)
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance()) {
        app->SetTransition("Transition", 1);
        app->GoToModule(module);
    }
    // The quit goes straight to the base class, because this class's own handler would drop it
    // while fTarget is set.
    LxModule::ListenToMessage(PexaMsgQuit, nullptr);
}

void CGarden::OpenSewing()
{
    // Without a dialog or a database no test is made and the result stays false: the warning is
    // shown and the garden stays open.
    bool connected = false;
    if (fDialog && fDialog->GetDatabase()) {
        CCmnInternet internet(fDialog->GetDatabase());
        connected = internet.TestConnection();
    }
    if (connected)
        GoTo("Sewing");
    else
        new LxDlgAlert("InternetWarningPart1", fBuilder, true);
}
