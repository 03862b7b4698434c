// A drawing surface: the copy, stretch, fill and alpha operations whose destination is the
// surface itself, each carried out by the pixel routines under a blend pair (source factor,
// destination factor) and a channel write mask (see engine/Graphics/Core/PexaBlend.h).
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>

class PexaCanvas;

class PexaDrawSurface {
public:
    PexaDrawSurface() = default;
    PexaDrawSurface(const PexaDrawSurface&) = delete;
    PexaDrawSurface& operator=(const PexaDrawSurface&) = delete;

    // Nested pixel locks: mode 1 reads, 2 writes. Each returns the new lock count.
    virtual int32_t Lock(uint16_t mode) = 0;
    virtual int32_t Unlock() = 0;

    // The whole source with its top-left corner at (x, y).
    virtual void DrawWhole(PexaCanvas* source, int32_t x, int32_t y, int32_t srcFactor, int32_t dstFactor,
                           uint32_t mask) = 0;
    // The whole source scaled over dstRect.
    virtual void DrawStretched(PexaCanvas* source, const PexaRect& dstRect, int32_t srcFactor, int32_t dstFactor,
                               uint32_t mask) = 0;
    // The source rectangle scaled over dstRect.
    virtual void DrawPartStretched(PexaCanvas* source, const PexaRect& srcRect, const PexaRect& dstRect,
                                   int32_t srcFactor, int32_t dstFactor, uint32_t mask) = 0;
    // The source rectangle with its top-left corner at (x, y).
    virtual void DrawPart(PexaCanvas* source, const PexaRect& srcRect, int32_t x, int32_t y, int32_t srcFactor,
                          int32_t dstFactor, uint32_t mask) = 0;
    // A colour over rect, or over the whole surface when rect is null.
    virtual void FillRect(const PexaRGBColor& colour, const PexaRect* rect, int32_t srcFactor, int32_t dstFactor,
                          uint32_t mask) = 0;
    // Sets the alpha byte of every pixel of rect (the whole surface when null) to the low byte
    // of alpha; the colour bytes stay.
    virtual void SetAlpha(uint32_t alpha, const PexaRect* rect) = 0;

protected:
    ~PexaDrawSurface() = default;
};
