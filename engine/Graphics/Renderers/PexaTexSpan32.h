// Textured span fillers for 32-bit 0xAARRGGBB targets: one scanline of a textured triangle,
// with perspective-correct texture coordinates, from a tile of 32-bit 0xAARRGGBB texels (the
// 32x32 members) or of 1-5-5-5 texels (the 32x16 members, channels widened as c5 << 3, alpha
// 255 where bit 15 is set, else 0).
//
// Arguments, colour of a pixel and the choice of path as for the 16-bit targets
// (PexaTexSpan16.h). What differs is the store:
//   (1, 0)   r << 16 | g << 8 | b with alpha byte 0; the 32x32 decal members store the texel
//            word whole, alpha byte included.
//   (6, 7)   every pixel, whatever its alpha: each channel (c * a + d * (255 - a)) >> 8 from the
//            target's 8-bit channel d, alpha byte 0.
//   others   the generic path on the source colour a << 24 | c and the target word unchanged,
//            alpha included; the four sums are stored into the four bytes of the pixel.
#pragma once

#include <cstdint>

void PexaTexSpanGouraudZ32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlatZ32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecalZ32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraud32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlat32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecal32x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraudZ32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlatZ32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecalZ32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor);

void PexaTexSpanGouraud32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanFlat32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor);
void PexaTexSpanDecal32x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor);
