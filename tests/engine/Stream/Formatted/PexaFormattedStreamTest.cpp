/*
 * Drives PexaFormattedStream over a stream in memory and checks three things: the bytes of the
 * file, the behaviour of the chunk calls, and where blocks and free space lie. Selecting or
 * creating a chunk makes it current, and reads, writes and seeks then work on that chunk.
 * Destroying the stream saves what changed, so many tests put it in an inner scope and look at the
 * file, or open it again, after that scope. The file object outlives the streams opened on it.
 * Damage tests patch the bytes of a good file at computed offsets and expect a particular error
 * code.
 */
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32Time.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

using streamtest::Bytes;
using streamtest::ErrorCode;
constexpr uint32_t kCanv = PexaFourCC("Canv");
constexpr uint32_t kWave = PexaFourCC("Wave");

// A missing fixture is reported but does not stop the test; the caller then gets empty bytes. The
// stream buffer iterator skips no whitespace, so binary content arrives whole.
Bytes Fixture(const std::string& name)
{
    std::ifstream in(std::string(TRN2_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Values count up from first and wrap after 255. Two pieces can join without a seam: Sequence(10,
// 0) followed by Sequence(5, 10) equals Sequence(15, 0).
Bytes Sequence(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

// The same size and seed give the same bytes, so a test can build the expected content again
// instead of keeping it. Bytes over the full range leave zlib almost nothing to shrink.
Bytes Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(rng());
    return b;
}

// Writes at the current position of the current chunk, so a chunk must have been selected or
// created before.
void WriteAll(PexaFormattedStream& fs, const Bytes& data)
{
    fs.Write(data.data(), int32_t(data.size()));
}

// Selecting puts the position at the start, also when the chunk is current already. A missing
// chunk is created by the selection and reads as empty, so this helper can change the directory.
// It leaves the chunk current with the position at its end.
Bytes ReadChunk(PexaFormattedStream& fs, uint32_t cls, int32_t id)
{
    fs.SelectChunk(cls, id);
    Bytes b(size_t(fs.GetSize()));
    if (!b.empty())
        fs.Read(b.data(), int32_t(b.size()));
    return b;
}

// Names an engine error escaping a test body.
#define NO_PEXA_ERROR(body)                                                                  \
    try {                                                                                    \
        body;                                                                                \
    } catch (const PexaError& e) {                                                           \
        ADD_FAILURE() << "PexaError " << e.code << " at " << e.file << ":" << e.line;       \
    }

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not fit
// once shifted by 24.
uint32_t BE32(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Overwrites four bytes in place and does not extend the buffer, so at + 4 must lie within it.
void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File layout, against files written by hand from the format's description

TEST(PexaFormattedStreamLayout, NewEmptyFileMatchesGolden)
{
    FaultyStream file;
    {
        PexaFormattedStream fs(&file);
        // The header is written at once.
        EXPECT_EQ(file.view, (Bytes{'0', 'P', 'F', '3', 0, 0, 0, 0}));
        EXPECT_EQ(fs.GetVersion(), 3);
    }
    EXPECT_EQ(file.disk, Fixture("empty.pxt"));
}

TEST(PexaFormattedStreamLayout, TwoCanvasChunksMatchGolden)
{
    FaultyStream file;
    {
        PexaFormattedStream fs(&file);
        // Starts at a value no new chunk gets, so the 0 expected below shows that CreateChunk has
        // set it.
        int32_t id = -2;
        fs.CreateChunk(kCanv, "A", &id);
        EXPECT_EQ(id, 0);
        WriteAll(fs, Sequence(10, 0x00));
        fs.CreateChunk(kCanv, "B", &id);
        EXPECT_EQ(id, 1);
        WriteAll(fs, Sequence(20, 0x10));
    }
    EXPECT_EQ(file.disk, Fixture("two_canv.pxt"));
}

// The same file written through the engine's buffered file stream onto the disk.
TEST(PexaFormattedStreamLayout, TwoCanvasChunksThroughTheFileStream)
{
    // The process id keeps test runs that go on at the same time from using one file.
    std::string path = ::testing::TempDir() + "/two_canv_" + std::to_string(::getpid()) + ".pxt";
    Kernel32AddFolderRoot(::testing::TempDir());  // its POSIX path is taken beneath it
    {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        file.Open(kPexaFileReadWrite, true, false);
        {
            // The formatted stream needs its own scope inside that of the file: its destructor
            // still writes the directory through the file, which must be open until then.
            PexaFormattedStream fs(&file);
            int32_t id;
            fs.CreateChunk(kCanv, "A", &id);
            WriteAll(fs, Sequence(10, 0x00));
            fs.CreateChunk(kCanv, "B", &id);
            WriteAll(fs, Sequence(20, 0x10));
        }
        file.Close();
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Fixture("two_canv.pxt"));
    // Opened for reading only, which suffices because a formatted stream that changes nothing
    // writes nothing when it closes.
    PexaWinFileStream file;
    file.SetPath(PexaWinFilePath(path, 0, 0));
    file.Open(kPexaFileRead, false, false);
    {
        PexaFormattedStream fs(&file);
        EXPECT_EQ(ReadChunk(fs, kCanv, 1), Sequence(20, 0x10));
    }
    file.Close();
    std::remove(path.c_str());
}

TEST(PexaFormattedStreamLayout, ReadsGoldenAndWritesNothingWhenUnchanged)
{
    FaultyStream file(Fixture("two_canv.pxt"));
    {
        PexaFormattedStream fs(&file);
        ASSERT_EQ(fs.GetClasses().size(), 1u);
        auto* cls = fs.FindClass(kCanv);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(fs.FindChunkByName(cls, "B")->id, 1);
        EXPECT_EQ(fs.FindChunkById(cls, 0)->offset, 8u);
        EXPECT_EQ(ReadChunk(fs, kCanv, 0), Sequence(10, 0));
        EXPECT_EQ(ReadChunk(fs, kCanv, 1), Sequence(20, 0x10));
        // The directory's space is the end of the data once read.
        EXPECT_TRUE(fs.GetFreeList().empty());
        // The directory has an entry for itself in the file, but that entry is not offered as a
        // chunk.
        EXPECT_EQ(fs.FindClass(PexaFormattedStream::kDirectoryClass), nullptr);
        fs.Save();  // unchanged: the same directory at the same place
    }
    // Counted after the scope has ended, so writes made by the destructor would show up too.
    EXPECT_EQ(file.WriteCount(), 0);
    EXPECT_EQ(file.disk, Fixture("two_canv.pxt"));
}

TEST(PexaFormattedStreamLayout, OlderVersionsAreReadAndUpgraded)
{
    for (const char* name : {"version1.pxt", "version2.pxt"}) {
        SCOPED_TRACE(name);
        FaultyStream file(Fixture(name));
        bool v2 = std::string(name) == "version2.pxt";
        {
            PexaFormattedStream fs(&file);
            EXPECT_EQ(fs.GetVersion(), v2 ? 2 : 1);
            auto* chunk = fs.FindChunk(kWave, 5);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk->name, v2 ? "s" : "");
            EXPECT_EQ(chunk->level, 0);
            EXPECT_EQ(ReadChunk(fs, kWave, 5), (Bytes{'a', 'b', 'c'}));
            fs.Save();
            EXPECT_EQ(fs.GetVersion(), v2 ? 2 : 1);  // the version read is kept in memory
        }
        EXPECT_EQ(Bytes(file.disk.begin(), file.disk.begin() + 4), (Bytes{'0', 'P', 'F', '3'}));
        // Only opening the file again shows version 3, since the first stream goes on reporting
        // the version it read. The name and the data must have survived the change of format.
        PexaFormattedStream again(&file);
        EXPECT_EQ(again.GetVersion(), 3);
        EXPECT_EQ(again.FindChunk(kWave, 5)->name, v2 ? "s" : "");
        EXPECT_EQ(ReadChunk(again, kWave, 5), (Bytes{'a', 'b', 'c'}));
    }
}

TEST(PexaFormattedStreamLayout, LaterChunkOfTheSameNameWins)
{
    Bytes file = Fixture("two_canv.pxt");
    // The data ends at 38, where the directory starts. Chunk 0's entry takes bytes 50 to 65 and
    // chunk 1's starts at 66; 4 bytes each of id, offset and size and the length byte put its
    // one-letter name at 79, or 0x4F.
    file[0x4F] = 'A';  // chunk 1 is named A as well
    FaultyStream stream(file);
    PexaFormattedStream fs(&stream);
    EXPECT_EQ(fs.FindChunkByName(fs.FindClass(kCanv), "A")->id, 1);
    // Deleting it lets the first one take the name again.
    fs.DeleteChunk(kCanv, 1);
    EXPECT_EQ(fs.FindChunkByName(fs.FindClass(kCanv), "A")->id, 0);
}

// Damaged files: every offset, count and size is checked against the file before use.
TEST(PexaFormattedStreamLayout, DamagedFilesAreRefused)
{
    const Bytes golden = Fixture("two_canv.pxt");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t code;
    };
    // The patched positions follow from the directory's start at 38: class count at 38, class at
    // 42, chunk count at 46. Chunk 0 has its id at 50, offset at 54 and size at 58, chunk 1 the
    // same fields at 66, 70 and 74. Moving chunk 1 to 12 puts it inside chunk 0, which covers 8 to
    // 18; a size of 30 takes it from 18 to 48, past the directory's start.
    const Case cases[] = {
        {"unknown magic", [](Bytes& b) { b[3] = '4'; }, kPexaErrBadFormattedStream},
        {"header cut short", [](Bytes& b) { b.resize(5); }, kPexaErrBadFormattedStream},
        {"directory beyond the end", [](Bytes& b) { PutBE32(b, 4, 5000); }, kPexaErrBadFormattedStream},
        {"directory inside the header", [](Bytes& b) { PutBE32(b, 4, 3); }, kPexaErrBadFormattedStream},
        {"huge class count", [](Bytes& b) { PutBE32(b, 38, 0x7FFFFFFF); }, kPexaErrBadFormattedStream},
        {"huge chunk count", [](Bytes& b) { PutBE32(b, 46, 0x10000000); }, kPexaErrBadFormattedStream},
        {"chunk past the end", [](Bytes& b) { PutBE32(b, 58, 0x7FFFFFF0); }, kPexaErrBadFormattedStream},
        {"offset wraps around", [](Bytes& b) { PutBE32(b, 54, 0xFFFFFFF0); }, kPexaErrBadFormattedStream},
        {"chunk inside the header", [](Bytes& b) { PutBE32(b, 54, 2); }, kPexaErrBadFormattedStream},
        {"chunks overlap", [](Bytes& b) { PutBE32(b, 70, 12); }, kPexaErrBadFormattedStream},
        {"chunk over the directory", [](Bytes& b) { PutBE32(b, 74, 30); }, kPexaErrBadFormattedStream},
        {"directory cut short", [](Bytes& b) { b.resize(100); }, kPexaErrBadFormattedStream},
        {"huge free count", [](Bytes& b) { PutBE32(b, 105, 0x40000000); }, kPexaErrBadFormattedStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = golden;
        c.damage(b);
        FaultyStream file(b);
        // The constructor itself must throw. The write count afterwards shows that a refused file
        // is left as it was.
        EXPECT_EQ(ErrorCode([&] { PexaFormattedStream fs(&file); }), c.code);
        EXPECT_EQ(file.WriteCount(), 0);
    }
}

TEST(PexaFormattedStreamLayout, NeverSavedFileOpensEmpty)
{
    // A directory offset of 0 means that no directory has been saved yet. It is accepted, while an
    // offset of 3 is refused as lying inside the header.
    FaultyStream file(Bytes{'0', 'P', 'F', '3', 0, 0, 0, 0});
    PexaFormattedStream fs(&file);
    EXPECT_TRUE(fs.GetClasses().empty());
}

// ---------------------------------------------------------------------------------------------
// Chunks

TEST(PexaFormattedStreamChunks, IdsAndNames)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    // Selecting an id that does not exist creates an empty chunk, which is how many of these tests
    // make their chunks.
    for (int32_t id : {0, 1, 3})
        fs.SelectChunk(kCanv, id);
    // The lowest unused id is taken: with 0, 1 and 3 in use that is 2. Searching from 3 skips the
    // used 3 and gives 4, and a class without chunks starts at 0.
    EXPECT_EQ(fs.NewChunkId(kCanv), 2);
    EXPECT_EQ(fs.FindFreeIdFrom(kCanv, 3), 4);
    EXPECT_EQ(fs.NewChunkId(kWave), 0);

    int32_t first = -1, second = -1;
    fs.CreateChunk(kWave, "voice", &first);
    WriteAll(fs, Bytes{1, 2, 3});
    // An existing name selects that chunk instead of making another one, and its three bytes are
    // still there.
    fs.CreateChunk(kWave, "voice", &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(fs.GetSize(), 3);
    fs.CreateChunk(kWave, "Voice", &second);  // names match exactly
    EXPECT_NE(first, second);

    fs.RenameChunk(fs.FindChunk(kWave, first), "hello");
    EXPECT_EQ(fs.FindChunkByName(fs.FindClass(kWave), "voice"), nullptr);
    EXPECT_EQ(fs.FindChunkByName(fs.FindClass(kWave), "hello")->id, first);
}

TEST(PexaFormattedStreamChunks, AccessFaults)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    uint8_t buf[4];
    // No chunk is current yet, so reading, writing and seeking all have nothing to work on.
    EXPECT_EQ(ErrorCode([&] { fs.Read(buf, 4); }), kPexaErrFormattedStreamAccessFault);
    EXPECT_EQ(ErrorCode([&] { fs.Write(buf, 4); }), kPexaErrFormattedStreamAccessFault);
    EXPECT_EQ(ErrorCode([&] { fs.Seek(0, 0); }), kPexaErrFormattedStreamAccessFault);
    fs.SelectChunk(kCanv, 0);
    WriteAll(fs, Sequence(10, 0));
    // Four bytes from position 8 would end at 12 in a chunk of 10. The read fails as a whole
    // instead of returning the two bytes that are left.
    fs.Seek(8, 0);
    EXPECT_EQ(ErrorCode([&] { fs.Read(buf, 4); }), kPexaErrFormattedStreamAccessFault);
    EXPECT_EQ(fs.GetPosition(), 8);  // nothing was read
    // Mode 1 counts back from the end: 10 - 4 = 6.
    fs.Seek(4, 1);
    EXPECT_EQ(fs.GetPosition(), 6);
    fs.Seek(-1, 0);  // taken as unsigned: clamped to the end
    EXPECT_EQ(fs.GetPosition(), 10);
    // A stream can be neither source nor target of its own import and export.
    EXPECT_EQ(ErrorCode([&] { fs.ImportChunk(&fs, 1, kCanv, 1); }), kPexaErrCantBuild);
    EXPECT_EQ(ErrorCode([&] { fs.ExportChunk(kCanv, 0, &fs); }), kPexaErrCantBuild);
}

TEST(PexaFormattedStreamChunks, CompressedChunksRoundTrip)
{
    FaultyStream file;
    const Bytes text(5000, 'x');
    const Bytes noise = Noise(100000, 7);
    {
        PexaFormattedStream fs(&file);
        fs.SelectChunk(kCanv, 0);
        fs.SetCompression(kCanv, 0, 9);
        WriteAll(fs, text);
        fs.SelectChunk(kCanv, 1);
        fs.SetCompression(kCanv, 1, 9);
        WriteAll(fs, noise);  // does not compress: still stores
        fs.SelectChunk(kCanv, 2);
        fs.SetCompression(kCanv, 2, 6);  // written empty: no space at all
        // Closing the current chunk brings the stored forms up to date before their offsets and
        // sizes are looked at.
        fs.CloseCurrent();
        // The stored form: the raw size, then the zlib data.
        EXPECT_EQ(BE32(file.view, fs.FindChunk(kCanv, 0)->offset), 5000u);
        EXPECT_EQ(file.view[fs.FindChunk(kCanv, 0)->offset + 4], 0x78);
        // The size in the directory is that of the stored form, with the four bytes of raw size
        // included, not the 5000 bytes a reader gets.
        EXPECT_LT(fs.FindChunk(kCanv, 0)->size, 100u);
        EXPECT_EQ(fs.FindChunk(kCanv, 2)->offset, 0u);
        EXPECT_EQ(fs.FindChunk(kCanv, 2)->size, 0u);
    }
    PexaFormattedStream fs(&file);
    EXPECT_EQ(fs.FindChunk(kCanv, 0)->level, 9);
    EXPECT_EQ(ReadChunk(fs, kCanv, 0), text);
    EXPECT_EQ(ReadChunk(fs, kCanv, 1), noise);
    EXPECT_EQ(ReadChunk(fs, kCanv, 2), Bytes());
    // Levels change the stored form both ways.
    fs.SetCompression(kCanv, 1, 0);
    // At level 0 the block is the plain data, without the raw size in front, so both sizes are
    // equal.
    EXPECT_EQ(fs.FindChunk(kCanv, 1)->size, noise.size());
    EXPECT_EQ(ReadChunk(fs, kCanv, 1), noise);
    fs.SetCompression(kCanv, 1, 3);
    fs.CloseCurrent();
    EXPECT_EQ(ReadChunk(fs, kCanv, 1), noise);
}

TEST(PexaFormattedStreamChunks, DamagedCompressedChunks)
{
    FaultyStream file;
    uint32_t offset = 0;
    {
        PexaFormattedStream fs(&file);
        fs.SelectChunk(kCanv, 0);
        fs.SetCompression(kCanv, 0, 9);
        WriteAll(fs, Bytes(3000, 'q'));
    }
    {
        // The offset is looked up in a reopened file because closing a stream can move blocks.
        PexaFormattedStream fs(&file);
        offset = fs.FindChunk(kCanv, 0)->offset;
    }
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t code;
    };
    // A raw size of 4000 is plausible for the stored data, so it is inflated, yields only 3000
    // bytes and fails as a compression error. The impossible size is refused as a format error
    // instead. The third case leaves the four size bytes alone and flips bits in the zlib data
    // behind them.
    const Case cases[] = {
        {"raw size beyond any inflate", [&](Bytes& b) { PutBE32(b, offset, 0x7FFFFFFF); }, kPexaErrBadFormattedStream},
        {"raw size larger than the data", [&](Bytes& b) { PutBE32(b, offset, 4000); }, kPexaErrCompression},
        {"corrupt zlib stream", [&](Bytes& b) { b[offset + 6] ^= 0xFF; b[offset + 9] ^= 0x55; }, kPexaErrCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = file.disk;
        c.damage(b);
        FaultyStream damaged(b);
        PexaFormattedStream fs(&damaged);
        // Opening succeeds, because the constructor stands outside ErrorCode. Damage inside a
        // chunk only shows once the chunk is selected and inflated.
        EXPECT_EQ(ErrorCode([&] { fs.SelectChunk(kCanv, 0); }), c.code);
    }
    // A stored size of 1 to 3 bytes cannot hold the raw size.
    for (uint32_t size : {1u, 2u, 3u}) {
        // Chunk 0's size lies at 58 and its level at 0x40 and 0x41, behind its one-letter name.
        // The shorter chunk leaves a hole before chunk 1, which opening accepts.
        Bytes b = Fixture("two_canv.pxt");
        PutBE32(b, 58, size);
        b[0x40] = 0;
        b[0x41] = 9;  // level 9
        FaultyStream damaged(b);
        PexaFormattedStream fs(&damaged);
        EXPECT_EQ(ErrorCode([&] { fs.SelectChunk(kCanv, 0); }), kPexaErrBadFormattedStream);
    }
}

TEST(PexaFormattedStreamChunks, CompressionLevelChangeOnMissingChunkChangesNothing)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 0);
    WriteAll(fs, Sequence(10, 0));
    fs.Seek(4, 0);
    // Unlike SelectChunk, this neither creates the missing chunk nor makes it current, so the
    // chunk and position from before must still be in place.
    fs.SetCompression(kCanv, 9, 9);
    EXPECT_EQ(fs.GetCurrentChunk(), fs.FindChunk(kCanv, 0));
    EXPECT_EQ(fs.GetPosition(), 4);
    EXPECT_EQ(fs.FindChunk(kCanv, 9), nullptr);
    // And a change on the current chunk keeps the position.
    fs.SetCompression(kCanv, 0, 5);
    EXPECT_EQ(fs.GetPosition(), 4);
    // A chunk with a level above 0 is worked on uncompressed in memory while it is current.
    EXPECT_NE(fs.GetCurrentChunk()->memory, nullptr);
}

TEST(PexaFormattedStreamChunks, DeletingCurrentCompressedChunkDiscardsIt)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 0);
    WriteAll(fs, Sequence(10, 0));
    fs.SelectChunk(kCanv, 1);
    fs.SetCompression(kCanv, 1, 9);
    // Saving first gives a settled file to compare with; chunk 1 is in it, still empty.
    fs.Save();
    Bytes before = file.disk;
    int64_t writes = file.WriteCount();
    fs.SelectChunk(kCanv, 1);
    // These bytes stay in memory because the chunk is compressed. Deleting it drops them before
    // they are stored, so the write count must not move.
    WriteAll(fs, Bytes(4000, 'z'));
    fs.DeleteChunk(kCanv, 1);
    EXPECT_EQ(fs.GetCurrentChunk(), nullptr);
    EXPECT_EQ(file.WriteCount(), writes);  // nothing of it was written
    EXPECT_EQ(file.disk, before);
}

