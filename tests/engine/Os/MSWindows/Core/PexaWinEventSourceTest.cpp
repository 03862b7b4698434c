// Engine windows and the event source, driven through the window stand-in's injected input:
// clicks and keys become engine messages in the right order, menus and accelerators send
// their commands, closing and quitting, placement, power and priority handling.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Core/PexaFocus.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// One delivered message. The event is stored by value so it can be checked after the delivery has
// ended; data keeps only the raw pointer, for identity checks.
struct Entry {
    std::string who;
    PexaMessageID id;
    PexaEvent event;
    void* data;
};

std::vector<Entry> g_log;

// The ids are negative, so the range runs from key up (-105) to mouse down (-102). Only those ids
// and the window event are read as carrying a PexaEvent; for others, or a null pointer, the event
// stays zeroed and data is not dereferenced.
void Log(const char* who, PexaMessageID id, void* data)
{
    Entry e{who, id, {}, data};
    if ((id == PexaMsgWindowEvent || (id <= PexaMsgMouseDown && id >= PexaMsgKeyUp)) && data)
        e.event = *static_cast<PexaEvent*>(data);
    g_log.push_back(e);
}

class Recorder : public PexaSupervisor {
public:
    void ListenToMessage(PexaMessageID id, void* data) override { Log("top", id, data); }
    // Returning true means the question was answered and the state filled in. Other commands
    // return false and leave out untouched, which the menu test relies on for its greyed item.
    bool QueryMessage(PexaMessageID id, void* out, int32_t) override
    {
        if (id == PexaMsgQuit || id == PexaMsgCmdSave) {  // what the application and a document enable
            static_cast<PexaMenuState*>(out)->enabled = 1;
            return true;
        }
        return false;
    }
};

class Listener : public PexaListener {
public:
    explicit Listener(const char* name) : name_(name) {}
    void ListenToMessage(PexaMessageID id, void* data) override { Log(name_, id, data); }

private:
    const char* name_;
};

class EngineWindows : public ::testing::Test {
protected:
    // The listeners are fixture members, so they outlive the source they are registered with,
    // which TearDown resets. The closing Pump handles what creating, sizing and placing the window
    // left queued; whatever that pass logs stays in g_log until a test clears it or pumps again.
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        g_log.clear();
        source = std::make_unique<PexaWinEventSource>();
        source->GetMouseBroadcaster().AddListener(&mouse);
        source->GetKeyboardBroadcaster().AddListener(&keys);
        window = new PexaWinSingleWindow(&top, true);
        ASSERT_NE(window->GetHandle(), nullptr);
        window->SetSize(320, 200);
        window->SetPosition(50, 60);
        Pump();
    }

    void TearDown() override
    {
        delete window;
        source.reset();
        User32Test::Reset();
    }

    // Clears first and then runs a single pass, so afterwards the log holds just what that pass
    // delivered. Anything logged directly between two pumps is dropped.
    void Pump()
    {
        g_log.clear();
        source->DoPeriodical();
    }

    // Turns the log into comparable lines, such as "top -101 k5 key25 c0" for a key event. Ids
    // without the extra fields, including the mouse broadcaster's -102 and -103, print as sender
    // and id alone.
    std::vector<std::string> Brief()
    {
        std::vector<std::string> v;
        for (const Entry& e : g_log) {
            std::string s = e.who + " " + std::to_string(e.id);
            if (e.id == PexaMsgWindowEvent || e.id == PexaMsgKeyDown || e.id == PexaMsgKeyUp)
                s += " k" + std::to_string(e.event.kind) + " key" + std::to_string(e.event.key) + " c" + std::to_string(e.event.character);
            v.push_back(s);
        }
        return v;
    }

    Recorder top;
    Listener mouse{"mouse"};
    Listener keys{"keys"};
    std::unique_ptr<PexaWinEventSource> source;
    PexaWinSingleWindow* window = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(EngineWindows, PlacementIsTheClientAreasOnScreen)
{
    EXPECT_EQ(window->GetKind(), kPexaWindowSingle);
    EXPECT_EQ(window->GetClientX(), 50);
    EXPECT_EQ(window->GetClientY(), 60);
    EXPECT_EQ(window->GetClientWidth(), 320);
    EXPECT_EQ(window->GetClientHeight(), 200);
    EXPECT_EQ(PexaWinWindow::FromHandle(window->GetHandle()), window);
    EXPECT_EQ(PexaWinWindow::FindForegroundWindow(), window);
    char title[32];
    GetWindowTextA(window->GetHandle(), title, sizeof title);
    EXPECT_STREQ(title, "PXT Output");

    Listener layer("layer");
    window->AddListener(&layer);
    window->SetMenuBar(nullptr);  // the bar takes room from the top of the client area
    EXPECT_EQ(window->GetClientX(), 50);
    // The bar takes 20 from the top: y goes from 60 to 80 and the height from 200 to 180, so the
    // bottom edge stays at 260.
    EXPECT_EQ(window->GetClientY(), 80);
    EXPECT_EQ(window->GetClientHeight(), 180);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back().id, PexaMsgWindowMoved);
}

