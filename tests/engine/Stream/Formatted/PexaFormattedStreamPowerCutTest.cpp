// A power cut loses what the system had not brought to the disk, in any order: of the writes
// made since the last sync, any may have reached the disk and any not. A commit must leave the
// file consistent whatever reached it. A second test follows one commit through the engine's
// file stream onto a real file and checks the order of its writes and syncs.
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kCanv = PexaFourCC("Canv");

// A file in memory that records every raw write and size change, and the syncs between them:
// a faulty stream with no fault point, so that every write reaches its disk as well.
class RecordingStream : public FaultyStream {
public:
    struct Op {
        int64_t at;   // a write's offset, or -1 for a size change
        Bytes bytes;  // a write's bytes
        int64_t size; // a size change's new size
    };

    explicit RecordingStream(Bytes bytes) : FaultyStream(std::move(bytes)) {}
    ~RecordingStream() override { Flush(); }

    int32_t RawWrite(const void* buffer, int32_t length) override
    {
        if (length <= 0)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buffer);
        ops.push_back(Op{RawGetPosition(), Bytes(p, p + length), 0});
        return FaultyStream::RawWrite(buffer, length);
    }
    void RawSetSize(int32_t size) override
    {
        ops.push_back(Op{-1, {}, std::max(size, 0)});
        FaultyStream::RawSetSize(size);
    }
    void RawSync() override { syncs.push_back(ops.size()); }

    static void Apply(Bytes& file, const Op& op)
    {
        if (op.at < 0)
            file.resize(size_t(op.size));
        else
            FaultyStream::Apply(file, op.at, op.bytes.data(), int32_t(op.bytes.size()));
    }

    std::vector<Op> ops;
    std::vector<size_t> syncs;  // the number of ops made before each sync
};

Bytes Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(rng() % 7);
    return b;
}

using FileState = std::map<int32_t, Bytes>;

FileState ReadState(const Bytes& disk)
{
    RecordingStream file(disk);
    PexaFormattedStream fs(&file);
    FileState state;
    if (auto* cls = fs.FindClass(kCanv))
        for (auto& chunk : cls->chunks) {
            fs.SelectChunk(kCanv, chunk->id);
            Bytes data(size_t(fs.GetSize()));
            if (!data.empty())
                fs.Read(data.data(), int32_t(data.size()));
            state[chunk->id] = data;
        }
    fs.CloseCurrent();
    return state;
}

Bytes InitialFile()
{
    RecordingStream file({});
    {
        PexaFormattedStream fs(&file);
        for (int32_t i = 0; i < 5; ++i) {
            fs.SelectChunk(kCanv, i);
            fs.Write(Noise(400 + 100 * i, uint32_t(i)).data(), 400 + 100 * i);
        }
        fs.Commit();
        fs.DeleteChunk(kCanv, 1);
    }
    return file.view;
}

// Rewrites, growth, new and deleted chunks with two commits, then a close that defragments.
void Session(RecordingStream& file, std::vector<FileState>& committed)
{
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 2);
    fs.Seek(0, 1);
    fs.Write(Noise(900, 20).data(), 900);
    fs.SelectChunk(kCanv, 7);
    fs.Write(Noise(300, 21).data(), 300);
    fs.Commit();
    committed.push_back(ReadState(file.view));
    fs.DeleteChunk(kCanv, 0);
    fs.SelectChunk(kCanv, 3);
    fs.Seek(5, 0);
    fs.Write(Noise(50, 22).data(), 50);
    fs.SelectChunk(kCanv, 8);
    fs.Write(Noise(2000, 23).data(), 2000);
    fs.Commit();
    committed.push_back(ReadState(file.view));
}

}  // namespace