TEST(PexaFormattedStreamChunks, PushAndPopKeepChunkAndPosition)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 0);
    fs.SetCompression(kCanv, 0, 9);
    WriteAll(fs, Sequence(100, 0));
    fs.Seek(40, 0);
    fs.PushChunk();
    fs.SelectChunk(kWave, 0);
    WriteAll(fs, Sequence(8, 0));
    // The pushed chunk cannot be deleted while on the stack.
    EXPECT_EQ(ErrorCode([&] { fs.DeleteChunk(kCanv, 0); }), kPexaErrCantDeleteOpenChunk);
    fs.PopChunk();
    EXPECT_EQ(fs.GetCurrentChunk(), fs.FindChunk(kCanv, 0));
    EXPECT_EQ(fs.GetPosition(), 40);
    // In Sequence(100, 0) each byte equals its position, so reading 40 shows that the position was
    // restored in the data as well as in the number.
    uint8_t b = 0;
    fs.Read(&b, 1);
    EXPECT_EQ(b, 40);  // unsaved data survived the selection of another chunk
    fs.CloseCurrent();
    EXPECT_EQ(ReadChunk(fs, kCanv, 0), Sequence(100, 0));
}

TEST(PexaFormattedStreamChunks, CopyImportExport)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    const Bytes big = Noise(5000, 3);
    fs.SelectChunk(kCanv, 0);
    WriteAll(fs, big);
    fs.SelectChunk(kCanv, 1);
    fs.SetCompression(kCanv, 1, 9);
    WriteAll(fs, Bytes(3000, 'c'));
    // The copies go to another class and other ids. The compression level travels along, as chunk
    // 8 shows with its level 9.
    fs.CopyChunk(kCanv, 0, kWave, 7);
    fs.CopyChunk(kCanv, 1, kWave, 8);
    fs.CopyChunk(kCanv, 0, kCanv, 0);  // onto itself: unchanged
    // A missing source is an error for a copy, while the export further down creates the chunk it
    // does not find.
    EXPECT_EQ(ErrorCode([&] { fs.CopyChunk(kCanv, 42, kWave, 9); }), kPexaErrFormattedStreamAccessFault);
    EXPECT_EQ(ReadChunk(fs, kWave, 7), big);
    EXPECT_EQ(fs.FindChunk(kWave, 8)->level, 9);
    EXPECT_EQ(ReadChunk(fs, kWave, 8), Bytes(3000, 'c'));
    EXPECT_EQ(ReadChunk(fs, kCanv, 0), big);

    PexaMemoryStream out;
    fs.ExportChunk(kCanv, 1, &out);
    // The exported bytes are uncompressed: 3000, whatever the chunk takes up in the file.
    EXPECT_EQ(out.GetSize(), 3000);
    // Exporting leaves the target at its end, so it must be rewound before the import reads from
    // it.
    out.Seek(0, 0);
    fs.ImportChunk(&out, 3000, kWave, 20);
    EXPECT_EQ(ReadChunk(fs, kWave, 20), Bytes(3000, 'c'));
    PexaMemoryStream none;
    fs.ExportChunk(kWave, 21, &none);  // a missing chunk is made, empty
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_NE(fs.FindChunk(kWave, 21), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Block placement and free space

TEST(PexaFormattedStreamBlocks, PlacementAndGrowth)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 0);
    WriteAll(fs, Sequence(10, 0));
    fs.SelectChunk(kCanv, 1);
    WriteAll(fs, Sequence(20, 0));
    EXPECT_EQ(fs.FindChunk(kCanv, 0)->offset, 8u);
    EXPECT_EQ(fs.FindChunk(kCanv, 1)->offset, 18u);
    // Chunk 0 has to grow from 10 to 15 bytes, but chunk 1 starts right behind it at 18. It moves
    // to the end of the data, 18 + 20 = 38, and its old place becomes the free span {8, 10}.
    fs.SelectChunk(kCanv, 0);
    fs.Seek(0, 1);
    WriteAll(fs, Sequence(5, 10));
    EXPECT_EQ(fs.FindChunk(kCanv, 0)->offset, 38u);
    EXPECT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{8, 10}}));
    EXPECT_EQ(ReadChunk(fs, kCanv, 0), Sequence(15, 0));
    // Shrinking the last chunk truncates the file.
    fs.SelectChunk(kCanv, 0);
    // The chunk now lies last, from 38 on, so the file ends at 38 + 5 = 43.
    fs.SetSize(5);
    EXPECT_EQ(file.view.size(), 43u);
}

