// Canvas blits: draw a canvas rectangle into the software renderer's offscreen target, at its
// own size or stretched (nearest texel, truncating 16.16 stepping), under a primitive alpha and
// a blend pair, optionally tested against the z-buffer with one depth for the whole rectangle.
//
// Canvas pixels are 32-bit with the bytes R, G, B, A in memory, rows canvas-width pixels apart.
// Targets are 32-bit 0xAARRGGBB or 16-bit 5-5-5 words (PexaSpanConventions.h), rows pitch bytes
// apart; the z-buffer holds one 16-bit word per pixel, rows zpitch bytes apart.
//
// Pixel operation for texel alpha ta and primitive alpha p (0..255; a value outside is taken as
// the nearer end):
//  (1, 0)  the texel's colour is stored, alpha 0 (16-bit: bit 15 clear); ta and p play no part.
//  (6, 7)  ta = 0 keeps the target pixel; ta = p = 255 stores as (1, 0); otherwise with
//          w = (ta * p) >> 8 each channel becomes (c * w + d * (255 - w)) >> 8.
//  others  the canvas-order blend operators on the texel (alpha (ta * p) >> 8) and the target
//          pixel (16-bit: channels c5 << 3, alpha 0), each sum clamped to 255; a 16-bit target
//          gets bit 15 when the alpha sum is 128 or more.
// The z members test and write the depth word trunc(z * 2^31) >> 16. With zfunc 2 (less) and
// ztest 1 the (1, 0) and (6, 7) forms run after the test (a texel of alpha 0 still writes its
// depth); in every other case each pixel runs the full depth test and then the operators.
//
// The unscaled members clip the source rectangle in place (to the canvas and, through the
// destination, to the target). The stretched members leave both rectangles alone unless the
// sizes are equal, in which case they are the unscaled members at the destination's top-left.
// Nothing outside the canvas is read and nothing outside the target is written.
#pragma once

#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>

void PexaBlitCanvas32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                      int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                      int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha);
void PexaBlitCanvas16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                      int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                      int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha);

void PexaBlitCanvasZ32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                       int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                       int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z, void* zbuffer,
                       int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite);
void PexaBlitCanvasZ16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                       int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                       int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z, void* zbuffer,
                       int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite);

void PexaStretchCanvas32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                         int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                         const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha);
void PexaStretchCanvas16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                         int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                         const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha);

void PexaStretchCanvasZ32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                          int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                          const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z,
                          void* zbuffer, int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite);
void PexaStretchCanvasZ16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                          int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                          const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z,
                          void* zbuffer, int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite);
