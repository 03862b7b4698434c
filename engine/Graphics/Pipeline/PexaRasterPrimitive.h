// The software pipeline's working vertex and queued primitive, and the process-wide pools that
// hold them for one frame (or until a flush). The pipeline fills them; the software render port
// walks the primitive queue and draws it. One thread: the pools are used without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// 19 consecutive 32-bit words.
struct PexaScreenVertex {
    // Model space on entry, then clip space, then (after the perspective divide) normalised
    // device coordinates in x, y, z; the render port maps them to pixels in place.
    float x, y, z, w;
    float oneOverW;                    // set by the perspective divide
    float nx, ny, nz, nw;              // normal
    float alpha, red, green, blue;     // diffuse colour, 0..1
    float specRed, specGreen, specBlue;  // specular, 0..1
    float u, v;                        // 0..1 over the texture tile (scaled by the port)
    uint32_t flags;                    // bit 0: outside the view volume
};
static_assert(sizeof(PexaScreenVertex) == 19 * 4, "a screen vertex is 19 words");

// Flags of a screen vertex.
constexpr uint32_t kPexaVertexOutside = 1;

// Flags of a raster primitive.
enum PexaRasterFlags : uint16_t {
    kPexaRasterGouraud = 0x01,
    kPexaRasterWireframe = 0x02,
    kPexaRasterPoints = 0x04,
    kPexaRasterZWrite = 0x08,
    kPexaRasterZTest = 0x10,
    kPexaRasterCanvasBlit = 0x20,
};

struct PexaRasterPrimitive {
    PexaScreenVertex* vertices;  // into the vertex pool
    int32_t count;
    // The selected texture tile, or for a canvas blit (flag 0x20) the PexaCanvas itself, or
    // null.
    void* texture;
    uint16_t flags;
    int32_t zfunc;  // PexaZFunc
    int32_t srcFactor;
    int32_t dstFactor;
};

// Blocks of 512 vertices; a request never spans two blocks.
class PexaVertexPool {
public:
    static constexpr int32_t kBlockSize = 512;

    struct Mark {
        int32_t block;
        int32_t used;
        PexaScreenVertex* cursor;
    };

    PexaVertexPool();
    PexaVertexPool(const PexaVertexPool&) = delete;
    PexaVertexPool& operator=(const PexaVertexPool&) = delete;

    // Remembers the current position; Rewind gives back everything allocated since.
    void SetMark();
    void Rewind();
    const Mark& GetMark() const { return mMark; }

    // n consecutive vertices of the current block, or of the next one when they no longer fit
    // (a block is appended when the current one is the last). Throws PexaError 42 "Point
    // buffer full" when n exceeds a block (or is negative), leaving the pool as it was.
    PexaScreenVertex* Allocate(int32_t n);
    // Moves to a fresh block that can take n vertices, allocating none (used 0 in it). Throws
    // PexaError 42 when n exceeds a block (or is negative).
    void ReserveBlock(int32_t n);
    // Whether n more vertices still fit in the current block.
    bool Fits(int32_t n) const { return n >= 0 && n <= kBlockSize - mUsed; }

    // Back to the start of the first block, nothing used; blocks are kept.
    void Reset();

    int32_t GetBlockIndex() const { return mBlock; }
    int32_t GetUsed() const { return mUsed; }
    PexaScreenVertex* GetCursor() const { return mCursor; }
    int32_t CountBlocks() const { return static_cast<int32_t>(mBlocks.size()); }

private:
    void NextBlock();

    std::vector<std::unique_ptr<PexaScreenVertex[]>> mBlocks;
    int32_t mBlock = 0;
    int32_t mUsed = 0;
    PexaScreenVertex* mCursor = nullptr;
    Mark mMark{0, 0, nullptr};
};

// Blocks of 1024 primitives; no upper limit.
class PexaPrimitivePool {
public:
    static constexpr int32_t kBlockSize = 1024;

    PexaPrimitivePool();
    PexaPrimitivePool(const PexaPrimitivePool&) = delete;
    PexaPrimitivePool& operator=(const PexaPrimitivePool&) = delete;

    // The next record (uninitialised contents), moving to the next block past 1024.
    PexaRasterPrimitive* Allocate();
    // Gives back the record allocated last; nothing when the current block holds none.
    void ReleaseLast();
    // Back to the start of the first block, nothing used; blocks are kept.
    void Reset();

    // Every allocated record in queue order.
    template <class F>
    void ForEach(F&& f)
    {
        for (int32_t b = 0; b <= mBlock && b < static_cast<int32_t>(mBlocks.size()); ++b) {
            const int32_t n = b < mBlock ? kBlockSize : mUsed;
            PexaRasterPrimitive* records = mBlocks[static_cast<size_t>(b)].get();
            for (int32_t i = 0; i < n; ++i)
                f(records[i]);
        }
    }
    // Number of allocated records.
    int32_t Count() const { return mBlock * kBlockSize + mUsed; }

    int32_t GetBlockIndex() const { return mBlock; }
    int32_t GetUsed() const { return mUsed; }
    int32_t CountBlocks() const { return static_cast<int32_t>(mBlocks.size()); }

private:
    std::vector<std::unique_ptr<PexaRasterPrimitive[]>> mBlocks;
    int32_t mBlock = 0;
    int32_t mUsed = 0;
    PexaRasterPrimitive* mCursor = nullptr;
};

// The clipping scratch: an array of vertex pointers, 32 entries at first.
class PexaClipScratch {
public:
    static constexpr int32_t kInitialCapacity = 32;

    PexaClipScratch();
    PexaClipScratch(const PexaClipScratch&) = delete;
    PexaClipScratch& operator=(const PexaClipScratch&) = delete;

    // Makes sure at least n entries exist: when not, the array is replaced by one of the old
    // capacity + n entries (contents not kept).
    void Ensure(int32_t n);
    PexaScreenVertex** Get() { return mEntries.get(); }
    int32_t GetCapacity() const { return mCapacity; }

private:
    std::unique_ptr<PexaScreenVertex*[]> mEntries;
    int32_t mCapacity = 0;
};

// The shared pools, made by the first software pipeline and freed with the last. Acquire and
// Release count the users; the getters return null while no pipeline exists.
void PexaAcquireRasterPools();
void PexaReleaseRasterPools();
PexaVertexPool* PexaGetVertexPool();
PexaPrimitivePool* PexaGetPrimitivePool();
PexaClipScratch* PexaGetClipScratch();
// Resets both pools (frame start, after a flush); nothing when none exist.
void PexaResetRasterPools();
