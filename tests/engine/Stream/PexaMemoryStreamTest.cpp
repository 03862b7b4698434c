/*
 * Tests the stream kept in memory, the moveable block under it and the chunk variant that
 * remembers whether it was modified. Small known contents are written first, then raw reads, seeks
 * and resizes are checked at the edges of the data. Failing allocations and leaked blocks are
 * observed through the Kernel32Test hooks, whose state is shared between tests.
 */
#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaChunkMemoryStream.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes 1 to n and leaves the position at the end. The byte at index i is i + 1, so none of these
// small contents can be mistaken for zero fill.
void FillWith(PexaMemoryStream& s, int n)
{
    for (int i = 0; i < n; ++i)
        s << static_cast<char>(i + 1);
}

}  // namespace

TEST(PexaMemoryStream, RawReadClipsAtTheEnd)
{
    PexaMemoryStream s;
    FillWith(s, 8);
    // Two of the eight bytes remain from here, so a raw read of ten returns 2 and does not throw.
    s.RawSeek(6, kPexaSeekStart);
    uint8_t out[10] = {};
    EXPECT_EQ(s.RawRead(out, 10), 2);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(s.GetPosition(), 8);
}

TEST(PexaMemoryStream, WritePastTheEndGrows)
{
    PexaMemoryStream s;
    FillWith(s, 8);
    s << int32_t{0x01020304};
    EXPECT_EQ(s.GetSize(), 12);
    EXPECT_EQ(s.GetMemory().GetSize(), 12);
}

TEST(PexaMemoryStream, SeekClampsToTheData)
{
    PexaMemoryStream s;
    FillWith(s, 8);
    s.RawSeek(3, kPexaSeekStart);
    // Each case starts where the last one ended. From the end the offset is subtracted: 8 - 2 = 6,
    // and 8 + 4 is clamped to 8. From there -3 gives 5, and -9 is clamped to 0.
    const struct { int32_t offset, mode, expected; } cases[] = {
        {-5, kPexaSeekStart, 0},
        {100, kPexaSeekStart, 8},
        {2, kPexaSeekEnd, 6},
        {-4, kPexaSeekEnd, 8},
        {-3, kPexaSeekCurrent, 5},
        {-9, kPexaSeekCurrent, 0},
        {5, 9, 0},  // an unknown mode leaves the position
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.RawSeek(c.offset, c.mode), c.expected) << c.offset << "," << c.mode;
}

TEST(PexaMemoryStream, GrownBytesAreZeroAndShrinkingKeepsThePosition)
{
    PexaMemoryStream s;
    FillWith(s, 4);
    s.SetSize(2);
    EXPECT_EQ(s.GetPosition(), 4);  // the position is not changed
    // Bytes 2 and 3 held the values 3 and 4 before the shrink, so growing again has to clear them.
    s.SetSize(6);
    s.Seek(0, kPexaSeekStart);
    uint8_t out[6];
    s.Read(out, 6);
    const uint8_t expected[6] = {1, 2, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

TEST(PexaMemoryStream, OutOfMemory)
{
    PexaMemoryStream s;
    Kernel32Test::FailLocalAllocations(true);
    try {
        s << int32_t{1};
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOutOfMemory);
    }
    EXPECT_THROW(PexaWinMoveableMem(16), PexaError);
    // The switch must be off again before the test ends, or allocations in later tests would fail
    // too.
    Kernel32Test::FailLocalAllocations(false);
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(PexaWinMoveableMem, ResizeKeepsContentsAndFreesItsBlock)
{
    // Compared with the count at the start and not with zero, as blocks from elsewhere may be
    // live.
    size_t before = Kernel32Test::LiveLocalBlocks();
    {
        PexaWinMoveableMem mem(4);
        EXPECT_EQ(Kernel32Test::LiveLocalBlocks(), before + 1);
        std::memcpy(mem.Lock(), "abcd", 4);
        mem.SetSize(4096);  // may move while locked
        EXPECT_EQ(std::memcmp(mem.Lock(), "abcd", 4), 0);
        mem.Unlock();
        // Two locks and one unlock leave one, so resizing kept the lock that was held.
        EXPECT_EQ(mem.GetLockCount(), 1);
        mem.Unlock();
        EXPECT_EQ(mem.GetSize(), 4096);
        mem.Lock();  // the destructor unlocks what is left locked
    }
    EXPECT_EQ(Kernel32Test::LiveLocalBlocks(), before);
}

TEST(PexaChunkMemoryStream, WritesAndResizesMarkItModified)
{
    PexaChunkMemoryStream s;
    EXPECT_FALSE(s.IsModified());
    s << int16_t{1};
    EXPECT_TRUE(s.IsModified());
    s.SetModified(false);
    // Seeking and reading must leave the cleared mark alone; only the write before and the resize
    // after set it.
    s.Seek(0, kPexaSeekStart);
    int16_t v = 0;
    s >> v;
    EXPECT_FALSE(s.IsModified());
    s.SetSize(0);
    EXPECT_TRUE(s.IsModified());
}
