// The window stand-in: creation and activation messages, placement, pointer and key input
// turned into window messages, accelerators and menus, the queue's quit and paint, the
// clipboard, cursors and the headless message box.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// One call of the window procedure. The pointer position and left button are read while the
// message is handled, so a test sees the state that belonged to that message, not the state after
// the last input.
struct Rec {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    POINT cursor;
    bool leftDown;
};

// Filled by CALLBACK_Record with sent as well as dispatched messages, so calls such as
// CreateWindowExA add to it without a pump. Tests clear it before the step they check.
std::vector<Rec> g_recs;
// While true, the window procedure denies the suspend query sent at creation, which the creation
// test ties to the screen saver being blocked.
bool g_refuseSuspend = true;

LRESULT CALLBACK_Record(HWND h, UINT m, WPARAM w, LPARAM l) {
    POINT p;
    GetCursorPos(&p);
    g_recs.push_back(Rec{h, m, w, l, p, GetAsyncKeyState(VK_LBUTTON) != 0});
    if (m == WM_POWERBROADCAST && g_refuseSuspend) return BROADCAST_QUERY_DENY;
    return DefWindowProcA(h, m, w, l);
}

// Gives each test a newly registered "Test Window" class whose procedure records its messages,
// with the shared globals back at their starting values.
class User32 : public ::testing::Test {
protected:
    void SetUp() override {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        g_recs.clear();
        g_refuseSuspend = true;
        WNDCLASSA wc{};
        wc.lpfnWndProc = CALLBACK_Record;
        wc.lpszClassName = "Test Window";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override { User32Test::Reset(); }

    HWND Popup() { return CreateWindowExA(WS_EX_TOPMOST, "Test Window", "t", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr); }
    HWND Framed() { return CreateWindowExA(0, "Test Window", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr); }

    // Pumps as the event source does; returns the messages handled, minus the pointer-shape ones.
    std::vector<Rec> Pump(HACCEL acc = nullptr) {
        // What was recorded before the pump is dropped here, so tests also call Pump just to clear
        // away the messages of showing a window.
        g_recs.clear();
        MSG m;
        // Looking without removing keeps GetMessageA from waiting on an empty queue.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&m, nullptr, 0, 0);
            if (acc == nullptr || !TranslateAcceleratorA(m.hwnd, acc, &m)) TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        std::vector<Rec> out;
        // Paint messages are left out as well; all three kinds remain in g_recs.
        for (const Rec& r : g_recs)
            if (r.msg != WM_SETCURSOR && r.msg != WM_MOUSEMOVE && r.msg != WM_PAINT) out.push_back(r);
        return out;
    }

    static std::vector<std::pair<UINT, WPARAM>> Brief(const std::vector<Rec>& recs) {
        std::vector<std::pair<UINT, WPARAM>> v;
        for (const Rec& r : recs) v.emplace_back(r.msg, r.wParam);
        return v;
    }
};

using Msgs = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(User32, CreationShowAndDestroySendTheirMessagesAndHoldOffTheScreenSaver) {
    HWND h = Popup();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Brief(g_recs), (Msgs{{WM_NCCREATE, 0}, {WM_CREATE, 0}, {WM_SIZE, 0}, {WM_MOVE, 0}, {WM_POWERBROADCAST, PBT_APMQUERYSUSPEND}}));
    EXPECT_TRUE(User32Test::ScreenSaverBlocked());
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    g_recs.clear();
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_EQ(Brief(g_recs), (Msgs{{WM_SHOWWINDOW, TRUE}, {WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}}));
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_TRUE(User32Test::IsSdlWindowShown(h));

