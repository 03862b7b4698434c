// PlaySoundA from memory, heard through the mixer's test interface.
#include "platform/win32/WinMM.h"
#include "platform/directx/SoundMixer.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wavetest;

// SND_NOSTOP makes a call fail while a sound plays, and SND_MEMORY makes the first argument a
// pointer to a WAVE image instead of a name.
constexpr DWORD kOnce = SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP | SND_NOWAIT;  // 0x2017
constexpr DWORD kLoop = kOnce | SND_LOOP;                                                  // 0x201F


// The mixer runs in manual mode, so frames leave it when a test calls Pull, and the tests can
// state exactly which samples each frame carries.
class WinMMFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument, 0, keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SoundMixerTest::SetManual(true);
        // The expected values rest on this rate: an image at 22050 Hz gives one frame a sample,
        // one at 11025 Hz gives two.
        ASSERT_TRUE(SoundMixer::Instance().SetOutputFormat(22050, 2));
    }
    void TearDown() override
    {
        // Purging comes before the two checks because a test may leave a sound playing. It must
        // also succeed when nothing plays, as after a test that drained its sound.
        EXPECT_TRUE(PlaySoundA(nullptr, nullptr, SND_PURGE));
        EXPECT_FALSE(WinMMTest::IsPlaying());
        EXPECT_FALSE(SoundMixerTest::IsOpen());
    }
};

TEST_F(WinMMFixture, PlaysOnceFromMemoryAndRefusesWhileBusy)
{
    const std::string a = Wave16({100, 200, 300, 400});
    const std::string b = Wave16({-5, -6});
    ASSERT_TRUE(PlaySoundA(a.data(), nullptr, kOnce));
    EXPECT_TRUE(WinMMTest::IsPlaying());
    EXPECT_FALSE(PlaySoundA(b.data(), nullptr, kOnce));  // SND_NOSTOP: the first still plays
    // Six frames from four samples: the last two are silence, and pulling past the end is what
    // frees the player for the next call.
    EXPECT_EQ(Left(SoundMixerTest::Pull(6)), (std::vector<int16_t>{100, 200, 300, 400, 0, 0}));
    EXPECT_FALSE(WinMMTest::IsPlaying());
    ASSERT_TRUE(PlaySoundA(b.data(), nullptr, kOnce));  // free again
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{-5, -6, 0}));

    // Without SND_NOSTOP a new sound replaces the one that plays.
    ASSERT_TRUE(PlaySoundA(a.data(), nullptr, kOnce));
    EXPECT_EQ(Left(SoundMixerTest::Pull(1)), (std::vector<int16_t>{100}));
    // Three samples of the first sound are still unheard here. The next pull must start at -5,
    // with nothing of 200, 300 or 400 mixed in.
    ASSERT_TRUE(PlaySoundA(b.data(), nullptr, kOnce & ~SND_NOSTOP));
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{-5, -6, 0}));
}

TEST_F(WinMMFixture, LoopsUntilPurged)
{
    const std::string a = Wave16({1, 2, 3});
    ASSERT_TRUE(PlaySoundA(a.data(), nullptr, kLoop));
    // Seven frames over three samples make two full passes and the first sample of a third, with
    // no gap at the seam.
    EXPECT_EQ(Left(SoundMixerTest::Pull(7)), (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_TRUE(WinMMTest::IsPlaying());
    // A loop does not run out by itself, so a call with SND_NOSTOP is refused until the purge
    // below.
    EXPECT_FALSE(PlaySoundA(a.data(), nullptr, kOnce));
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, SND_PURGE));
    EXPECT_FALSE(WinMMTest::IsPlaying());
    EXPECT_EQ(Left(SoundMixerTest::Pull(2)), (std::vector<int16_t>{0, 0}));
}

TEST_F(WinMMFixture, TheSamplesAreCopiedAtTheCall)
{
    // The image is on the heap so that it can be gone before the first Pull; what is heard then
    // has to come from a copy.
    auto* image = new std::string(Wave16({700, 800, 900}, 11025));
    ASSERT_TRUE(PlaySoundA(image->data(), nullptr, kOnce));
    delete image;  // the caller may free its image at once
    // 11025 Hz on the 22050 Hz output: each sample lasts two frames.
    EXPECT_EQ(Left(SoundMixerTest::Pull(6)), (std::vector<int16_t>{700, 750, 800, 850, 900, 900}));
}

