// The message queue: SDL's window, pointer and key events become window messages, with the
// pointer and key state that GetCursorPos and GetAsyncKeyState report.
//
// Events are taken from SDL one at a time, when the queue holds nothing else, so the state
// seen while a message is handled is the state of that message's event.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

// Feeds the program's message loop. PeekMessageA looks through the posted messages first, then a
// pending quit, and only then lets PullInput take one end request, injected event or SDL event,
// which Convert turns into pointer and key state and posted messages before the search starts
// again. Paint is offered when all of that is exhausted. The single QueueState is shared by the
// whole file, without a lock. The test functions at the end append raw events to the injected
// list, so they take the same path through Convert as real input.
struct Input {
    SDL_Event event;
    HWND hwnd;  // injected input names its window; SDL's names it by window id
};

// A quit is a flag and a code instead of a queued message, so it can be held back until no posted
// message matches. Pointer is in screen coordinates, and keys is indexed by virtual key code.
struct QueueState {
    std::deque<MSG> posted;
    std::deque<Input> injected;
    bool quitPending = false;
    int quitCode = 0;
    POINT pointer{0, 0};
    uint8_t keys[256] = {};
};

QueueState& Q() {
    static QueueState q;
    return q;
}

constexpr uint8_t kDown = 0x80;

bool IsDown(int vk) { return (Q().keys[vk & 0xFF] & kDown) != 0; }

// Sets one key and then recomputes the generic modifiers from their left and right keys. With both
// Shift keys held, releasing the left one leaves VK_SHIFT down. A generic modifier passed in
// directly is overwritten by the merge, so callers must name a side.
void SetKey(int vk, bool down) {
    uint8_t& k = Q().keys[vk & 0xFF];
    k = down ? (k | kDown) : (k & ~kDown);
    auto merge = [](int generic, int left, int right) {
        Q().keys[generic] = (IsDown(left) || IsDown(right)) ? kDown : 0;
    };
    merge(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    merge(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    merge(VK_MENU, VK_LMENU, VK_RMENU);
}

int VirtualKeyOf(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    // SDL's codes for F13 to F15 do not follow F12, so they need a range of their own; VK_F1 + 12
    // is F13.
    if (k >= SDLK_F13 && k <= SDLK_F15) return VK_F1 + 12 + (k - SDLK_F13);
    // SDL orders the keypad 1 to 9 and then 0, so keypad 0 is matched in the switch instead.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

// Reads the state as it is now, so a button's own change must be stored with SetKey first: a left
// press then carries MK_LBUTTON and its release does not.
WPARAM MouseFlags() {
    WPARAM f = 0;
    if (IsDown(VK_LBUTTON)) f |= MK_LBUTTON;
    if (IsDown(VK_RBUTTON)) f |= MK_RBUTTON;
    if (IsDown(VK_MBUTTON)) f |= MK_MBUTTON;
    if (IsDown(VK_SHIFT)) f |= MK_SHIFT;
    if (IsDown(VK_CONTROL)) f |= MK_CONTROL;
    return f;
}

// Stamps the message with the current time and pointer, so the pointer has to be moved before the
// message is posted.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{hwnd, message, wParam, lParam, SDL_GetTicks(), Q().pointer};
    Q().posted.push_back(m);
}

HWND WindowOfId(Uint32 id) {
    SDL_Window* sw = id != 0 ? SDL_GetWindowFromID(id) : nullptr;
    if (sw == nullptr) return nullptr;
    return static_cast<HWND>(SDL_GetWindowData(sw, "trn2.hwnd"));
}

// SDL gives positions relative to the client area; adding that area's screen origin gives what
// GetCursorPos reports. A client area at 100,50 and an event at 10,5 give 110,55.
void MovePointerTo(Window* w, int x, int y) {
    RECT c = ClientRectOnScreen(*w);
    Q().pointer = POINT{c.left + x, c.top + y};
}

// Each coordinate is cut to a signed 16-bit word, so positions left of or above the client area
// survive: -1,5 packs as 0x0005FFFF.
LPARAM ClientPoint(int x, int y) { return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y))); }

