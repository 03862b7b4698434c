// The DirectSound engine with its channels and buffers, heard through the mixer.
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSound.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundChannel.h"
#include "engine/Os/MSWindows/Sound/PexaPlaySoundEngine.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/User32_test.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using namespace wavetest;

// Plays short sounds on the channels of a DirectSound engine and compares the samples the mixer
// gives out with the ones put in. The mixer is run by hand and the tick count is virtual, so two
// separate times are in play: Pull moves the buffers forward, and AdvanceTickCount moves the clock
// behind GetSound, GetLength and GetPosition. A channel takes a sound through Play, either at once
// or into its queue, and a queued sound starts from DoPeriodical once the buffer before it has
// ended. The fixture counts the live buffers before it makes the engine and expects the same count
// after it is gone. The last two tests make engines of their own, one for a window and one without
// a device.
class DXSoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a driver that the environment already names; the dummy is only
        // the default.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(1000);
        // Taken before the engine exists, so that the engine's own buffers count as something it
        // has to give back.
        baseline_ = DSoundTest::LiveBuffers();
        engine_ = std::make_unique<PexaDXSoundEngine>(nullptr);
        // The same rate that MakeSound uses by default (22050), so samples reach the output one
        // for one and the tests can compare exact values.
        ASSERT_TRUE(SoundMixer::Instance().SetOutputFormat(22050, 2));
        ASSERT_EQ(engine_->SetChannelCount(13), 13);
    }
    void TearDown() override
    {
        // The sounds are locals of the test body and are gone by now. The engine has to go before
        // the counts are read, because it is the engine's end that releases the buffers and closes
        // the mixer.
        engine_.reset();
        EXPECT_EQ(DSoundTest::LiveBuffers(), baseline_);
        EXPECT_FALSE(SoundMixerTest::IsOpen());
        Trn2Test::UseSystemClock();
    }

    // The cast is unchecked and relies on this engine making channels of this class. An index out
    // of range gives null, which stays null through the cast.
    PexaDXSoundChannel* Channel(int n) { return static_cast<PexaDXSoundChannel*>(engine_->GetChannel(n)); }

    static DSoundTest::BufferState State(PexaDXSoundChannel* c)
    {
        DSoundTest::BufferState s;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(DSoundTest::GetState(c->GetPlayingBuffer(), &s));
        return s;
    }

    std::unique_ptr<PexaDXSoundEngine> engine_;
    int baseline_ = 0;
};

TEST_F(DXSoundFixture, ChannelCountsOfTheThreeEngines)
{
    // SetChannelCount returns the count granted, not the count asked for: of 13 asked, the base
    // engine grants 0, the wave engine 1 and the DirectSound engine all 13.
    PexaSoundEngine base(0, nullptr);
    PexaPlaySoundEngine wave(nullptr);
    EXPECT_EQ(base.SetChannelCount(13), 0);
    EXPECT_EQ(wave.SetChannelCount(13), 1);
    EXPECT_EQ(engine_->GetChannelCount(), 13);
    EXPECT_EQ(engine_->GetMaxChannels(), -1);
    EXPECT_EQ(engine_->GetEngineID(), 2);
    EXPECT_EQ(wave.GetEngineID(), 1);

    auto sound = MakeSound({1, 2, 3, 4});
    // With 13 channels the valid numbers are 0 to 12, so 13 is the first one past the end. The
    // loop below shows that a refused number does not land on some other channel.
    EXPECT_FALSE(engine_->PlayOnChannel(13, sound.get(), false, false));
    EXPECT_FALSE(engine_->PlayOnChannel(-1, sound.get(), false, false));
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(Channel(i)->GetPlayingBuffer(), nullptr);
    // Shrinking to 5 leaves channels 0 to 4, so 5 now reads as null.
    EXPECT_EQ(engine_->SetChannelCount(5), 5);
    EXPECT_EQ(engine_->GetChannel(5), nullptr);
}

