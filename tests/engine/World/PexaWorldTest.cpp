/*
 * Drives a PexaWorld on a virtual clock and checks how long a step its elements get, when steps
 * are held back, and what the world deletes, picks and links. Pass moves the clock and broadcasts
 * the step message from the render clock; stepping elements then append their id and elapsed ms to
 * the fixture's log, which the tests read. The clock runs on through a test, so an expected number
 * often depends on the passes before it. Worlds own the elements added to them, and the count of
 * live stepping elements must be back at zero when a test ends.
 */
#include "engine/Core/PexaRenderClock.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32Time_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StepLog {
    std::vector<std::pair<int32_t, float>> steps;
    std::string Ids() const
    {
        std::string s;
        for (auto& [id, ms] : steps) {
            if (!s.empty())
                s += ' ';
            s += std::to_string(id);
        }
        return s;
    }
};

// The log is borrowed and must outlive the element; the fixture's log does, since worlds die
// inside the test body.
class SteppingElement : public PexaElement {
public:
    SteppingElement(int32_t id, StepLog* log, bool deleteAfterStep = false) : log(log), vanish(deleteAfterStep)
    {
        SetElementID(id);
        ++sAlive;
    }
    ~SteppingElement() override { --sAlive; }
    void Step(float ms) override
    {
        log->steps.emplace_back(GetElementID(), ms);
        // Sets the flag from inside the step and keeps the other flags, so the element is logged
        // once before the world acts on the request.
        if (vanish)
            SetFlags(GetFlags() | kPexaElementDeleteAfterStep);
    }
    StepLog* log;
    bool vanish;
    static inline int32_t sAlive = 0;
};

class FakeInput : public PexaInputEngine {
public:
    FakeInput() : PexaInputEngine(1, nullptr) {}
    bool IsMouseButtonDown() override { return down; }
    void GetMousePosition(int16_t& outX, int16_t& outY) override
    {
        outX = x;
        outY = y;
    }
    int16_t x = 0, y = 0;
    bool down = false;
};

// Answers pick requests as a layer would, naming an element.
class Answerer : public PexaSupervisor {
public:
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        // Ids are kept even when no answer is set, so a test can tell an unanswered request from a
        // pass that asked nothing.
        ids.push_back(id);
        // With answer null the record stays untouched, which is how a test leaves a request
        // unanswered.
        if (id == PexaMsgPickRequest && answer) {
            auto* record = static_cast<PexaPickRecord*>(data);
            seenX = record->screenX;
            seenButtons = record->buttons;
            record->answered = 1;
            record->kind = 1;
            record->result.element = answer;
        }
    }
    std::vector<PexaMessageID> ids;
    PexaElement* answer = nullptr;
    int16_t seenX = 0;
    uint32_t seenButtons = 0;
};

struct Results : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgPickResult)
            elements.push_back(static_cast<PexaPickRecord*>(data)->result.element);
    }
    std::vector<PexaElement*> elements;
};

class World : public ::testing::Test {
protected:
    void SetUp() override { Trn2Test::UseVirtualClock(10000); }
    void TearDown() override
    {
        Trn2Test::UseSystemClock();
        // Locals of the test body are gone by now, so a nonzero count means that a world kept an
        // element alive or that one was destroyed twice.
        EXPECT_EQ(SteppingElement::sAlive, 0);
    }
    // Moves the clock, then one -604 from the render clock.
    void Pass(uint32_t ms)
    {
        Trn2Test::AdvanceTickCount(ms);
        PexaRenderClock::Get()->GetStepBroadcaster().BroadcastMessage(PexaMsgStep, nullptr);
    }
    StepLog log;
};

}  // namespace