// Decodes UTF-8 and posts a WM_CHAR for each character that fits. The bytes C3 A9 give 3, then (3
// << 6) | 0x29 = 0xE9, which is posted; the euro sign decodes to 0x20AC and is dropped.
void PostText(HWND hwnd, const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else { cp = *p & 0x07; extra = 3; }
        ++p;
        // Stops at the first byte that is not a continuation byte. The closing zero is one of
        // those, so a sequence cut short cannot run past the end of the text.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        // Characters are single bytes of the Latin-1 range; control characters come from the keys.
        if (cp >= 0x20 && cp != 0x7F && cp <= 0xFF) Post(hwnd, WM_CHAR, cp, 1);
    }
}

// Updates the state first and posts afterwards, so the messages carry the event's own state. An
// injected event brings its window; for SDL's, hwnd is null and is looked up from the window id.
// An event may well yield no message at all.
void Convert(const SDL_Event& e, HWND hwnd) {
    QueueState& q = Q();
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        if (hwnd == nullptr) hwnd = WindowOfId(e.motion.windowID);
        Window* w = Find(hwnd);
        if (w == nullptr) return;
        MovePointerTo(w, e.motion.x, e.motion.y);
        // Sent directly, not queued, so the cursor is chosen before the move is read; the pointer
        // already has its new position when the window procedure runs.
        SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(1, WM_MOUSEMOVE));
        // Successive moves collapse into the latest one. Only the last queued message is
        // considered, so a move is never merged across a click or key that came between.
        if (!q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE && q.posted.back().hwnd == hwnd) q.posted.pop_back();
        Post(hwnd, WM_MOUSEMOVE, MouseFlags(), ClientPoint(e.motion.x, e.motion.y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (hwnd == nullptr) hwnd = WindowOfId(e.button.windowID);
        Window* w = Find(hwnd);
        if (w == nullptr) return;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        MovePointerTo(w, e.button.x, e.button.y);
        UINT msg;
        if (e.button.button == SDL_BUTTON_LEFT) { SetKey(VK_LBUTTON, down); msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; }
        else if (e.button.button == SDL_BUTTON_RIGHT) { SetKey(VK_RBUTTON, down); msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; }
        else if (e.button.button == SDL_BUTTON_MIDDLE) { SetKey(VK_MBUTTON, down); msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; }
        else return;
        Post(hwnd, msg, MouseFlags(), ClientPoint(e.button.x, e.button.y));
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (hwnd == nullptr) hwnd = WindowOfId(e.key.windowID);
        // Key events that belong to no known window go to the foreground window.
        if (hwnd == nullptr) hwnd = GetForegroundWindow();
        const int vk = VirtualKeyOf(e.key.keysym.sym);
        if (vk == 0) return;
        const bool down = e.type == SDL_KEYDOWN;
        // Must be read before SetKey overwrites it: a key-down for a key already down is an
        // auto-repeat.
        const bool wasDown = IsDown(vk);
        // Stored even when no window can take the message, so GetAsyncKeyState still follows the
        // key.
        SetKey(vk, down);
        if (Find(hwnd) == nullptr) return;
        // Messages name the generic modifier keys, as Windows does.
        int wvk = vk;
        if (vk == VK_LSHIFT || vk == VK_RSHIFT) wvk = VK_SHIFT;
        else if (vk == VK_LCONTROL || vk == VK_RCONTROL) wvk = VK_CONTROL;
        else if (vk == VK_LMENU || vk == VK_RMENU) wvk = VK_MENU;
        // Alt combinations, Alt itself and F10 (VK_F1 + 9) are system keys. Alt is tested by name
        // as well because its state is already up when its own release is handled.
        const bool sys = IsDown(VK_MENU) || wvk == VK_MENU || wvk == VK_F1 + 9;
        // Bits 0 to 15 hold the repeat count, bits 16 to 23 SDL's scan code. The A key has scan
        // code 4, so its first press gives 0x00040001 and a repeat, with bit 30 for "was down",
        // 0x40040001.
        LPARAM lp = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
        if (down && wasDown) lp |= LPARAM{1} << 30;
        // A release sets both bit 30, the key was down, and bit 31, the key is going up.
        if (!down) lp |= LPARAM{3} << 30;
        const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        Post(hwnd, msg, static_cast<WPARAM>(wvk), lp);
        return;
    }
    case SDL_TEXTINPUT: {
        if (hwnd == nullptr) hwnd = WindowOfId(e.text.windowID);
        if (hwnd == nullptr) hwnd = GetForegroundWindow();
        if (Find(hwnd) != nullptr) PostText(hwnd, e.text.text);
        return;
    }
    case SDL_WINDOWEVENT: {
        if (hwnd == nullptr) hwnd = WindowOfId(e.window.windowID);
        Window* w = Find(hwnd);
        if (w == nullptr) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // SDL reports the client area's position while rect describes the whole window, so the
            // difference is applied to all four edges: a client area at 100 reported at 130 shifts
            // the window by 30 and keeps its size. When nothing differs, Place is not called.
            if (!w->exclusive) {
                RECT c = ClientRectOnScreen(*w);
                const LONG dx = e.window.data1 - c.left, dy = e.window.data2 - c.top;
                if (dx != 0 || dy != 0)
                    Place(w, RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy}, w->menu);
            }
            return;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!w->exclusive) {
                RECT c = ClientRectOnScreen(*w);
                // The change in client size is added to the right and bottom edges, so the frame
                // keeps its thickness: a client width going from 640 to 800 moves the right edge
                // by 160.
                const LONG dw = e.window.data1 - (c.right - c.left), dh = e.window.data2 - (c.bottom - c.top);
                if (dw != 0 || dh != 0) Place(w, RECT{w->rect.left, w->rect.top, w->rect.right + dw, w->rect.bottom + dh}, w->menu);
            }
            ShowAgain(w);
            return;
        case SDL_WINDOWEVENT_EXPOSED:
            w->invalid = true;
            ShowAgain(w);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (w->visible) ActivateWindow(w);
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Ignored when another window has already become the foreground window, as happens if
            // its focus gain was handled first.
            if (GetForegroundWindow() == hwnd) DeactivateApp();
            return;
        // Posted as a request: the window procedure decides, and DefWindowProcA destroys the
        // window if the message is left to it.
        case SDL_WINDOWEVENT_CLOSE: Post(hwnd, WM_CLOSE, 0, 0); return;
        default: return;
        }
    }
    default: return;
    }
}

