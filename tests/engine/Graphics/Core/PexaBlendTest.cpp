/*
 * Compares the engine's blend operators with a reference model, byte by byte, then checks a few
 * results worked out by hand. Each operator weights a value pixel by a factor taken from the
 * source and destination pixels and writes four 16-bit terms; PexaBlendCombine adds two such sets
 * into bytes. Order 0 keeps alpha in byte 3, and order 1, the swapped operators, in byte 0.
 */
#include "engine/Graphics/Core/PexaBlend.h"
#include "tests/engine/Graphics/Core/PixelModel.h"

#include <gtest/gtest.h>

#include <random>

using namespace pixel_model;

namespace {

// Runs one engine operator and the model on the same pixels and compares the four terms.
void ExpectSameTerms(int order, int32_t factor, const uint8_t* v, const uint8_t* s, const uint8_t* d)
{
    PexaBlendOperator op = order == 0 ? PexaGetBlendOperator(factor) : PexaGetBlendOperatorSwapped(factor);
    // 999 is more than a byte can hold, so a term the operator fails to write cannot pass as a
    // result.
    uint16_t out[4] = {999, 999, 999, 999};
    op(v, s, d, out);
    for (int i = 0; i < 4; ++i) {
        uint16_t want = ModelTerm(order, factor, v, s, d, i);
        // ASSERT_EQ leaves only this helper: a mismatch reports its first wrong byte and the
        // caller's loops go on.
        ASSERT_EQ(out[i], want) << "order " << order << " factor " << factor << " byte " << i << " value "
                                << int(v[i]) << " src " << int(s[0]) << "," << int(s[1]) << "," << int(s[2]) << ","
                                << int(s[3]) << " dst " << int(d[0]) << "," << int(d[1]) << "," << int(d[2]) << ","
                                << int(d[3]);
    }
}

}  // namespace

TEST(PexaBlend, OperatorsMatchTheFloatFormulaForEveryValueAndFactorByte)
{
    // Every (value byte, factor byte) pair, with the factor byte in every position of both
    // pixels, for both byte orders and all eleven factors.
    for (int order = 0; order < 2; ++order)
        for (int32_t factor = 0; factor < kPexaBlendFactorCount; ++factor)
            for (int f = 0; f < 256; ++f)
                for (int v = 0; v < 256; ++v) {
                    const uint8_t value[4] = {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
                    // 255 - f never equals f, so an operator that takes its factor from the wrong
                    // pixel gets a different weight.
                    const uint8_t other = uint8_t(255 - f);
                    const uint8_t src[4] = {uint8_t(f), uint8_t(f), uint8_t(f), uint8_t(f)};
                    const uint8_t dst[4] = {other, other, other, other};
                    ExpectSameTerms(order, factor, value, src, dst);
                    ExpectSameTerms(order, factor, value, dst, src);
                }
}

// Saturate weights colour by the smaller of source alpha and 255 minus destination alpha. In the
// test above those two are equal, so the alphas have to vary independently here.
TEST(PexaBlend, SaturateOperatorMatchesForAlphaPairs)
{
    for (int order = 0; order < 2; ++order) {
        const int a = order == 0 ? 3 : 0;
        // Destination alpha takes each value from 0 to 8, then steps by 7 up to 253, then ends
        // with 254 and 255, which keeps the run short but covers both ends.
        for (int sa = 0; sa < 256; ++sa)
            for (int da = 0; da < 256; da += (da < 8 || da > 247) ? 1 : 7)
                for (int v = 0; v < 256; ++v) {
                    uint8_t value[4] = {uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A), uint8_t(v)};
                    // The colour bytes are small and distinct, so reading alpha from the wrong
                    // position gives a wrong weight for most pairs.
                    uint8_t src[4] = {1, 2, 3, 4};
                    uint8_t dst[4] = {5, 6, 7, 8};
                    src[a] = uint8_t(sa);
                    dst[a] = uint8_t(da);
                    ExpectSameTerms(order, kPexaBlendSourceAlphaSaturate, value, src, dst);
                }
    }
}

