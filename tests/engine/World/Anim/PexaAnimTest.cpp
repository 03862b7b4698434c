#include "engine/World/Anim/PexaAnim.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/Stopwatch.h"
#include "engine/World/Anim/PexaAnimDef.h"
#include "engine/World/Anim/PexaAnimFrame.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/engine/World/Anim/AnimTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace AnimTest;

namespace {

class PexaAnimTest : public ::testing::Test {
protected:
    // Sequence 0: five frames of 40 ms; sequence 1: two frames; sequence 2: empty;
    // sequence 3: three frames.
    void SetUp() override
    {
        AddSequence(def, 0, {40, 40, 40, 40, 40});
        AddSequence(def, 1, {40, 40});
        def.GetSequence(2);
        AddSequence(def, 3, {40, 40, 40});
        anim.SetAnimDef(&def);
    }
    void TearDown() override { anim.SetAnimDef(nullptr); }

    PexaAnimFrame* At(int32_t sequence, int32_t position) { return FrameOf(def, sequence, position); }

    // The positions the player shows over `count` calls of Advance.
    std::vector<int32_t> Walk(int count)
    {
        std::vector<int32_t> seen;
        for (int i = 0; i < count; ++i) {
            anim.Advance(false);
            seen.push_back(anim.FrameIndex());
        }
        return seen;
    }

    PexaAnimDef def;
    PexaAnim anim;
};

}  // namespace

TEST_F(PexaAnimTest, DefinitionIsLockedWhileFollowed)
{
    EXPECT_EQ(def.GetLockCount(), 1);
    PexaAnimDef other;
    EXPECT_EQ(anim.SetAnimDef(&other), &def);
    EXPECT_EQ(def.GetLockCount(), 0);
    EXPECT_EQ(other.GetLockCount(), 1);
    EXPECT_EQ(anim.SetAnimDef(&other), &other);
    EXPECT_EQ(other.GetLockCount(), 1);
    {
        PexaAnim second;
        second.SetAnimDef(&other);
        EXPECT_EQ(other.GetLockCount(), 2);
    }
    EXPECT_EQ(other.GetLockCount(), 1);
    anim.SetAnimDef(&def);
    EXPECT_EQ(other.GetLockCount(), 0);
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
    EXPECT_EQ(anim.GetSequenceIndex(), 0);
}

TEST_F(PexaAnimTest, FirstStepArmsThenTimeMovesFrames)
{
    anim.Step(100);  // takes the first frame and arms it; the 100 ms do not count
    EXPECT_EQ(anim.GetCurrentFrame(), At(0, 0));
    EXPECT_TRUE(anim.IsStarted());
    EXPECT_FLOAT_EQ(anim.GetRemaining(), 40.0f);
    anim.Step(100);
    EXPECT_EQ(anim.FrameIndex(), 2);
    EXPECT_FLOAT_EQ(anim.GetRemaining(), 20.0f);
    EXPECT_EQ(anim.GetNextFrame(), At(0, 3));
    anim.Step(19.5f);
    EXPECT_EQ(anim.FrameIndex(), 2);
    anim.Step(0.5f);  // exactly used up: the next frame begins
    EXPECT_EQ(anim.FrameIndex(), 3);
    EXPECT_FLOAT_EQ(anim.GetRemaining(), 40.0f);
    // Looping by default: 80 ms from frame 3 wraps to frame 0.
    anim.Step(80);
    EXPECT_EQ(anim.FrameIndex(), 0);
}

TEST_F(PexaAnimTest, StepsThatSpanWholeCyclesEndWhereSingleStepsWould)
{
    // Frames of 10, 20 and 30 ms; one long step must land where many short ones would.
    PexaAnimDef d;
    AddSequence(d, 0, {10, 20, 30});
    struct Case {
        bool pingPong;
        float elapsed;
    } cases[] = {{false, 6000015.0f}, {false, 60.0f}, {true, 6000015.0f}, {true, 1234567.0f}};
    for (const Case& c : cases) {
        PexaAnim longStep, shortSteps;
        for (PexaAnim* a : {&longStep, &shortSteps}) {
            a->SetAnimDef(&d);
            a->SetPingPong(c.pingPong);
            a->Step(0);
        }
        longStep.Step(c.elapsed);
        for (float left = c.elapsed; left > 0; left -= 5.0f)
            shortSteps.Step(std::min(5.0f, left));
        EXPECT_EQ(longStep.FrameIndex(), shortSteps.FrameIndex()) << c.elapsed << " ping-pong " << c.pingPong;
        EXPECT_EQ(longStep.IsBackward(), shortSteps.IsBackward());
        EXPECT_FLOAT_EQ(longStep.GetRemaining(), shortSteps.GetRemaining());
        longStep.SetAnimDef(nullptr);
        shortSteps.SetAnimDef(nullptr);
    }
}