TEST_F(World, StepsByTheTimeThatPassed)
{
    PexaWorld world;
    world.AddElement(new SteppingElement(1, &log));
    // One world runs through all rows, so their order matters: 30 ms is too short for a fixed step
    // of 40, and the next 15 ms make it 45. The step then starts a new count, and 39 falls short
    // again.
    struct Case {
        int32_t mode;
        uint32_t advance;
        bool steps;
        float elapsed;
    } cases[] = {
        {1, 0, true, 0.0f},      // the first step counts from here
        {1, 16, true, 16.0f},
        {1, 0, false, 0.0f},     // under the 1 ms minimum
        {1, 2000, true, 500.0f}, // a stall is clamped to the maximum
        {0, 30, false, 0.0f},    // fixed steps of 40: not yet...
        {0, 15, true, 45.0f},    // ...now, by what passed since the last step
        {0, 39, false, 0.0f},
    };
    for (const Case& c : cases) {
        world.SetTimeMode(c.mode);
        // Without this the fixed rows would be measured against the 500 ms of the clamped step,
        // and 45 ms would not be enough.
        if (c.mode == kPexaWorldFixedStep)
            world.SetStepLength(40);  // real time left the last elapsed value there
        log.steps.clear();
        Pass(c.advance);
        // An assertion that ends the test, because the next check reads the first entry and the
        // log could be empty.
        ASSERT_EQ(log.steps.size(), c.steps ? 1u : 0u) << c.mode << " " << c.advance;
        if (c.steps) {
            EXPECT_EQ(log.steps[0].second, c.elapsed) << c.mode << " " << c.advance;
        }
    }
    EXPECT_FALSE(world.GetClock().frozen);
}

TEST_F(World, AveragedStepsFollowTheRunningMean)
{
    PexaWorld world;
    world.SetTimeMode(kPexaWorldAveraged);
    world.AddElement(new SteppingElement(1, &log));
    Pass(0);  // first step: 0 ms resets the average to 40
    EXPECT_EQ(world.GetStepLength(), 40u);
    // Each pass of 50 ms is over the step length of 40, so each one steps and adds a 50 to the
    // average.
    for (int i = 0; i < 16; ++i)
        Pass(50);
    EXPECT_EQ(world.GetStepLength(), 40u) << "16 values collected, not yet averaged";
    // The mean of sixteen 50s is 50, so these 20 ms do not step; they stay counted towards the
    // next step.
    Pass(20);  // the 17th pass takes the mean of the 16 and is below it
    EXPECT_EQ(world.GetStepLength(), 50u);
    const size_t before = log.steps.size();
    Pass(10);  // 30 ms since the last step: under 50
    EXPECT_EQ(log.steps.size(), before);
    // 20 + 10 + 25 = 55 ms since the last step, which passes the mean of 50.
    Pass(25);
    EXPECT_EQ(log.steps.size(), before + 1);
    EXPECT_EQ(log.steps.back().second, 55.0f);
    Pass(500);  // a stall of 500 ms takes the mean of the values collected so far, 30 and 55
    // (30 + 55) / 2 is 42.5, cut to a whole 42.
    EXPECT_EQ(world.GetStepLength(), 42u);
    EXPECT_EQ(log.steps.back().second, 500.0f);
}

TEST_F(World, PauseNestsAndResumesWithoutALongStep)
{
    PexaWorld world;
    auto* parent = new SteppingElement(1, &log);
    world.AddElement(parent);
    auto* child = new SteppingElement(2, &log);
    parent->AddElement(child);
    Pass(0);
    world.Pause(true);
    world.Pause(true);
    // The elements' counter is 1 after two pauses: only the first one is handed down to them, and
    // it reaches the child through its parent.
    EXPECT_EQ(parent->GetPauseCounter(), 1);
    EXPECT_EQ(child->GetPauseCounter(), 1);
    log.steps.clear();
    Pass(100);
    world.Pause(false);
    Pass(100);
    EXPECT_TRUE(log.steps.empty()) << "paused twice needs two unpauses";
    world.Pause(false);
    EXPECT_EQ(parent->GetPauseCounter(), 0);
    EXPECT_EQ(child->GetPauseCounter(), 0);
    // The 3000 ms spent here must not show up as elapsed time; both elements step, hence two log
    // entries.
    Pass(3000);
    ASSERT_EQ(log.steps.size(), 2u);
    EXPECT_EQ(log.steps[0].second, 0.0f) << "the first step after a pause is 0 ms";
    Pass(20);
    EXPECT_EQ(log.steps.back().second, 20.0f);
    world.Pause(false);  // not paused: nothing to undo, the world keeps stepping
    EXPECT_EQ(world.GetPauseCounter(), 0);
    Pass(20);
    // Two elements in three passes since the log was cleared (3000, 20 and 20 ms) make 6 entries;
    // the surplus unpause did not push the counter below zero.
    EXPECT_EQ(log.steps.size(), 6u);
}

