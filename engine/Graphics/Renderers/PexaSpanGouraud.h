// Gouraud span fillers: one horizontal run of a gouraud-shaded triangle into a 32-bit
// 0xAARRGGBB or 16-bit 5-5-5 target, with or without a depth test, stored opaquely or blended
// by a blend factor pair.
//
// R, G, B (and A for the blending members) are 16.16 values whose integer parts are the
// channels 0..255, with signed per-pixel steps dR, dG, dB, dA; count: only its low 16 bits are
// used, 0 draws nothing and touches nothing. zrow, z, dz, zfunc, ztest and zwrite as for the
// flat spans (PexaSpanFlat.h). Every value steps on after each pixel, drawn or not.
//
//  PexaSpanGouraud32/16, PexaSpanGouraudZ32/16   opaque, the target never read:
//      32-bit (R >> 16) << 16 | (G >> 16) << 8 | (B >> 16), alpha 0;
//      16-bit (R >> 19) << 10 | (G >> 19) << 5 | (B >> 19). Nothing is masked: the callers keep
//      the integer parts inside 0..255.
//  PexaSpanGouraudBlend32/16, PexaSpanGouraudZBlend32/16   (6, 7): with a = A >> 16, each
//      channel (c * a + d * (255 - a)) >> 8, stored with alpha 0 (16-bit: d = c5 << 3, result
//      >> 3). Any other pair (also (1, 0)): the generic path on the colour built from the
//      integer parts and the target (16-bit: c5 << 3, alpha 255 where bit 15 is set). The z
//      member takes the integer form only under zfunc 2 (less) with ztest 1.
#pragma once

#include <cstdint>

void PexaSpanGouraud32(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB,
                       uint32_t count);
void PexaSpanGouraud16(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB,
                       uint32_t count);

void PexaSpanGouraudZ32(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, void* zrow,
                        uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, uint32_t count);
void PexaSpanGouraudZ16(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, void* zrow,
                        uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, uint32_t count);

void PexaSpanGouraudBlend32(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG,
                            int32_t dB, uint32_t count, int32_t srcFactor, int32_t dstFactor);
void PexaSpanGouraudBlend16(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG,
                            int32_t dB, uint32_t count, int32_t srcFactor, int32_t dstFactor);

void PexaSpanGouraudZBlend32(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR,
                             int32_t dG, int32_t dB, void* zrow, uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest,
                             int32_t zwrite, uint32_t count, int32_t srcFactor, int32_t dstFactor);
void PexaSpanGouraudZBlend16(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR,
                             int32_t dG, int32_t dB, void* zrow, uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest,
                             int32_t zwrite, uint32_t count, int32_t srcFactor, int32_t dstFactor);
