// Flat span fillers: one horizontal run of a flat-coloured triangle (or a single point, as a run
// of one pixel) in one packed colour 0xAARRGGBB, into a 32-bit 0xAARRGGBB or 16-bit 5-5-5
// target, with or without a depth test, stored opaquely or blended by a blend factor pair.
//
// count: only its low 16 bits are used; 0 draws nothing and touches nothing. zrow points at the
// z word of the first pixel; z is the depth * 2^31 with the per-pixel step dz, tested and
// stored as z >> 16 by the z function (PexaSpanConventions.h). Every value steps on after each
// pixel, whether it was drawn or not.
//
//  PexaSpanFlatZ32/16        opaque: the 32-bit word whole (alpha byte included), or its 5-5-5
//                            form with bit 15 clear; the target is never read.
//  PexaSpanFlatBlend32/16    (6, 7): each channel (c * a + d * (255 - a)) >> 8 with a the
//                            colour's top byte, stored with alpha 0 (16-bit: d = c5 << 3, the
//                            result >> 3, bit 15 clear). Any other pair (also (1, 0)): the
//                            generic path with the colour word as source operand and the target
//                            (16-bit: c5 << 3, alpha 255 where bit 15 is set) as destination.
//  PexaSpanFlatZBlend32/16   as the blend members after the depth test; the (6, 7) integer form
//                            only under zfunc 2 (less) with ztest 1, any other depth set-up runs
//                            the generic path for every pair.
#pragma once

#include <cstdint>

void PexaSpanFlatZ32(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
                     int32_t ztest, int32_t zwrite);
void PexaSpanFlatZ16(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
                     int32_t ztest, int32_t zwrite);

void PexaSpanFlatBlend32(void* dst, uint32_t colour, uint32_t count, int32_t srcFactor, int32_t dstFactor);
void PexaSpanFlatBlend16(void* dst, uint32_t colour, uint32_t count, int32_t srcFactor, int32_t dstFactor);

void PexaSpanFlatZBlend32(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count,
                          int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t srcFactor, int32_t dstFactor);
void PexaSpanFlatZBlend16(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count,
                          int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t srcFactor, int32_t dstFactor);
