// 'Wave' chunks: whole RIFF/WAVE files read into sounds, timed and written back.
#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace wavetest;

// Writing leaves the position at the end, so the stream is rewound for ReadClassData to begin at
// the first byte.
void Fill(PexaMemoryStream& s, const std::string& bytes)
{
    s.Write(bytes.data(), int32_t(bytes.size()));
    s.Seek(0, kPexaSeekStart);
}

// Returns all the bytes of the stream. It flushes before asking for the size, then rewinds, since
// the writer left the position at the end.
std::string Contents(PexaMemoryStream& s)
{
    s.Flush();
    std::string out(size_t(s.GetSize()), '\0');
    s.Seek(0, kPexaSeekStart);
    s.Read(out.data(), int32_t(out.size()));
    return out;
}

TEST(PexaSound, ReadsTimesAndWritesBackTheWholeFile)
{
    // A 'LIST' chunk before the data whose body holds the word "data": the real chunk is read.
    const std::string file = Riff(Fmt(1, 8000, 16) + Chunk("LIST", std::string("INFOdata\x04\0\0\0abcd", 16)) +
                                  Chunk("data", std::string(16000, '\x11')));
    PexaSound sound;
    EXPECT_EQ(sound.GetClassID(), PexaFourCC("Wave"));
    EXPECT_EQ(sound.GetChunkClass(), PexaFourCC("Wave"));
    EXPECT_EQ(sound.GetSoundData()->GetKind(), 5);
    // The casts pick the base class whose GetMemorySize is called. An empty sound counts 108 bytes
    // through PexaDBObject, and once loaded both bases must agree on 108 plus the size of the file
    // image.
    EXPECT_EQ(static_cast<const PexaDBObject&>(sound).GetMemorySize(), 108);
    EXPECT_EQ(sound.GetQueuedCount(), 0);

    PexaMemoryStream in;
    Fill(in, file);
    sound.ReadClassData(in);
    ASSERT_TRUE(sound.IsLoaded());
    EXPECT_EQ(sound.GetSoundData()->GetFileSize(), file.size());
    EXPECT_EQ(sound.GetSoundData()->GetSampleBytes(), 16000u);
    EXPECT_EQ(sound.GetSoundData()->GetSamples()[0], 0x11);
    EXPECT_FLOAT_EQ(sound.GetDuration(), 1.0f);  // 16000 bytes of mono 16-bit at 8000 Hz
    EXPECT_EQ(static_cast<const PexaDBObject&>(sound).GetMemorySize(), int32_t(108 + file.size()));
    EXPECT_EQ(static_cast<PexaEngineImplementationMaster&>(sound).GetMemorySize(), int32_t(108 + file.size()));

    PexaMemoryStream out;
    // The whole image is kept, not just the format and samples, so the 'LIST' chunk comes back too
    // and the output equals the input byte for byte.
    sound.WriteClassData(out);
    EXPECT_EQ(Contents(out), file);

    sound.Unload();
    EXPECT_FALSE(sound.IsLoaded());
    EXPECT_EQ(sound.GetDuration(), 0.0f);
    PexaMemoryStream none;
    // Without an image there is nothing to write, and the result is an empty chunk rather than an
    // error.
    sound.WriteClassData(none);
    EXPECT_EQ(Contents(none), "");
}