TEST_F(EngineWindows, ClickReachesTheMouseBroadcasterThenTheTopSupervisor)
{
    User32Test::Click(window->GetHandle(), 10, 20);
    Pump();
    // Each half of the click is logged twice, first by the broadcaster with its own id and then by
    // the top supervisor as -101, where the kind tells press (1) from release (2).
    ASSERT_EQ(Brief(), (Lines{"mouse -102", "top -101 k1 key0 c0", "mouse -103", "top -101 k2 key0 c0"}));
    const PexaEvent& down = g_log[0].event;
    // Screen coordinates are the client origin plus the click position: 50 + 10 = 60 and 60 + 20 =
    // 80.
    EXPECT_EQ(down.screenX, 60);
    EXPECT_EQ(down.screenY, 80);
    EXPECT_EQ(down.windowX, 10);
    EXPECT_EQ(down.windowY, 20);
    EXPECT_EQ(down.window, static_cast<PexaEngineWindow*>(window));
    EXPECT_EQ(g_log[1].event.windowX, 10);

    // Button 3 uses the same broadcaster ids as the plain click; only the event kind differs, 3
    // and 4 instead of 1 and 2.
    User32Test::PressButton(window->GetHandle(), 5, 6, 3, true);
    User32Test::PressButton(window->GetHandle(), 5, 6, 3, false);
    Pump();
    EXPECT_EQ(Brief(), (Lines{"mouse -102", "top -101 k3 key0 c0", "mouse -103", "top -101 k4 key0 c0"}));
}

TEST_F(EngineWindows, KeysBecomeKeyCodesAndCharacters)
{
    struct Case {
        int32_t key;
        Lines want;
    };
    // F15 and Backspace give one key down with a key code and one key up. Keys that also produce a
    // character get a second key down between the two, with key 0 and the character set: Return
    // gives key3 c0, then key0 c13. A letter has no key code, so the first down for "a" carries
    // zero in both fields.
    const std::vector<Case> cases = {
        {SDLK_F15, {"keys -104 k5 key25 c0", "top -101 k5 key25 c0", "keys -105 k6 key25 c0", "top -101 k6 key25 c0"}},
        {SDLK_BACKSPACE, {"keys -104 k5 key2 c0", "top -101 k5 key2 c0", "keys -105 k6 key2 c0", "top -101 k6 key2 c0"}},
        {SDLK_a,
         {"keys -104 k5 key0 c0", "top -101 k5 key0 c0", "keys -104 k5 key0 c97", "top -101 k5 key0 c97", "keys -105 k6 key0 c0",
          "top -101 k6 key0 c0"}},
        {SDLK_RETURN,
         {"keys -104 k5 key3 c0", "top -101 k5 key3 c0", "keys -104 k5 key0 c13", "top -101 k5 key0 c13", "keys -105 k6 key3 c0",
          "top -101 k6 key3 c0"}},
        {SDLK_ESCAPE,
         {"keys -104 k5 key1 c0", "top -101 k5 key1 c0", "keys -104 k5 key0 c27", "top -101 k5 key0 c27", "keys -105 k6 key1 c0",
          "top -101 k6 key1 c0"}},
    };
    for (const Case& c : cases) {
        User32Test::TypeKey(window->GetHandle(), c.key);
        Pump();
        EXPECT_EQ(Brief(), c.want) << c.key;
    }
    // Modifiers are read when the key arrives.
    User32Test::Key(window->GetHandle(), SDLK_LSHIFT, true);
    User32Test::Key(window->GetHandle(), SDLK_RGUI, true);
    // Shift and the right Windows key are still held when Left arrives, so its event must carry
    // both flags combined.
    User32Test::Key(window->GetHandle(), SDLK_LEFT, true);
    Pump();
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back().event.key, kPexaKeyLeft);
    EXPECT_EQ(g_log.back().event.modifiers, kPexaModShift | kPexaModWindows);
}