// Before each sync, any of the writes since the previous one may be lost: the file must still
// open with one of the committed states, and after the last sync of a commit it holds that one.
TEST(PexaFormattedStreamPowerCut, AnyLossOfUnsyncedWritesLeavesACommittedState)
{
    const Bytes initial = InitialFile();
    std::vector<FileState> committed{ReadState(initial)};
    RecordingStream file(initial);
    Session(file, committed);
    committed.push_back(ReadState(file.view));  // after the close
    EXPECT_GE(file.syncs.size(), 4u) << "every commit syncs twice";

    std::vector<size_t> bounds = file.syncs;
    bounds.push_back(file.ops.size());
    size_t from = 0;
    Bytes synced = initial;  // the disk after the last sync
    int cuts = 0;
    for (size_t bound : bounds) {
        const size_t n = bound - from;
        // The cuts tried: each pending write alone reached the disk, or all but one did.
        for (size_t pick = 0; pick < 2 * n; ++pick) {
            Bytes disk = synced;
            for (size_t i = 0; i < n; ++i) {
                const bool alone = pick < n;
                const bool reaches = alone ? i == pick : i != pick - n;
                if (reaches)
                    RecordingStream::Apply(disk, file.ops[from + i]);
            }
            SCOPED_TRACE("ops " + std::to_string(from) + ".." + std::to_string(bound) + ", pick " + std::to_string(pick));
            FileState found;
            try {
                found = ReadState(disk);
            } catch (const PexaError& e) {
                FAIL() << "the file does not open: error " << e.code;
            }
            EXPECT_NE(std::find(committed.begin(), committed.end(), found), committed.end())
                << "a state no commit made";
            ++cuts;
        }
        for (size_t i = from; i < bound; ++i)
            RecordingStream::Apply(synced, file.ops[i]);
        from = bound;
    }
    EXPECT_GT(cuts, 20);
    EXPECT_EQ(ReadState(synced), committed.back());
}

// Through the engine's file stream onto a real file: the chunk data and the directory are
// written and synced, then the header, synced again; the bytes are the format's.
TEST(PexaFormattedStreamPowerCut, ACommitSyncsDataAndDirectoryThenTheHeader)
{
    const std::string path = ::testing::TempDir() + "/commit_order_" + std::to_string(::getpid()) + ".pxt";
    Kernel32AddFolderRoot(::testing::TempDir());
    Bytes expected;
    {
        RecordingStream memory({});
        {
            PexaFormattedStream fs(&memory);
            int32_t id;
            fs.CreateChunk(kCanv, "A", &id);
            fs.Write(Noise(3000, 1).data(), 3000);
            fs.Commit();
            fs.CreateChunk(kCanv, "B", &id);
            fs.Write(Noise(5000, 2).data(), 5000);
            fs.Commit();
        }
        expected = memory.view;
    }
    {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        file.Open(kPexaFileReadWrite, true, false);
        PexaFormattedStream fs(&file);
        int32_t id;
        fs.CreateChunk(kCanv, "A", &id);
        fs.Write(Noise(3000, 1).data(), 3000);
        fs.Commit();
        Kernel32Test::TraceFiles(true);
        fs.CreateChunk(kCanv, "B", &id);
        fs.Write(Noise(5000, 2).data(), 5000);
        fs.Commit();
        const auto trace = Kernel32Test::TakeFileTrace();
        fs.Commit();  // nothing changed: nothing is written
        const auto again = Kernel32Test::TakeFileTrace();
        Kernel32Test::TraceFiles(false);

        using E = Kernel32Test::FileEvent;
        std::vector<size_t> syncs;
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i].kind == E::kSync)
                syncs.push_back(i);
        ASSERT_EQ(syncs.size(), 2u);
        // Before the first sync: the chunk's data and the directory, nothing of the header.
        uint64_t written = 0;
        for (size_t i = 0; i < syncs[0]; ++i) {
            EXPECT_GE(trace[i].offset, 8u) << "event " << i;
            if (trace[i].kind == E::kWrite)
                written += trace[i].length;
        }
        EXPECT_GE(written, 5000u);
        // Between the syncs: the header, in one write (the file stream writes its buffer's
        // window at the start of the file, the header and the bytes the file holds after it).
        ASSERT_EQ(syncs[1] - syncs[0], 2u);
        EXPECT_EQ(trace[syncs[0] + 1].kind, E::kWrite);
        EXPECT_EQ(trace[syncs[0] + 1].offset, 0u);
        EXPECT_GE(trace[syncs[0] + 1].length, 8u);
        EXPECT_TRUE(again.empty());
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), expected);
    std::remove(path.c_str());
}