// Turns one waiting event into messages; false when none waits.
bool PullInput() {
    QueueState& q = Q();
    HWND closing = nullptr;
    // An end request goes ahead of all waiting input, so a backlog of events cannot delay it.
    if (TakeEndRequest(closing)) {
        Post(closing, WM_CLOSE, 0, 0);
        return true;
    }
    if (!q.injected.empty()) {
        // Copied and removed before it is converted, because Convert can call a window procedure,
        // which may itself read or change this queue.
        Input in = q.injected.front();
        q.injected.pop_front();
        Convert(in.event, in.hwnd);
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Event e;
    // Only window, keyboard and pointer events: joystick and audio events stay for their owners.
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_MOUSEWHEEL) <= 0) return false;
    Convert(e, nullptr);
    return true;
}

// A null window matches every message, and a range of 0 to 0 means no filter; otherwise both ends
// of the range are included.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    return (hwnd == nullptr || m.hwnd == hwnd) && ((lo == 0 && hi == 0) || (m.message >= lo && m.message <= hi));
}

void Inject(HWND hwnd, const SDL_Event& e) { Q().injected.push_back(Input{e, hwnd}); }

Uint32 IdOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->sdl != nullptr ? SDL_GetWindowID(w->sdl) : 0;
}

}  // namespace

// Clears both lists, so that neither a posted message nor an injected event still names the
// window. SDL's own waiting events are left, and find no window when converted if it is gone.
void DropMessagesOf(HWND hwnd) {
    auto& p = Q().posted;
    p.erase(std::remove_if(p.begin(), p.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }), p.end());
    auto& in = Q().injected;
    in.erase(std::remove_if(in.begin(), in.end(), [hwnd](const Input& i) { return i.hwnd == hwnd; }), in.end());
}

// Marks all keys and mouse buttons as up without posting any release messages.
void ClearInputState() { std::memset(Q().keys, 0, sizeof Q().keys); }

