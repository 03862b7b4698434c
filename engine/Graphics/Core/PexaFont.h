// The abstract font: draws a text's bytes into a drawing surface and measures them.
#pragma once

#include <cstdint>

class PexaDrawSurface;

class PexaFont {
public:
    PexaFont() = default;
    PexaFont(const PexaFont&) = delete;
    PexaFont& operator=(const PexaFont&) = delete;

    // Draws the bytes of `text` (ended by a 0 byte) with the top-left of the first at (x, y),
    // under the blend pair. Returns the x where a following text would start.
    virtual int32_t Draw(const char* text, PexaDrawSurface* target, int32_t x, int32_t y, int32_t srcFactor,
                         int32_t dstFactor) = 0;
    // The width in pixels that Draw covers.
    virtual int32_t TextWidth(const char* text) = 0;
    virtual void GetMetrics(int32_t& cellWidth, int32_t& cellHeight, int32_t& rowStep) = 0;
    virtual ~PexaFont();
};