TEST(PexaFormattedStreamBlocks, FreeSpaceIsListedMergedAndReused)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    const uint32_t sizes[] = {100, 50, 20, 30, 40, 10};
    for (int32_t i = 0; i < 6; ++i) {
        fs.SelectChunk(kCanv, i);
        WriteAll(fs, Bytes(sizes[i], uint8_t('a' + i)));
    }
    // 0:8+100 1:108+50 2:158+20 3:178+30 4:208+40 5:248+10
    fs.DeleteChunk(kCanv, 1);
    // Chunk 1 ended at 158, where chunk 2 began, so the 50 and 20 bytes become one span of 70.
    fs.DeleteChunk(kCanv, 2);
    EXPECT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{108, 70}}));  // merged
    fs.DeleteChunk(kCanv, 5);  // the last chunk: nothing listed, the file keeps its length
    EXPECT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{108, 70}}));
    EXPECT_EQ(file.view.size(), 258u);
    // The chunk before the free space grows in place.
    fs.SelectChunk(kCanv, 0);
    fs.Seek(0, 1);
    // Growing by 50 bytes takes the front of the free span: chunk 0 now ends at 8 + 150 = 158, and
    // 20 of the 70 bytes stay free.
    WriteAll(fs, Bytes(50, 'a'));
    EXPECT_EQ(fs.FindChunk(kCanv, 0)->offset, 8u);
    EXPECT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{158, 20}}));
    // Two gaps of 20 and 40: a new chunk of 15 goes into the larger one.
    fs.DeleteChunk(kCanv, 3);
    fs.SelectChunk(kCanv, 6);
    WriteAll(fs, Bytes(10, 'z'));
    fs.SelectChunk(kCanv, 7);
    // Chunk 3's 30 bytes at 178 joined the 20 free ones at 158, so a single span is listed. Chunk
    // 7 is empty and takes no space.
    EXPECT_EQ(fs.GetFreeList().size(), 1u);
    fs.Save();
    EXPECT_EQ(ReadChunk(fs, kCanv, 0), Bytes(150, 'a'));
    EXPECT_EQ(ReadChunk(fs, kCanv, 4), Bytes(40, 'e'));
}