TEST_F(DXSoundFixture, PlaysOneSoundOnTwoChannelsAtOnce)
{
    auto sound = MakeSound({100, 200, 300, 400, 500});
    ASSERT_TRUE(engine_->PlayOnChannel(0, sound.get(), false, false));
    EXPECT_EQ(Left(SoundMixerTest::Pull(2)), (std::vector<int16_t>{100, 200}));
    // The second play starts from the first sample while channel 0 is already two samples in, so
    // the mix adds 300 + 100, 400 + 200 and 500 + 300. The fourth frame has only channel 1's 400,
    // as channel 0 has ended.
    ASSERT_TRUE(engine_->PlayOnChannel(1, sound.get(), false, false));
    EXPECT_EQ(Left(SoundMixerTest::Pull(4)), (std::vector<int16_t>{300 + 100, 400 + 200, 500 + 300, 400}));
    // One static buffer for the sound, one duplicate per channel.
    EXPECT_EQ(engine_->CountImplementations(), 1);
    EXPECT_EQ(sound->CountImplementations(), 1);
    EXPECT_NE(Channel(0)->GetPlayingBuffer(), Channel(1)->GetPlayingBuffer());
    EXPECT_EQ(Channel(0)->GetCurrentSound(), sound.get());
    EXPECT_EQ(Channel(0)->GetLength(), 0u);  // 5 samples last less than half a millisecond
}

TEST_F(DXSoundFixture, VolumeAndFrequencyReachTheBuffer)
{
    // A long run of one value: the sound keeps playing through all the changes below, and the
    // level read does not depend on the position.
    auto sound = MakeSound(std::vector<int16_t>(2000, 1000), 11025);
    PexaDXSoundChannel* c = Channel(3);
    ASSERT_TRUE(c->Play(sound.get(), false, false));
    EXPECT_EQ(State(c).volume, 0);  // volume 255 at construction
    struct Case {
        int16_t volume;
        LONG attenuation;
    };
    // Attenuation is in hundredths of a decibel. From 1 to 255 the values fit a straight line of
    // 2700 / 255 for each step below 255, rounded down: 128 is 127 steps, -1344.7, so -1345.
    // Volume 0 leaves that line and goes to DirectSound's minimum, -10000.
    for (const Case& k : {Case{0, -10000}, Case{1, -2690}, Case{128, -1345}, Case{254, -11}, Case{255, 0}}) {
        c->SetVolume(k.volume);
        EXPECT_EQ(c->GetVolume(), k.volume);
        EXPECT_EQ(State(c).volume, k.attenuation) << k.volume;
    }
    c->SetVolume(128);
    // 1345 hundredths of a decibel is a factor of 10 to the power -0.6725, about 0.2126, so 1000
    // comes out near 213.
    EXPECT_NEAR(Left(SoundMixerTest::Pull(1))[0], 1000 * std::pow(10.0, -1345 / 2000.0), 1.0);

    // On a playing buffer the frequency is clamped to the device's limits; 0 is the own rate.
    for (auto [asked, applied] : {std::pair{50u, 100u}, {200000u, 100000u}, {44100u, 44100u}, {0u, 11025u}}) {
        c->SetFrequency(asked);
        // The channel keeps the value asked for, here 50 or 200000, and only the buffer gets the
        // clamped one.
        EXPECT_EQ(c->GetFrequency(), asked);
        EXPECT_EQ(State(c).frequency, applied) << asked;
    }
    EXPECT_EQ(Left(SoundMixerTest::Pull(2)), (std::vector<int16_t>(2, 213)));

    // A new play takes the stored volume and frequency.
    c->Stop();
    // Stop lets go of the buffer, so the two setters that follow have nothing to act on and can
    // only store their values for the next play.
    EXPECT_EQ(c->GetPlayingBuffer(), nullptr);
    c->SetVolume(0);
    c->SetFrequency(8000);
    ASSERT_TRUE(c->Play(sound.get(), false, false));
    EXPECT_EQ(State(c).volume, -10000);
    EXPECT_EQ(State(c).frequency, 8000u);

    // A stored frequency beyond the device's limits is clamped on a new play as well.
    for (auto [asked, applied] : {std::pair{50u, 100u}, {200000u, 100000u}}) {
        // Without the stop the channel would be busy, and a play that may not queue returns false.
        c->Stop();
        c->SetFrequency(asked);
        ASSERT_TRUE(c->Play(sound.get(), false, false));
        EXPECT_EQ(State(c).frequency, applied) << asked;
    }
}

