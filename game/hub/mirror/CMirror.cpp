/*
 * Sets up and tears down the mirror module. The constructor opens the picture, sound and screen
 * files, points the builder at them, then builds and initialises the dialog, which also receives
 * key presses directly. Messages arriving here are passed on to the dialog and then to the base
 * class. On destruction the look is saved while the dialog still exists, and only then are the
 * dialog, voice, sounds and world released.
 */
#include "game/hub/mirror/CMirror.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Core/PexaError.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/mirror/CMirrorDlg.h"
#include "game/hub/mirror/CMirrorPrincessTalk.h"
#include "game/hub/mirror/MirrorFiles.h"

#include <cstdio>
#include <exception>

namespace {

void Report(const std::string& text)
{
    std::fprintf(stderr, "TRN2: %s\n", text.c_str());
    // Report is called from the destructor, where an escaping exception would end the program, so
    // a failure of the alert is swallowed.
    try {
        LxSysAlert alert;
        alert.Show(text, 0x11, false);
    } catch (...) {
        // The alert could not show; the text went to the error output.
    }
}

}  // namespace

LxModule* CMirror::Create()
{
    return new CMirror;
}

CMirror::CMirror()
{
    // Created first, because the dialog is given a plain pointer to it.
    fTalk = std::make_unique<CMirrorPrincessTalk>();
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app->GetViewport()) {
        viewport->clearColour = {0.9f, 0.9f, 0.9f, 1.0f};
        viewport->firstPassFlags |= kPexaViewClearColour;
    }
    fResources.Open(MirrorFiles::kSharedPictures, kLxSearchPath, true, false, 2, kLxPXTBudget);
    for (const char* file : {MirrorFiles::kPictures, MirrorFiles::kEffects, MirrorFiles::kVoices})
        fResources.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget);
    fScreens.Open(MirrorFiles::kScreens, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);

    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    fDialog = std::make_unique<CMirrorDlg>(fTalk.get());
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(kMirrorDialogId);
    fDialog->AddListener(this);
    fBuilder.BuildScreen(fDialog.get(), "CHWK", -1);
    fDialog->Init(&fResources, database, &fBuilder);
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fDialog.get());
}

CMirror::~CMirror()
{
    try {
        // Saving reads from the dialog, so it must come before the reset below.
        SaveLook();
    } catch (const PexaError& e) {
        Report("The look could not be saved (" + std::string(e.message.empty() ? e.Text() : e.message.c_str()) + ").");
    } catch (const std::exception& e) {
        Report(std::string("The look could not be saved: ") + e.what());
    }
    // The dialog goes before the voice it points to. It is also declared first in the class, so
    // left to itself it would be destroyed last, after the resources and builder it was given.
    fDialog.reset();
    fTalk.reset();
    LxCApplication* app = LxCApplication::GetInstance();
    if (LxSoundEngine* sound = app->GetSoundEngine())
        sound->StopAll(false);
    app->ResetWorld();
}

void CMirror::SaveLook()
{
    if (!fDialog || !fDialog->GetModel())
        return;  // the screen was never built
    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    fDialog->SaveUser(database);
}

void CMirror::ListenToMessage(PexaMessageID id, void* data)
{
    // This object listens to the dialog, so passing the dialog's own messages on would send them
    // straight back to it.
    if (id == kMirrorDialogId)
        return;
    // The pointer is already null while reset destroys the dialog, so a message sent at that
    // moment does not reach it.
    if (fDialog)
        fDialog->ListenToMessage(id, data);
    LxModule::ListenToMessage(id, data);
}
