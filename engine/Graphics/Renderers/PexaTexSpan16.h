// Textured span fillers for 16-bit 5-5-5 targets: one scanline of a textured triangle, with
// perspective-correct texture coordinates, from a tile of 32-bit 0xAARRGGBB texels (the 16x32
// members) or of 1-5-5-5 texels (the 16x16 members: red in bits 10-14, green 5-9, blue 0-4,
// bit 15 set where the picture is not transparent).
//
// Arguments: dst the span's first target pixel; texels the tile's first texel, umask and vmask
// its width and height less one (powers of two), pitchShift log2 of its row pitch in bytes;
// u/w, v/w (texel coordinate * 1/w * 2^23) and 1/w (* 2^30) at the first pixel and at the one
// past the last; count pixels (0 draws nothing). Gouraud members: A, R, G, B and specular SR,
// SG, SB as 16.16 values with per-pixel steps; flat members: the same seven as integers 0..255
// (low 16 bits used); decal members: the texel's own colour. Z members: zrow, z, dz, zfunc,
// ztest, zwrite as for the untextured spans (PexaSpanFlat.h).
//
// Colour of a pixel from texel channels tc, ta (1-5-5-5: c5 << 3, alpha 255 or 0):
//   gouraud  c = min(255, ((tc * (C >> 16)) >> 8) + (Sc >> 16)), a = (ta * (A >> 16)) >> 8
//   flat     c = min(255, Sc + ((tc * C) >> 8)),                 a = (ta * A) >> 8
//   decal    c = tc, a = ta
// (the clamp compares the low 16 bits of the sum as unsigned).
// Paths, chosen once per call:
//   (1, 0)   the 5-5-5 pack of c, bit 15 clear; the target is not read. The 16x16 decal members
//            store the texel word unchanged, bit 15 included.
//   (6, 7)   a texel of alpha 0 leaves the pixel alone; otherwise each channel becomes
//            ((c * a + d * (255 - a)) >> 8) >> 3 with d = c5 << 3, bit 15 clear.
//   others   the generic path on (a, c) and the pixel's channels c5 << 3 with alpha 0; bit 15 is
//            set when the alpha sum is 128 or more.
// The z members take the (1, 0) path only under zfunc 2 (less), ztest 1 and zwrite 1, the
// (6, 7) path under zfunc 2 and ztest 1 (writing the word when zwrite is 1, also for a texel of
// alpha 0), and the generic path behind the full depth test otherwise.
#pragma once

#include <cstdint>

void PexaTexSpanGouraudZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlatZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecalZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraud16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlat16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecal16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraudZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlatZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecalZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraud16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlat16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecal16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