    // A pointer is stored so that the full LONG_PTR width has to come back.
    SetWindowLongA(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&g_recs));
    EXPECT_EQ(GetWindowLongA(h, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&g_recs));

    g_recs.clear();
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_EQ(Brief(g_recs), (Msgs{{WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(User32Test::ScreenSaverBlocked());

    // The counterpart: with suspend no longer refused, a window created the same way leaves the
    // screen saver alone.
    g_refuseSuspend = false;
    h = Popup();
    EXPECT_FALSE(User32Test::ScreenSaverBlocked());
}

TEST_F(User32, FramedPlacementKeepsClientOriginAndSize) {
    HWND h = Framed();
    ASSERT_NE(h, nullptr);
    // A client area wanted at (50, 60), 320 by 200. AdjustWindowRect widens it to the outer
    // rectangle that MoveWindow takes, and the messages must then report the client values again.
    RECT r{50, 60, 50 + 320, 60 + 200};
    ASSERT_TRUE(AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_LT(r.left, 50);
    EXPECT_LT(r.top, 60);
    g_recs.clear();
    ASSERT_TRUE(MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE));
    EXPECT_EQ(Brief(g_recs), (Msgs{{WM_MOVE, 0}, {WM_SIZE, SIZE_RESTORED}}));
    EXPECT_EQ(GET_X_LPARAM(g_recs[0].lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(g_recs[0].lParam), 60);
    EXPECT_EQ(GET_X_LPARAM(g_recs[1].lParam), 320);
    EXPECT_EQ(GET_Y_LPARAM(g_recs[1].lParam), 200);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, 320);
    EXPECT_EQ(c.bottom, 200);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);

    // A menu bar takes room from the client area, which is told so.
    g_recs.clear();
    HMENU bar = CreateMenu();
    ASSERT_TRUE(SetMenu(h, bar));
    EXPECT_EQ(Brief(g_recs), (Msgs{{WM_MOVE, 0}, {WM_SIZE, SIZE_RESTORED}}));
    GetClientRect(h, &c);
    // Works back from the reduced client height: with frame and menu bar added, it must give the
    // same outer height as before, so SetMenu took the room from inside the window.
    RECT withMenu{0, 0, 320, c.bottom};
    AdjustWindowRect(&withMenu, WS_OVERLAPPEDWINDOW, TRUE);
    EXPECT_EQ(withMenu.bottom - withMenu.top, r.bottom - r.top);

    // Showing a framed window asks for its size limits.
    g_recs.clear();
    ShowWindow(h, SW_SHOW);
    EXPECT_EQ(g_recs.front().msg, WM_SHOWWINDOW);
    EXPECT_TRUE(std::any_of(g_recs.begin(), g_recs.end(), [](const Rec& x) { return x.msg == WM_GETMINMAXINFO; }));
}

TEST_F(User32, ClickArrivesWithPointerAndButtonState) {
    HWND h = Framed();
    // Puts the client origin at (50, 60) on the screen, so a click at client (10, 20) is expected
    // with the cursor at (60, 80).
    RECT r{50, 60, 370, 260};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    ShowWindow(h, SW_SHOW);
    Pump();

    // Both inputs are queued before the pump runs. The button state must still follow message by
    // message: down at the first record, up at the second, though the release was already waiting.
    User32Test::Click(h, 10, 20);
    User32Test::PressButton(h, 30, 40, 3, true);
    std::vector<Rec> got = Pump();
    ASSERT_EQ(Brief(got), (Msgs{{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_RBUTTONDOWN, MK_RBUTTON}}));
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 20);
    EXPECT_EQ(got[0].cursor.x, 60);
    EXPECT_EQ(got[0].cursor.y, 80);
    EXPECT_TRUE(got[0].leftDown);
    EXPECT_FALSE(got[1].leftDown);
    EXPECT_EQ(got[2].cursor.x, 80);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), static_cast<SHORT>(0x8000));
}