TEST_F(EngineWindows, KeyTargetTakesKeysUntilAPressElsewhere)
{
    Listener field("field");
    // While a target is set it takes the place of the keyboard broadcaster, so no "keys" lines
    // appear below. The top supervisor still receives every event after it.
    source->SetKeyTarget(&field);
    User32Test::TypeKey(window->GetHandle(), SDLK_F1);
    Pump();
    EXPECT_EQ(Brief(), (Lines{"field -104 k5 key11 c0", "top -101 k5 key11 c0", "field -105 k6 key11 c0", "top -101 k6 key11 c0"}));

    User32Test::PressButton(window->GetHandle(), 1, 1, 1, true);
    Pump();
    // The order matters: the broadcaster hears the press, then the old target gets -109 as it
    // loses the keys, and the top supervisor comes last. The target is null from then on, so the
    // source no longer points at the local field.
    EXPECT_EQ(Brief(), (Lines{"mouse -102", "field -109", "top -101 k1 key0 c0"}));
    EXPECT_EQ(source->GetKeyTarget(), nullptr);
}

TEST_F(EngineWindows, QuitIsSentAfterThePostedMessagesAreDispatched)
{
    PostMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
    // Both are queued before the single pass, which must deliver the close event (k8) ahead of the
    // quit message.
    PostQuitMessage(0);
    Pump();
    EXPECT_EQ(Brief(), (Lines{"top -101 k8 key0 c0", "top -100"}));
}

TEST_F(EngineWindows, MenuCommandsAndTheirStates)
{
    window->SetMenuBar(nullptr);
    HMENU bar = GetMenu(window->GetHandle());
    ASSERT_NE(bar, nullptr);
    HMENU file = GetSubMenu(bar, 0);
    char text[32] = {};
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_TYPE | MIIM_ID;
    mi.dwTypeData = text;
    mi.cch = sizeof text;
    // TRUE makes 4 a zero-based position in the submenu, not an item id. The call also fills
    // mi.wID, which is used further down to choose the same item.
    ASSERT_TRUE(GetMenuItemInfoA(file, 4, TRUE, &mi));
    EXPECT_STREQ(text, "Save\tCtrl+S");
    EXPECT_EQ(GetMenuItemCount(bar), 3);  // File, Edit, Help

    // Ctrl+S sends the same command as choosing the item; the window comes as data.
    User32Test::Key(window->GetHandle(), SDLK_LCTRL, true);
    User32Test::TypeKey(window->GetHandle(), SDLK_s);
    User32Test::Key(window->GetHandle(), SDLK_LCTRL, false);
    Pump();
    // The log is searched instead of compared whole, since the Ctrl and S keys may add entries of
    // their own.
    bool sent = false;
    for (const Entry& e : g_log)
        if (e.id == PexaMsgCmdSave) {
            sent = true;
            EXPECT_EQ(e.data, static_cast<void*>(window));
        }
    EXPECT_TRUE(sent);
    User32Test::ChooseMenuItem(window->GetHandle(), mi.wID);
    Pump();
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back().id, PexaMsgCmdSave);

    // Item states: the focus holder is asked first, then the top supervisor.
    struct Field : PexaFocus {
        bool QueryMessage(PexaMessageID id, void* out, int32_t) override
        {
            if (id != PexaMsgCmdCopy)
                return false;
            static_cast<PexaMenuState*>(out)->enabled = 1;
            static_cast<PexaMenuState*>(out)->tick = 1;
            return true;
        }
    } field;
    field.SetFocus(true);
    // SendMessageA returns only after the window has handled the message, so the refreshed states
    // can be read without a Pump. The focus must be set before this, or field would not be asked.
    SendMessageA(window->GetHandle(), WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    // Translates an engine command into its menu item id through the window's command table, then
    // reads the state by id (FALSE). If no entry matches, fState keeps its initial 0.
    auto state = [&](int32_t command) {
        MENUITEMINFOA q{};
        q.cbSize = sizeof q;
        q.fMask = MIIM_STATE;
        for (const PexaMenuCommand& c : window->GetWindowsData()->commands)
            if (c.command == command)
                GetMenuItemInfoA(bar, c.item, FALSE, &q);
        return q.fState;
    };
    // MFS_ENABLED is 0, so an enabled and ticked item reads as MFS_CHECKED alone, and an enabled
    // item without a tick reads as 0.
    EXPECT_EQ(state(PexaMsgCmdCopy), MFS_CHECKED);
    EXPECT_EQ(state(PexaMsgQuit), 0u);
    EXPECT_EQ(state(PexaMsgCmdSave), 0u);
    EXPECT_EQ(state(PexaMsgCmdPageSetup), MFS_GRAYED | MFS_DISABLED);  // nobody answers
}

