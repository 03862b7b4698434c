// Pixel operations that the untextured span fillers and the line drawers share, for the two
// target formats: the opaque store of a packed colour, the (6, 7) integer blend and the generic
// blend path through the alpha-first operators.
#pragma once

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"

#include <cstdint>

namespace PexaSpanPixel {

// Wrapping 32-bit arithmetic on the signed fixed-point values (steps are added modulo 2^32).
constexpr int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// 32-bit target: 0xAARRGGBB.
struct Target32 {
    using Word = uint32_t;
    static constexpr int32_t kSize = 4;
    // A packed colour stored opaquely: the whole word, alpha byte included.
    static Word Packed(uint32_t colour) { return colour; }
    // The (6, 7) blend of channels r, g, b at alpha a over the target word; alpha byte 0.
    static Word Alpha(uint32_t r, uint32_t g, uint32_t b, uint32_t a, Word old)
    {
        return (PexaBlendChannel(r, (old >> 16) & 0xFF, a) << 16) | (PexaBlendChannel(g, (old >> 8) & 0xFF, a) << 8) |
               PexaBlendChannel(b, old & 0xFF, a);
    }
    // The target word as the generic path's destination operand: unchanged, alpha included.
    static void Operand(Word old, bool /*alphaFromBit15*/, uint8_t out[4]) { PexaSpanOperandFromPacked(old, out); }
    static Word Result(const uint8_t v[4]) { return PexaSpanResultTo8888(v); }
};

// 16-bit target: 5-5-5, read back as c5 << 3.
struct Target16 {
    using Word = uint16_t;
    static constexpr int32_t kSize = 2;
    static Word Packed(uint32_t colour) { return PexaPackedTo555(colour); }
    static Word Alpha(uint32_t r, uint32_t g, uint32_t b, uint32_t a, Word old)
    {
        const uint32_t rr = PexaBlendChannel(r, ((old >> 10) & 0x1F) << 3, a) >> 3;
        const uint32_t gg = PexaBlendChannel(g, ((old >> 5) & 0x1F) << 3, a) >> 3;
        const uint32_t bb = PexaBlendChannel(b, (old & 0x1F) << 3, a) >> 3;
        return static_cast<Word>((rr << 10) | (gg << 5) | bb);
    }
    static void Operand(Word old, bool alphaFromBit15, uint8_t out[4]) { PexaSpanOperandFrom555(old, alphaFromBit15, out); }
    static Word Result(const uint8_t v[4]) { return PexaSpanResultTo555(v); }
};

// The generic blend path: the two alpha-first operators of a pair, looked up once per call,
// applied to a packed source colour and a target pixel.
struct Generic {
    PexaBlendOperator src;
    PexaBlendOperator dst;

    Generic(int32_t srcFactor, int32_t dstFactor)
        : src(PexaGetBlendOperatorSwapped(srcFactor)), dst(PexaGetBlendOperatorSwapped(dstFactor))
    {
    }

    // alphaFromBit15: whether a 16-bit target pixel's bit 15 reads as destination alpha 255.
    template <class T>
    typename T::Word Blend(uint32_t colour, typename T::Word old, bool alphaFromBit15) const
    {
        uint8_t s[4];
        uint8_t d[4];
        PexaSpanOperandFromPacked(colour, s);
        T::Operand(old, alphaFromBit15, d);
        PexaBlendPixel(src, dst, s, d, kPexaChannelMaskAll);
        return T::Result(d);
    }
};

}  // namespace PexaSpanPixel
