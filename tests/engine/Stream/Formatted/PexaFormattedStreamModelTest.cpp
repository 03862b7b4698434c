// Random sequences of chunk operations, saves and reopenings, checked against a model of the
// chunks in memory, with the block invariants checked after every step.
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include "tests/engine/Stream/Formatted/FaultyStream.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// What the stream should return for one chunk. The bytes are the uncompressed ones, so a change of
// level leaves data alone and is compared separately.
struct ModelChunk {
    Bytes data;
    uint16_t level = 0;
    std::string name;
};
using Model = std::map<std::pair<uint32_t, int32_t>, ModelChunk>;

// Three classes with eight ids each give 24 possible keys, few enough that random operations keep
// meeting chunks that exist.
const uint32_t kClasses[] = {PexaFourCC("Canv"), PexaFourCC("Wave"), PexaFourCC("Aabs")};

// The ASSERT macros return from this function only, so RunModel asks HasFailure() afterwards to
// end the run.
void CheckInvariants(PexaFormattedStream& fs, FaultyStream& file)
{
    const auto& blocks = fs.GetBlockIndex();
    const auto& free = fs.GetFreeList();
    size_t chunks = 0;
    for (auto& cls : fs.GetClasses())
        chunks += cls->chunks.size();
    ASSERT_EQ(blocks.size(), chunks) << "every chunk is in the block index once";
    // The first block can start at 8 at the earliest, behind the file's header.
    uint64_t prevEnd = 8;
    uint32_t prevOffset = 0;
    uint32_t lastOffset = 0;
    for (auto* chunk : blocks) {
        ASSERT_GE(chunk->offset, prevOffset) << "block index sorted";
        prevOffset = chunk->offset;
        // An empty chunk owns no space and sits at offset 0, which puts it at the front of the
        // sorted index and outside the overlap check.
        if (!chunk->size) {
            ASSERT_EQ(chunk->offset, 0u);
            continue;
        }
        ASSERT_GE(chunk->offset, prevEnd) << "blocks overlap";
        prevEnd = uint64_t(chunk->offset) + chunk->size;
        lastOffset = chunk->offset;
    }
    ASSERT_GE(file.view.size(), prevEnd) << "the file holds the last block";
    for (size_t i = 0; i < free.size(); ++i) {
        ASSERT_GT(free[i].size, 0u);
        // lastOffset stays 0 when no chunk has data, so the free list must then be empty.
        ASSERT_LT(free[i].offset, lastOffset) << "free space only below the last block";
        if (i) {
            // The comparison is strict because touching spans must have been joined: {8, 10}
            // followed by {18, 5} fails, followed by {19, 5} it passes.
            ASSERT_GT(free[i].offset, free[i - 1].offset + free[i - 1].size) << "free list sorted and merged";
        }
        for (auto* chunk : blocks) {
            if (chunk->size) {
                ASSERT_TRUE(chunk->offset >= free[i].offset + free[i].size ||
                            chunk->offset + chunk->size <= free[i].offset)
                    << "free space overlaps a chunk";
            }
        }
    }
}

uint32_t BE32(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The directory a saved file's header points at lists itself: '0HDR'/'0HID' at the header's
// offset, with the directory's own length as its size.
void CheckSavedDirectory(const Bytes& file)
{
    ASSERT_GE(file.size(), 8u);
    const uint32_t dir = BE32(file, 4);
    ASSERT_GE(dir, 8u);
    size_t at = dir;
    // A read past the end records a failure and yields 0 without moving on. The loops test
    // HasFailure(), so a damaged count cannot keep them running.
    auto u32 = [&] {
        EXPECT_LE(at + 4, file.size());
        if (at + 4 > file.size())
            return 0u;
        uint32_t v = BE32(file, at);
        at += 4;
        return v;
    };
    bool found = false;
    uint32_t selfOffset = 0, selfSize = 0;
    const uint32_t classes = u32();
    for (uint32_t c = 0; c < classes && !::testing::Test::HasFailure(); ++c) {
        const uint32_t cls = u32();
        const uint32_t count = u32();
        for (uint32_t i = 0; i < count && !::testing::Test::HasFailure(); ++i) {
            const uint32_t id = u32();
            const uint32_t offset = u32();
            const uint32_t size = u32();
            ASSERT_LT(at, file.size());
            // One length byte, the name itself and two bytes of level: an entry named "n3" moves
            // on by 1 + 2 + 2 = 5.
            at += 1 + file[at] + 2;  // name and compression level
            if (cls == PexaFourCC("0HDR") && id == PexaFourCC("0HID")) {
                ASSERT_FALSE(found) << "the directory lists itself once";
                found = true;
                selfOffset = offset;
                selfSize = size;
            }
        }
    }
    const uint32_t gaps = u32();
    uint64_t gapEnd = 0;
    for (uint32_t i = 0; i < gaps && !::testing::Test::HasFailure(); ++i) {
        const uint32_t offset = u32();
        const uint32_t size = u32();
        EXPECT_GT(size, 0u);
        EXPECT_GT(offset, gapEnd) << "the free list on disk is sorted and merged";
        gapEnd = uint64_t(offset) + size;
    }
    ASSERT_TRUE(found) << "the directory lists itself";
    EXPECT_EQ(selfOffset, dir) << "the directory's own entry names where it lies";
    // The position now stands behind the last free span, so its distance from dir is the length of
    // the whole directory.
    EXPECT_EQ(selfSize, at - dir) << "the directory's own entry gives its length";
}

// Equal counts and a successful lookup of every model key together mean that neither side holds a
// chunk the other lacks. Checking changes the current chunk, so the writing and resizing steps of
// RunModel select theirs again.
void CheckModel(PexaFormattedStream& fs, const Model& model)
{
    size_t chunks = 0;
    for (auto& cls : fs.GetClasses())
        chunks += cls->chunks.size();
    ASSERT_EQ(chunks, model.size());
    for (const auto& [key, m] : model) {
        auto* chunk = fs.FindChunk(key.first, key.second);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->level, m.level);
        EXPECT_EQ(chunk->name, m.name);
        fs.SelectChunk(key.first, key.second);
        Bytes data(size_t(fs.GetSize()));
        if (!data.empty())
            fs.Read(data.data(), int32_t(data.size()));
        ASSERT_EQ(data, m.data) << "chunk " << key.second;
    }
}