void ResetQueue() {
    QueueState& q = Q();
    q.posted.clear();
    q.injected.clear();
    q.quitPending = false;
    q.quitCode = 0;
    q.pointer = POINT{0, 0};
    ForgetEndRequest();
    ClearInputState();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Pumped first so that input still waiting in the system reaches SDL's queue and is
        // flushed too. The range is the one PullInput reads, which leaves joystick and audio
        // events alone.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_QUIT, SDL_MOUSEWHEEL);
    }
}

}  // namespace trn2user

using namespace trn2user;

// Never waits. Messages that do not match the filter are passed over and keep their place; without
// PM_REMOVE the one returned stays as well, and the next call finds it again.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT removeFlags) {
    QueueState& q = Q();
    if (msg == nullptr) return FALSE;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
    for (;;) {
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!Matches(*it, hwnd, lo, hi)) continue;
            *msg = *it;
            if (removeFlags & PM_REMOVE) q.posted.erase(it);
            return TRUE;
        }
        // Reached only when no posted message matches, so messages posted before or after
        // PostQuitMessage are still delivered ahead of WM_QUIT. New input and painting come after
        // it.
        if (q.quitPending && hwnd == nullptr && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, SDL_GetTicks(), q.pointer};
            if (removeFlags & PM_REMOVE) q.quitPending = false;
            return TRUE;
        }
        // Searches again even though the event may have produced nothing, or something the filter
        // rejects; the loop goes on until a message matches or no input is left.
        if (PullInput()) continue;
        // Paint comes last, and stays until the window's update region is emptied.
        if (Window* w = WindowToPaint(hwnd)) {
            *msg = MSG{w->handle, WM_PAINT, 0, 0, SDL_GetTicks(), q.pointer};
            return TRUE;
        }
        return FALSE;
    }
}

// Blocks until a message matches. The result is 0 for WM_QUIT, which ends the usual loop, and -1
// for a null msg, as Windows reports an error.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    if (msg == nullptr) return -1;
    while (!PeekMessageA(msg, hwnd, lo, hi, PM_REMOVE)) {
        // With a null event SDL leaves what arrives in its queue for the next peek. The 10 ms
        // limit matters because an end request is only a flag and puts no event in SDL's queue.
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEventTimeout(nullptr, 10);
        else SDL_Delay(10);
    }
    return msg->message != WM_QUIT;
}

// Makes only the control characters; printable ones arrive as SDL text input and are posted by
// PostText, so making them here would double them. System keys and releases are accepted but
// produce nothing.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP || msg->message == WM_SYSKEYDOWN) return TRUE;
    if (msg->message != WM_KEYDOWN) return FALSE;
    const int vk = static_cast<int>(msg->wParam);
    const bool ctrl = IsDown(VK_CONTROL);
    int ch = 0;
    // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
    else if (ctrl && vk == VK_OEM_4) ch = 27;
    else if (ctrl && vk == VK_OEM_5) ch = 28;
    else if (ctrl && vk == VK_OEM_6) ch = 29;
    else if (vk == VK_RETURN) ch = ctrl ? 10 : 13;
    else if (vk == VK_BACK) ch = ctrl ? 127 : 8;
    else if (vk == VK_TAB && !ctrl) ch = 9;
    else if (vk == VK_ESCAPE) ch = 27;
    if (ch != 0) Post(msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Messages without a window, such as WM_QUIT, have no procedure to go to.
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Calls the window procedure at once on the caller's stack, past anything queued. An unknown
// window gives 0, which looks the same as a procedure answering 0.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->proc == nullptr) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed; such a message is found only by a peek that does not filter by
    // window.
    if (hwnd != nullptr && Find(hwnd) == nullptr) return FALSE;
    Post(hwnd, message, wParam, lParam);
    return TRUE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
    switch (message) {
    // A creation message answered with 0 would tell Windows-style creation code to give up.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty begin and end pair validates the window. Without it the same WM_PAINT would be
        // offered again on every peek.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (Window* w = Find(hwnd)) ApplyClassCursor(w);
        return TRUE;
    case WM_POWERBROADCAST: return TRUE;  // the system may suspend
    default: return 0;
    }
}

// Calling it again before the quit is read replaces the code; there is still a single WM_QUIT.
void PostQuitMessage(int exitCode) {
    Q().quitPending = true;
    Q().quitCode = exitCode;
}