TEST_F(DXSoundFixture, LengthAndPositionRunOnTheEngineClock)
{
    auto sound = MakeSound(std::vector<int16_t>(2756, 1), 11025);  // 0.25 s (0.24998...)
    PexaSoundChannel* c = Channel(0);
    // Nothing is pulled from the mixer in this test, so length, position and end come from the
    // tick count alone.
    ASSERT_TRUE(c->Play(sound.get(), false, false));
    EXPECT_EQ(c->GetLength(), 250u);
    uint32_t elapsed = 1, length = 1;
    Trn2Test::AdvanceTickCount(100);
    c->GetPosition(&elapsed, &length);
    EXPECT_EQ(elapsed, 100u);
    EXPECT_EQ(length, 250u);
    EXPECT_EQ(c->GetSound(), sound.get());
    Trn2Test::AdvanceTickCount(150);
    EXPECT_EQ(c->GetSound(), sound.get());  // exactly at the end: still its time
    // 300 ms have passed now, 50 more than the length. The variables still hold 100 and 250 from
    // before, so the zeros below show that GetPosition writes both even when nothing is left to
    // report.
    Trn2Test::AdvanceTickCount(50);
    c->GetPosition(&elapsed, &length);
    EXPECT_EQ(elapsed, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(c->GetLength(), 0u);  // idle now
    EXPECT_EQ(c->GetSound(), nullptr);
}

TEST_F(DXSoundFixture, QueuesBehindABusyChannel)
{
    auto first = MakeSound({10, 20, 30});
    auto second = MakeSound({-7, -8});
    PexaSoundChannel* c = Channel(2);
    ASSERT_TRUE(c->Play(first.get(), false, false));
    // The second argument allows queueing and the third asks for a loop. A busy channel refuses a
    // play that may not queue, and accepts the same sound twice when it may.
    EXPECT_FALSE(c->Play(second.get(), false, false));
    EXPECT_TRUE(c->Play(second.get(), true, false));
    EXPECT_TRUE(c->Play(second.get(), true, true));
    EXPECT_EQ(second->GetQueuedCount(), 2);
    EXPECT_EQ(second->GetObjectLockCount(), 2);  // each entry holds a lock

    c->DoPeriodical();  // still playing: nothing starts
    EXPECT_EQ(c->GetCurrentSound(), first.get());
    // The fourth frame runs past the three samples, which ends the buffer. The tick count has not
    // moved, so the channel finds the end from the buffer and not from the clock.
    EXPECT_EQ(Left(SoundMixerTest::Pull(4)), (std::vector<int16_t>{10, 20, 30, 0}));
    c->DoPeriodical();
    EXPECT_EQ(c->GetCurrentSound(), second.get());
    // Starting an entry takes it off the queue and gives back its lock, so one count and one lock
    // remain for the looping entry.
    EXPECT_EQ(second->GetQueuedCount(), 1);
    EXPECT_EQ(second->GetObjectLockCount(), 1);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{-7, -8, 0}));
    c->DoPeriodical();  // the looping entry
    EXPECT_TRUE(c->IsLooping());
    EXPECT_EQ(second->GetQueuedCount(), 0);
    // The loop is playing and its sound has no lock left: it is waiting in the queue that holds a
    // lock, not playing.
    EXPECT_EQ(second->GetObjectLockCount(), 0);
    EXPECT_EQ(Left(SoundMixerTest::Pull(5)), (std::vector<int16_t>{-7, -8, -7, -8, -7}));
}

TEST_F(DXSoundFixture, NothingStartsBehindALoopUntilItStops)
{
    auto loop = MakeSound({5, 6});
    auto next = MakeSound({9, 8});
    PexaSoundChannel* c = Channel(0);
    ASSERT_TRUE(c->Play(loop.get(), false, true));
    ASSERT_TRUE(c->Play(next.get(), true, false));
    // Each round passes far more frames and milliseconds than the two samples last, yet the loop's
    // buffer never ends and so the queue does not move.
    for (int i = 0; i < 3; ++i) {
        SoundMixerTest::Pull(10);
        Trn2Test::AdvanceTickCount(1000);
        c->DoPeriodical();
    }
    EXPECT_EQ(c->GetCurrentSound(), loop.get());
    EXPECT_EQ(c->GetSound(), nullptr);  // the loop's first duration is over
    c->Stop();
    // One frame of silence: Stop by itself does not start the waiting sound, the next DoPeriodical
    // does.
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{0}));
    c->DoPeriodical();
    EXPECT_EQ(c->GetCurrentSound(), next.get());
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{9, 8, 0}));
}