TEST_F(User32, KeysBecomeKeyAndCharacterMessagesAsOnWindows) {
    HWND h = Popup();
    ShowWindow(h, SW_SHOW);
    Pump();
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int>> keys;  // keycode, 1 down / 0 up / 2 typed
        Msgs want;
    };
    // Key messages carry virtual keys, which ignore case and do not tell left modifiers from
    // right. The character follows the modifiers held, so Ctrl+C gives 3 and Ctrl+Z 26, their
    // places in the alphabet. F15 and keypad 5 expect no WM_CHAR.
    const std::vector<Case> cases = {
        {"letter", {{SDLK_a, 2}}, {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"shifted letter", {{SDLK_LSHIFT, 1}, {SDLK_a, 2}, {SDLK_LSHIFT, 0}},
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT}}},
        {"return", {{SDLK_RETURN, 2}}, {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"tab", {{SDLK_TAB, 2}}, {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
        {"escape", {{SDLK_ESCAPE, 2}}, {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}},
        {"backspace", {{SDLK_BACKSPACE, 2}}, {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"F15", {{SDLK_F15, 2}}, {{WM_KEYDOWN, VK_F15}, {WM_KEYUP, VK_F15}}},
        {"space", {{SDLK_SPACE, 2}}, {{WM_KEYDOWN, VK_SPACE}, {WM_CHAR, ' '}, {WM_KEYUP, VK_SPACE}}},
        {"ctrl+c", {{SDLK_LCTRL, 1}, {SDLK_c, 2}, {SDLK_LCTRL, 0}},
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}, {WM_KEYUP, VK_CONTROL}}},
        {"ctrl+z", {{SDLK_RCTRL, 1}, {SDLK_z, 2}, {SDLK_RCTRL, 0}},
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'Z'}, {WM_CHAR, 26}, {WM_KEYUP, 'Z'}, {WM_KEYUP, VK_CONTROL}}},
        {"keypad 5", {{SDLK_KP_5, 1}, {SDLK_KP_5, 0}}, {{WM_KEYDOWN, VK_NUMPAD0 + 5}, {WM_KEYUP, VK_NUMPAD0 + 5}}},
    };
    // The cases share one window and its key state, so each has to release the modifiers it
    // presses or the next would start with them held.
    for (const Case& c : cases) {
        for (auto [key, how] : c.keys) {
            if (how == 2) User32Test::TypeKey(h, key);
            else User32Test::Key(h, key, how == 1);
        }
        EXPECT_EQ(Brief(Pump()), c.want) << c.name;
    }
    // Text beyond single bytes is dropped; Latin-1 letters arrive as their byte.
    User32Test::Text(h, "\xC3\xA9\xE2\x82\xAC");
    // Two characters go in and one message comes out: C3 A9 is UTF-8 for U+00E9, which fits a
    // byte, while the three-byte sequence after it does not.
    EXPECT_EQ(Brief(Pump()), (Msgs{{WM_CHAR, 0xE9}}));
}

TEST_F(User32, AcceleratorSendsCommandUnlessItsItemIsDisabled) {
    HWND h = Framed();
    ShowWindow(h, SW_SHOW);
    HMENU bar = CreateMenu(), file = CreateMenu();
    ASSERT_TRUE(InsertMenuA(bar, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File"));
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
    mi.fType = MFT_STRING;
    mi.fState = MFS_CHECKED;
    mi.wID = 7;
    char text[] = "Save\tCtrl+S";
    mi.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(file, 0, TRUE, &mi));
    SetMenu(h, bar);
    // Command 7 equals the menu item's wID; that link lets the item's state decide whether the
    // accelerator sends its command.
    ACCEL acc{FVIRTKEY | FCONTROL, 'S', 7};
    HACCEL table = CreateAcceleratorTableA(&acc, 1);
    Pump(table);

    User32Test::Key(h, SDLK_LCTRL, true);
    User32Test::TypeKey(h, SDLK_s);
    User32Test::TypeKey(h, SDLK_LCTRL);  // releases control after a press: harmless
    std::vector<Rec> got = Pump(table);
    // The pump still dispatches the key-down, but it makes no character.
    const Msgs want = {{WM_KEYDOWN, VK_CONTROL}, {WM_INITMENU, reinterpret_cast<WPARAM>(bar)}, {WM_COMMAND, MAKEWPARAM(7, 1)},
                       {WM_KEYDOWN, 'S'}, {WM_KEYUP, 'S'}, {WM_KEYDOWN, VK_CONTROL}, {WM_KEYUP, VK_CONTROL}};
    // WM_INITMENU and WM_COMMAND are sent from inside TranslateAcceleratorA, so they precede the
    // key-down that Pump dispatches afterwards. The 1 in the high word marks an accelerator. The
    // second control key-down comes from TypeKey pressing the held key again.
    EXPECT_EQ(Brief(got), want);

    // Plain S is no accelerator.
    User32Test::TypeKey(h, SDLK_s);
    EXPECT_EQ(Brief(Pump(table)), (Msgs{{WM_KEYDOWN, 'S'}, {WM_CHAR, 's'}, {WM_KEYUP, 'S'}}));

    // Only the state is named in the mask, so text and identifier must survive, as the read-back
    // below checks.
    mi.fMask = MIIM_STATE;
    mi.fState = MFS_GRAYED | MFS_DISABLED;
    ASSERT_TRUE(SetMenuItemInfoA(bar, 7, FALSE, &mi));  // found through the drop-down menu
    User32Test::Key(h, SDLK_LCTRL, true);
    User32Test::Key(h, SDLK_s, true);
    User32Test::Key(h, SDLK_s, false);
    User32Test::Key(h, SDLK_LCTRL, false);
    // WM_INITMENU still comes, but no WM_COMMAND. There is no WM_CHAR either, so the accelerator
    // has used up the key although its command was held back.
    EXPECT_EQ(Brief(Pump(table)), (Msgs{{WM_KEYDOWN, VK_CONTROL}, {WM_INITMENU, reinterpret_cast<WPARAM>(bar)}, {WM_KEYDOWN, 'S'}, {WM_KEYUP, 'S'},
                                        {WM_KEYUP, VK_CONTROL}}));

    char buf[32] = {};
    MENUITEMINFOA got2{};
    got2.cbSize = sizeof got2;
    got2.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID;
    got2.dwTypeData = buf;
    got2.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfoA(file, 0, TRUE, &got2));
    EXPECT_STREQ(buf, "Save\tCtrl+S");
    EXPECT_EQ(got2.wID, 7u);
    EXPECT_EQ(got2.fState, MFS_GRAYED);
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
}

