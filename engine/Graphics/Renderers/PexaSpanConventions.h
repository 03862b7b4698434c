// What every span filler, line drawer and canvas blit of the software renderer shares: the two
// target formats, the 16-bit z-buffer with its compare functions, and the fixed-point formats.
//
// Targets:
//  - 32-bit: one word 0xAARRGGBB per pixel (bytes B, G, R, A in memory).
//  - 16-bit: one 5-5-5 word per pixel, red in bits 10-14, green 5-9, blue 0-4. An 8-bit channel
//    becomes c >> 3 (truncated); a 5-bit channel read back for blending is c5 << 3.
// Blend pairs: (1, 0) stores opaquely, (6, 7) blends in integer arithmetic with a divisor of 256,
// every other pair runs the per-pixel blend operators (engine/Graphics/Core/PexaBlend.h).
// Fixed point: colours 16.16, depth z * 2^31 (the stored word is z >> 16, 0..32768), blit
// stepping 16.16, texture coordinates 12.20.
#pragma once

#include "engine/Graphics/Core/PexaBlend.h"

#include <cstdint>

enum PexaZFunc : int32_t {
    kPexaZNever = 0,
    kPexaZAlways = 1,
    kPexaZLess = 2,
    kPexaZLessEqual = 3,
    kPexaZEqual = 4,
    kPexaZGreaterEqual = 5,
    kPexaZGreater = 6,
    kPexaZNotEqual = 7,
};

// Whether a pixel with depth word newZ passes against the stored word oldZ. A zfunc outside 0-7
// passes nothing.
constexpr bool PexaZFuncPasses(int32_t zfunc, uint32_t newZ, uint32_t oldZ)
{
    switch (zfunc) {
    case kPexaZNever: return false;
    case kPexaZAlways: return true;
    case kPexaZLess: return newZ < oldZ;
    case kPexaZLessEqual: return newZ <= oldZ;
    case kPexaZEqual: return newZ == oldZ;
    case kPexaZGreaterEqual: return newZ >= oldZ;
    case kPexaZGreater: return newZ > oldZ;
    case kPexaZNotEqual: return newZ != oldZ;
    default: return false;
    }
}

// The depth test of one pixel: with ztest 1 the z function decides, with any other ztest the
// pixel passes. A passing pixel stores its word when zwrite is 1.
inline bool PexaZTestAndWrite(uint16_t* zword, uint32_t newZ, int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    if (ztest == 1 && !PexaZFuncPasses(zfunc, newZ, *zword)) return false;
    if (zwrite == 1) *zword = static_cast<uint16_t>(newZ);
    return true;
}

// A float depth in [0, 1] as the 2^31 fixed-point value, truncated: (integer)(z * 2147483648.0).
// The conversion behaves as the processor's 32-bit float-to-integer conversion does: a value
// outside the signed 32-bit range (1.0 itself gives 2^31) or not a number gives 0x80000000.
inline uint32_t PexaDepthFromFloat(float z)
{
    const double v = static_cast<double>(z) * 2147483648.0;
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// A packed colour 0xAARRGGBB as a 5-5-5 word, bit 15 clear.
constexpr uint16_t PexaPackedTo555(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F));
}

// The (6, 7) integer blend of one 8-bit channel: (c * a + d * (255 - a)) >> 8.
constexpr uint32_t PexaBlendChannel(uint32_t c, uint32_t d, uint32_t a)
{
    return (c * a + d * (255 - a)) >> 8;
}

// Clamps a signed sum of two blend terms to a byte.
constexpr uint8_t PexaClampByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The generic blend path of the span fillers, line drawers and textured spans works on
// alpha-first operands (bytes A, R, G, B) with the operators of PexaGetBlendOperatorSwapped:
// s = src(source, source, destination), t = dst(destination, source, destination), each byte the
// sum clamped to 0..255 (PexaBlendPixel). The canvas blits use the canvas-order set instead.

// A packed colour 0xAARRGGBB, or a 32-bit target word, as an alpha-first operand.
inline void PexaSpanOperandFromPacked(uint32_t c, uint8_t out[4])
{
    out[0] = static_cast<uint8_t>(c >> 24);
    out[1] = static_cast<uint8_t>(c >> 16);
    out[2] = static_cast<uint8_t>(c >> 8);
    out[3] = static_cast<uint8_t>(c);
}

// A 16-bit target pixel as an alpha-first operand: channels c5 << 3; alpha 255 where bit 15 is
// set if the family reads it (flat and gouraud spans), else 0 (lines, textured spans).
inline void PexaSpanOperandFrom555(uint16_t p, bool alphaFromBit15, uint8_t out[4])
{
    out[0] = alphaFromBit15 && (p & 0x8000) ? 255 : 0;
    out[1] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
    out[2] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
    out[3] = static_cast<uint8_t>((p & 0x1F) << 3);
}

// Generic results back into the targets: a 32-bit word with all four bytes; a 5-5-5 word with
// bit 15 set when the alpha result is 128 or more.
constexpr uint32_t PexaSpanResultTo8888(const uint8_t v[4])
{
    return (static_cast<uint32_t>(v[0]) << 24) | (static_cast<uint32_t>(v[1]) << 16) |
           (static_cast<uint32_t>(v[2]) << 8) | v[3];
}
constexpr uint16_t PexaSpanResultTo555(const uint8_t v[4])
{
    return static_cast<uint16_t>(((v[1] >> 3) << 10) | ((v[2] >> 3) << 5) | (v[3] >> 3) | (v[0] >= 128 ? 0x8000 : 0));
}