TEST(PexaFormattedStreamBlocks, LargestFittingFreeBlockReceivesAMovedChunk)
{
    FaultyStream file;
    PexaFormattedStream fs(&file);
    // 0:[8,28) 1:[28,38) 2:[38,78) 3:[78,88) 4:[88,98)
    const uint32_t sizes[] = {20, 10, 40, 10, 10};
    for (int32_t i = 0; i < 5; ++i) {
        fs.SelectChunk(kCanv, i);
        WriteAll(fs, Bytes(sizes[i], uint8_t('a' + i)));
    }
    fs.DeleteChunk(kCanv, 0);
    fs.DeleteChunk(kCanv, 2);
    ASSERT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{8, 20}, {38, 40}}));
    fs.SelectChunk(kCanv, 3);
    fs.Seek(0, 1);
    // Both gaps could hold 15 bytes, and the larger one at 38 is taken. The new block ends at 53;
    // the 25 bytes left of the gap and the 10 the chunk gave up at 78 make the span {53, 35}.
    WriteAll(fs, Bytes(5, 'd'));  // 15 bytes do not fit after it
    EXPECT_EQ(fs.FindChunk(kCanv, 3)->offset, 38u);
    EXPECT_EQ(ReadChunk(fs, kCanv, 3), Bytes(15, 'd'));
    // A gap of exactly the size needed is used: chunk 1 grows to 35 bytes, the size of the
    // space that chunk 3 left between the end of its new place and chunk 4.
    ASSERT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{8, 20}, {53, 35}}));
    fs.SelectChunk(kCanv, 1);
    fs.Seek(0, 1);
    // Chunk 1 fills the span at 53 to the last byte. Its old place, 28 to 38, joins the gap before
    // it, so {8, 20} becomes {8, 30}.
    WriteAll(fs, Bytes(25, 'b'));
    EXPECT_EQ(fs.FindChunk(kCanv, 1)->offset, 53u);
    EXPECT_EQ(fs.GetFreeList(), (std::vector<PexaFormattedStream::Span>{{8, 30}}));
    // Both moves went into free space, so the file is as long as it was with the first five
    // chunks.
    EXPECT_EQ(file.view.size(), 98u);
    EXPECT_EQ(ReadChunk(fs, kCanv, 1), Bytes(35, 'b'));
}

