// The bridge between the Windows message queue and the engine. Once per main-loop pass it
// empties the queue, offering each message to the raw-message listeners, then to the window's
// menu accelerators, before translating and dispatching it. The window procedure of the engine
// windows hands every message back to it, and it turns mouse buttons, keys, paint, close, size
// and activation into PexaEvents: mouse and key messages go to its broadcasters, every event to
// the top supervisor as -101.
//
// Keys go to the key target instead of the keyboard broadcaster while one is set; a left
// button press clears the target before -102 is broadcast, and when no listener set a target
// again by the end of that broadcast, the former target hears -109.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaPeriodical.h"
#include "platform/win32/User32.h"

#include <cstdint>

class PexaMessagePort;


// What -180 carries: the message, and a byte a listener sets when it handled the message.
struct PexaRawMessage {
    MSG msg;
    uint8_t handled;
};

// Engine key codes of key events.
enum PexaKeyCode : int32_t {
    kPexaKeyNone = 0,
    kPexaKeyEscape = 1,
    kPexaKeyBackspace = 2,
    kPexaKeyReturn = 3,
    kPexaKeyDelete = 4,
    kPexaKeyEnter = 5,
    kPexaKeyLeft = 6,
    kPexaKeyRight = 7,
    kPexaKeyUp = 8,
    kPexaKeyDown = 9,
    kPexaKeyTab = 10,
    kPexaKeyF1 = 11,  // F1 to F15: 11 to 25
};

class PexaWinEventSource : public PexaPeriodical {
public:
    // Becomes the current event source.
    PexaWinEventSource();
    ~PexaWinEventSource() override;

    // Pumps every waiting message; WM_QUIT sends -100 to the top supervisor after dispatch.
    void DoPeriodical() override;
    // Fills the event from the message; false (event kind 0) when it makes no event.
    virtual bool TranslateEvent(const MSG& msg, PexaEvent& event);
    // Lets the foreground engine window's menu show each command's state.
    virtual void UpdateMenus();
    // Offers the message to the raw-message listeners (-180); true when one handled it.
    virtual bool PreTranslate(const MSG& msg);

    PexaBroadcaster& GetMouseBroadcaster() { return mMouse; }
    PexaBroadcaster& GetKeyboardBroadcaster() { return mKeyboard; }
    PexaBroadcaster& GetRawBroadcaster() { return mRaw; }

    void SetKeyTarget(PexaMessagePort* target) { mKeyTarget = target; }
    PexaMessagePort* GetKeyTarget() const { return mKeyTarget; }

    static PexaWinEventSource* GetCurrent();
    // Set while a window move or resize renders a frame.
    static bool IsInMoveRefresh();
    // Engine key code of a virtual key.
    static int32_t KeyCodeOf(WPARAM virtualKey);

private:
    void SendKey(PexaMessageID id, PexaEvent& event);
    void ActivateApp(bool active);

    PexaBroadcaster mMouse;
    PexaBroadcaster mKeyboard;
    PexaBroadcaster mRaw;
    PexaMessagePort* mKeyTarget = nullptr;
};

// The window procedure of every engine window.
LRESULT PexaWinWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
