// A process stopped at any write of a session must leave a file that opens and holds exactly
// the chunks of one of the directories written before (or of the file it started from).
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include "engine/Core/PexaError.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <tuple>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kCanv = PexaFourCC("Canv");
constexpr uint32_t kWave = PexaFourCC("Wave");

// What a reader can see of a chunk. States are compared by name, level and content, so a
// difference in any of them tells two states apart.
struct ChunkState {
    std::string name;
    uint16_t level;
    Bytes data;
    bool operator==(const ChunkState&) const = default;
};
using FileState = std::map<std::pair<uint32_t, int32_t>, ChunkState>;

// The same size and seed give the same bytes on each run, which the replays need in order to
// repeat the same writes.
Bytes Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(rng() % 7);  // compresses somewhat, like pictures do
    return b;
}

void WriteAll(PexaFormattedStream& fs, const Bytes& data)
{
    fs.Write(data.data(), int32_t(data.size()));
}

// Opens a copy of the disk image as a new process would and collects every chunk. An image that
// cannot be opened or read throws, which CheckEveryStop catches.
FileState ReadState(const Bytes& disk)
{
    FaultyStream file(disk);
    PexaFormattedStream fs(&file);
    FileState state;
    for (auto& cls : fs.GetClasses())
        for (auto& chunk : cls->chunks) {
            ChunkState s{chunk->name, chunk->level, {}};
            fs.SelectChunk(cls->classId, chunk->id);
            s.data.resize(size_t(fs.GetSize()));
            if (!s.data.empty())
                fs.Read(s.data.data(), int32_t(s.data.size()));
            state[{cls->classId, chunk->id}] = s;
        }
    fs.CloseCurrent();
    // Reading alone must not count as a change to the directory.
    EXPECT_FALSE(fs.IsDirectoryModified());
    return state;
}

// A file with raw and compressed chunks and some free space.
Bytes InitialFile()
{
    FaultyStream file;
    {
        // The stream closes at the end of this block, before the disk image is returned.
        PexaFormattedStream fs(&file);
        for (int32_t i = 0; i < 6; ++i) {
            fs.SelectChunk(kCanv, i);
            WriteAll(fs, Noise(300 + 150 * i, uint32_t(i)));
        }
        for (int32_t i = 6; i < 8; ++i) {
            fs.SelectChunk(kCanv, i);
            fs.SetCompression(kCanv, i, 6);
            WriteAll(fs, Noise(5000, uint32_t(i)));
        }
        int32_t id;
        fs.CreateChunk(kWave, "ping", &id);
        WriteAll(fs, Noise(700, 99));
        // Saved before the deletions, so chunks 1 and 4 already have their places in the file and
        // leave free space behind.
        fs.Save();
        fs.DeleteChunk(kCanv, 1);
        fs.DeleteChunk(kCanv, 4);
    }
    return file.disk;
}

// Every kind of change: rewrites in place, growth over the old directory, new, compressed,
// re-encoded, deleted, shrunk, moved, copied and renamed chunks, a save half-way and a close
// that defragments.
void Session(FaultyStream& file, const std::function<void()>& saved)
{
    // The steps must be the same on each call, since a stop is given as a write count. The last
    // changes are written when this stream closes at the end of the function.
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kCanv, 2);
    fs.Seek(2, 0);
    WriteAll(fs, Bytes{9, 9, 9, 9, 9});
    fs.SelectChunk(kCanv, 5);
    fs.Seek(0, 1);
    WriteAll(fs, Noise(400, 55));
    fs.SelectChunk(kWave, 1);
    WriteAll(fs, Noise(3000, 56));
    fs.SelectChunk(kCanv, 6);
    fs.SetSize(0);
    WriteAll(fs, Noise(7000, 57));
    fs.SetCompression(kCanv, 2, 9);
    fs.DeleteChunk(kCanv, 3);
    fs.SelectChunk(kCanv, 0);
    fs.SetSize(100);
    fs.Save();
    // Marks the middle state at the moment Save returns. Save must have brought everything to the
    // disk by then, even through a buffer.
    saved();
    fs.SelectChunk(kCanv, 0);
    fs.Seek(0, 1);
    WriteAll(fs, Noise(2500, 58));
    fs.DeleteChunk(kWave, 0);
    fs.CopyChunk(kCanv, 7, kWave, 5);
    fs.SetCompression(kCanv, 7, 0);
    fs.RenameChunk(fs.FindChunk(kCanv, 5), "renamed");
    fs.SelectChunk(kCanv, 2);
    fs.Seek(0, 1);
    WriteAll(fs, Bytes(50, 1));
}

