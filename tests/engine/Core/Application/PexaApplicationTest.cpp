/*
 * Drives the application's message handling, its run loop and the render clock, with small
 * recording classes in place of real windows and supervisors. The recorders append to strings, so
 * one comparison checks which calls came, how often and in what order. The top supervisor, the
 * list of periodicals and the current clock are shared by the whole process. Objects therefore
 * have to be gone, and the clock replaced, before the next test starts.
 */
#include "engine/Core/PexaApplication.h"
#include "engine/Core/PexaEngineWindow.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct FakeWindow : PexaEngineWindow {
    // Each call adds its name and a space, so an unexpected second call shows up as well as a
    // wrong one.
    std::string calls;
    void Close() override { calls += "close "; }
    void Activate() override { calls += "activate "; }
    void Deactivate() override { calls += "deactivate "; }
    void Paint() override { calls += "paint "; }
};

// The application's own supervisor: records what climbs past the application.
struct Above : PexaSupervisor {
    std::string got;
    void ListenToMessage(PexaMessageID id, void*) override { got += std::to_string(id) + " "; }
    bool QueryMessage(PexaMessageID, void* out, int32_t) override
    {
        *static_cast<uint8_t*>(out) = 7;
        return true;
    }
};

// Constructing a Ticker is enough to have it called in every pass; the tests never register it.
struct Ticker : PexaPeriodical {
    std::function<void()> onPass;
    int passes = 0;
    void DoPeriodical() override
    {
        // Counted before the callback, so `onPass` sees the number of the pass it is in, starting
        // at 1.
        ++passes;
        if (onPass)
            onPass();
    }
};

TEST(PexaApplication, BecomesTopAndHandsItBackWhenDeleted)
{
    ASSERT_EQ(PexaSupervisor::GetTopSupervisor(), nullptr);
    auto* app = new PexaApplication(2, true);
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), app);
    EXPECT_FALSE(app->IsQuitting());
    EXPECT_NE(app->GetEventSource(), nullptr) << "the application pumps window messages";
    // Read while the application is alive, so the drop of one after the delete is the event source
    // alone.
    const int32_t periodicals = PexaPeriodical::Count();
    delete app;
    EXPECT_EQ(PexaPeriodical::Count(), periodicals - 1) << "the event source goes with the application";
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), nullptr);
}

TEST(PexaApplication, RunLoopsPassesUntilQuit)
{
    Ticker ticker;
    {
        // The inner scope ends this application before the next one is created, so the two never
        // compete for the top place.
        PexaApplication app;
        app.ListenToMessage(PexaMsgQuit, nullptr);
        app.Run();
        EXPECT_EQ(ticker.passes, 0) << "a quit before Run runs no pass";
    }
    PexaApplication app;
    // The quit is sent from inside the third pass. That pass completes and Run stops before a
    // fourth, hence exactly 3.
    ticker.onPass = [&] {
        if (ticker.passes == 3)
            PexaSupervisor::GetTopSupervisor()->ListenToMessage(PexaMsgQuit, nullptr);
    };
    app.Run();
    EXPECT_EQ(ticker.passes, 3);
    EXPECT_TRUE(app.IsQuitting());
}

TEST(PexaApplication, AnswersTheQuitQueryItself)
{
    Above above;
    auto* app = new PexaApplication;
    app->SetSupervisor(&above);
    uint8_t answer = 0;
    // Had this query gone up, `answer` would be 7 instead of 1.
    EXPECT_TRUE(app->QueryMessage(PexaMsgQuit, &answer, 0));
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(app->QueryMessage(-112, &answer, 0)) << "other queries go up";
    EXPECT_EQ(answer, 7);
    app->ListenToMessage(-600, nullptr);
    EXPECT_EQ(above.got, "-600 ");
    // above owns the application and deletes it.
}

TEST(PexaApplication, ActsOnWindowEventsAndKeepsThem)
{
    // Four kinds each map to one window call; the other kinds must leave the window alone.
    const struct {
        int32_t kind;
        const char* calls;
    } cases[] = {
        {kPexaEventPaint, "paint "},
        {kPexaEventClose, "close "},
        {kPexaEventActivate, "activate "},
        {kPexaEventDeactivate, "deactivate "},
        {kPexaEventSize, ""},
        {kPexaEventLeftButtonDown, ""},
        {kPexaEventKeyDown, ""},
        {kPexaEventNone, ""},
    };
    Above above;
    auto* app = new PexaApplication;
    app->SetSupervisor(&above);
    for (const auto& c : cases) {
        // A new window for each case starts with an empty log, so calls from an earlier kind
        // cannot leak in.
        FakeWindow window;
        PexaEvent event;
        event.kind = c.kind;
        event.window = &window;
        app->ListenToMessage(PexaMsgWindowEvent, &event);
        EXPECT_EQ(window.calls, c.calls) << "kind " << c.kind;
        event.window = nullptr;
        app->ListenToMessage(PexaMsgWindowEvent, &event);  // no window: ignored
    }
    app->ListenToMessage(PexaMsgWindowEvent, nullptr);
    EXPECT_EQ(above.got, "") << "window events are never passed up";
    EXPECT_FALSE(app->IsQuitting()) << "closing a window does not quit";
}