TEST(PexaFormattedStreamBlocks, DefragmentCompactsTheFile)
{
    FaultyStream file;
    std::vector<Bytes> kept;
    {
        PexaFormattedStream fs(&file);
        for (int32_t i = 0; i < 40; ++i) {
            fs.SelectChunk(kCanv, i);
            WriteAll(fs, Noise(100 + i * 7, uint32_t(i)));
        }
        fs.Save();
        // Deleting every second chunk leaves gaps between the ones that stay.
        for (int32_t i = 0; i < 40; i += 2)
            fs.DeleteChunk(kCanv, i);
    }
    size_t fragmented = file.disk.size();
    {
        PexaFormattedStream fs(&file);
        // Marking the directory as modified gives the close a reason to save, and with it to
        // compact; an unchanged stream would write nothing.
        fs.SetDirectoryModified();
    }
    PexaFormattedStream fs(&file);
    for (int32_t i = 1; i < 40; i += 2)
        EXPECT_EQ(ReadChunk(fs, kCanv, i), Noise(100 + i * 7, uint32_t(i)));
    EXPECT_LT(file.disk.size(), fragmented);
}

// The defragmentation stops when its time budget is spent: the test's file advances the
// virtual clock by a second at every write.
TEST(PexaFormattedStreamBlocks, DefragmentStopsAtItsTimeBudget)
{
    // Ties time to work: with advance set, each raw write costs 1000 ticks, so the budget runs out
    // after a number of writes, however fast the machine is.
    struct ClockedFile : FaultyStream {
        using FaultyStream::FaultyStream;
        int32_t RawWrite(const void* b, int32_t n) override
        {
            if (advance)
                Trn2Test::AdvanceTickCount(1000);
            return FaultyStream::RawWrite(b, n);
        }
        // Off at first, so that building the file costs no time.
        bool advance = false;
    };
    ClockedFile file;
    {
        PexaFormattedStream fs(&file);
        for (int32_t i = 0; i < 30; ++i) {
            fs.SelectChunk(kCanv, i);
            WriteAll(fs, Noise(64, uint32_t(i)));
        }
        fs.Save();
        for (int32_t i = 0; i < 30; i += 2)
            fs.DeleteChunk(kCanv, i);
    }
    // Opens the file just to count its free spans. Nothing is changed, so closing it again leaves
    // the file alone.
    auto freeBlocks = [&] {
        PexaFormattedStream fs(&file);
        return fs.GetFreeList().size();
    };
    // Without the clock running, the whole file is compacted.
    FaultyStream copy(file.disk);
    {
        // The control case on a copy: it shows that this file can be compacted completely, so
        // spans left over in the timed run come from the budget.
        PexaFormattedStream fs(&copy);
        fs.SetDirectoryModified();
    }
    {
        PexaFormattedStream fs(&copy);
        EXPECT_TRUE(fs.GetFreeList().empty());
    }
    size_t before = freeBlocks();
    // The timed run needs enough gaps to be stopped before it has closed them all.
    ASSERT_GT(before, 4u);
    Trn2Test::UseVirtualClock(0);
    file.advance = true;
    {
        // The moving happens when this scope ends, so the virtual clock must stay in use until
        // after it.
        PexaFormattedStream fs(&file);
        fs.SetDirectoryModified();
    }
    // The clock is shared by the whole process, so the system clock is put back before anything
    // else uses it.
    Trn2Test::UseSystemClock();
    file.advance = false;
    PexaFormattedStream fs(&file);
    EXPECT_GT(fs.GetFreeList().size(), 0u);  // stopped before all was moved
    // A compaction that stopped halfway must still leave every remaining chunk readable, whether
    // it was moved or not.
    for (int32_t i = 1; i < 30; i += 2)
        EXPECT_EQ(ReadChunk(fs, kCanv, i), Noise(64, uint32_t(i)));
}
