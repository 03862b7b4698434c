// The Direct3D renderer's texture of a canvas: one DirectDraw texture surface, or a grid of
// tile surfaces, in a pixel format the device accepts, with a mip-map chain when the canvas's
// texture filter mode asks for one. It is the canvas's engine implementation for one Direct3D
// target; the canvas marks it changed when written, and the pipeline refills it in place.
//
// Kinds: exact (one texture of the canvas's own size), stretched (one texture of another
// size) and tiled (the canvas cut into tiles, row by row from its top-left).
#pragma once

#include "engine/Engines/PexaCanvasImplementation.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "platform/directx/D3D7.h"

#include <cstdint>
#include <vector>

class PexaCanvas;
class PexaDXRenderTarget;

// Texture format sets: the canvas's texture format word read as the formats it accepts.
enum PexaDXTextureFormat : uint32_t {
    kPexaDXFormatX1R5G5B5 = 1,
    kPexaDXFormatR5G6B5 = 2,
    kPexaDXFormatA1R5G5B5 = 4,
    kPexaDXFormatX8R8G8B8 = 8,
    kPexaDXFormatA8R8G8B8 = 0x10,
    kPexaDXFormatA4R4G4B4 = 0x20,
};

class PexaDXCanvas : public PexaCanvasImplementation {
public:
    // An image record the mip-map levels are made from: 32-bit texels, bytes blue, green, red,
    // alpha.
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        int32_t pitch = 0;  // in texels
        std::vector<uint8_t> pixels;
    };

    // Links itself to the target and the canvas, chooses the pixel format and builds.
    // modes: kPexaTextureSingleFlags (exact or stretched) or kPexaTextureTiledFlags (tiles
    // allowed).
    PexaDXCanvas(PexaDXRenderTarget* target, PexaCanvas* canvas, int32_t modes);
    // Releases the surfaces, then unlinks.
    ~PexaDXCanvas() override;

    void MasterChanged() override;
    virtual void BuildTiles(bool create, int32_t canvasWidth, int32_t canvasHeight, int32_t paddedWidth,
                            int32_t paddedHeight);
    // Makes (create) or refills the textures.
    virtual void Build(bool create, int32_t modes);
    // A system-memory surface over a temporary canvas's pixels, turned to blue, green, red,
    // alpha in place.
    virtual IDirectDrawSurface7* SurfaceFromCanvas(IDirectDraw7* directDraw, PexaCanvas* canvas);
    virtual IDirectDrawSurface7* SurfaceFromImage(IDirectDraw7* directDraw, Image& image);

    // The canvas's texture for target of a kind within mask: found (and refilled when changed)
    // or made with modes.
    static PexaDXCanvas* Obtain(PexaDXRenderTarget* target, PexaCanvas* canvas, uint32_t mask, int32_t modes);
    // Copies the 32-bit source surface into the texture surface, converting to its format.
    static HRESULT Upload(IDirectDrawSurface7* source, IDirectDrawSurface7* texture);
    // The formats a texture format word asks for on a display of the given depth.
    static uint32_t WantedFormats(uint32_t textureFormat, int32_t displayDepth);

    PexaCanvas* GetCanvas() const;
    uint32_t GetMode() const { return mKind; }
    IDirectDrawSurface7* GetSurface() const { return mSurface; }
    IDirectDrawSurface7* GetTile(int32_t index) const { return mTiles[static_cast<size_t>(index)]; }
    const DDPIXELFORMAT& GetPixelFormat() const { return mPixelFormat; }
    int32_t GetTileCount() const { return mTileCount; }
    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    int32_t GetWidthShift() const { return mWidthShift; }
    int32_t GetHeightShift() const { return mHeightShift; }
    float GetTileWidth() const { return mTileWidth; }
    float GetTileHeight() const { return mTileHeight; }
    float GetLastColumnFraction() const { return mLastColumnFraction; }
    float GetLastRowFraction() const { return mLastRowFraction; }
    bool IsChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }

private:
    static HRESULT FormatCallback(DDPIXELFORMAT* format, LPVOID context);
    void ChooseFormat();
    // A texture surface of the size (made square when the device needs it).
    IDirectDrawSurface7* CreateTexture(int32_t width, int32_t height, int line);
    // Fills a texture (and its mip levels) from the canvas rectangle at (x, y) of the size.
    void Fill(IDirectDrawSurface7* texture, const PexaRect& part, int32_t width, int32_t height, bool stretch,
              int mipLine);
    bool Mipmapped() const;
    void ReleaseSurfaces();

    PexaDXRenderTarget* mTarget;
    IDirectDrawSurface7* mSurface = nullptr;
    std::vector<IDirectDrawSurface7*> mTiles;
    DDPIXELFORMAT mPixelFormat{};
    int32_t mTileCount = 1;
    int32_t mColumns = 1;
    int32_t mRows = 1;
    int32_t mWidthShift = 0;
    int32_t mHeightShift = 0;
    int32_t mWidthMask = 0;
    int32_t mHeightMask = 0;
    float mTileWidth = 0.0f;
    float mTileHeight = 0.0f;
    float mLastColumnFraction = 0.9999f;
    float mLastRowFraction = 0.9999f;
    bool mChanged = false;
    // Format choice in progress.
    uint32_t mWanted = 0;
    int mPass = 0;
    bool mTaken = false;
    bool mKept = false;
    bool mKeptIfNone = false;
};