TEST_F(World, ElementsAskingForDeletionGoAfterTheirStep)
{
    PexaWorld world;
    world.AddElement(new SteppingElement(1, &log));
    // The world deletes this element and its child during Pass, so the pointer must not be used
    // after it. Element 4 follows it to show that removing an element mid-pass does not skip the
    // next one.
    auto* going = new SteppingElement(2, &log, true);
    going->AddElement(new SteppingElement(3, &log));
    world.AddElement(going);
    auto* last = new SteppingElement(4, &log);
    last->AddElement(new SteppingElement(5, &log));
    world.AddElement(last);
    Pass(0);
    EXPECT_EQ(log.Ids(), "1 2 4 5") << "the deleted element's children are not stepped";
    // Only top-level elements count here: 1 and 4. Element 5 is a child of 4 but is still alive,
    // which makes the 3 below.
    EXPECT_EQ(world.CountChildren(), 2);
    EXPECT_EQ(SteppingElement::sAlive, 3);
}

TEST_F(World, PicksOnlyForListenersAndBroadcastsAnsweredRequests)
{
    PexaWorld world;
    // The test, not the world, owns the engine and deletes it further down.
    auto* input = new FakeInput;
    input->x = 123;
    input->down = true;
    world.SetInputEngine(input);
    Answerer top;
    // The top supervisor is global and the Answerer lives on the stack, so the former one is put
    // back at the end. The checks in between do not end the test on failure, so that line is
    // reached.
    PexaSupervisor* former = PexaSupervisor::GetTopSupervisor();
    PexaSupervisor::SetTopSupervisor(&top);
    PexaCanvasElement* element = new PexaCanvasElement;
    world.AddElement(element);

    Pass(0);
    EXPECT_TRUE(top.ids.empty()) << "no listeners, no pick pass";

    Results results;
    world.AddListener(&results);
    Pass(20);
    EXPECT_EQ(top.ids, std::vector<PexaMessageID>{PexaMsgPickRequest});
    EXPECT_TRUE(results.elements.empty()) << "an unanswered request is not broadcast";
    top.answer = element;
    Pass(20);
    EXPECT_EQ(top.seenX, 123);
    EXPECT_EQ(top.seenButtons, 1u);
    EXPECT_EQ(results.elements, std::vector<PexaElement*>{element});

    // The engine going away is heard; then there is nothing to pick with.
    delete input;
    EXPECT_EQ(world.GetInputEngine(), nullptr);
    top.ids.clear();
    Pass(20);
    EXPECT_TRUE(top.ids.empty());
    PexaSupervisor::SetTopSupervisor(former);
}

TEST_F(World, ViewportsLinkInOrderAndGoWithTheWorld)
{
    auto* world = new PexaWorld;
    auto* a = new PexaViewport;
    auto* b = new PexaViewport;
    a->LinkToWorld(world);
    b->LinkToWorld(world);
    EXPECT_EQ(world->CountViewports(), 2);
    EXPECT_EQ(world->GetViewport(1), b);
    auto* element = new SteppingElement(1, &log);
    world->AddElement(element);
    EXPECT_EQ(element->GetViewport(), b) << "a new top-level element joins the last viewport";
    // Linking again to the same world must neither add a second entry nor change the order.
    b->LinkToWorld(world);
    EXPECT_EQ(world->GetViewport(0), a);
    EXPECT_EQ(world->GetViewport(1), b);
    // A viewport deleted on its own takes itself out of the world's list, so the world does not
    // delete it again below.
    delete a;
    EXPECT_EQ(world->CountViewports(), 1);
    delete world;  // deletes the element and the other viewport
}