TEST_F(DXSoundFixture, StopSoundEmptiesTheQueue)
{
    auto a = MakeSound({1, 1});
    auto b = MakeSound({2, 2});
    PexaDXSoundChannel* c = Channel(0);
    ASSERT_TRUE(c->Play(a.get(), false, true));
    // The queue becomes b, a, b. With a between them, StopSound has to go through the whole queue
    // and not end at the first match.
    for (PexaSound* s : {b.get(), a.get(), b.get()})
        ASSERT_TRUE(c->Play(s, true, false));
    EXPECT_EQ(b->GetQueuedCount(), 2);
    c->StopSound(b.get());
    EXPECT_EQ(c->GetQueue().size(), 1u);
    EXPECT_EQ(b->GetQueuedCount(), 0);
    EXPECT_EQ(b->GetObjectLockCount(), 0);
    EXPECT_EQ(c->GetPlayingBuffer(), nullptr);  // stopped as well
    // Null stands for every sound and takes out the remaining entry, giving back its count and
    // lock.
    c->StopSound(nullptr);
    EXPECT_TRUE(c->GetQueue().empty());
    EXPECT_EQ(a->GetQueuedCount(), 0);
    EXPECT_EQ(a->GetObjectLockCount(), 0);
}

TEST_F(DXSoundFixture, ASoundWithoutSamplesInTheQueueIsSkipped)
{
    auto playing = MakeSound({1, 2});
    auto empty = std::make_unique<PexaSound>();  // never read
    auto gone = MakeSound({3, 4});
    auto last = MakeSound({5, 6});
    PexaSoundChannel* c = Channel(4);
    EXPECT_FALSE(c->Play(empty.get(), false, false));  // nothing to play
    ASSERT_TRUE(c->Play(playing.get(), false, false));
    // Queueing does not look at the samples: the same sound that an idle channel just refused is
    // accepted here, and is weeded out only when its turn comes.
    ASSERT_TRUE(c->Play(empty.get(), true, false));
    ASSERT_TRUE(c->Play(gone.get(), true, false));
    ASSERT_TRUE(c->Play(last.get(), true, false));
    gone->Unload();  // its data goes while it waits
    SoundMixerTest::Pull(3);
    // One call passes over both entries without samples and starts the last, so they cost no extra
    // round of silence.
    c->DoPeriodical();
    EXPECT_EQ(c->GetCurrentSound(), last.get());
    EXPECT_TRUE(c->GetQueue().empty());
    EXPECT_EQ(empty->GetQueuedCount(), 0);
    EXPECT_EQ(gone->GetQueuedCount(), 0);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{5, 6, 0}));
}

TEST_F(DXSoundFixture, APurgeKeepsQueuedSounds)
{
    // The class has to be known to the database before GetOrCreateByName can make a sound from its
    // ID.
    PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
    PexaMemoryStream backing;
    PexaDataBase db(&backing);
    // The database owns these sounds. The first is gone after the first purge, so sounds[0] must
    // not be used beyond that point.
    PexaSound* sounds[2];
    const char* names[2] = {"one", "two"};
    for (int i = 0; i < 2; ++i) {
        sounds[i] = static_cast<PexaSound*>(db.GetOrCreateByName(kPexaSoundClassID, names[i]));
        ReadInto(*sounds[i], Wave16({int16_t(100 * (i + 1)), 7}));
    }
    PexaSoundChannel* c = Channel(0);
    ASSERT_TRUE(c->Play(sounds[0], false, false));
    ASSERT_TRUE(c->Play(sounds[1], true, false));
    for (PexaSound* s : sounds)
        s->UnlockObject();  // the caller lets go of both
    EXPECT_EQ(db.PurgeUnlocked(0), 1);  // the playing one goes (its buffer plays on); the queued one stays
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{100, 7, 0}));
    // Starting the second sound gives back the lock its queue entry held, which is why the last
    // purge can take it.
    c->DoPeriodical();
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{200, 7, 0}));
    EXPECT_EQ(db.PurgeUnlocked(0), 1);
}