void UpgradeSession(FaultyStream& file, const std::function<void()>&)
{
    // Has no save half-way and ignores the callback, so a stop may find just two states: the
    // initial file and the closed one.
    PexaFormattedStream fs(&file);
    fs.SelectChunk(kWave, 5);
    fs.Seek(1, 0);
    WriteAll(fs, Bytes{'X'});
    fs.SelectChunk(kWave, 6);
    WriteAll(fs, Noise(100, 1));
}

Bytes Fixture(const std::string& name)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(std::string(TRN2_TEST_DATA) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the session once undisturbed to record the valid states and count the writes, then replays
// it with a stop at each write in turn and looks up what the disk holds.
void CheckEveryStop(const Bytes& initial,
                    const std::function<void(FaultyStream&, const std::function<void()>&)>& session,
                    int32_t bufferSize)
{
    // The states a reopening may find: the file as it was, after the save, after the close.
    std::vector<FileState> states{ReadState(initial)};
    FaultyStream clean(initial, bufferSize);
    session(clean, [&] { states.push_back(ReadState(clean.disk)); });
    // Brings out what the buffer still holds, so that both the final state and the write count are
    // complete.
    clean.Flush();
    states.push_back(ReadState(clean.disk));
    int64_t total = clean.WriteCount();
    ASSERT_GT(total, 2);
    // If the session changed nothing, any stop would pass.
    ASSERT_NE(states.front(), states.back());

    // The search starts at the last state found, so a later stop may never bring back an earlier
    // state.
    size_t lastSeen = 0;
    std::vector<bool> seen(states.size(), false);
    // With 10 writes n runs from 1 to 11: at 1 nothing reaches the disk, at 11 everything does.
    for (int64_t n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE("stopped at write " + std::to_string(n));
        FaultyStream file(initial, bufferSize);
        file.StopAtWrite(n);
        session(file, [] {});
        // Makes the buffered rest count as writes too; those at or after the stop still leave the
        // disk alone.
        file.Flush();
        FileState found;
        try {
            found = ReadState(file.disk);
        } catch (const PexaError& e) {
            FAIL() << "the file does not open: error " << e.code;
        }
        size_t which = states.size();
        for (size_t i = lastSeen; i < states.size(); ++i)
            if (states[i] == found) {
                which = i;
                break;
            }
        ASSERT_LT(which, states.size()) << "a mixture of old and new content, or an earlier state";
        lastSeen = which;
        seen[which] = true;
    }
    // Stopping after the last write loses nothing.
    EXPECT_EQ(lastSeen, states.size() - 1);
    // Each state must turn up at some stop, which shows that the save half-way really takes effect
    // on its own.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << "state " << i << " never found";
}

}  // namespace

TEST(PexaFormattedStreamCrash, EveryStopOfASessionLeavesAConsistentFile)
{
    CheckEveryStop(InitialFile(), Session, 0);
}

TEST(PexaFormattedStreamCrash, EveryStopThroughABufferedFileLeavesAConsistentFile)
{
    // The buffer decides how writes are grouped before they reach the file, so the stops fall at
    // other places than in the test above.
    CheckEveryStop(InitialFile(), Session, 2048);
}

TEST(PexaFormattedStreamCrash, EveryStopOfAnUpgradeLeavesAConsistentFile)
{
    CheckEveryStop(Fixture("version1.pxt"), UpgradeSession, 0);
    CheckEveryStop(Fixture("version2.pxt"), UpgradeSession, 2048);
}