TEST_F(User32, QuitComesAfterPostedMessagesAndPaintUntilValidated) {
    HWND h = Popup();
    ShowWindow(h, SW_SHOW);
    MSG m;
    // WM_PAINT stands for an invalid window rather than a queued entry: fetching it does not use
    // it up, and it goes away when the window is validated.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_PAINT);
    DispatchMessageA(&m);  // the default handling validates the window
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));

    PostMessageA(h, WM_NULL + 0x400, 1, 2);
    PostQuitMessage(3);
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, 0x400u);
    // Looking does not consume the quit. GetMessageA then takes it, answers FALSE to end a message
    // loop, and passes the exit code 3 in wParam.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(User32, FocusChangesActivateAndDeactivateTheProgram) {
    HWND h = Popup();
    ShowWindow(h, SW_SHOW);
    Pump();
    // Shift stays down while the focus leaves. No WM_KEYUP is expected for it, yet its key state
    // must be cleared.
    User32Test::Key(h, SDLK_LSHIFT, true);
    User32Test::Focus(h, false);
    EXPECT_EQ(Brief(Pump()), (Msgs{{WM_KEYDOWN, VK_SHIFT}, {WM_ACTIVATE, WA_INACTIVE}, {WM_KILLFOCUS, 0}, {WM_ACTIVATEAPP, FALSE}}));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);  // keys held elsewhere are not ours
    User32Test::Focus(h, true);
    EXPECT_EQ(Brief(Pump()), (Msgs{{WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}}));
    User32Test::CloseFromFrame(h);
    EXPECT_EQ(Brief(Pump()), (Msgs{{WM_CLOSE, 0}, {WM_DESTROY, 0}, {WM_NCDESTROY, 0}}));
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(User32, HeadlessMessageBoxLogsAndAnswersWhatTheTestSet) {
    // With no answer set, the box takes the affirmative button of its type; SetMessageBoxAnswer
    // overrides that for the third call.
    EXPECT_EQ(MessageBoxA(nullptr, "No disc", "Alert", MB_OKCANCEL | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Alert", MB_YESNO), IDYES);
    User32Test::SetMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "Again", "Alert", MB_OKCANCEL), IDCANCEL);
    auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, "No disc");
    EXPECT_EQ(calls[0].caption, "Alert");
    EXPECT_EQ(calls[0].type, MB_OKCANCEL | MB_ICONERROR);
    EXPECT_EQ(calls[2].answer, IDCANCEL);
}

TEST_F(User32, ClipboardCarriesTextInMemoryBlocks) {
    HWND h = Popup();
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(h));
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x1)));  // held by another window
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    // Six bytes hold "hello" and its terminating zero, which the read-back as a C string relies
    // on.
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 6);
    std::memcpy(LocalLock(block), "hello", 6);
    LocalUnlock(block);
    // The clipboard owns the block from here, so the test does not free it; the handle read back
    // later is only locked and unlocked.
    EXPECT_EQ(SetClipboardData(CF_TEXT, reinterpret_cast<HANDLE>(block)), reinterpret_cast<HANDLE>(block));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(h));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(LocalLock(reinterpret_cast<HLOCAL>(data))), "hello");
    LocalUnlock(reinterpret_cast<HLOCAL>(data));
    CloseClipboard();
}

