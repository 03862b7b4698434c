// The wave-player engine: one channel through PlaySoundA, queueing while it is busy.
#include "engine/Os/MSWindows/Sound/PexaPlaySoundEngine.h"

#include "engine/Os/MSWindows/Sound/PexaPlaySoundChannel.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/WinMM.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace wavetest;

// Gives each test an engine with a single channel and a mixer whose frames the tests pull by hand.
// The output runs at 22050 Hz in stereo, which is also the default rate of MakeSound, so one
// sample of such a sound fills exactly one pulled frame.
class PlaySoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SoundMixerTest::SetManual(true);
        ASSERT_TRUE(SoundMixer::Instance().SetOutputFormat(22050, 2));
        // Thirteen channels are asked for but one is granted, so index 0 is the only one the tests
        // use.
        ASSERT_EQ(engine_.SetChannelCount(13), 1);
        channel_ = engine_.GetChannel(0);
    }
    void TearDown() override
    {
        // Deleting the channels comes first, because the two checks after it show that this alone
        // ends playback and closes the mixer.
        engine_.DeleteChannels();
        EXPECT_FALSE(WinMMTest::IsPlaying());
        EXPECT_FALSE(SoundMixerTest::IsOpen());
    }

    PexaPlaySoundEngine engine_{nullptr};
    PexaSoundChannel* channel_ = nullptr;
};

TEST_F(PlaySoundFixture, PlaysAndQueuesWhileBusy)
{
    auto a = MakeSound({10, 20, 30});
    auto b = MakeSound({-1, -2});
    auto nothing = std::make_unique<PexaSound>();
    EXPECT_FALSE(channel_->Play(nothing.get(), true, false));  // no file image
    ASSERT_TRUE(engine_.PlayOnChannel(0, a.get(), false, false));
    EXPECT_EQ(channel_->GetCurrentSound(), a.get());
    EXPECT_FALSE(channel_->Play(b.get(), false, false));
    // The second argument decides what a busy channel does: false refuses the sound, as just seen,
    // and true queues it. A waiting sound carries one queue count and one object lock, and both
    // must drop to 0 once it starts.
    ASSERT_TRUE(channel_->Play(b.get(), true, false));
    EXPECT_EQ(b->GetQueuedCount(), 1);
    EXPECT_EQ(b->GetObjectLockCount(), 1);

    channel_->DoPeriodical();  // refused again: a still plays
    EXPECT_EQ(channel_->GetQueue().size(), 1u);
    // Four frames use up the three samples of a and one frame of silence, which frees the channel,
    // so the next DoPeriodical can start b.
    EXPECT_EQ(Left(SoundMixerTest::Pull(4)), (std::vector<int16_t>{10, 20, 30, 0}));
    channel_->DoPeriodical();
    EXPECT_EQ(channel_->GetCurrentSound(), b.get());
    EXPECT_EQ(b->GetQueuedCount(), 0);
    EXPECT_EQ(b->GetObjectLockCount(), 0);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{-1, -2, 0}));
}

TEST_F(PlaySoundFixture, LoopsUntilStoppedAndSkipsQueuedSoundsWithoutData)
{
    auto loop = MakeSound({1000, 3000}, 11025);
    auto gone = MakeSound({6, 7});
    auto next = MakeSound({8, 9});
    ASSERT_TRUE(channel_->Play(loop.get(), false, true));
    EXPECT_TRUE(channel_->IsLooping());
    ASSERT_TRUE(channel_->Play(gone.get(), true, false));
    ASSERT_TRUE(channel_->Play(next.get(), true, false));
    // At half the output rate each sample lasts two frames; the frame between the last
    // sample and the first lies between them, as the loop goes on.
    EXPECT_EQ(Left(SoundMixerTest::Pull(5)), (std::vector<int16_t>{1000, 2000, 3000, 2000, 1000}));
    // With the five frames before, nine have been pulled. One round of the loop takes four, so it
    // has begun its third round and still holds the channel against the queue.
    SoundMixerTest::Pull(4);
    channel_->DoPeriodical();
    EXPECT_EQ(channel_->GetCurrentSound(), loop.get());
    channel_->Stop();
    EXPECT_FALSE(channel_->IsLooping());
    EXPECT_FALSE(WinMMTest::IsPlaying());
    // This sound loses its image while it waits. A single DoPeriodical must drop it, release its
    // queue count and go on to start the next one.
    gone->Unload();
    channel_->DoPeriodical();
    EXPECT_EQ(channel_->GetCurrentSound(), next.get());
    EXPECT_EQ(gone->GetQueuedCount(), 0);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{8, 9, 0}));
}

TEST_F(PlaySoundFixture, FreeingTheFileImageStopsWhatPlaysIt)
{
    auto a = MakeSound(std::vector<int16_t>(100, 300));
    auto other = MakeSound({1, 2});
    ASSERT_TRUE(channel_->Play(a.get(), false, true));
    other->Unload();  // another sound's image: nothing happens
    EXPECT_TRUE(WinMMTest::IsPlaying());
    a->Unload();
    EXPECT_FALSE(WinMMTest::IsPlaying());
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{0}));

    EXPECT_FALSE(channel_->Play(other.get(), false, false));  // unloaded: nothing to play
    auto b = MakeSound(std::vector<int16_t>(100, 300));
    ASSERT_TRUE(channel_->Play(b.get(), false, false));
    // The player reads samples that belong to the sound, so destroying the sound has to stop
    // playback just as Unload does.
    b.reset();  // destroyed while it plays
    EXPECT_FALSE(WinMMTest::IsPlaying());
}

}  // namespace