TEST_F(EngineWindows, ClosingTheLastWindowQuitsAndTheCloserDeletesOnTheNextPass)
{
    auto* second = new PexaWinSingleWindow(&top, false);
    // Close only marks the window: the request flag is set, yet the count is still 2 until the
    // periodicals run. No quit is sent because another window remains.
    second->Close();
    EXPECT_TRUE(second->IsCloseRequested());
    EXPECT_TRUE(std::none_of(g_log.begin(), g_log.end(), [](const Entry& e) { return e.id == PexaMsgQuit; }));
    EXPECT_EQ(PexaWinWindow::CountWindows(), 2);
    // This pass deletes the second window, so the pointer must not be used after it and the test
    // does not delete it itself.
    PexaPeriodical::RunAll();
    EXPECT_EQ(PexaWinWindow::CountWindows(), 1);

    g_log.clear();
    // Closing from the frame only produces an event. Recorder just logs it, so the window stays
    // open until Close is called explicitly.
    User32Test::CloseFromFrame(window->GetHandle());
    Pump();  // the close event climbs to the top supervisor, which decides
    EXPECT_EQ(Brief(), (Lines{"top -101 k8 key0 c0"}));
    // With no other window left, Close sends the quit message at once, without a Pump. No
    // periodical pass follows, so the window still exists for the query below and for TearDown to
    // delete.
    window->Close();
    EXPECT_EQ(Brief(), (Lines{"top -101 k8 key0 c0", "top -100"}));
    uint8_t answer = 0;
    EXPECT_TRUE(window->QueryMessage(PexaMsgWindowQuery, &answer, 0));
    EXPECT_EQ(answer, 1);
}

TEST_F(EngineWindows, SuspendIsRefusedAndPriorityComesBackWithActivation)
{
    // SendMessageA hands back the window's own reply, so the refusal can be checked directly.
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), BROADCAST_QUERY_DENY);
    EXPECT_TRUE(User32Test::ScreenSaverBlocked());

    // A class other than normal is set first, so both changes are visible: losing the focus lowers
    // it to normal, and regaining the focus brings back high.
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    User32Test::Focus(window->GetHandle(), false);
    Pump();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(Brief(), (Lines{"top -101 k11 key0 c0"}));
    User32Test::Focus(window->GetHandle(), true);
    Pump();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), HIGH_PRIORITY_CLASS);
    EXPECT_EQ(Brief(), (Lines{"top -101 k10 key0 c0"}));
    // The priority class belongs to the whole process, so it is put back for the tests that run
    // after this one.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);

    // The size limits reach the window system.
    window->SetMinSize(200, 150);
    // The structure starts zeroed, so the values checked must come from the window: 200 from
    // SetMinSize, and 30000 as the maximum although this test sets none.
    MINMAXINFO mmi{};
    SendMessageA(window->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 200);
    EXPECT_EQ(mmi.ptMaxTrackSize.x, 30000);
}

}  // namespace
