// Pixel routines on 32-bit images: copy, stretch, fill, set alpha, lines and span fills.
//
// Images are (pixels, width, height) with the bytes red, green, blue, alpha per pixel, rows
// top to bottom, width * 4 bytes apart. Every drawing routine takes a blend pair (source
// factor, destination factor, see PexaBlend.h) and, for rectangles, a channel write mask.
// Two pairs take integer fast paths when the mask is kPexaChannelMaskAll: (1, 0) copies the
// pixel words; (6, 7) blends with the source alpha a: a = 0 keeps the destination, a = 255
// copies the source, otherwise each byte, alpha included, becomes
// (s * a + d * (255 - a)) / 255, truncated. Every other pair runs the blend operators.
//
// A packed colour is a pixel read as a native little-endian 32-bit word: red in bits 0-7,
// green 8-15, blue 16-23, alpha 24-31.
//
// The routines clip to the images they are given and report nothing: empty or wholly
// clipped rectangles draw nothing; a factor outside 0-10 is the caller's fault.
#pragma once

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>

// Packs the bytes red, green, blue, alpha into a colour word.
constexpr uint32_t PexaPackPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}

// Draws the whole source with its top-left at (x, y) of the destination.
void PexaPixelDrawCanvas(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstWidth,
                         int32_t dstHeight, int32_t x, int32_t y, int32_t srcFactor, int32_t dstFactor,
                         uint32_t mask);

// Draws the source rectangle of the source with its top-left at (x, y) of the destination.
void PexaPixelDrawRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, const PexaRect& srcRect, int32_t x, int32_t y, int32_t srcFactor,
                       int32_t dstFactor, uint32_t mask);

// Clips a copy of srcRect (in an image of srcWidth x srcHeight) to dstRect (whose left and top
// are the target position) within clip. Both rectangles are adjusted in place; dstRect's right
// and bottom are set. Returns true when something remains to copy.
bool PexaPixelClipCopy(PexaRect& srcRect, PexaRect& dstRect, const PexaRect& clip, int32_t srcWidth,
                       int32_t srcHeight);

// Cuts dstRect to clip, moving srcRect's left and top by what dstRect's left and top lose.
// srcRect's right and bottom are not touched.
void PexaPixelClipToRect(PexaRect& srcRect, PexaRect& dstRect, const PexaRect& clip);

// Draws the source rectangle scaled (nearest neighbour) over the destination rectangle.
void PexaPixelDrawStretched(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                            int32_t dstWidth, int32_t dstHeight, const PexaRect& srcRect, const PexaRect& dstRect,
                            int32_t srcFactor, int32_t dstFactor, uint32_t mask);

// Draws the whole source scaled over the destination rectangle.
void PexaPixelDrawStretchedWhole(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                                 int32_t dstWidth, int32_t dstHeight, const PexaRect& dstRect, int32_t srcFactor,
                                 int32_t dstFactor, uint32_t mask);

// Fills a rectangle (the whole image when rect is null) with a packed colour, which acts as
// the source pixel of the blend.
void PexaPixelFillRect(uint32_t colour, uint8_t* dst, int32_t width, int32_t height, const PexaRect* rect,
                       int32_t srcFactor, int32_t dstFactor, uint32_t mask);

// Sets the alpha byte of every pixel of a rectangle (the whole image when rect is null) to
// the low byte of alpha.
void PexaPixelSetAlpha(uint32_t alpha, uint8_t* dst, int32_t width, int32_t height, const PexaRect* rect);

// Clips a line to a rectangle (Cohen-Sutherland, 16-bit coordinates; the endpoints come out
// ordered by x). Returns false when nothing remains. A null clip accepts the line unchanged.
bool PexaPixelClipLine(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, const PexaRect* clip);

// Draws a line from (x1, y1) to (x2, y2), both ends included, clipped to clip, with a packed
// colour. (1, 0) stores the colour; any other pair blends all four bytes through the operators.
void PexaPixelDrawLine(uint8_t* pixels, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t colour, const PexaRect* clip, int32_t srcFactor, int32_t dstFactor);

// Writes byteCount bytes (read as a signed 16-bit count; at most 32767) of the pattern
// repeated in memory order: byte i of the span is byte (i mod 4) of the pattern's
// little-endian bytes, whatever the alignment of dst.
void PexaPixelFillSpan(void* dst, uint32_t pattern, int32_t byteCount);

// Converts pixels to 1-5-5-5 words: red in bits 10-14, green 5-9, blue 0-4, bit 15 set
// where the alpha is not 0.
void PexaPixelTo1555(const uint8_t* pixels, uint16_t* out, int32_t count);
