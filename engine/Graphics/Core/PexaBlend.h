// Blend factors and the per-pixel blend operators that implement them.
//
// A pixel is four bytes. Canvases keep them in the order red, green, blue, alpha (alpha is
// byte 3, "alpha-last"); the software renderer's span colours and targets keep the alpha in
// byte 0 and the colour in bytes 1 to 3 ("alpha-first"). An operator weights the bytes of one
// pixel (the value) by its factor, reading the factor from the source or destination pixel,
// and writes four terms of 0-255, one per byte position. A blend adds the source term and the
// destination term per byte and clamps the sum to 255.
#pragma once

#include <cstdint>

enum PexaBlendFactor : int32_t {
    kPexaBlendZero = 0,
    kPexaBlendOne = 1,
    kPexaBlendDestColor = 2,
    kPexaBlendSourceColor = 3,
    kPexaBlendInvDestColor = 4,
    kPexaBlendInvSourceColor = 5,
    kPexaBlendSourceAlpha = 6,
    kPexaBlendInvSourceAlpha = 7,
    kPexaBlendDestAlpha = 8,
    kPexaBlendInvDestAlpha = 9,
    kPexaBlendSourceAlphaSaturate = 10,
};

constexpr int32_t kPexaBlendFactorCount = 11;

// Channel write mask: bits 24-31 enable byte 0, bits 16-23 byte 1, bits 8-15 byte 2 and
// bits 0-7 byte 3 (any non-zero bit of the group enables it). A disabled byte keeps the
// destination's value.
constexpr uint32_t kPexaChannelMaskAll = 0xFFFFFFFFu;

// (value, source, destination, out): out receives value's four bytes weighted by the factor.
using PexaBlendOperator = void (*)(const uint8_t* value, const uint8_t* source, const uint8_t* destination,
                                   uint16_t* out);

// The alpha-last (canvas order) operator of a factor 0-10. Any other factor is the caller's fault.
PexaBlendOperator PexaGetBlendOperator(int32_t factor);
// The alpha-first (renderer order) operator of a factor 0-10.
PexaBlendOperator PexaGetBlendOperatorSwapped(int32_t factor);

// Whether byte i (0-3) of a pixel is written under a channel mask.
constexpr bool PexaChannelEnabled(uint32_t mask, int i)
{
    return ((mask >> (24 - 8 * i)) & 0xFFu) != 0;
}

// Combines a source and a destination term set into out under a channel mask: each enabled
// byte becomes the sum clamped to 0-255; disabled bytes are left as they are.
inline void PexaBlendCombine(const uint16_t* s, const uint16_t* d, uint32_t mask, uint8_t* out)
{
    for (int i = 0; i < 4; ++i) {
        if (!PexaChannelEnabled(mask, i))
            continue;
        int32_t sum = static_cast<int16_t>(static_cast<uint16_t>(s[i] + d[i]));
        out[i] = static_cast<uint8_t>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
}

// Blends one source pixel into one destination pixel through two operators, under a mask.
inline void PexaBlendPixel(PexaBlendOperator srcOp, PexaBlendOperator dstOp, const uint8_t* src, uint8_t* dst,
                           uint32_t mask)
{
    uint16_t s[4];
    uint16_t d[4];
    srcOp(src, src, dst, s);
    dstOp(dst, src, dst, d);
    PexaBlendCombine(s, d, mask, dst);
}