TEST(PexaSound, SizesAndFormats)
{
    // Stereo 8-bit at 11025 Hz uses 22050 bytes a second, so 11025 bytes last 0.5 seconds. The odd
    // data size also makes Chunk add a pad byte, which counts towards the file size.
    const std::string body = Fmt(2, 11025, 8) + Chunk("data", std::string(11025, '\x80'));
    struct Case {
        const char* what;
        std::string chunk;
        float duration;       // < 0: Bad format
        // Zero means that the file size is not checked for this case.
        uint32_t fileSize;
    };
    std::string riffTooLarge = Riff(body, int64_t(body.size()) + 4 + 1000);
    // Adding the 8 header bytes to 0xFFFFFFFC in 32 bits wraps round to 4, which would make the
    // file look shorter than its own header. The size has to be limited to the bytes that are
    // there.
    std::string riffOverflow = Riff(body, 0xFFFFFFFC);
    // The 12 extra bytes are "RIFF", the size field and "WAVE". Bytes such as "tail" that follow
    // the file in its chunk are not part of this size.
    const uint32_t whole = uint32_t(body.size() + 12);
    const Case cases[] = {
        {"stereo 8-bit: 11025 bytes at 11025 Hz", Riff(body), 0.5f, whole},
        {"RIFF size larger than the chunk", riffTooLarge, 0.5f, whole},
        {"RIFF size that overflows when 8 is added", riffOverflow, 0.5f, whole},
        {"bytes after the file stay out of it", Riff(body) + "tail", 0.5f, whole},
        {"data size larger than the file", Riff(Fmt(1, 1000, 8) + Chunk("data", "abcdefghij", 0xFFFFFFF0u)), 0.01f, 0},
        {"RIFF size cutting the file before its chunks", Riff(body, 4), -1, 0},
        {"not RIFF", "RIFX" + Riff(body).substr(4), -1, 0},
        {"not WAVE", Riff(body).substr(0, 8) + "AVI " + body, -1, 0},
        {"rate 0", Riff(Fmt(2, 0, 8) + Chunk("data", "ab")), -1, 0},
        {"no channels", Riff(Fmt(0, 11025, 8) + Chunk("data", "ab")), -1, 0},
        {"no data", Riff(Fmt(2, 11025, 8)), -1, 0},
    };
    for (const Case& c : cases) {
        PexaSound sound;
        PexaMemoryStream in;
        Fill(in, c.chunk);
        // A negative duration marks input that must throw. The sound has to be left unloaded with
        // a duration of 0, not half read.
        if (c.duration < 0) {
            try {
                sound.ReadClassData(in);
                ADD_FAILURE() << c.what << ": read";
            } catch (const PexaError& e) {
                EXPECT_EQ(e.code, kPexaErrBadFormat) << c.what;
            }
            EXPECT_FALSE(sound.IsLoaded()) << c.what;  // never played
            EXPECT_EQ(sound.GetDuration(), 0.0f) << c.what;
        } else {
            ASSERT_NO_THROW(sound.ReadClassData(in)) << c.what;
            EXPECT_FLOAT_EQ(sound.GetDuration(), c.duration) << c.what;
            if (c.fileSize) {
                EXPECT_EQ(sound.GetSoundData()->GetFileSize(), c.fileSize) << c.what;
            }
        }
    }
}

TEST(PexaSound, LoadsFromAndSavesToItsDatabaseChunk)
{
    // The database creates sounds through the registered Create function, so this has to come
    // before the first GetOrCreateByName for the class.
    PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
    // Four samples at 4 Hz make a sound of one second, which is the duration checked after
    // reloading.
    const std::string file = Wave16({1, 2, 3, 4}, 4);
    PexaMemoryStream backing;
    {
        PexaDataBase db(&backing);
        auto* sound = static_cast<PexaSound*>(db.GetOrCreateByName(kPexaSoundClassID, "ding"));
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(sound->IsLoaded());  // a new chunk: empty
        PexaMemoryStream in;
        Fill(in, file);
        sound->ReadClassData(in);
        sound->SetModified();
        // GetOrCreateByName hands the sound out locked, and PurgeUnlocked passes over locked
        // objects. The change mark has to be set before the purge, as that is when the sound is
        // saved. The pointer must not be used after it.
        sound->UnlockObject();
        EXPECT_EQ(db.PurgeUnlocked(0), 1);  // saved into its chunk on the way out
    }
    // A second database over the same stream has no objects in memory yet, so the sound it returns
    // must come from the stored chunk.
    PexaDataBase db(&backing);
    auto* sound = static_cast<PexaSound*>(db.GetOrCreateByName(kPexaSoundClassID, "ding"));
    ASSERT_TRUE(sound && sound->IsLoaded());
    EXPECT_FLOAT_EQ(sound->GetDuration(), 1.0f);
    // GetSamples addresses bytes, not 16-bit samples. The data begins 1, 0, 2, 0, so index 2 is
    // the low byte of the second sample.
    EXPECT_EQ(sound->GetSoundData()->GetSamples()[2], 2);
    EXPECT_EQ(db.GetMemoryUsed(), 108 + file.size());
    sound->UnlockObject();
}

}  // namespace
