/*
 * Drains the message queue and turns window messages into engine events. Dispatching a queued
 * message leads to PexaWinWindowProc, which hands it to TranslateEvent of the current source;
 * messages that Windows sends directly enter there too, without passing the raw listeners or
 * accelerators. TranslateEvent does the message's own work and sets an event kind where the
 * supervisor should hear of it. What ends without a kind goes on to the default window procedure.
 */
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"

#include "engine/Core/PexaMessagePort.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

namespace {

PexaWinEventSource* gCurrent = nullptr;
// Priorities noted by ActivateApp when the application loses activation. Both start false, so an
// activation with no deactivation before it sets normal priority.
bool gSavedHighClass = false;
bool gSavedTimeCritical = false;
bool gInMoveRefresh = false;

uint16_t Modifiers()
{
    // The high bit tells that a key is down at this moment, not when the message was queued.
    uint16_t m = 0;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000)
        m |= kPexaModShift;
    if (GetAsyncKeyState(VK_MENU) & 0x8000)
        m |= kPexaModAlt;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000)
        m |= kPexaModControl;
    if ((GetAsyncKeyState(VK_LWIN) & 0x8000) || (GetAsyncKeyState(VK_RWIN) & 0x8000))
        m |= kPexaModWindows;
    return m;
}

}  // namespace

PexaWinEventSource::PexaWinEventSource()
{
    gCurrent = this;
}

PexaWinEventSource::~PexaWinEventSource()
{
    // A newer source may have taken over as the current one, and it must stay registered.
    if (gCurrent == this)
        gCurrent = nullptr;
}

PexaWinEventSource* PexaWinEventSource::GetCurrent() { return gCurrent; }
bool PexaWinEventSource::IsInMoveRefresh() { return gInMoveRefresh; }

int32_t PexaWinEventSource::KeyCodeOf(WPARAM vk)
{
    switch (vk) {
    case VK_ESCAPE: return kPexaKeyEscape;
    case VK_BACK: return kPexaKeyBackspace;
    case VK_RETURN: return kPexaKeyReturn;
    case VK_DELETE: return kPexaKeyDelete;
    case VK_LEFT: return kPexaKeyLeft;
    case VK_RIGHT: return kPexaKeyRight;
    case VK_UP: return kPexaKeyUp;
    case VK_DOWN: return kPexaKeyDown;
    case VK_TAB: return kPexaKeyTab;
    default:
        // The function keys are consecutive in both numberings: VK_F5 is 4 past VK_F1 and gives 11
        // + 4 = 15.
        if (vk >= static_cast<WPARAM>(VK_F1) && vk <= static_cast<WPARAM>(VK_F15))
            return kPexaKeyF1 + static_cast<int32_t>(vk - VK_F1);
        return kPexaKeyNone;
    }
}

void PexaWinEventSource::DoPeriodical()
{
    MSG msg;
    // Peeking without removal keeps GetMessageA from blocking on an empty queue. GetMessageA
    // returns 0 for WM_QUIT, and the loop still carries on until the queue is empty.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        const bool quit = GetMessageA(&msg, nullptr, 0, 0) == 0;
        if (!PreTranslate(msg)) {
            PexaWinWindow* window = PexaWinWindow::FromHandle(msg.hwnd);
            PexaWinWindowData* data = window ? window->GetWindowsData() : nullptr;
            if (!(data && data->accelerators && TranslateAcceleratorA(msg.hwnd, data->accelerators, &msg)))
                TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit) {
            if (PexaSupervisor* top = PexaSupervisor::GetTopSupervisor())
                top->ListenToMessage(PexaMsgQuit, nullptr);
        }
    }
}

bool PexaWinEventSource::PreTranslate(const MSG& msg)
{
    // Listeners get a pointer to this local copy, so it is valid only during the broadcast, and
    // changes to its message do not reach the pump.
    PexaRawMessage raw{msg, 0};
    mRaw.BroadcastMessage(PexaMsgRawEvent, &raw);
    return raw.handled != 0;
}

void PexaWinEventSource::UpdateMenus()
{
    if (PexaWinWindow* w = PexaWinWindow::FindForegroundWindow())
        if (PexaWinWindowData* data = w->GetWindowsData())
            data->UpdateMenuItems();
}

void PexaWinEventSource::SendKey(PexaMessageID id, PexaEvent& event)
{
    if (mKeyTarget)
        mKeyTarget->ListenToMessage(id, &event);
    else
        mKeyboard.BroadcastMessage(id, &event);
}