TEST_F(WinMMFixture, ReadsChunksByTheirSizesAndRefusesWhatItCannotPlay)
{
    const std::string fmt = Chunk("fmt ", FmtBody(1, 22050, 16));
    const std::string data = Chunk("data", Samples16({11, 22}));
    // The body holds a false "data" header with size 8. A reader that searched for the name,
    // instead of stepping from chunk to chunk by size, would play the wrong bytes; one that
    // ignored the pad byte would miss the next chunk.
    const std::string list = Chunk("LIST", std::string("INFOdata\x08\x00\x00\x00xyz", 15));  // odd size, padded
    struct Case {
        const char* what;
        std::string image;
        std::vector<int16_t> heard;  // empty: PlaySoundA fails
    };
    std::string notRiff = Riff(fmt + data);
    // In a RIFF file byte 0 starts the "RIFF" mark and byte 8 the "WAVE" form type, so each copy
    // spoils one of them.
    notRiff[0] = 'X';
    std::string notWave = Riff(fmt + data);
    notWave[8] = 'X';
    // A data chunk that claims too much is cut to the bytes present, but a fmt chunk that does is
    // refused. In the last case the fmt body starts at byte 32, and 32 + 0xFFFFFFF0 wraps to 16 in
    // 32 bits, so a plain end-of-chunk sum would look valid.
    const Case cases[] = {
        {"canonical", Riff(fmt + data), {11, 22}},
        {"chunks in any order, odd-sized chunk first", Riff(list + data + fmt), {11, 22}},
        {"data claims more than the file holds", Riff(fmt + Chunk("data", Samples16({11, 22}), 4000)), {11, 22}},
        {"fmt longer than 16 bytes", Riff(Chunk("fmt ", FmtBody(1, 22050, 16) + std::string(2, '\0')) + data), {11, 22}},
        {"not RIFF", notRiff, {}},
        {"not WAVE", notWave, {}},
        {"no data", Riff(fmt), {}},
        {"no fmt", Riff(data), {}},
        {"not PCM", Riff(Chunk("fmt ", FmtBody(1, 22050, 16, 2)) + data), {}},
        {"no channels", Riff(Chunk("fmt ", FmtBody(0, 22050, 16)) + data), {}},
        {"rate 0", Riff(Chunk("fmt ", FmtBody(1, 0, 16)) + data), {}},
        {"12-bit", Riff(Chunk("fmt ", FmtBody(1, 22050, 12)) + data), {}},
        {"fmt cut short", Riff(Chunk("fmt ", FmtBody(1, 22050, 16).substr(0, 14))), {}},
        {"fmt past the end", Riff(data + Chunk("fmt ", FmtBody(1, 22050, 16), 0xFFFFFFF0u)), {}},
    };
    for (const Case& c : cases) {
        const BOOL ok = PlaySoundA(c.image.data(), nullptr, kOnce);
        EXPECT_EQ(ok, c.heard.empty() ? FALSE : TRUE) << c.what;
        if (ok) {
            std::vector<int16_t> want = c.heard;
            // The extra silent frame shows that nothing follows the last sample. It also drains
            // the sound; otherwise SND_NOSTOP would refuse the next case.
            want.push_back(0);
            EXPECT_EQ(Left(SoundMixerTest::Pull(uint32_t(want.size()))), want) << c.what;
        }
    }
    // Only asynchronous play of memory images is offered.
    const std::string a = Riff(fmt + data);
    // Each of these calls lacks one of the two needed flags: the first SND_ASYNC, the second
    // SND_MEMORY.
    EXPECT_FALSE(PlaySoundA(a.data(), nullptr, SND_MEMORY));
    EXPECT_FALSE(PlaySoundA("ding.wav", nullptr, SND_ASYNC));
}

TEST_F(WinMMFixture, MixesWithOtherVoicesAndFailsWithoutADevice)
{
    auto voice = std::make_shared<SoundVoice>();
    voice->samples = std::make_shared<SoundSamples>();
    voice->samples->bits = 16;
    voice->samples->bytes = {0x10, 0x00, 0x10, 0x00};  // 16, 16
    voice->frequency = 22050;
    voice->playing = true;
    SoundMixer::Instance().Add(voice);
    const std::string a = Wave16({1000, 2000, 3000});
    ASSERT_TRUE(PlaySoundA(a.data(), nullptr, kOnce));
    // The voices are summed: 1000 + 16 and 2000 + 16, then 3000 alone because the other voice has
    // only two samples.
    EXPECT_EQ(Left(SoundMixerTest::Pull(3)), (std::vector<int16_t>{1016, 2016, 3000}));
    // The voice was added directly to the mixer, so PlaySoundA cannot remove it, and TearDown
    // expects the output to be closed.
    SoundMixer::Instance().Remove(voice);
    ASSERT_TRUE(PlaySoundA(nullptr, nullptr, 0));  // a null sound stops too

    SoundMixerTest::SetDeviceAvailable(false);
    EXPECT_FALSE(PlaySoundA(a.data(), nullptr, kOnce));
    // The check above is an EXPECT, not an ASSERT, so this line runs even if it fails and the
    // device is available again for later tests.
    SoundMixerTest::SetDeviceAvailable(true);
}

}  // namespace
