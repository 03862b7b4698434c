#include "engine/Graphics/Renderers/PexaSpanConventions.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PexaSpanConventions, ZFunctions)
{
    // passes for (new < old, new == old, new > old)
    const struct { int32_t zfunc; bool less, equal, greater; } cases[] = {
        {0, false, false, false}, {1, true, true, true},   {2, true, false, false},
        {3, true, true, false},   {4, false, true, false}, {5, false, true, true},
        {6, false, false, true},  {7, true, false, true},  {8, false, false, false},
        {-1, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PexaZFuncPasses(c.zfunc, 10, 11), c.less) << c.zfunc;
        EXPECT_EQ(PexaZFuncPasses(c.zfunc, 11, 11), c.equal) << c.zfunc;
        EXPECT_EQ(PexaZFuncPasses(c.zfunc, 12, 11), c.greater) << c.zfunc;
    }
    // Comparisons are unsigned over the whole 0..32768 range.
    EXPECT_TRUE(PexaZFuncPasses(kPexaZGreater, 32768, 32767));

    // ztest other than 1 passes whatever the function; zwrite 1 stores only on a pass.
    uint16_t z = 100;
    EXPECT_FALSE(PexaZTestAndWrite(&z, 200, kPexaZNever, 1, 1));
    EXPECT_EQ(z, 100);
    EXPECT_TRUE(PexaZTestAndWrite(&z, 200, kPexaZNever, 0, 1));
    EXPECT_EQ(z, 200);
    EXPECT_TRUE(PexaZTestAndWrite(&z, 50, kPexaZLess, 1, 0));
    EXPECT_EQ(z, 200);
    EXPECT_TRUE(PexaZTestAndWrite(&z, 50, kPexaZLess, 1, 1));
    EXPECT_EQ(z, 50);
}

TEST(PexaSpanConventions, FixedPointAndFormats)
{
    const struct { float z; uint32_t word; } depths[] = {
        {0.0f, 0}, {1.0f, 32768}, {0.5f, 16384}, {0.25f, 8192}, {1.0f / 65536.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 32768},
    };
    for (const auto& d : depths) EXPECT_EQ(PexaDepthFromFloat(d.z) >> 16, d.word) << d.z;
    EXPECT_EQ(PexaDepthFromFloat(0.75f), 0x60000000u);

    EXPECT_EQ(PexaPackedTo555(0xFFFFFFFFu), 0x7FFF);
    EXPECT_EQ(PexaPackedTo555(0x00FF0000u), 0x7C00);
    EXPECT_EQ(PexaPackedTo555(0x0000FF00u), 0x03E0);
    EXPECT_EQ(PexaPackedTo555(0x000000FFu), 0x001F);
    EXPECT_EQ(PexaPackedTo555(0x80070707u), 0x0000);  // truncation, no rounding

    // The alpha blend divides by 256: full alpha takes 255 to 254, zero alpha does the same
    // to the destination.
    EXPECT_EQ(PexaBlendChannel(255, 0, 255), 254u);
    EXPECT_EQ(PexaBlendChannel(0, 255, 0), 254u);
    EXPECT_EQ(PexaBlendChannel(248, 248, 128), 247u);
    EXPECT_EQ(PexaClampByte(-3), 0);
    EXPECT_EQ(PexaClampByte(300), 255);
}

TEST(PexaSpanConventions, GenericPathOperands)
{
    // (1, 1) on a 16-bit target: each channel the clamped sum of colour and destination, bit 15
    // from the alpha sum.
    const struct { uint32_t colour; uint16_t old; bool bit15Alpha; uint16_t want; } cases[] = {
        {0x80102030u, 0x4210, false, 0x8000 | (18 << 10) | (20 << 5) | 22},  // 16+128, 32+128, 48+128
        {0x7FFF0000u, 0x4210, false, (31 << 10) | (16 << 5) | 16},           // red clamps, alpha 127
        {0x01000000u, 0x8000, true, 0x8000},                                  // 255 + 1 clamps to 255
        {0x01000000u, 0x8000, false, 0x0000},                                 // 0 + 1
    };
    for (const auto& c : cases) {
        uint8_t src[4], dst[4];
        PexaSpanOperandFromPacked(c.colour, src);
        PexaSpanOperandFrom555(c.old, c.bit15Alpha, dst);
        PexaBlendPixel(PexaGetBlendOperatorSwapped(kPexaBlendOne), PexaGetBlendOperatorSwapped(kPexaBlendOne), src,
                       dst, kPexaChannelMaskAll);
        EXPECT_EQ(PexaSpanResultTo555(dst), c.want) << std::hex << c.colour << " " << c.old;
    }
    uint8_t v[4];
    PexaSpanOperandFromPacked(0x11223344u, v);
    EXPECT_EQ(v[0], 0x11);
    EXPECT_EQ(v[3], 0x44);
    EXPECT_EQ(PexaSpanResultTo8888(v), 0x11223344u);
}