TEST_F(User32, CursorsAndIconsComeFromBuiltInPictures) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    HINSTANCE program = reinterpret_cast<HINSTANCE>(0x400000);
    HCURSOR busy = LoadCursorA(program, MAKEINTRESOURCEA(106));
    ASSERT_NE(busy, nullptr);
    EXPECT_NE(LoadCursorA(program, MAKEINTRESOURCEA(104)), nullptr);
    EXPECT_EQ(LoadCursorA(program, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_NE(LoadIconA(program, MAKEINTRESOURCEA(101)), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_WINLOGO), nullptr);

    HWND h = Popup();
    ShowWindow(h, SW_SHOW);
    SetClassLongA(h, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(busy));
    EXPECT_EQ(GetClassLongA(h, GCL_HCURSOR), reinterpret_cast<ULONG_PTR>(busy));
    User32Test::MovePointer(h, 5, 5);  // the pointer entering the window takes the class cursor
    Pump();
    EXPECT_EQ(User32Test::CurrentCursorId(), 106);
    // SetCursor returns the cursor it replaces, which shows that the pointer's entry had set the
    // class cursor.
    EXPECT_EQ(SetCursor(arrow), busy);
    EXPECT_EQ(User32Test::CurrentCursorId(), 32512);
    // ShowCursor keeps a counter, not a flag: from 0 it drops to -1, which hides the pointer, and
    // returns to 0, which shows it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(User32Test::CursorShown());
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(User32Test::CursorShown());
    // A null cursor hides the pointer although the counter is back at 0.
    SetCursor(nullptr);
    EXPECT_FALSE(User32Test::CursorShown());
}

// The renderer is made before the window is mapped: a shown window never waits black on the
// screen for it at its first frame.
TEST_F(User32, AWindowHasItsRendererBeforeItIsShown) {
    HWND h = Framed();
    EXPECT_FALSE(User32Test::HasRenderer(h)) << "a window never shown needs none";
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(User32Test::HasRenderer(h));
    EXPECT_TRUE(User32Test::IsSdlWindowShown(h));
    EXPECT_EQ(User32Test::ShownFrame(h).uploads, 0u) << "before any frame";
}

TEST_F(User32, WindowDrawingIsShownAsItsFrame) {
    HWND h = Framed();
    RECT r{0, 0, 64, 32};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    MoveWindow(h, 10, 10, r.right - r.left, r.bottom - r.top, FALSE);
    ShowWindow(h, SW_SHOW);

    HDC dc = GetDC(h);
    HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    RECT all{0, 0, 64, 32};
    ASSERT_TRUE(FillRect(dc, &all, brush));
    User32Test::Frame f = User32Test::ShownFrame(h);
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 32);
    EXPECT_EQ(f.bpp, 32);
    // RGB keeps red in the lowest byte, while Pixel gives it in the highest of three. The last
    // pixel also shows that the fill reached the far corner.
    EXPECT_EQ(f.Pixel(63, 31), 0x102030u);

    // A 16-bit 1-5-5-5 DIB copied in: channels widen by repeating their high bits.
    struct {
        // With BI_BITFIELDS the three channel masks follow the header directly, which this layout
        // provides for the cast to BITMAPINFO. The negative height makes the first row the top
        // one.
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{{40, 4, -2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0x7C00, 0x3E0, 0x1F}};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ old = SelectObject(mem, dib);
    const uint16_t px[8] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x4210, 0x0421, 0x8000};
    // Four 2-byte pixels make 8 bytes a row, already a multiple of four, so rows have no padding
    // and one copy fills both.
    std::memcpy(bits, px, sizeof px);
    ASSERT_TRUE(BitBlt(dc, 2, 3, 4, 2, mem, 0, 0, SRCCOPY));
    f = User32Test::ShownFrame(h);
    // Five bits v become v << 3 | v >> 2. In 0x4210 each channel is 16, giving 128 + 4 = 0x84; in
    // 0x0421 each is 1, giving 8. The bit set in 0x8000 lies outside the masks, so that pixel is
    // black.
    const uint32_t want[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848484, 0x080808, 0x000000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.Pixel(2 + i % 4, 3 + i / 4), want[i]) << i;
    EXPECT_EQ(f.Pixel(1, 3), 0x102030u);
    int32_t w, hgt;
    // Checks the renderer's output as well as the frame. Rows are 64 pixels wide, so index 3 * 64
    // + 2 is pixel (2, 3), the first one copied.
    std::vector<uint32_t> screen = User32Test::RenderedPixels(h, w, hgt);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(hgt, 32);
    EXPECT_EQ(screen[3 * 64 + 2], 0xFF0000u);
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(h, dc);
    DeleteObject(brush);
}

}  // namespace