// Logs the messages of the render clock's broadcasters.
struct ClockListener : PexaListener {
    // Several listeners share this one string, which makes the order between them visible.
    std::string* log;
    std::string name;
    std::function<void(PexaMessageID)> action;
    ClockListener(std::string* l, std::string n) : log(l), name(std::move(n)) {}
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        *log += name + std::to_string(id) + (data ? "* " : " ");
        if (action)
            action(id);
    }
};

class PexaRenderClockTest : public ::testing::Test {
protected:
    // The clock and the pick record are static and would carry over into the next test. Replacing
    // the clock with null also drops its listeners, so the next Get starts with an empty one.
    void TearDown() override
    {
        PexaRenderClock::Replace(nullptr);
        PexaRenderClock::SetPickPass(nullptr);
    }
    std::string log;
};

TEST_F(PexaRenderClockTest, StepsThenRefreshesAndSkipsTheStepInAPickPass)
{
    PexaRenderClock* clock = PexaRenderClock::Get();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(PexaRenderClock::Get(), clock);
    ClockListener world(&log, "w"), target(&log, "t");
    clock->GetStepBroadcaster().AddListener(&world);
    clock->GetRefreshBroadcaster().AddListener(&target);

    // The clock is itself a periodical, so a full pass drives it: first the step (-604), then the
    // refresh (-605).
    PexaPeriodical::RunAll();
    EXPECT_EQ(log, "w-604 t-605 ");

    // A world's step runs a pick pass: the nested call only refreshes, with the pick record.
    auto* record = reinterpret_cast<PexaPickRecord*>(&log);
    // `record` is merely a non-null address, seen here as the star in the log. If the nested call
    // stepped too, it would call this action again without end.
    world.action = [&](PexaMessageID) {
        PexaRenderClock::SetPickPass(record);
        PexaRenderClock::Get()->DoPeriodical();
        PexaRenderClock::SetPickPass(nullptr);
    };
    log.clear();
    PexaPeriodical::RunAll();
    // The world's step comes first, then the nested refresh with the record, then the outer
    // refresh, which has no star because the record was cleared before the action returned.
    EXPECT_EQ(log, "w-604 t-605* t-605 ");
}

TEST_F(PexaRenderClockTest, ReplaceMovesTheListenersInOrder)
{
    ClockListener a(&log, "a"), b(&log, "b"), c(&log, "c");
    PexaRenderClock* old = PexaRenderClock::Get();
    ASSERT_NE(old, nullptr);
    // Added as b, then a, so that an order by name or by declaration would not pass for the order
    // of adding. `a` joins both broadcasters, which explains its 2 attachments later.
    old->GetStepBroadcaster().AddListener(&b);
    old->GetStepBroadcaster().AddListener(&a);
    old->GetRefreshBroadcaster().AddListener(&c);
    old->GetRefreshBroadcaster().AddListener(&a);
    const int32_t periodicals = PexaPeriodical::Count();

    auto* fresh = new PexaRenderClock;
    PexaRenderClock::Replace(fresh);
    EXPECT_EQ(PexaRenderClock::Get(), fresh);
    // `periodicals` was read before the new clock existed: one joined and one left, so the count
    // is back where it was.
    EXPECT_EQ(PexaPeriodical::Count(), periodicals) << "the old clock left the pass";
    fresh->DoPeriodical();
    EXPECT_EQ(log, "b-604 a-604 c-605 a-605 ");
    EXPECT_EQ(a.CountAttachments(), 2) << "no entry is left in the deleted clock";

    PexaRenderClock::Replace(fresh);  // replacing the clock by itself changes nothing
    EXPECT_EQ(PexaRenderClock::Get(), fresh);

    // Null removes the clock without a successor, and the next Get makes a new one on demand with
    // no listeners carried over.
    PexaRenderClock::Replace(nullptr);
    EXPECT_EQ(a.CountAttachments(), 0);
    PexaRenderClock* next = PexaRenderClock::Get();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStepBroadcaster().CountListeners(), 0);
    EXPECT_EQ(next->GetRefreshBroadcaster().CountListeners(), 0);
}

}  // namespace

TEST(PexaApplication, QuitPostedToTheQueueEndsRun)
{
    // Set up before the application is created and undone at the end, so that other tests do not
    // inherit the headless state.
    User32Test::UseHeadlessVideo();
    PexaApplication app;
    Ticker ticker;
    // The quit waits in the message queue, and Run learns of it only when the first pass pumps
    // that queue. This is why one pass runs here, while a quit sent straight to the application
    // before Run allows none.
    PostQuitMessage(0);
    app.Run();
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_EQ(ticker.passes, 1) << "the pass that pumped the quit finishes; Run stops before the next";
    User32Test::Reset();
}
