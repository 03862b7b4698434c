// The engine's picture: a 32-bit image whose pixels live in a moveable memory block, stored in
// resource databases as objects of class 'Canv', drawn into other canvases under blend
// factors, and handed to renderers, which keep their textures of it as engine implementations.
//
// Pixels are 4 bytes in memory order red, green, blue, alpha (alpha 0 transparent, 255
// opaque); rows run top to bottom and follow each other directly, so pixel (x, y) starts at
// byte (y * width + x) * 4 and the block holds exactly width * height * 4 bytes. The pixel
// address is valid only between the first Lock and the last Unlock.
//
// Two lock counts live here: the pixel lock (Lock / Unlock with a mode, counted by the
// implementation-master part) and the database lock of the resource database, reached as
// PexaDBObject::Lock() / PexaDBObject::Unlock().
#pragma once

#include "engine/Engines/PexaEngineImplementationMaster.h"
#include "engine/Graphics/Canvas/PexaDrawSurface.h"
#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"
#include "engine/Stream/Database/PexaDBObject.h"

#include <cstdint>

class PexaStream;

constexpr uint32_t kPexaCanvasClassID = PexaFourCC("Canv");
constexpr uint32_t kPexaCanvasNoTextureFormat = 0xFFFFFFFFu;

class PexaCanvas : public PexaDBObject, public PexaEngineImplementationMaster, public PexaDrawSurface {
public:
    // An empty canvas: 0 x 0, no pixels, no texture format chosen, compression level 6 until
    // it is linked to a chunk.
    PexaCanvas();
    // Saves the canvas when it is linked and modified, then empties it and deletes its
    // engine implementations.
    ~PexaCanvas() override;

    // The class-registry creator for 'Canv'.
    static PexaDBObject* Create();

    // Database object.
    uint32_t GetClassID() const override;
    // The pixel block's size + 116 + the memory of every engine implementation.
    int32_t GetMemorySize() const override;
    int32_t GetMemorySize() override;

    // Empties the canvas, then gives it width x height pixels. With a source canvas, the source
    // is drawn stretched over the whole new canvas (a plain copy); without one, the pixels are
    // cleared to 0. A size whose block would not fit in 32 bits throws code 1; a negative
    // width or height throws code 45.
    virtual void SetSize(int32_t width, int32_t height, PexaCanvas* source);
    // Deletes the engine implementations and frees the pixels: the canvas becomes 0 x 0.
    virtual void Clear();

    // Outlines, each drawn under one write lock. Colours use the high byte of each channel.
    // A line includes both ends and is clipped to the canvas.
    virtual void DrawLine(const PexaRGBColor& colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t srcFactor, int32_t dstFactor);
    // The border of rect (right and bottom exclusive), as four lines.
    virtual void FrameRect(const PexaRGBColor& colour, const PexaRect& rect, int32_t srcFactor, int32_t dstFactor);
    // A bevel (first colour on the left and top, second on the right and bottom; swapped when
    // inverted) with its inside filled.
    virtual void DrawBevelBox(const PexaRect& rect, bool inverted, const PexaRGBColor& first,
                              const PexaRGBColor& second, const PexaRGBColor& fill, int32_t srcFactor,
                              int32_t dstFactor);
    virtual void DrawBevelBox(const PexaRect& rect, bool inverted, const PexaFloatColor& first,
                              const PexaFloatColor& second, const PexaFloatColor& fill, int32_t srcFactor,
                              int32_t dstFactor);
    virtual void DrawBevel(const PexaRect& rect, bool inverted, const PexaRGBColor& first,
                           const PexaRGBColor& second, int32_t srcFactor, int32_t dstFactor);
    virtual void DrawBevel(const PexaRect& rect, bool inverted, const PexaFloatColor& first,
                           const PexaFloatColor& second, int32_t srcFactor, int32_t dstFactor);

    // The pixel format renderers should prefer for textures of this canvas. A new value drops
    // every texture so that renderers build new ones; the current value changes nothing.
    virtual void SetTextureFormat(uint32_t format);

    // A complete PNG file (8-bit RGBA, one IDAT). The file is assembled first and handed to
    // the stream in one write, so a failed export writes nothing.
    virtual void ExportPNG(PexaStream& stream);
    // A complete uncompressed 24-bit bottom-up BMP file, assembled and written the same way.
    virtual void ExportBMP(PexaStream& stream);

    // Frees the pixel block but keeps the size; the next first lock brings back a block of the
    // same size whose content is undefined.
    virtual void ReleasePixels();

    // Pixel locks. The first lock locks the block and sets the pixel address; the last unlock
    // tells every engine implementation that the canvas changed when a write lock was among
    // the nested ones, then clears the address. An unlock without a lock throws code 44.
    int32_t Lock(uint16_t mode) override;
    int32_t Unlock() override;
    // The pixel lock count (the database lock count is PexaDBObject::GetLockCount()).
    using PexaEngineImplementationMaster::GetLockCount;

    // Drawing with this canvas as the destination (see PexaDrawSurface).
    void DrawWhole(PexaCanvas* source, int32_t x, int32_t y, int32_t srcFactor, int32_t dstFactor,
                   uint32_t mask) override;
    void DrawStretched(PexaCanvas* source, const PexaRect& dstRect, int32_t srcFactor, int32_t dstFactor,
                       uint32_t mask) override;
    void DrawPartStretched(PexaCanvas* source, const PexaRect& srcRect, const PexaRect& dstRect, int32_t srcFactor,
                           int32_t dstFactor, uint32_t mask) override;
    void DrawPart(PexaCanvas* source, const PexaRect& srcRect, int32_t x, int32_t y, int32_t srcFactor,
                  int32_t dstFactor, uint32_t mask) override;
    void FillRect(const PexaRGBColor& colour, const PexaRect* rect, int32_t srcFactor, int32_t dstFactor,
                  uint32_t mask) override;
    void SetAlpha(uint32_t alpha, const PexaRect* rect) override;

    // The 'Canv' chunk data: tag 'pxc2', version, width, height, the raw pixels, then the
    // texture format and the two filter modes (16 bits each). Other data is handed to the
    // image reader its first four bytes choose; data no reader takes throws code 4.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    int32_t GetWidth() const { return fWidth; }
    int32_t GetHeight() const { return fHeight; }
    // The first pixel while the canvas is locked, null otherwise.
    uint8_t* GetPixels() const { return fPixels; }
    uint32_t GetTextureFormat() const { return fTextureFormat; }
    int32_t GetTextureFilterMode() const { return fTextureFilterMode; }
    void SetTextureFilterMode(int32_t mode) { fTextureFilterMode = mode; }
    int32_t GetMagnificationFilter() const { return fMagnificationFilter; }
    void SetMagnificationFilter(int32_t filter) { fMagnificationFilter = filter; }
    bool ArePixelsReleased() const { return fPixelsReleased; }

    // The packed pixel word (red in the low byte) of a colour's high bytes.
    static uint32_t PackColor(const PexaRGBColor& colour);

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    PexaWinMoveableMem fBlock;
    uint8_t* fPixels = nullptr;
    uint32_t fTextureFormat = kPexaCanvasNoTextureFormat;
    int32_t fTextureFilterMode = 0;
    int32_t fMagnificationFilter = 0;
    bool fPixelsReleased = false;
};
