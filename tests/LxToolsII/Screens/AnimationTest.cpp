// Animation sprites: frame timing by elapsed time, the arrival of frames (sound, pause mark,
// label, end of sequence) and the definition they own.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxAnimationFrame.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <memory>
#include <vector>

namespace {

// Steps an animation by hand. Make builds sequence 0, a test passes elapsed milliseconds to Step,
// then reads the frame through Current and the messages through Ids. In these tests 3300 marks a
// pause, 3310 a resume, 3320 the end of the sequence and 3330 a frame's sound. The log keeps
// growing until it is cleared, so each expected list covers the test from its start.
class Animation : public LxScreenHarness {
protected:
    void TearDown() override
    {
        // The animation holds the address of log, which is declared after it and would be
        // destroyed first, so it has to go here, ahead of the members and the harness.
        anim.reset();
        LxScreenHarness::TearDown();
    }

    // An animation whose sequence 0 has frames of these durations (ms), each with its own
    // picture; not in the world (its steps are called by hand).
    void Make(const std::vector<float>& durations, bool loop)
    {
        // A second call drops the previous animation, which leaves the old pointers in frames
        // stale. A caller that builds several clears frames first.
        anim = std::make_unique<LxAnimation>();
        auto* description = new LxAnimationDescription;
        for (size_t i = 0; i < durations.size(); ++i) {
            auto* frame = static_cast<LxAnimationFrame*>(description->NewFrame(0));
            frame->SetDuration(durations[i]);
            frame->SetLabel(std::string("f").append(std::to_string(i)));
            pictures.push_back(std::make_unique<PexaCanvas>());
            pictures.back()->SetSize(4, 4, nullptr);
            // The frame gets a raw pointer. The canvas sits behind a unique_ptr, so its address
            // holds when the vector grows.
            frame->SetCanvas(pictures.back().get());
            frames.push_back(frame);
        }
        anim->SetAnimation(description);
        anim->SetLoop(loop);
        // Listening starts last, so nothing sent during the setup reaches the log.
        anim->AddListener(&log);
    }
    // Finds the frame by address, not by label. It gives -1 when the animation has no current
    // frame or one that is not in frames.
    int Current() const
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (anim->GetCurrentFrame() == frames[i])
                return int(i);
        return -1;
    }
    std::vector<PexaMessageID> Ids() const { return log.Ids(); }

    std::vector<std::unique_ptr<PexaCanvas>> pictures;  // outlive the animation
    std::unique_ptr<LxAnimation> anim;
    // Not owned: they belong to the description handed to the animation.
    std::vector<LxAnimationFrame*> frames;
    LxMessageLog log;
};

}  // namespace

TEST_F(Animation, FramesFollowTheElapsedTime)
{
    // Time left over carries into the next frame: 250 ms uses up two frames of 100 and takes 50
    // from the third, leaving 50. On the last frame of a non-looping sequence the surplus is
    // dropped, so after 1000 ms the full 100 remain.
    struct Case {
        const char* name;
        std::vector<float> durations;
        bool loop;
        std::vector<float> steps;  // after the first step, which only arms the first frame
        int frame;
        float remaining;
    } cases[] = {
        {"one pass of 250 ms over 100 ms frames", {100, 100, 100}, true, {250}, 2, 50},
        {"short passes add up", {100, 100, 100}, true, {60, 60, 60}, 1, 20},
        {"a looping sequence wraps", {100, 100, 100}, true, {350}, 0, 50},
        {"a non-looping sequence stays on its last frame", {100, 100, 100}, false, {1000}, 2, 100},
        {"a frame of duration 0 holds", {100, 0, 100}, true, {150, 5000}, 1, 0},
        {"100 ms frames built from Delay 10", {100, 100}, true, {99}, 0, 1},
    };
    for (const Case& c : cases) {
        frames.clear();
        log.Clear();
        Make(c.durations, c.loop);
        anim->Step(0);
        EXPECT_EQ(Current(), 0) << c.name;
        for (float ms : c.steps)
            anim->Step(ms);
        EXPECT_EQ(Current(), c.frame) << c.name;
        EXPECT_FLOAT_EQ(anim->GetRemaining(), c.remaining) << c.name;
        // Pictures of earlier cases stay in the vector, so this case's are the last ones. In the
        // second case there are 6 pictures and 3 durations, and frame 1 is at 6 - 3 + 1 = 4.
        EXPECT_EQ(anim->GetCanvas(), pictures[pictures.size() - c.durations.size() + size_t(c.frame)].get())
            << c.name << ": the current frame's picture shows";
    }
}

TEST_F(Animation, ANonLoopingSequenceEndsAsItsLastFrameArrives)
{
    Make({100, 100, 100}, false);
    anim->Step(0);
    // Leaves frame 1 with 50 ms. The next 100 ms therefore reach the last frame with 50 to spare,
    // and the end is reported there.
    anim->Step(150);
    EXPECT_TRUE(Ids().empty());
    anim->Step(100);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3320})) << "ended on arrival, not when the frame's time is up";
    EXPECT_TRUE(anim->IsPaused());
    EXPECT_EQ(anim->GetPauseCounter(), 1) << "element paused too, without 3300";
    anim->Step(1000);
    EXPECT_EQ(Current(), 2);
    // Resuming undoes the pause made at the end and sends 3310, but does not start the sequence
    // over.
    anim->Pause(false);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3320, 3310}));
    anim->Step(1000);
    EXPECT_EQ(Current(), 2) << "resumed, it stays on its last frame";
    EXPECT_EQ(Ids().size(), 2u) << "and the end is not reported again";
    EXPECT_EQ(anim->GetCurrentLabel(), "f2");
}