TEST_F(PexaAnimTest, DurationsNotAboveZeroHoldTheFrame)
{
    // A negative, zero or undefined duration holds its frame, whether it is reached by time or
    // armed; the steps always come back.
    const float holds[] = {0.0f, -40.0f, -std::numeric_limits<float>::infinity(), std::nanf("")};
    for (float hold : holds) {
        PexaAnimDef d;
        AddSequence(d, 0, {40, hold, 40});
        PexaAnim a;
        a.SetAnimDef(&d);
        a.Step(0);
        a.Step(1e9f);
        EXPECT_EQ(a.FrameIndex(), 1) << hold;
        for (int i = 0; i < 5; ++i)
            a.Step(1e6f);
        EXPECT_EQ(a.FrameIndex(), 1) << hold;
        a.SetAnimDef(nullptr);
    }
}

TEST_F(PexaAnimTest, StepsOverFramesTooShortToCountEnd)
{
    // 1e-7 ms is below the resolution of 100.0f, so subtracting it changes nothing.
    PexaAnimDef d;
    AddSequence(d, 0, {1e-7f, 1e-7f, 1e-7f});
    PexaAnim a;
    a.SetAnimDef(&d);
    a.Step(0);
    a.Step(100.0f);
    EXPECT_NE(a.GetCurrentFrame(), nullptr);
    EXPECT_GT(a.GetRemaining(), 0.0f);
    a.SetPingPong(true);
    a.Step(100.0f);
    EXPECT_GT(a.GetRemaining(), 0.0f);
    // A step of no finite length moves nothing.
    int32_t before = a.FrameIndex();
    a.Step(std::numeric_limits<float>::infinity());
    a.Step(std::nanf(""));
    EXPECT_EQ(a.FrameIndex(), before);
    EXPECT_GT(a.GetRemaining(), 0.0f);
    a.SetAnimDef(nullptr);
}

TEST_F(PexaAnimTest, NonLoopingPlayerStopsOnTheLastFrame)
{
    anim.SetLoop(false);
    EXPECT_EQ(Walk(6), (std::vector<int32_t>{1, 2, 3, 4, 4, 4}));
    EXPECT_TRUE(anim.Advance(false));
    EXPECT_EQ(anim.NextFrame(), anim.GetCurrentFrame());
    // By time it rests there too.
    anim.Step(0);
    anim.Step(1000);
    EXPECT_EQ(anim.FrameIndex(), 4);
    // Backward, it stops on the first.
    anim.SetBackward(true);
    EXPECT_EQ(Walk(5), (std::vector<int32_t>{3, 2, 1, 0, 0}));
}

TEST_F(PexaAnimTest, LoopingAndPingPongOrders)
{
    anim.SetSequence(3, true);
    EXPECT_EQ(Walk(4), (std::vector<int32_t>{1, 2, 0, 1}));
    anim.Restart();
    anim.SetBackward(true);
    EXPECT_EQ(Walk(4), (std::vector<int32_t>{2, 1, 0, 2}));
    anim.Restart();
    anim.SetBackward(false);
    anim.SetPingPong(true);
    // A, B, C, B, A, B, ...
    EXPECT_EQ(Walk(7), (std::vector<int32_t>{1, 2, 1, 0, 1, 2, 1}));
    EXPECT_EQ(anim.NextFrame(), At(3, 0));
    // One frame: Advance never moves.
    PexaAnimDef single;
    AddSequence(single, 0, {40});
    anim.SetAnimDef(&single);
    anim.Restart();
    EXPECT_TRUE(anim.Advance(false));
    EXPECT_EQ(anim.NextFrame(), FrameOf(single, 0, 0));
    anim.SetAnimDef(&def);
}

TEST_F(PexaAnimTest, AdvanceWithoutACurrentFrameMovesFromTheFirst)
{
    EXPECT_FALSE(anim.Advance(false));
    EXPECT_EQ(anim.FrameIndex(), 1);
    anim.SetSequence(2, true);  // empty
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
    EXPECT_TRUE(anim.Advance(false));
    EXPECT_EQ(anim.GetNextFrame(), nullptr);
    anim.Step(40);
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
    PexaAnim idle;
    EXPECT_TRUE(idle.Advance(true));
    idle.Step(40);
    EXPECT_EQ(idle.GetCurrentFrame(), nullptr);
}