void RunModel(uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    // Yields 0 to n - 1, so n must not be 0. The standard fixes the generator's sequence, so a
    // reported seed repeats the same run.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    FaultyStream file;
    auto fs = std::make_unique<PexaFormattedStream>(&file);
    Model model;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
        uint32_t cls = kClasses[pick(3)];
        int32_t id = int32_t(pick(8));
        auto key = std::make_pair(cls, id);
        uint32_t op = pick(100);
        if (op < 40) {
            // Write somewhere at or before the end (creates the chunk when missing).
            fs->SelectChunk(cls, id);
            ModelChunk& m = model[key];
            // The + 1 admits the end itself as a position and keeps the argument above 0 for an
            // empty chunk. No write starts past the end, so no gap arises.
            uint32_t at = pick(uint32_t(m.data.size()) + 1);
            if (pick(2))
                at = uint32_t(m.data.size());
            // Three times in four this gives 1 to 300 bytes, otherwise 1 to 6000.
            Bytes data(1 + pick(pick(4) ? 300 : 6000));
            for (auto& b : data)
                b = uint8_t(pick(4) ? step : rng());
            fs->Seek(int32_t(at), 0);
            fs->Write(data.data(), int32_t(data.size()));
            // A write can lengthen a chunk but not shorten it: 4 bytes at 8 in a chunk of 10 give
            // 12, while 4 bytes at 2 leave 10.
            if (m.data.size() < at + data.size())
                m.data.resize(at + data.size());
            std::copy(data.begin(), data.end(), m.data.begin() + at);
        } else if (op < 50) {
            if (!model.count(key))
                continue;
            fs->SelectChunk(cls, id);
            ModelChunk& m = model[key];
            uint32_t size = pick(uint32_t(m.data.size()) + 1);
            fs->SetSize(int32_t(size));
            m.data.resize(size);
        } else if (op < 60) {
            // There is no check that the chunk exists: deleting a missing one must leave the
            // stream as it was, like erase() on the model.
            fs->DeleteChunk(cls, id);
            model.erase(key);
        } else if (op < 70) {
            if (!model.count(key))
                continue;
            const uint16_t levels[] = {0, 1, 6, 9};
            uint16_t level = levels[pick(4)];
            fs->SetCompression(cls, id, level);
            model[key].level = level;
        } else if (op < 75) {
            if (!model.count(key))
                continue;
            // Five names for up to eight chunks of a class make duplicates likely. CheckModel
            // looks chunks up by id, so a shared name does not disturb it.
            std::string name = std::string("n").append(std::to_string(pick(5)));
            fs->RenameChunk(fs->FindChunk(cls, id), name);
            model[key].name = name;
        } else if (op < 85) {
            fs->Save();
            CheckSavedDirectory(file.view);
        } else if (op < 95) {
            // The old stream must be gone before the new one is built. Assigning make_unique alone
            // would construct the new stream, and read the file, before the old one had closed.
            fs.reset();
            fs = std::make_unique<PexaFormattedStream>(&file);
            CheckModel(*fs, model);
        } else {
            CheckModel(*fs, model);
        }
        CheckInvariants(*fs, file);
        if (::testing::Test::HasFailure())
            return;
    }
    fs.reset();
    CheckSavedDirectory(file.disk);
    fs = std::make_unique<PexaFormattedStream>(&file);
    CheckModel(*fs, model);
    CheckInvariants(*fs, file);
}

}  // namespace

TEST(PexaFormattedStreamModel, RandomSessionsMatchTheModel)
{
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        RunModel(seed, 400);
        if (HasFailure())
            return;
    }
}
