// A canvas as the software span fillers sample it: power-of-two tiles of at most 256 x 256
// texels, each texel either a 32-bit word 0xAARRGGBB (the 32-bit target's order) or a 1-5-5-5
// word (red 10-14, green 5-9, blue 0-4, bit 15 set where the canvas pixel's alpha is not 0).
//
// It is the canvas's engine implementation for one software render target: the canvas tells
// it when its pixels changed and deletes it when it is cleared, resized or given another
// texture format; the target deletes it when the target goes. Its kind word says how the
// canvas was laid out: exact (fits one tile unchanged), stretched (resampled into one tile) or
// tiled (cut into tiles, row-major from the canvas's top-left). Tiles never move or change
// size after the first build, so queued primitives may point at them until the frame ends.
#pragma once

#include "engine/Engines/PexaCanvasImplementation.h"

#include <cstdint>
#include <memory>
#include <vector>

class PexaCanvas;
class PexaRenderTarget;

// Kind words of a pipeline texture (matched with a mask by FindImplementation).
enum PexaPipelineTextureMode : uint32_t {
    kPexaTextureStretched = 1,
    kPexaTextureTiled = 2,
    kPexaTextureExact = 4,
};

// Build flags: tiling allowed.
constexpr int32_t kPexaTextureAllowTiles = 2;
// What SetTexture and DrawCanvas pass when they make a texture, and the masks they look up with.
constexpr int32_t kPexaTextureSingleFlags = 5;
constexpr uint32_t kPexaTextureSingleMask = kPexaTextureExact | kPexaTextureStretched;
constexpr int32_t kPexaTextureTiledFlags = 2;
constexpr uint32_t kPexaTextureTiledMask = kPexaTextureExact | kPexaTextureTiled;

// Texel formats.
enum PexaTexelFormat : int32_t {
    kPexaTexel1555 = 4,
    kPexaTexel32 = 16,
};

struct PexaPipelineTile {
    int32_t pitchShift = 0;   // log2 of one texel row in bytes
    uint16_t uMask = 0;       // width - 1
    uint16_t vMask = 0;       // height - 1
    std::unique_ptr<uint8_t[]> texels;  // width * height texels, 4 or 2 bytes each
    float width = 0.0f;
    float height = 0.0f;
    uint8_t is1555 = 0;       // 1 when the texels are 1-5-5-5 words

    int32_t Width() const { return static_cast<int32_t>(width); }
    int32_t Height() const { return static_cast<int32_t>(height); }
};

class PexaPipelineTexture : public PexaCanvasImplementation {
public:
    // Links itself to the target and the canvas and builds the tiles; buildFlags bit 1
    // (kPexaTextureAllowTiles) lets a canvas whose size is not a power of two be tiled
    // rather than stretched.
    PexaPipelineTexture(PexaRenderTarget* target, PexaCanvas* canvas, int32_t buildFlags);
    ~PexaPipelineTexture() override;

    // The texture takes no memory budget of its own.
    int32_t GetMemorySize() override;
    // Marks the texture for a rebuild before its next use.
    void MasterChanged() override;

    // Builds the tiles (allocate true) or rebuilds the existing ones in place.
    virtual void BuildTiles(PexaCanvas* canvas, int32_t canvasWidth, int32_t canvasHeight, bool allocate,
                            int32_t paddedWidth, int32_t paddedHeight);
    virtual void Build(bool allocate, int32_t buildFlags);

    // The texture of canvas for target among the canvas's implementations whose kind shares a
    // bit with mask, made with buildFlags when there is none, rebuilt in place first when the
    // canvas changed since the last build.
    static PexaPipelineTexture* Obtain(PexaRenderTarget* target, PexaCanvas* canvas, uint32_t mask,
                                       int32_t buildFlags);

    // The texel format a canvas texture format word asks for on a display of displayDepth bits.
    static int32_t TexelFormatFor(uint32_t textureFormat, int32_t displayDepth);
    // A side rounded up to a power of two, at most 256 (0 stays 0).
    static int32_t PaddedSize(int32_t side);

    PexaCanvas* GetCanvas() const;
    uint32_t GetMode() const { return mKind; }
    int32_t GetTexelFormat() const { return mTexelFormat; }
    int32_t GetDisplayDepth() const { return mDisplayDepth; }
    int32_t GetTileCount() const { return mTileCount; }
    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    int32_t GetTileWidthShift() const { return mTileWidthShift; }
    int32_t GetTileHeightShift() const { return mTileHeightShift; }
    int32_t GetTileWidthMask() const { return mTileWidthMask; }
    int32_t GetTileHeightMask() const { return mTileHeightMask; }
    float GetTileWidth() const { return mTileWidth; }
    float GetTileHeight() const { return mTileHeight; }
    float GetLastColumnFraction() const { return mLastColumnFraction; }
    float GetLastRowFraction() const { return mLastRowFraction; }
    bool IsChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }
    PexaPipelineTile* GetTile(int32_t index) { return &mTiles[static_cast<size_t>(index)]; }
    const PexaPipelineTile* GetTile(int32_t index) const { return &mTiles[static_cast<size_t>(index)]; }

private:
    void CreateTile(PexaPipelineTile& tile, int32_t width, int32_t height);
    // Fills a tile from 32-bit canvas-order pixels of the tile's size.
    void StoreTexels(PexaPipelineTile& tile, const uint8_t* pixels);

    std::vector<PexaPipelineTile> mTiles;
    int32_t mTexelFormat = kPexaTexel32;
    int16_t mDisplayDepth = 16;
    int32_t mTileCount = 0;
    int32_t mColumns = 1;
    int32_t mRows = 1;
    int32_t mTileWidthShift = 0;
    int32_t mTileHeightShift = 0;
    int32_t mTileWidthMask = 0;
    int32_t mTileHeightMask = 0;
    float mTileWidth = 0.0f;
    float mTileHeight = 0.0f;
    float mLastColumnFraction = 0.0f;
    float mLastRowFraction = 0.0f;
    bool mChanged = false;
};