// Lowers the process and its calling thread to normal priority while another application is
// active. Only the high class and the time-critical level are remembered; a process in any other
// class comes back as normal.
void PexaWinEventSource::ActivateApp(bool active)
{
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    if (!active) {
        gSavedHighClass = GetPriorityClass(process) == HIGH_PRIORITY_CLASS;
        gSavedTimeCritical = GetThreadPriority(thread) == THREAD_PRIORITY_TIME_CRITICAL;
        SetPriorityClass(process, NORMAL_PRIORITY_CLASS);
        SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    } else {
        SetPriorityClass(process, gSavedHighClass ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
        SetThreadPriority(thread, gSavedTimeCritical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
    }
}

bool PexaWinEventSource::TranslateEvent(const MSG& msg, PexaEvent& event)
{
    // Reset first, so every early return leaves the kind at none, which is what the window
    // procedure tests instead of the return value.
    event = PexaEvent{};
    PexaWinWindow* window = PexaWinWindow::FromHandle(msg.hwnd);
    if (!window)
        return false;
    event.window = window;

    const UINT m = msg.message;
    const bool pointerOrKey = m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP ||
                              m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR;
    if (pointerOrKey) {
        // The position is read from the cursor now, not taken from the message. Window coordinates
        // count from the client area's origin: a cursor at x 500 over a client area starting at
        // 120 gives 380.
        POINT p{0, 0};
        GetCursorPos(&p);
        event.screenX = p.x;
        event.screenY = p.y;
        event.windowX = p.x - window->GetClientX();
        event.windowY = p.y - window->GetClientY();
        event.modifiers = Modifiers();
    }

    switch (m) {
    case WM_LBUTTONDOWN: {
        event.kind = kPexaEventLeftButtonDown;
        // A press elsewhere takes the keys away from their target, unless a listener of the
        // press gives them a target again.
        PexaMessagePort* former = mKeyTarget;
        mKeyTarget = nullptr;
        mMouse.BroadcastMessage(PexaMsgMouseDown, &event);
        if (former && !mKeyTarget)
            former->ListenToMessage(PexaMsgKeyTargetLost, nullptr);
        break;
    }
    case WM_LBUTTONUP:
        event.kind = kPexaEventLeftButtonUp;
        mMouse.BroadcastMessage(PexaMsgMouseUp, &event);
        break;
    case WM_RBUTTONDOWN:
        event.kind = kPexaEventRightButtonDown;
        mMouse.BroadcastMessage(PexaMsgMouseDown, &event);
        break;
    case WM_RBUTTONUP:
        event.kind = kPexaEventRightButtonUp;
        mMouse.BroadcastMessage(PexaMsgMouseUp, &event);
        break;
    case WM_KEYDOWN:
        event.kind = kPexaEventKeyDown;
        event.key = KeyCodeOf(msg.wParam);
        SendKey(PexaMsgKeyDown, event);
        break;
    case WM_CHAR:
        // Backspace was reported as key 2 by its key-down already.
        if (msg.wParam == 8)
            return false;
        // TranslateMessage makes this message from a key-down that was already reported, so one
        // key can give two key-down events: Return sends key 3 first, then character 13.
        event.kind = kPexaEventKeyDown;
        event.character = static_cast<int32_t>(msg.wParam & 0xFF);
        SendKey(PexaMsgKeyDown, event);
        break;
    case WM_KEYUP:
        event.kind = kPexaEventKeyUp;
        event.key = KeyCodeOf(msg.wParam);
        SendKey(PexaMsgKeyUp, event);
        break;
    case WM_PAINT:
        event.kind = kPexaEventPaint;
        // Once the supervisor has taken the event, DefWindowProcA does not run and cannot validate
        // the region; Windows repeats WM_PAINT until something does.
        if (PexaWinWindowData* data = window->GetWindowsData())
            data->Paint();
        break;
    case WM_CLOSE:
        // Taking this event keeps DefWindowProcA from destroying the window, so closing is left to
        // whoever hears it.
        event.kind = kPexaEventClose;
        break;
    case WM_MOVE:
    case WM_SIZE:
        // While the user drags or resizes a window, Windows runs its own message loop and
        // DoPeriodical does not get back to its caller. Driving the render clock from here keeps
        // frames coming, with the placement updated first and the flag set just for that call.
        window->UpdatePlacement();
        gInMoveRefresh = true;
        if (PexaRenderClock* clock = PexaRenderClock::Get())
            clock->DoPeriodical();
        gInMoveRefresh = false;
        // A plain move makes no event and continues to the default handling.
        if (m == WM_SIZE)
            event.kind = kPexaEventSize;
        break;
    case WM_ACTIVATE:
        event.kind = LOWORD(msg.wParam) != WA_INACTIVE ? kPexaEventActivate : kPexaEventDeactivate;
        break;
    case WM_ACTIVATEAPP:
        ActivateApp(msg.wParam != 0);
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(msg.lParam);
        if (!info)
            break;
        int16_t w = 0, h = 0;
        window->GetMaxSize(w, h);
        // A limit counts only when both sides are set: 640 by 0 leaves the value Windows filled
        // in.
        if (w != 0 && h != 0)
            info->ptMaxTrackSize = POINT{w, h};
        window->GetMinSize(w, h);
        if (w != 0 && h != 0)
            info->ptMinTrackSize = POINT{w, h};
        break;
    }
    case WM_COMMAND: {
        PexaWinWindowData* data = window->GetWindowsData();
        // The low word is the item's identifier, for menu choices and accelerators alike. The
        // command found for it is itself the message id sent to the supervisor, and 0 means there
        // is none.
        const int32_t command = data ? data->CommandOfItem(LOWORD(msg.wParam)) : 0;
        if (command != 0)
            if (PexaSupervisor* top = PexaSupervisor::GetTopSupervisor())
                top->ListenToMessage(command, window);
        break;
    }
    case WM_INITMENU:
        // Windows sends this just before a menu opens, so the items show their current state.
        UpdateMenus();
        break;
    default:
        break;
    }
    return event.kind != kPexaEventNone;
}

LRESULT PexaWinWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (PexaWinEventSource* source = PexaWinEventSource::GetCurrent()) {
        PexaEvent event;
        // Time and cursor position are not passed to a window procedure, so they stay zero here.
        MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
        source->TranslateEvent(msg, event);
        if (event.kind != kPexaEventNone) {
            // Without a top supervisor the event is dropped and the message gets its default
            // handling. The event lives on this stack frame, so a listener must copy what it wants
            // to keep.
            if (PexaSupervisor* top = PexaSupervisor::GetTopSupervisor()) {
                top->ListenToMessage(PexaMsgWindowEvent, &event);
                return 0;
            }
        }
    }
    // Answers power broadcasts with a refusal, so a query to suspend the machine is denied.
    if (message == WM_POWERBROADCAST)
        return BROADCAST_QUERY_DENY;
    if (message == WM_NULL)
        return 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
