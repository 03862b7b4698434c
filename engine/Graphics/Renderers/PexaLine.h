// Line drawers: one straight line of one packed colour 0xAARRGGBB into a 32-bit 0xAARRGGBB or
// 16-bit 5-5-5 target, rows pitch bytes apart, optionally with a depth interpolated from z0 to
// z1 and tested against the z-buffer (rows zpitch bytes apart).
//
// The end points (target pixel coordinates, taken as 16-bit signed values) lie inside the
// target. The line steps along its longer axis one pixel at a time and along the other when
// its error term (starting at n / 2, n the longer extent) exceeds n, and plots n + 1 pixels
// from (x0, y0) to (x1, y1), each once; equal end points plot one.
//
// (1, 0) stores the colour opaquely (32-bit: the whole word; 16-bit: its 5-5-5 form, bit 15
// clear). Every other pair, (6, 7) included, runs the generic path with the colour word as
// source operand and the target word (16-bit: channels c5 << 3, alpha 0) as destination.
//
// Depth: z starts at trunc(z0 * 2^31) and grows by trunc((z1 - z0) * 2^31) / n with every step
// of the longer axis; each plot, the end point's included, first runs the full depth test of
// the word z >> 16 (no fast path).
#pragma once

#include <cstdint>

void PexaDrawLine32(void* target, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                    int32_t srcFactor, int32_t dstFactor);
void PexaDrawLine16(void* target, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                    int32_t srcFactor, int32_t dstFactor);

void PexaDrawLineZ32(void* target, int32_t pitch, int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1,
                     uint32_t colour, int32_t srcFactor, int32_t dstFactor, void* zbuffer, int32_t zpitch,
                     int32_t zfunc, int32_t ztest, int32_t zwrite);
void PexaDrawLineZ16(void* target, int32_t pitch, int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1,
                     uint32_t colour, int32_t srcFactor, int32_t dstFactor, void* zbuffer, int32_t zpitch,
                     int32_t zfunc, int32_t ztest, int32_t zwrite);

// The total depth change of a line, trunc((z1 - z0) * 2^31) as a signed 32-bit value. The
// difference is taken in double precision, where the difference of two floats of [0, 1] is
// exact unless their magnitudes lie more than 2^29 apart, so the result is the truncated real
// difference. A change that does not fit (a whole 1.0, z0 = 0 and z1 = 1) is taken as the
// nearest end of the signed range; not a number gives 0.
int32_t PexaLineDepthChange(float z0, float z1);
