/*
 * Shows a modal Windows message box, owned by the game window if there is one, and keeps the
 * button code for later reading.
 */
#include "LxToolsII/Sources/LxSysAlert.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "platform/win32/User32.h"

LxSysAlert::LxSysAlert() = default;

LxSysAlert::~LxSysAlert() = default;

int32_t LxSysAlert::Show(const std::string& text, uint32_t flags, bool noOwner)
{
    LxCApplication* application = LxCApplication::GetInstance();
    PexaWinWindow* owner = (!noOwner && application) ? application->GetWindow() : nullptr;
    if (owner && owner->GetKind() == kPexaWindowFullScreen) {
        // Let the display settle before a Windows dialog shows over it.
        owner->PexaBroadcaster::BroadcastMessage(PexaMsgRefresh, nullptr);
    }
    // Blocks until the box is closed; a result of 0 means Windows could not show it.
    fResult = MessageBoxA(owner ? owner->GetHandle() : nullptr, text.c_str(), kCaption, flags);
    return fResult;
}
