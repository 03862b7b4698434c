/*
 * Hands out vertices and primitive records by moving a cursor through fixed-size blocks. Blocks
 * are appended when needed and kept until the pool is deleted, so earlier pointers survive growth,
 * while rewinding or resetting lets the same storage be handed out again. One shared set of pools
 * and clipping scratch is counted by acquire and release calls, which must be paired.
 */
#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"

#include "engine/Core/PexaError.h"

PexaVertexPool::PexaVertexPool()
{
    mBlocks.emplace_back(new PexaScreenVertex[kBlockSize]());
    mCursor = mBlocks.front().get();
    // Lets a Rewind before the first SetMark go back to the start.
    mMark = {0, 0, mCursor};
}

void PexaVertexPool::SetMark()
{
    mMark = {mBlock, mUsed, mCursor};
}

void PexaVertexPool::Rewind()
{
    mBlock = mMark.block;
    mUsed = mMark.used;
    mCursor = mMark.cursor;
}

void PexaVertexPool::NextBlock()
{
    // A block left from earlier use is taken again as it is; vertices are zeroed only when their
    // block is made.
    if (mBlock + 1 >= static_cast<int32_t>(mBlocks.size()))
        mBlocks.emplace_back(new PexaScreenVertex[kBlockSize]());
    ++mBlock;
    mUsed = 0;
    mCursor = mBlocks[static_cast<size_t>(mBlock)].get();
}

PexaScreenVertex* PexaVertexPool::Allocate(int32_t n)
{
    if (n < 0 || n > kBlockSize)
        PEXA_THROW(kPexaErrPointBufferFull);
    // With 500 used, a request for 20 moves on and leaves 12 vertices unused; a request for 12
    // fills the block exactly.
    if (mUsed + n > kBlockSize)
        NextBlock();
    mUsed += n;
    PexaScreenVertex* result = mCursor;
    mCursor += n;
    return result;
}

void PexaVertexPool::ReserveBlock(int32_t n)
{
    if (n < 0 || n > kBlockSize)
        PEXA_THROW(kPexaErrPointBufferFull);
    NextBlock();
}

void PexaVertexPool::Reset()
{
    // The mark is not touched, so set a new one before the next Rewind.
    mBlock = 0;
    mUsed = 0;
    mCursor = mBlocks.front().get();
}

PexaPrimitivePool::PexaPrimitivePool()
{
    mBlocks.emplace_back(new PexaRasterPrimitive[kBlockSize]());
    mCursor = mBlocks.front().get();
}

PexaRasterPrimitive* PexaPrimitivePool::Allocate()
{
    // A full block stays current until the next request, so ReleaseLast can still give back its
    // 1024th record.
    if (mUsed >= kBlockSize) {
        if (mBlock + 1 >= static_cast<int32_t>(mBlocks.size()))
            mBlocks.emplace_back(new PexaRasterPrimitive[kBlockSize]());
        ++mBlock;
        mUsed = 0;
        mCursor = mBlocks[static_cast<size_t>(mBlock)].get();
    }
    ++mUsed;
    return mCursor++;
}

void PexaPrimitivePool::ReleaseLast()
{
    if (mUsed == 0)
        return;
    --mUsed;
    --mCursor;
}

void PexaPrimitivePool::Reset()
{
    mBlock = 0;
    mUsed = 0;
    mCursor = mBlocks.front().get();
}

PexaClipScratch::PexaClipScratch()
    : mEntries(new PexaScreenVertex*[kInitialCapacity]()), mCapacity(kInitialCapacity)
{
}

void PexaClipScratch::Ensure(int32_t n)
{
    if (n <= mCapacity)
        return;
    // From 32 entries, a request for 40 gives 72. Pointers taken from Get before the growth are no
    // longer valid.
    const int32_t capacity = mCapacity + n;
    mEntries.reset();
    mEntries.reset(new PexaScreenVertex*[static_cast<size_t>(capacity)]());
    mCapacity = capacity;
}

namespace {
int32_t gPoolUsers = 0;
PexaVertexPool* gVertexPool = nullptr;
PexaPrimitivePool* gPrimitivePool = nullptr;
PexaClipScratch* gClipScratch = nullptr;
}  // namespace

void PexaAcquireRasterPools()
{
    if (gPoolUsers++ == 0) {
        gVertexPool = new PexaVertexPool;
        gPrimitivePool = new PexaPrimitivePool;
        gClipScratch = new PexaClipScratch;
    }
}

void PexaReleaseRasterPools()
{
    // A release without a matching acquire is ignored, keeping the count from going negative.
    if (gPoolUsers <= 0)
        return;
    if (--gPoolUsers == 0) {
        delete gVertexPool;
        delete gPrimitivePool;
        delete gClipScratch;
        gVertexPool = nullptr;
        gPrimitivePool = nullptr;
        gClipScratch = nullptr;
    }
}

PexaVertexPool* PexaGetVertexPool() { return gVertexPool; }
PexaPrimitivePool* PexaGetPrimitivePool() { return gPrimitivePool; }
PexaClipScratch* PexaGetClipScratch() { return gClipScratch; }

void PexaResetRasterPools()
{
    // The clipping scratch has no position to rewind, so it is left out.
    if (gVertexPool) gVertexPool->Reset();
    if (gPrimitivePool) gPrimitivePool->Reset();
}