TEST_F(DXSoundFixture, BuffersFollowTheSoundsData)
{
    auto sound = MakeSound({1, 2, 3});
    PexaSoundChannel* c = Channel(0);
    ASSERT_TRUE(c->Play(sound.get(), false, false));
    // This pointer is good only until the next read of the sound, which drops the record, so its
    // checks come before that.
    PexaDXSound* dx = engine_->GetSoundImplementation(sound.get());
    EXPECT_EQ(dx->GetFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(dx->GetFormat().cbSize, 0);
    // A write lock on the sound marks the buffer dirty; the next play rebuilds it.
    sound->PexaEngineImplementationMaster::Lock(kPexaLockWrite);
    sound->PexaEngineImplementationMaster::Unlock();
    EXPECT_TRUE(dx->IsDirty());
    ReadInto(*sound, Wave16({9, 9}));  // a new read drops the buffer records
    EXPECT_EQ(engine_->CountImplementations(), 0);
    // Three frames are the whole length of the old samples, which frees the channel for a play
    // that does not queue.
    SoundMixerTest::Pull(3);
    ASSERT_TRUE(c->Play(sound.get(), false, false));
    EXPECT_EQ(engine_->CountImplementations(), 1);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{9, 9, 0}));
    sound->Unload();
    EXPECT_EQ(engine_->CountImplementations(), 0);
    EXPECT_FALSE(c->Play(sound.get(), false, false));
}

TEST_F(DXSoundFixture, OutputFormatAndMemoryPacking)
{
    auto tiny = std::make_unique<PexaSound>();
    engine_->SetOutputFormat(tiny.get());  // no buffer: nothing changes
    EXPECT_EQ(SoundMixer::Instance().OutputRate(), 22050u);
    PexaSound mono;
    // One channel, 11025 samples a second, 8 bits: the output takes over both rate and channel
    // count, going from 22050 stereo to 11025 mono.
    ReadInto(mono, Riff(Fmt(1, 11025, 8) + Chunk("data", "abcdefgh")));
    engine_->SetOutputFormat(&mono);
    EXPECT_EQ(SoundMixer::Instance().OutputRate(), 11025u);
    EXPECT_EQ(SoundMixer::Instance().OutputChannels(), 1);
    EXPECT_NO_THROW(engine_->ReclaimMemory());
    // A valid file with fewer sample bytes than a buffer holds plays nothing and ends nothing.
    PexaSound empty;
    ReadInto(empty, Riff(Fmt(1, 11025, 8) + Chunk("data", "")));
    EXPECT_FALSE(Channel(0)->Play(&empty, false, false));
    // A sound the device refuses (not PCM) fails with the device's result.
    PexaSound adpcm;
    ReadInto(adpcm, Riff(Chunk("fmt ", FmtBody(1, 11025, 4, 2)) + Chunk("data", "abcdefgh")));
    try {
        // Unlike missing samples, which give false, a refused format throws: the general code is
        // in code and DirectSound's own result in osError.
        Channel(0)->Play(&adpcm, false, false);
        ADD_FAILURE() << "played";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, DSERR_BADFORMAT);
    }
}

TEST(DXSoundEngine, MadeForAnEngineWindow)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundMixerTest::SetManual(true);
    User32Test::UseHeadlessVideo();
    User32Test::Reset();
    {
        PexaSupervisor top;
        PexaWinSingleWindow window(&top, false);
        ASSERT_NE(window.GetHandle(), nullptr);
        PexaDXSoundEngine engine(&window);
        EXPECT_EQ(window.CountEngines(), 1);
        // DirectSound lets the format of the primary buffer be set only from the priority level
        // upwards.
        EXPECT_EQ(DSoundTest::CooperativeLevel(engine.GetDirectSound()), DSSCL_PRIORITY);
        EXPECT_EQ(DSoundTest::CooperativeWindow(engine.GetDirectSound()), window.GetHandle());
        DSoundTest::BufferState primary;
        ASSERT_TRUE(DSoundTest::GetState(engine.GetPrimaryBuffer(), &primary));
        EXPECT_TRUE(primary.primary);
    }
    User32Test::Reset();
}

TEST(DXSoundEngine, NoDeviceFailsWithTheResult)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // This switch outlasts the test, so the failure is caught here and the device is made
    // available again at the end.
    SoundMixerTest::SetDeviceAvailable(false);
    try {
        PexaDXSoundEngine engine(nullptr);
        ADD_FAILURE() << "made";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, DSERR_NODRIVER);
        EXPECT_TRUE(e.message.empty());
    }
    SoundMixerTest::SetDeviceAvailable(true);
}

}  // namespace
