// Finding the format and the samples of a RIFF/WAVE file image.
#include "engine/Os/MSWindows/Sound/PexaWinSoundData.h"

#include "engine/Core/PexaError.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace wavetest;

// Allocate returns the buffer that the data object keeps, and this only fills it. The format and
// samples are not known until LocateChunks has run.
void Load(PexaWinSoundData& d, const std::string& image)
{
    std::memcpy(d.Allocate(uint32_t(image.size())), image.data(), image.size());
}

TEST(PexaWinSoundData, CanonicalFile)
{
    PexaWinSoundData d;
    EXPECT_EQ(d.GetKind(), 5);
    Load(d, Wave16({1, 2, 3, 4, 5}));
    d.LocateChunks();
    // The 12-byte RIFF header and an 8-byte chunk header put the format body at 20. Its 16 bytes
    // end at 36, and the header of the data chunk moves the samples to 44.
    EXPECT_EQ(d.GetFormat() - d.GetFileImage(), 20);
    EXPECT_EQ(d.GetSamples() - d.GetFileImage(), 44);
    EXPECT_EQ(d.GetSampleBytes(), 10u);
    EXPECT_EQ(d.GetFormatTag(), 1);
    EXPECT_EQ(d.GetChannels(), 1);
    EXPECT_EQ(d.GetSamplesPerSec(), 22050u);
    // 22050 samples of one channel at 2 bytes each make 44100 bytes a second.
    EXPECT_EQ(d.GetAvgBytesPerSec(), 44100u);
    EXPECT_EQ(d.GetBlockAlign(), 2);
    EXPECT_EQ(d.GetBitsPerSample(), 16);
    // Free must also clear what was derived from the image, since the format and sample pointers
    // point into it. The getters then answer null or 0.
    d.Free();
    EXPECT_EQ(d.GetFileImage(), nullptr);
    EXPECT_EQ(d.GetFormat(), nullptr);
    EXPECT_EQ(d.GetSampleBytes(), 0u);
    EXPECT_EQ(d.GetChannels(), 0);
}

// Files laid out as RIFF allows are read by their chunk sizes; what cannot be timed or is not
// there fails with "Bad format".
TEST(PexaWinSoundData, ChunkLayouts)
{
    // The expected offsets below are sums of chunk lengths: this one takes 24 bytes, the data
    // chunk 14 and the list 24. With the list in the middle the samples start at 12 + 24 + 24 + 8
    // = 68, the same as 36 + 24 + 8.
    const std::string fmt = Fmt(1, 8000, 8);
    const std::string data = Chunk("data", "abcdef");
    // A 'LIST' chunk whose body holds the word "data" at a four-byte-aligned file offset.
    const std::string list = Chunk("LIST", std::string("INFOdata\x06\0\0\0ISFT", 16));
    std::string notRiff = Riff(fmt + data);
    notRiff[1] = 'X';
    std::string notWave = Riff(fmt + data);
    notWave[11] = 'X';
    struct Case {
        const char* what;
        std::string image;
        int64_t formatAt;  // -1: Bad format
        int64_t samplesAt;
        uint32_t sampleBytes;
    };
    // An odd body is followed by a pad byte, so "junk" with 3 bytes takes 12 and the format body
    // lies at 32. The size 0xFFFFFFF0 would wrap a 32-bit offset from 20 back to 4, so it must be
    // compared with the bytes left before it is added. A rate, channel count or bit count of 0
    // makes the bytes per second 0 as well, which leaves nothing to divide by for a duration.
    const Case cases[] = {
        {"list between fmt and data", Riff(fmt + list + data), 20, 36 + 24 + 8, 6},
        {"odd-sized chunk before fmt", Riff(Chunk("junk", "abc") + fmt + data), 12 + 12 + 8, 12 + 12 + 24 + 8, 6},
        {"data before fmt", Riff(data + fmt), 12 + 14 + 8, 20, 6},
        {"odd-sized data before fmt", Riff(Chunk("data", "abcde") + fmt), 12 + 14 + 8, 20, 5},
        {"fmt with extra bytes", Riff(Chunk("fmt ", FmtBody(1, 8000, 8) + "xx") + data), 20, 12 + 26 + 8, 6},
        {"data larger than the file", Riff(fmt + Chunk("data", "abcdef", 0x7FFFFFFF)), 20, 44, 6},
        {"data size that overflows", Riff(fmt + Chunk("data", "abcdef", 0xFFFFFFFF)), 20, 44, 6},
        {"trailing bytes after the last chunk", Riff(fmt + data + "xyz"), 20, 44, 6},
        {"empty data", Riff(fmt + Chunk("data", "")), 20, 44, 0},
        {"not RIFF", notRiff, -1, 0, 0},
        {"not WAVE", notWave, -1, 0, 0},
        {"shorter than a header", std::string("RIFF\x04\0\0\0WAV", 11), -1, 0, 0},
        {"no fmt", Riff(data), -1, 0, 0},
        {"no data", Riff(fmt), -1, 0, 0},
        {"data only inside another chunk", Riff(fmt + Chunk("LIST", std::string("data\x02\0\0\0ab", 10))), -1, 0, 0},
        {"fmt body of 14 bytes", Riff(Chunk("fmt ", FmtBody(1, 8000, 8).substr(0, 14)) + data), -1, 0, 0},
        {"fmt cut by the end of the file", Riff(data + std::string("fmt \x10\0\0\0\x01\0\x01\0", 12)), -1, 0, 0},
        {"chunk size skipping past fmt", Riff(Chunk("junk", "ab", 0xFFFFFFF0u) + fmt + data), -1, 0, 0},
        {"rate 0", Riff(Fmt(1, 0, 8) + data), -1, 0, 0},
        {"no channels", Riff(Fmt(0, 8000, 8) + data), -1, 0, 0},
        {"no bits", Riff(Fmt(1, 8000, 0) + data), -1, 0, 0},
    };
    for (const Case& c : cases) {
        PexaWinSoundData d;
        Load(d, c.image);
        if (c.formatAt < 0) {
            try {
                d.LocateChunks();
                ADD_FAILURE() << c.what << ": read";
            } catch (const PexaError& e) {
                EXPECT_EQ(e.code, kPexaErrBadFormat) << c.what;
                // The fault lies in the data and not in a system call, so the error carries no
                // system code and no message.
                EXPECT_EQ(e.osError, 0) << c.what;
                EXPECT_TRUE(e.message.empty()) << c.what;
            }
            // Both pointers stay null even where one of the chunks was found, as in "no data", so
            // a caller never sees half a result.
            EXPECT_EQ(d.GetFormat(), nullptr) << c.what;
            EXPECT_EQ(d.GetSamples(), nullptr) << c.what;
        } else {
            ASSERT_NO_THROW(d.LocateChunks()) << c.what;
            EXPECT_EQ(d.GetFormat() - d.GetFileImage(), c.formatAt) << c.what;
            EXPECT_EQ(d.GetSamples() - d.GetFileImage(), c.samplesAt) << c.what;
            EXPECT_EQ(d.GetSampleBytes(), c.sampleBytes) << c.what;
            // Every readable case was built with 8000 Hz, so this shows that the offset found
            // leads to a real format body.
            EXPECT_EQ(d.GetSamplesPerSec(), 8000u) << c.what;
        }
    }
}

}  // namespace