// Gives the position of the last event taken in, which can lag behind the real pointer while
// events wait.
BOOL GetCursorPos(POINT* pt) {
    if (pt == nullptr) return FALSE;
    *pt = Q().pointer;
    return TRUE;
}

SHORT GetAsyncKeyState(int vk) {
    // IsDown masks its argument to 8 bits, so without this check 257 would be answered as key 1,
    // the left button.
    if (vk < 0 || vk > 255) return 0;
    // Only the high bit is used, which makes the SHORT negative while the key is down.
    return IsDown(vk) ? static_cast<SHORT>(0x8000) : 0;
}

// Gives the unshifted character of a US keyboard, whatever Shift or the layout: VK_OEM_1 is ';',
// and keypad 5 is '0' + 5 = '5'.
UINT MapVirtualKeyA(UINT code, UINT mapType) {
    if (mapType != MAPVK_VK_TO_CHAR) return 0;
    const int vk = static_cast<int>(code);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<UINT>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<UINT>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
    }
}

// ---- test interface: input ----

namespace User32Test {

// Like the other input functions here, it only queues the event; GetCursorPos and the key state
// change once the program reads its messages.
void MovePointer(HWND hwnd, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = IdOf(hwnd);
    e.motion.x = x;
    e.motion.y = y;
    Inject(hwnd, e);
}

void PressButton(HWND hwnd, int x, int y, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = IdOf(hwnd);
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Inject(hwnd, e);
}

void Click(HWND hwnd, int x, int y) {
    MovePointer(hwnd, x, y);
    PressButton(hwnd, x, y, SDL_BUTTON_LEFT, true);
    PressButton(hwnd, x, y, SDL_BUTTON_LEFT, false);
}

void Key(HWND hwnd, int32_t keycode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = IdOf(hwnd);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = keycode;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
    Inject(hwnd, e);
}

// Splits long text over several events, since SDL's text field has a fixed size and one byte of it
// is kept for the closing zero.
void Text(HWND hwnd, const std::string& utf8) {
    for (size_t at = 0; at < utf8.size();) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = IdOf(hwnd);
        // The next line steps back when the cut would fall inside a character: with a limit of 31
        // and a two-byte character at offsets 30 and 31, the piece ends at 30.
        size_t n = std::min(utf8.size() - at, sizeof e.text.text - 1);
        while (n > 0 && at + n < utf8.size() && (static_cast<unsigned char>(utf8[at + n]) & 0xC0) == 0x80) --n;  // whole characters
        std::memcpy(e.text.text, utf8.data() + at, n);
        Inject(hwnd, e);
        at += n;
    }
}

// Queues key-down, text and key-up in the order a keyboard produces them.
void TypeKey(HWND hwnd, int32_t keycode) {
    Key(hwnd, keycode, true);
    // Modifiers as they will be when the key-down is taken: keys queued before count too.
    bool ctrl = IsDown(VK_CONTROL), alt = IsDown(VK_MENU), shift = IsDown(VK_SHIFT);
    // Starts from the present state and replays the queued modifier keys over it; the last one
    // queued decides.
    for (const Input& in : Q().injected) {
        if (in.event.type != SDL_KEYDOWN && in.event.type != SDL_KEYUP) continue;
        const bool d = in.event.type == SDL_KEYDOWN;
        switch (in.event.key.keysym.sym) {
        case SDLK_LCTRL: case SDLK_RCTRL: ctrl = d; break;
        case SDLK_LALT: case SDLK_RALT: alt = d; break;
        case SDLK_LSHIFT: case SDLK_RSHIFT: shift = d; break;
        default: break;
        }
    }
    // Ctrl and Alt combinations give no text. Shift changes letters only, so 'a' becomes 'A' but
    // '1' stays '1'.
    if (keycode >= 32 && keycode < 127 && !ctrl && !alt) {
        char c = static_cast<char>(keycode);
        if (shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        Text(hwnd, std::string(1, c));
    }
    Key(hwnd, keycode, false);
}

void Focus(HWND hwnd, bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = IdOf(hwnd);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Inject(hwnd, e);
}

void CloseFromFrame(HWND hwnd) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = IdOf(hwnd);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    Inject(hwnd, e);
}

}  // namespace User32Test