TEST_F(PexaAnimTest, PauseNestsAndRearms)
{
    anim.Step(0);
    anim.Step(30);
    anim.Pause(true);
    anim.Pause(true);
    anim.Step(1000);
    anim.Pause(false);
    anim.Step(1000);
    EXPECT_EQ(anim.FrameIndex(), 0);
    anim.Pause(false);  // the last pause ends: the frame's time starts again
    EXPECT_FALSE(anim.IsStarted());
    anim.Step(1000);
    EXPECT_FLOAT_EQ(anim.GetRemaining(), 40.0f);
    EXPECT_EQ(anim.FrameIndex(), 0);

    // An unbalanced Pause (false) takes the count below 0: stopped until a Pause (true).
    anim.Pause(false);
    EXPECT_EQ(anim.GetPauseCount(), -1);
    anim.Step(1000);
    EXPECT_EQ(anim.FrameIndex(), 0);
    anim.Pause(true);
    anim.Step(50);
    EXPECT_EQ(anim.FrameIndex(), 1);
}

TEST_F(PexaAnimTest, CountedSteps)
{
    anim.SetTimeBased(false);
    At(0, 0)->SetStepCount(3);
    At(0, 1)->SetStepCount(0);  // advances on every step
    anim.Step(0);               // arms
    EXPECT_EQ(anim.GetStepCounter(), 0);
    anim.Step(0);
    anim.Step(0);
    EXPECT_EQ(anim.FrameIndex(), 0);
    anim.Step(0);
    EXPECT_EQ(anim.FrameIndex(), 1);
    anim.Step(0);
    EXPECT_EQ(anim.FrameIndex(), 2);
    EXPECT_EQ(anim.GetStepCounter(), 0);
}

TEST_F(PexaAnimTest, ChangingSequences)
{
    // From frame 3 of five to a two-frame sequence without restart: its last frame.
    anim.SetFrameIndex(0, 3);
    anim.SetSequence(1, false);
    EXPECT_EQ(anim.GetSequenceIndex(), 1);
    EXPECT_EQ(anim.GetCurrentFrame(), At(1, 1));
    EXPECT_FALSE(anim.IsStarted());
    EXPECT_EQ(anim.GetNextFrame(), At(1, 0));
    // Same index: nothing changes.
    anim.Advance(false);
    anim.SetSequence(1, true);
    EXPECT_EQ(anim.GetCurrentFrame(), At(1, 0));
    // Keeping the position into a longer sequence.
    anim.Advance(false);
    anim.SetSequence(0, false);
    EXPECT_EQ(anim.GetCurrentFrame(), At(0, 1));
    // An empty sequence leaves no frame; an index past the end takes the last sequence.
    anim.SetSequence(2, false);
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
    EXPECT_EQ(anim.FrameIndex(), 0);
    anim.SetSequence(99, false);
    EXPECT_EQ(anim.GetSequenceIndex(), 3);
    EXPECT_EQ(anim.GetCurrentFrame(), At(3, 0));
    anim.SetFrameIndex(42, 42);
    EXPECT_EQ(anim.GetCurrentFrame(), At(3, 2));
    anim.SetFrameIndex(2, 0);
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
}

TEST_F(PexaAnimTest, SetFrame)
{
    anim.SetFrame(At(3, 1));
    EXPECT_EQ(anim.GetSequenceIndex(), 3);
    EXPECT_EQ(anim.FrameIndex(), 1);
    EXPECT_EQ(anim.GetNextFrame(), At(3, 2));

    PexaAnimDef other;
    AddSequence(other, 0, {40});
    try {
        anim.SetFrame(FrameOf(other, 0, 0));
        FAIL() << "a frame of another definition was taken";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrCantSetUnlinkedFrame);
    }
    EXPECT_EQ(anim.GetCurrentFrame(), At(3, 1));
    anim.SetFrame(nullptr);
    EXPECT_EQ(anim.GetCurrentFrame(), nullptr);
    EXPECT_EQ(anim.GetNextFrame(), nullptr);
}

TEST_F(PexaAnimTest, AnOwnerSteppingByTheClock)
{
    // An owner steps its player once per pass with the time since the last pass.
    Trn2Test::UseVirtualClock(5000);
    Stopwatch watch;
    watch.Restart();
    uint32_t last = watch.Elapsed();
    std::vector<int32_t> seen;
    for (int pass = 0; pass < 8; ++pass) {
        Trn2Test::AdvanceTickCount(30);
        uint32_t now = watch.Elapsed();
        anim.Step(float(now - last));
        last = now;
        seen.push_back(anim.FrameIndex());
    }
    Trn2Test::UseSystemClock();
    // The first pass arms frame 0; then 30 ms a pass over 40-ms frames.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 1, 2, 3, 3, 4, 0}));
}
