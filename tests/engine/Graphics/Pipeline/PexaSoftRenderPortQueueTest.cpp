// The shared vertex and primitive pools the render port walks.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"

#include <gtest/gtest.h>

namespace {

// Ties one acquire and one release to a scope, so a test that fails an ASSERT or throws still
// gives its use back. A use left over would break the last test, which expects null pools at its
// start.
struct PoolsHeld {
    PoolsHeld() { PexaAcquireRasterPools(); }
    ~PoolsHeld() { PexaReleaseRasterPools(); }
};

TEST(PexaSoftRenderPortQueue, VertexRequestsNeverSpanBlocksAndRewindGivesBack)
{
    PoolsHeld held;
    PexaVertexPool& pool = *PexaGetVertexPool();
    PexaScreenVertex* a = pool.Allocate(500);
    // The mark remembers block 0 with 500 used, the position Rewind must restore.
    pool.SetMark();
    PexaScreenVertex* b = pool.Allocate(20);  // does not fit: the next block, used 20
    EXPECT_EQ(pool.GetBlockIndex(), 1);
    EXPECT_EQ(pool.GetUsed(), 20);
    EXPECT_NE(b, a + 500);
    pool.Rewind();
    EXPECT_EQ(pool.GetBlockIndex(), 0);
    EXPECT_EQ(pool.GetUsed(), 500);
    EXPECT_EQ(pool.Allocate(12), a + 500);  // exactly fills the block
    // Block 0 is now full at 500 + 12 = 512, so this request moves on to the start of block 1, the
    // address b had.
    EXPECT_EQ(pool.Allocate(1), b);         // block 1 is reused, not appended again
    EXPECT_EQ(pool.CountBlocks(), 2);

    // Too many for one block: error 42, pool untouched.
    const int32_t used = pool.GetUsed();
    try {
        pool.Allocate(513);
        FAIL() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrPointBufferFull);
    }
    EXPECT_THROW(pool.ReserveBlock(513), PexaError);
    EXPECT_THROW(pool.Allocate(-1), PexaError);
    EXPECT_EQ(pool.GetUsed(), used);
    EXPECT_EQ(pool.GetBlockIndex(), 1);

    // Block 1 already has one vertex in use, so 512 can't fit there. Reserving only makes room:
    // used stays 0 until an Allocate.
    pool.ReserveBlock(512);
    EXPECT_EQ(pool.GetBlockIndex(), 2);
    EXPECT_EQ(pool.GetUsed(), 0);
    // Reset goes back to the first block but keeps all three for reuse.
    pool.Reset();
    EXPECT_EQ(pool.Allocate(1), a);
    EXPECT_EQ(pool.CountBlocks(), 3);
}

TEST(PexaSoftRenderPortQueue, PrimitivesAreWalkedInQueueOrderAcrossBlocks)
{
    PoolsHeld held;
    PexaPrimitivePool& pool = *PexaGetPrimitivePool();
    // Two full blocks plus five entries force a third block.
    const int32_t total = PexaPrimitivePool::kBlockSize * 2 + 5;
    for (int32_t i = 0; i < total; ++i)
        pool.Allocate()->count = i;
    // If ReleaseLast failed to drop this entry, the walk below would meet -1 after total - 1.
    pool.Allocate()->count = -1;
    pool.ReleaseLast();
    EXPECT_EQ(pool.Count(), total);
    int32_t expected = 0;
    pool.ForEach([&](PexaRasterPrimitive& p) { EXPECT_EQ(p.count, expected++); });
    EXPECT_EQ(expected, total);

    pool.Reset();
    EXPECT_EQ(pool.Count(), 0);
    int32_t walked = 0;
    pool.ForEach([&](PexaRasterPrimitive&) { ++walked; });
    EXPECT_EQ(walked, 0);
    pool.ReleaseLast();  // nothing to give back
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.CountBlocks(), 3);
}

TEST(PexaSoftRenderPortQueue, PoolsLiveFromFirstUserToLast)
{
    EXPECT_EQ(PexaGetVertexPool(), nullptr);
    PexaAcquireRasterPools();
    PexaAcquireRasterPools();
    // Two acquires less one release leave one user, so the pools must survive.
    PexaReleaseRasterPools();
    ASSERT_NE(PexaGetVertexPool(), nullptr);
    ASSERT_NE(PexaGetClipScratch(), nullptr);
    PexaClipScratch& scratch = *PexaGetClipScratch();
    EXPECT_EQ(scratch.GetCapacity(), 32);
    scratch.Ensure(32);
    EXPECT_EQ(scratch.GetCapacity(), 32);
    // Growth adds the request to the old capacity: 32 + 40 = 72.
    scratch.Ensure(40);
    EXPECT_EQ(scratch.GetCapacity(), 72);
    PexaReleaseRasterPools();
    EXPECT_EQ(PexaGetVertexPool(), nullptr);
    EXPECT_EQ(PexaGetPrimitivePool(), nullptr);
    PexaReleaseRasterPools();  // no user left: nothing happens
    EXPECT_EQ(PexaGetClipScratch(), nullptr);
}

}  // namespace