TEST(PexaBlend, OperatorsMatchOnRandomPixels)
{
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(127);
    for (int n = 0; n < 20000; ++n) {
        uint8_t px[12];
        for (auto& b : px)
            b = uint8_t(rng());
        for (int order = 0; order < 2; ++order)
            for (int32_t factor = 0; factor < kPexaBlendFactorCount; ++factor)
                ExpectSameTerms(order, factor, px, px + 4, px + 8);
    }
}

TEST(PexaBlend, WorkedValues)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    uint16_t out[4];

    // Source colour: value 200 weighted by a source byte of 100.
    const uint8_t v200[4] = {200, 200, 200, 200};
    const uint8_t s100[4] = {100, 100, 100, 100};
    PexaGetBlendOperator(kPexaBlendSourceColor)(v200, s100, zero, out);
    // 200 * 100 / 255 is 78.4, stored as 78.
    EXPECT_EQ(out[0], 78);

    // One minus source alpha: 255 with alpha 254 gives 0, not 1.
    const uint8_t v255[4] = {255, 255, 255, 255};
    const uint8_t s254[4] = {0, 0, 0, 254};
    PexaGetBlendOperator(kPexaBlendInvSourceAlpha)(v255, s254, zero, out);
    // Exact arithmetic would give 255 * 1 / 255 = 1, so an integer shortcut for the formula can
    // fail here.
    EXPECT_EQ(out[0], 0);
    const uint8_t s254first[4] = {254, 0, 0, 0};
    PexaGetBlendOperatorSwapped(kPexaBlendInvSourceAlpha)(v255, s254first, zero, out);
    EXPECT_EQ(out[3], 0);

    // Saturate: the alpha term is 255 whatever the value, in the order's alpha position.
    const uint8_t v10[4] = {10, 20, 30, 40};
    const uint8_t s[4] = {1, 2, 3, 200};
    const uint8_t d[4] = {4, 5, 6, 100};
    // The colour weight is min(200, 255 - 100) = 155, so the first term is about 10 * 155 / 255 =
    // 6.
    PexaGetBlendOperator(kPexaBlendSourceAlphaSaturate)(v10, s, d, out);
    EXPECT_EQ(out[3], 255);
    EXPECT_NE(out[0], 255);
    PexaGetBlendOperatorSwapped(kPexaBlendSourceAlphaSaturate)(v10, s, d, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_NE(out[3], 255);

    // One copies, zero clears.
    PexaGetBlendOperator(kPexaBlendOne)(v10, s, d, out);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 4)), (std::vector<uint16_t>{10, 20, 30, 40}));
    PexaGetBlendOperatorSwapped(kPexaBlendZero)(v10, s, d, out);
    EXPECT_EQ((std::vector<uint16_t>(out, out + 4)), (std::vector<uint16_t>{0, 0, 0, 0}));
}

TEST(PexaBlend, CombineClampsAndHonoursTheChannelMask)
{
    const uint16_t s[4] = {200, 10, 255, 0};
    const uint16_t d[4] = {100, 20, 255, 0};
    // The mask's top eight bits belong to byte 0 and its lowest eight to byte 3. One set bit
    // enables the whole byte, as 0x00010000 does for byte 1. The sums 300 and 510 clamp to 255.
    const struct {
        uint32_t mask;
        uint8_t want[4];
    } cases[] = {
        {0xFFFFFFFFu, {255, 30, 255, 0}},
        {0xFF000000u, {255, 9, 9, 9}},
        {0x00010000u, {9, 30, 9, 9}},
        {0x000000FFu, {9, 9, 9, 0}},
        {0x00000000u, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        // Masked bytes must keep what the destination held, so a 9 left in place shows that
        // nothing was written.
        uint8_t out[4] = {9, 9, 9, 9};
        PexaBlendCombine(s, d, c.mask, out);
        EXPECT_EQ((std::vector<uint8_t>(out, out + 4)), (std::vector<uint8_t>(c.want, c.want + 4)))
            << std::hex << c.mask;
    }
}
