// The DirectSound stand-in, heard through the mixer's test interface.
#include "platform/directx/DSound.h"
#include "platform/directx/SoundMixer.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using wavetest::Left;

// Gives a buffer all three controls; without the matching flag, SetVolume, SetPan and SetFrequency
// are refused.
constexpr DWORD kPlayFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
HWND const kWindow = reinterpret_cast<HWND>(0x1234);

// Fills in a PCM format whose derived fields agree with each other. The block alignment comes
// first because the byte rate uses it: 2 channels of 16 bits at 22050 Hz give 4 bytes per frame
// and 88200 bytes per second.
WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Runs the mixer by hand: no audio thread takes part, and sound advances only when a test calls
// Pull, which returns the mixed frames as interleaved samples. That makes exact comparisons
// possible. Tests build buffers with Make, Make16 or Duplicate, which record them in made_ for
// TearDown to release.
class DSoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument keeps a driver already chosen in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Must come before DirectSoundCreate, so that the device is opened without a running audio
        // thread.
        SoundMixerTest::SetManual(true);
        baseline_ = DSoundTest::LiveBuffers();
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
        // Buffers cannot be created before a level is set, and SetFormat on the primary buffer
        // needs the priority level.
        ASSERT_EQ(ds_->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC d{};
        d.dwSize = kDSBufferDescSize;
        d.dwFlags = DSBCAPS_PRIMARYBUFFER;
        ASSERT_EQ(ds_->CreateSoundBuffer(&d, &primary_, nullptr), DS_OK);
        // Most test buffers have this rate too, so one of their samples becomes one output frame
        // without resampling.
        SetOutput(22050, 2);
    }

    void TearDown() override
    {
        // Each entry stands for one reference. A test that releases a recorded buffer itself must
        // take it out of made_ first.
        for (IDirectSoundBuffer* b : made_)
            b->Release();
        if (primary_)
            primary_->Release();
        if (ds_)
            ds_->Release();
        EXPECT_EQ(DSoundTest::LiveBuffers(), baseline_);
        // The mixer stays open while a device or buffer holds it, so a leaked reference shows up
        // here as well as in the buffer count.
        EXPECT_FALSE(SoundMixerTest::IsOpen());
    }

    void SetOutput(DWORD rate, WORD channels)
    {
        WAVEFORMATEX f = Pcm(channels, 16, rate);
        ASSERT_EQ(primary_->SetFormat(&f), DS_OK);
    }

    // A buffer holding the given bytes, filled through Lock/Unlock.
    IDirectSoundBuffer* Make(const std::vector<uint8_t>& bytes, WAVEFORMATEX f, DWORD flags = kPlayFlags)
    {
        DSBUFFERDESC d{};
        d.dwSize = kDSBufferDescSize;
        d.dwFlags = flags;
        d.dwBufferBytes = DWORD(bytes.size());
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // above and the caller gets null.
        if (!b)
            return nullptr;
        // Recorded before the lock, so the buffer is released even if a later step fails.
        made_.push_back(b);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(b->Lock(0, DWORD(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        // A lock from offset 0 over the whole size cannot wrap, so the first part holds everything
        // and the second stays empty.
        EXPECT_EQ(n1, bytes.size());
        std::memcpy(p1, bytes.data(), n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, 0), DS_OK);
        return b;
    }

    // Reinterprets the samples as bytes in host order. Stereo samples must already be interleaved,
    // left before right.
    IDirectSoundBuffer* Make16(const std::vector<int16_t>& samples, DWORD rate, WORD channels = 1)
    {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return Make(bytes, Pcm(channels, 16, rate));
    }

    IDirectSoundBuffer* Duplicate(IDirectSoundBuffer* b)
    {
        IDirectSoundBuffer* d = nullptr;
        EXPECT_EQ(ds_->DuplicateSoundBuffer(b, &d), DS_OK);
        if (d)
            made_.push_back(d);
        return d;
    }

    static DWORD Status(IDirectSoundBuffer* b)
    {
        // Starts at a value that no test expects, so a GetStatus that writes nothing is noticed.
        DWORD s = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }

    IDirectSound* ds_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    std::vector<IDirectSoundBuffer*> made_;
    int baseline_ = 0;
};

// Each value differs from its neighbours, so the output shows which sample was played. (n - 1) *
// step must fit 16 bits; the largest use here is 99 * 300 = 29700.
std::vector<int16_t> Ramp(int n, int step)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(int16_t(i * step));
    return v;
}