TEST_F(Animation, ALoopingSequenceReportsEachCycleAndNeverPauses)
{
    // One cycle is 300 ms. The last frame is reached at 200 and at 500 ms, which gives the two
    // reports.
    Make({100, 100, 100}, true);
    anim->Step(0);
    for (int i = 0; i < 12; ++i)
        anim->Step(50);  // 600 ms: two cycles
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3320, 3320}));
    EXPECT_FALSE(anim->IsPaused());
}

TEST_F(Animation, PauseFramesAndPauseCalls)
{
    Make({100, 100, 100}, true);
    // Arriving at a marked frame pauses the animation and sends 3300, unlike the pause at the end
    // of a sequence, which is silent.
    frames[1]->SetPause(true);
    anim->Step(0);
    anim->Step(100);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3300}));
    EXPECT_TRUE(anim->IsPaused());
    anim->Pause(true);
    EXPECT_EQ(Ids().size(), 1u) << "already paused: nothing";
    anim->Step(500);
    EXPECT_EQ(Current(), 1);
    anim->Pause(false);
    // The second resume must change nothing: no further 3310, and the pause counter stays at 0.
    anim->Pause(false);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3300, 3310}));
    EXPECT_EQ(anim->GetPauseCounter(), 0);
}

TEST_F(Animation, RewindAtEndComesBackPausedOnTheFirstFrame)
{
    Make({100, 100, 100}, false);
    anim->SetRewindAtEnd(true);
    anim->Step(0);
    // Reaches the last frame exactly, since 200 ms uses up the first two. The end is reported and
    // the rewind follows within the same step.
    anim->Step(200);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3320}));
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(anim->GetSequenceIndex(), 0);
    EXPECT_TRUE(anim->IsPaused());
    // The rewind changes the frame but not yet the picture. This step, taken while paused, brings
    // the canvas up to date.
    anim->Step(40);
    EXPECT_EQ(anim->GetCanvas(), pictures[0].get()) << "the first frame shows from the next pass on";
}

TEST_F(Animation, AReplacedDefinitionIsDeletedWhenNobodyHoldsIt)
{
    // Sets a flag from its destructor, so the test can tell of the deletion without touching the
    // dead object.
    struct Watched : LxAnimationDescription {
        explicit Watched(bool* gone) : gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    bool firstGone = false, secondGone = false;
    anim = std::make_unique<LxAnimation>();
    auto* first = new Watched(&firstGone);
    first->NewFrame(0);
    anim->SetAnimation(first);
    auto* second = new Watched(&secondGone);
    second->Lock();  // someone else holds it
    anim->SetAnimation(second);
    EXPECT_TRUE(firstGone);
    // Letting go of a locked definition leaves it alive. The animation also holds none when the
    // test ends, so no destructor writes to the local flags later.
    anim->SetAnimation(nullptr);
    EXPECT_FALSE(secondGone);
    // Giving back the last lock does not delete the definition, so the test does it.
    second->Unlock();
    delete second;
}

TEST_F(Animation, FrameSoundsPlayOnTheEffectsGroupAndARefusedOneGivesItsLockBack)
{
    std::unique_ptr<PexaSound> click = wavetest::MakeSound(std::vector<int16_t>(2205, 100));
    std::unique_ptr<PexaSound> tiny = wavetest::MakeSound(std::vector<int16_t>(1, 5));  // too short to play
    Make({100, 100}, true);
    frames[0]->SetSound(click.get());
    frames[1]->SetSound(tiny.get());
    EXPECT_EQ(click->GetObjectLockCount(), 1) << "the frame holds its sound";
    anim->Step(0);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3330}));
    EXPECT_EQ(click->GetObjectLockCount(), 2) << "and the playing channel one more";
    const std::vector<int32_t>& effects = app->GetSoundEngine()->GetGroup(kLxSoundEffects);
    EXPECT_EQ(app->GetSoundEngine()->GetHeldSound(effects.back()), click.get());

    // Arriving at the last frame reports the end even in a looping sequence. The refused sound
    // adds no message, and the lock taken for playing it is returned.
    anim->Step(100);
    EXPECT_EQ(Ids(), (std::vector<PexaMessageID>{3330, 3320})) << "no 3330 for a sound the engine refused";
    EXPECT_EQ(tiny->GetObjectLockCount(), 1) << "only the frame's own lock is left";
    // Two holders let go in turn: the frames with the animation, then the channel with StopAll.
    // Both must happen while the local sounds still exist.
    anim.reset();
    app->GetSoundEngine()->StopAll(true);
    EXPECT_EQ(click->GetObjectLockCount(), 0);
    EXPECT_EQ(tiny->GetObjectLockCount(), 0);
}

TEST_F(Animation, TheFrameOffsetMovesThePicture)
{
    Make({100, 100}, true);
    frames[1]->SetOffset(7.0f, -3.0f, 0.0f);
    anim->SetAlignment(kPexaAlignStart, kPexaAlignStart);
    anim->Step(0);
    EXPECT_FLOAT_EQ(anim->GetOffsetX(), 0.0f);
    anim->Step(100);
    EXPECT_FLOAT_EQ(anim->GetOffsetX(), 7.0f);
    EXPECT_FLOAT_EQ(anim->GetOffsetY(), -3.0f);
    anim->SetAlignment(kPexaAlignKeep, kPexaAlignKeep);
    // Two more steps inside the same frame: an offset added at each step would give 14 and then 21
    // instead of 7.
    anim->Step(50);
    anim->Step(10);
    EXPECT_FLOAT_EQ(anim->GetOffsetX(), 7.0f) << "a kept offset does not pile up";
    // Frame 1 has had 60 ms, so this wraps to frame 0, and the offset of frame 1 has to be taken
    // off again.
    anim->Step(100);
    EXPECT_FLOAT_EQ(anim->GetOffsetX(), 0.0f);
}