TEST_F(DSoundFixture, DeviceAndPrimaryBufferRules)
{
    IDirectSound* other = nullptr;
    int guid = 0;
    // Only the default device, a null GUID pointer, is accepted.
    EXPECT_EQ(DirectSoundCreate(&guid, &other, nullptr), DSERR_INVALIDPARAM);
    // A second device beside the fixture's own, needed because its cooperative level has not been
    // set yet.
    ASSERT_EQ(DirectSoundCreate(nullptr, &other, nullptr), DS_OK);
    EXPECT_EQ(DSoundTest::CooperativeLevel(other), 0u);

    // Before a cooperative level nothing can be made; at the normal level the primary
    // format and memory packing are refused.
    WAVEFORMATEX f = Pcm(1, 16, 22050);
    DSBUFFERDESC d{kDSBufferDescSize, kPlayFlags, 64, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(other->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(other->SetCooperativeLevel(kWindow, 2), DSERR_INVALIDPARAM);
    ASSERT_EQ(other->SetCooperativeLevel(kWindow, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(other->Compact(), DSERR_PRIOLEVELNEEDED);
    DSBUFFERDESC pd{kDSBufferDescSize, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer* p = nullptr;
    ASSERT_EQ(other->CreateSoundBuffer(&pd, &p, nullptr), DS_OK);
    EXPECT_EQ(p->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    p->Release();
    other->Release();

    EXPECT_EQ(ds_->Compact(), DS_OK);
    EXPECT_EQ(DSoundTest::CooperativeLevel(ds_), DSSCL_PRIORITY);
    EXPECT_EQ(DSoundTest::CooperativeWindow(ds_), kWindow);
    // One primary buffer per device; it takes no samples and no controls.
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&pd, &again, nullptr), DS_OK);
    // The same object comes back with one more reference, so releasing it leaves primary_ valid
    // for TearDown.
    EXPECT_EQ(again, primary_);
    again->Release();
    EXPECT_EQ(primary_->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);
    EXPECT_EQ(primary_->SetVolume(0), DSERR_CONTROLUNAVAIL);
    IDirectSoundBuffer* dup = nullptr;
    EXPECT_EQ(ds_->DuplicateSoundBuffer(primary_, &dup), DSERR_INVALIDCALL);

    // The primary format sets the mixer's output.
    SetOutput(11025, 1);
    EXPECT_EQ(SoundMixer::Instance().OutputRate(), 11025u);
    EXPECT_EQ(SoundMixer::Instance().OutputChannels(), 1);
    // Pull counts frames: 10 mono frames are 10 samples, where stereo would give 20.
    EXPECT_EQ(SoundMixerTest::Pull(10).size(), 10u);
}

TEST_F(DSoundFixture, SecondaryBufferDescriptionsAndFormats)
{
    // One description and the result it must give. The failing rows each break a single rule and
    // keep the other fields consistent: three channels of 16 bits come with alignment 6 and 66
    // bytes, a whole number of frames, so the channel count alone is at fault.
    struct Case {
        const char* what;
        WORD tag, channels, bits;
        DWORD rate;
        WORD blockAlign;
        DWORD bytes, flags, size;
        HRESULT expected;
    };
    const Case cases[] = {
        {"16-bit stereo", 1, 2, 16, 44100, 4, 64, kPlayFlags, 36, DS_OK},
        {"8-bit mono, short description", 1, 1, 8, 8000, 1, 4, 0, 20, DS_OK},
        {"lowest rate", 1, 1, 8, 100, 1, 4, 0, 36, DS_OK},
        {"not PCM", 2, 1, 16, 22050, 2, 64, 0, 36, DSERR_BADFORMAT},
        {"no channels", 1, 0, 16, 22050, 0, 64, 0, 36, DSERR_BADFORMAT},
        {"three channels", 1, 3, 16, 22050, 6, 66, 0, 36, DSERR_BADFORMAT},
        {"24 bits", 1, 1, 24, 22050, 3, 66, 0, 36, DSERR_BADFORMAT},
        {"rate 0", 1, 1, 16, 0, 2, 64, 0, 36, DSERR_BADFORMAT},
        {"rate too high", 1, 1, 16, 100001, 2, 64, 0, 36, DSERR_BADFORMAT},
        {"wrong block alignment", 1, 2, 16, 22050, 2, 64, 0, 36, DSERR_BADFORMAT},
        {"too few bytes", 1, 1, 8, 22050, 1, 3, 0, 36, DSERR_INVALIDPARAM},
        {"unknown flag", 1, 1, 8, 22050, 1, 64, 0x100, 36, DSERR_INVALIDPARAM},
        {"bad description size", 1, 1, 8, 22050, 1, 64, 0, 40, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX f{c.tag, c.channels, c.rate, c.rate * c.blockAlign, c.blockAlign, c.bits, 0};
        DSBUFFERDESC d{c.size, c.flags, c.bytes, 0, &f, {}};
        // Starts as a non-null dummy, so a failed creation must be seen to clear it.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.what;
        if (c.expected == DS_OK) {
            ASSERT_NE(b, nullptr);
            DSoundTest::BufferState s;
            ASSERT_TRUE(DSoundTest::GetState(b, &s));
            EXPECT_EQ(s.bytes, c.bytes) << c.what;
            EXPECT_EQ(s.frequency, c.rate) << c.what;
            EXPECT_FALSE(s.playing);
            // Without the controls, the settings are refused.
            if (!(c.flags & DSBCAPS_CTRLVOLUME)) {
                EXPECT_EQ(b->SetVolume(-100), DSERR_CONTROLUNAVAIL);
                EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
                EXPECT_EQ(b->SetFrequency(8000), DSERR_CONTROLUNAVAIL);
            }
            // This buffer is not in made_, so it has to be released here or TearDown would count
            // it as a leak.
            b->Release();
        } else {
            EXPECT_EQ(b, nullptr) << c.what;
        }
    }
}

TEST_F(DSoundFixture, LockWrapsAndUnlockWritesBack)
{
    IDirectSoundBuffer* b = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, Pcm(1, 8, 8000));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Six bytes from offset 7 of a 10-byte buffer: three up to the end (7, 8, 9), then three from
    // the start (0, 1, 2).
    ASSERT_EQ(b->Lock(7, 6, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, 3u);
    ASSERT_EQ(n2, 3u);
    EXPECT_EQ(std::memcmp(p1, "\x07\x08\x09", 3), 0);
    EXPECT_EQ(std::memcmp(p2, "\x00\x01\x02", 3), 0);
    // A second lock before the unlock, or an unlock of other pointers, is refused.
    void* q1 = nullptr;
    DWORD m1 = 0;
    EXPECT_EQ(b->Lock(0, 1, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    // The pointers are swapped. The refused call leaves the lock in place, which is why the
    // correct Unlock below still succeeds.
    EXPECT_EQ(b->Unlock(p2, 3, p1, 3), DSERR_INVALIDPARAM);
    std::memset(p1, 0xAA, 3);
    // Changes two of the three wrapped bytes and reports two to Unlock, so byte 2 keeps its old
    // value.
    std::memset(p2, 0xBB, 2);
    ASSERT_EQ(b->Unlock(p1, 3, p2, 2), DS_OK);  // only the bytes said to be written land

    // The flag overrides the offset and length, both given as 0 here.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, 10u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(std::memcmp(p1, "\xBB\xBB\x02\x03\x04\x05\x06\xAA\xAA\xAA", 10), 0);
    // Ends the lock with nothing written. Without it the next two calls would fail for the open
    // lock instead of for their arguments.
    ASSERT_EQ(b->Unlock(p1, 0, nullptr, 0), DS_OK);
    // Offsets run from 0 to 9 and the length may be at most 10, so each of these calls is just one
    // past its limit.
    EXPECT_EQ(b->Lock(10, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 11, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, PlaysSamplesOnceThenStopsAndRewinds)
{
    const std::vector<int16_t> ramp = Ramp(100, 300);
    IDirectSoundBuffer* b = Make16(ramp, 22050);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    // The buffer lasts 100 frames; the other 50 must be silence. Each frame holds two samples,
    // hence the index 2 * i below.
    const std::vector<int16_t> out = SoundMixerTest::Pull(150);
    for (int i = 0; i < 150; ++i) {
        const int16_t want = i < 100 ? ramp[i] : 0;
        ASSERT_EQ(out[2 * i], want) << i;      // a mono buffer plays on both sides
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }
    EXPECT_EQ(Status(b), 0u);
    DSoundTest::BufferState s;
    ASSERT_TRUE(DSoundTest::GetState(b, &s));
    // Reaching the end resets the position to the start, unlike Stop, which keeps it.
    EXPECT_EQ(s.position, 0u);
    // Playing again starts from the beginning.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{0, 300, 600}));
}

TEST_F(DSoundFixture, EightBitStereoAndStartPosition)
{
    // Frames (left, right): unsigned 8-bit samples centred on 0x80.
    IDirectSoundBuffer* b = Make({0x80, 0xFF, 0x00, 0x90, 0xC0, 0x40}, Pcm(2, 8, 22050));
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Each byte becomes (value - 128) * 256: 0xFF gives 127 * 256, 0x00 gives -32768 and 0x90
    // gives 16 * 256.
    EXPECT_EQ(SoundMixerTest::Pull(3), (std::vector<int16_t>{0, 127 * 256, -32768, 16 * 256, 64 * 256, -64 * 256}));

    // A frame is 2 bytes here, so byte 5 is rounded down to byte 4, where frame 2 begins. Byte 6
    // is the end of the buffer and no longer a valid position.
    ASSERT_EQ(b->SetCurrentPosition(5), DS_OK);  // within frame 2: starts at the frame
    EXPECT_EQ(b->SetCurrentPosition(6), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(SoundMixerTest::Pull(2), (std::vector<int16_t>{64 * 256, -64 * 256, 0, 0}));

    // A mono output takes the average of the two sides.
    SetOutput(22050, 1);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Frame 0 is (0 + 127 * 256) / 2 = 127 * 128, frame 1 is (-128 + 16) * 256 / 2 = -56 * 256,
    // and in frame 2 the sides cancel out.
    EXPECT_EQ(SoundMixerTest::Pull(3), (std::vector<int16_t>{127 * 128, -56 * 256, 0}));
}

TEST_F(DSoundFixture, LoopsUntilStoppedAndStopKeepsThePosition)
{
    const std::vector<int16_t> ramp = Ramp(10, 1000);
    IDirectSoundBuffer* b = Make16(ramp, 22050);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Three full rounds of 10 samples and 4 more, which leaves the position at sample 4 for the
    // checks after Stop.
    const std::vector<int16_t> out = Left(SoundMixerTest::Pull(34));
    for (int i = 0; i < 34; ++i)
        ASSERT_EQ(out[i], ramp[i % 10]) << i;
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(Status(b), 0u);
    // A stopped buffer adds silence and does not advance, however much is pulled.
    EXPECT_EQ(Left(SoundMixerTest::Pull(5)), std::vector<int16_t>(5, 0));
    // Play resumes where it stopped; without the looping flag it ends at the end.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(SoundMixerTest::Pull(8)), (std::vector<int16_t>{4000, 5000, 6000, 7000, 8000, 9000, 0, 0}));
    EXPECT_EQ(Status(b), 0u);
}

TEST_F(DSoundFixture, VolumeAndPanFollowTheDecibelCurve)
{
    const std::vector<int16_t> level(64, 20000);
    IDirectSoundBuffer* b = Make16(level, 22050);
    // Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -2000 is
    // -20 dB, or 0.1. A positive pan lowers the left side and a negative one the right, on top of
    // the volume. The minimum volume is exact silence, not the tiny gain the formula would give.
    struct Case {
        LONG volume, pan;
        double left, right;  // expected linear gains
    };
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {-2000, 0, 0.1, 0.1},
        {-1345, 0, std::pow(10.0, -1345.0 / 2000.0), std::pow(10.0, -1345.0 / 2000.0)},
        {-9999, 0, std::pow(10.0, -9999.0 / 2000.0), std::pow(10.0, -9999.0 / 2000.0)},
        {DSBVOLUME_MIN, 0, 0.0, 0.0},
        {0, DSBPAN_RIGHT, 0.0, 1.0},
        {0, DSBPAN_LEFT, 1.0, 0.0},
        {0, 600, std::pow(10.0, -0.3), 1.0},
        {-600, -2000, std::pow(10.0, -0.3), 0.1 * std::pow(10.0, -0.3)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        // Stop keeps the position, so it is set back to let each case begin at frame 0.
        ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        const std::vector<int16_t> out = SoundMixerTest::Pull(4);
        // Samples 2 and 3 are the left and right of frame 1. With -600 and -2000, left is about
        // 10024 and right about 1002; the tolerance of 1 allows for rounding.
        EXPECT_NEAR(out[2], 20000 * c.left, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[3], 20000 * c.right, 1.0) << c.volume << " " << c.pan;
        ASSERT_EQ(b->Stop(), DS_OK);
    }
    // Volume only attenuates, so anything above 0 is refused, as is anything below -10000.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
}

TEST_F(DSoundFixture, FrequencyChangesResampleTheSound)
{
    // 0, 1000, 2000, ... at the output rate of 22050 Hz.
    const std::vector<int16_t> ramp = Ramp(20, 1000);
    IDirectSoundBuffer* b = Make16(ramp, 11025);
    // At half the output rate every sample lasts two frames, interpolated between.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Six frames at half speed use up three samples, so the next one read is sample 3.
    std::vector<int16_t> out = Left(SoundMixerTest::Pull(6));
    EXPECT_EQ(out, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500}));

    // Changed while it plays: twice the output rate takes every other sample.
    ASSERT_EQ(b->SetFrequency(44100), DS_OK);
    out = Left(SoundMixerTest::Pull(4));
    // Continues from sample 3 in steps of two, which shows that a new rate keeps the position.
    EXPECT_EQ(out, (std::vector<int16_t>{3000, 5000, 7000, 9000}));
    DSoundTest::BufferState s;
    ASSERT_TRUE(DSoundTest::GetState(b, &s));
    EXPECT_EQ(s.frequency, 44100u);

    // The sound's length in frames follows the rate: 20 samples at 100 Hz last about 4410
    // frames of the output.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_MIN), DS_OK);
    // The buffer is still playing, now at sample 11, so moving it to the start is enough and no
    // new Play is needed. Each sample then lasts 220.5 output frames, and the two pulls check
    // either side of 4410.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    SoundMixerTest::Pull(4400);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    SoundMixerTest::Pull(20);
    EXPECT_EQ(Status(b), 0u);

    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
    // Goes back to the rate of the buffer's own format, not to the last one set.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    ASSERT_TRUE(DSoundTest::GetState(b, &s));
    EXPECT_EQ(s.frequency, 11025u);
}

TEST_F(DSoundFixture, DuplicatesShareSamplesAndPlayTogether)
{
    IDirectSoundBuffer* b = Make16(std::vector<int16_t>(100, 3000), 22050);
    ASSERT_EQ(b->SetVolume(-2000), DS_OK);
    IDirectSoundBuffer* one = Duplicate(b);
    IDirectSoundBuffer* two = Duplicate(b);
    ASSERT_TRUE(one && two);
    DSoundTest::BufferState s;
    ASSERT_TRUE(DSoundTest::GetState(one, &s));
    EXPECT_EQ(s.volume, -2000);  // settings are copied
    EXPECT_EQ(s.flags, kPlayFlags);
    // Each duplicate has its own volume once created, so the original stays at -2000 while these
    // play at full level.
    ASSERT_EQ(one->SetVolume(0), DS_OK);
    ASSERT_EQ(two->SetVolume(0), DS_OK);

    // A write through the original reaches the duplicates: the samples are shared.
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    const int16_t first[2] = {7000, 8000};
    std::memcpy(p1, first, 4);
    ASSERT_EQ(b->Unlock(p1, 4, nullptr, 0), DS_OK);

    ASSERT_EQ(one->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(SoundMixerTest::Pull(2)), (std::vector<int16_t>{7000, 8000}));
    ASSERT_EQ(two->Play(0, 0, 0), DS_OK);  // starts at its own position 0
    // The first duplicate is already at sample 2 and gives 3000 three times, while the second
    // starts with 7000, 8000 and 3000.
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{3000 + 7000, 3000 + 8000, 6000}));
    EXPECT_EQ(Status(b), 0u);  // the original does not play

    // The original can go; the duplicates keep the samples.
    made_.erase(made_.begin());
    b->Release();
    ASSERT_EQ(one->Stop(), DS_OK);
    // Only the second duplicate is heard. When the first plays again, it resumes where it stopped,
    // and the two add up to 6000.
    EXPECT_EQ(Left(SoundMixerTest::Pull(2)), (std::vector<int16_t>{3000, 3000}));
    ASSERT_EQ(one->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{6000}));
    // The sum is clipped, not wrapped.
    ASSERT_EQ(Duplicate(two)->Play(0, 0, 0), DS_OK);
    IDirectSoundBuffer* loud = Make16(std::vector<int16_t>(10, 30000), 22050);
    ASSERT_EQ(loud->Play(0, 0, 0), DS_OK);
    // The loud buffer and two duplicates at 3000 already make 36000, more than the 32767 a 16-bit
    // sample can hold.
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{32767}));
}

TEST_F(DSoundFixture, BuffersOutliveTheDeviceAndReleaseCounts)
{
    IDirectSoundBuffer* b = Make16(std::vector<int16_t>(50, 1234), 22050);
    // AddRef and Release return the new count, so the reference held by made_ is the one left.
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    ds_->Release();
    // Cleared, like primary_ below, so that TearDown does not release it again.
    ds_ = nullptr;
    primary_->Release();
    primary_ = nullptr;
    EXPECT_TRUE(SoundMixerTest::IsOpen());  // the buffer still holds the device
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{1234}));
}

// Uses no fixture, so the test sets the driver itself and must release its objects and restore the
// mixer's switches by hand.
TEST(DSoundDevice, MissingDeviceAndTheAudioThread)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    IDirectSound* ds = nullptr;
    SoundMixerTest::SetDeviceAvailable(false);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    // Put back before the next creation, which would otherwise fail in the same way.
    SoundMixerTest::SetDeviceAvailable(true);

    // With the device running, SDL's audio thread plays the buffer to its end.
    SoundMixerTest::SetManual(false);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Pcm(1, 16, 22050);
    // 2205 samples of 2 bytes. The buffer is never filled, because the test looks at the status
    // and not at the sound.
    DSBUFFERDESC d{kDSBufferDescSize, kPlayFlags, 2205 * 2, 0, &f, {}};  // 0.1 s
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    // Waits in steps of 10 ms for at most about 3 seconds, so a sound that never ends fails the
    // check below instead of hanging the test.
    for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
        // Exercise the shared state while the audio thread mixes.
        ASSERT_EQ(b->SetVolume(-(i % 100)), DS_OK);
        // The rate rises by at most 299 Hz over the loop, so the sound still lasts about 0.1 s.
        ASSERT_EQ(b->SetFrequency(22050 + i), DS_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(b->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status, 0u);
    b->Release();
    ds->Release();
    // Hands the mixer back in manual mode once the last reference is gone. The final check
    // confirms that the releases closed it.
    SoundMixerTest::SetManual(true);
    EXPECT_FALSE(SoundMixerTest::IsOpen());
}

}  // namespace
