/*
 * Weights the four bytes of a pixel by a blend factor and hands out the function that does so for
 * a given factor number. Most operators look their terms up in one shared pair of 256 x 256
 * tables, built on first use from the same double arithmetic; the saturate operator computes its
 * terms on the spot. A single array holds two runs of operators, first with the alpha in byte 3
 * and then with it in byte 0, and the two getters index into it.
 */
#include "engine/Graphics/Core/PexaBlend.h"

#include <bit>
#include <cmath>

namespace {

// The float nearest to 1/255, widened to double for every product below.
const double kK = static_cast<double>(std::bit_cast<float>(0x3B808081u));

// The product is truncated, not rounded: 128 weighted by 128 is 64.25 and gives 64. Because kK
// lies slightly above 1/255, a factor of 255 gives a hair more than v and truncates back to
// exactly v.
uint8_t TermDirect(uint32_t v, uint32_t f)
{
    double t = ((v * kK) * (f * kK)) * 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(t) & 0xFF);
}

// For f = 255 the weight comes out a tiny negative number, which truncates to 0. Value and factor
// 128 give 63.75, so 63; with the direct term's 64 the pair adds up to 127, one less than the
// value.
uint8_t TermInverse(uint32_t v, uint32_t f)
{
    double t = ((1.0 - f * kK) * (v * kK)) * 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(t) & 0xFF);
}

// The weight of the saturate factor: the smaller of the source alpha and one minus the
// destination alpha, the latter rounded to a float first (taken on equality).
double SaturateWeight(uint32_t sourceAlpha, uint32_t destAlpha)
{
    double a = sourceAlpha * kK;
    double b = static_cast<double>(static_cast<float>(1.0 - destAlpha * kK));
    return a < b ? a : b;
}

uint8_t TermSaturate(double g, uint32_t v)
{
    double t = (g * (v * kK)) * 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(t) & 0xFF);
}

// The direct and one-minus terms of every (value, factor byte) pair, worked out once.
struct TermTables {
    uint8_t direct[256][256];   // [factor byte][value]
    uint8_t inverse[256][256];  // [factor byte][value]
    TermTables()
    {
        for (uint32_t f = 0; f < 256; ++f)
            for (uint32_t v = 0; v < 256; ++v) {
                direct[f][v] = TermDirect(v, f);
                inverse[f][v] = TermInverse(v, f);
            }
    }
};

const TermTables& Tables()
{
    static const TermTables tables;
    return tables;
}

void OpZero(const uint8_t*, const uint8_t*, const uint8_t*, uint16_t* out)
{
    out[0] = out[1] = out[2] = out[3] = 0;
}

void OpOne(const uint8_t* v, const uint8_t*, const uint8_t*, uint16_t* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = v[i];
}

void OpDestColor(const uint8_t* v, const uint8_t*, const uint8_t* d, uint16_t* out)
{
    const auto& t = Tables();
    for (int i = 0; i < 4; ++i)
        out[i] = t.direct[d[i]][v[i]];
}

void OpSourceColor(const uint8_t* v, const uint8_t* s, const uint8_t*, uint16_t* out)
{
    const auto& t = Tables();
    for (int i = 0; i < 4; ++i)
        out[i] = t.direct[s[i]][v[i]];
}

void OpInvDestColor(const uint8_t* v, const uint8_t*, const uint8_t* d, uint16_t* out)
{
    const auto& t = Tables();
    for (int i = 0; i < 4; ++i)
        out[i] = t.inverse[d[i]][v[i]];
}

void OpInvSourceColor(const uint8_t* v, const uint8_t* s, const uint8_t*, uint16_t* out)
{
    const auto& t = Tables();
    for (int i = 0; i < 4; ++i)
        out[i] = t.inverse[s[i]][v[i]];
}

// The alpha-weighted operators, for an alpha byte at position A.
template <int A>
void OpSourceAlpha(const uint8_t* v, const uint8_t* s, const uint8_t*, uint16_t* out)
{
    // The factor byte is the first index, so one row serves all four bytes of the pixel.
    const uint8_t* row = Tables().direct[s[A]];
    for (int i = 0; i < 4; ++i)
        out[i] = row[v[i]];
}

template <int A>
void OpInvSourceAlpha(const uint8_t* v, const uint8_t* s, const uint8_t*, uint16_t* out)
{
    const uint8_t* row = Tables().inverse[s[A]];
    for (int i = 0; i < 4; ++i)
        out[i] = row[v[i]];
}

template <int A>
void OpDestAlpha(const uint8_t* v, const uint8_t*, const uint8_t* d, uint16_t* out)
{
    const uint8_t* row = Tables().direct[d[A]];
    for (int i = 0; i < 4; ++i)
        out[i] = row[v[i]];
}

template <int A>
void OpInvDestAlpha(const uint8_t* v, const uint8_t*, const uint8_t* d, uint16_t* out)
{
    const uint8_t* row = Tables().inverse[d[A]];
    for (int i = 0; i < 4; ++i)
        out[i] = row[v[i]];
}

// The alpha position gets a flat 255 whatever its value was; the other three bytes share the one
// weight.
template <int A>
void OpSourceAlphaSaturate(const uint8_t* v, const uint8_t* s, const uint8_t* d, uint16_t* out)
{
    double g = SaturateWeight(s[A], d[A]);
    for (int i = 0; i < 4; ++i)
        out[i] = (i == A) ? 255 : TermSaturate(g, v[i]);
}

// The order within each run of 11 must follow PexaBlendFactor. The per-byte operators are the same
// in both runs; those that read an alpha differ in its position.
const PexaBlendOperator kOperators[22] = {
    OpZero, OpOne, OpDestColor, OpSourceColor, OpInvDestColor, OpInvSourceColor,
    OpSourceAlpha<3>, OpInvSourceAlpha<3>, OpDestAlpha<3>, OpInvDestAlpha<3>, OpSourceAlphaSaturate<3>,
    OpZero, OpOne, OpDestColor, OpSourceColor, OpInvDestColor, OpInvSourceColor,
    OpSourceAlpha<0>, OpInvSourceAlpha<0>, OpDestAlpha<0>, OpInvDestAlpha<0>, OpSourceAlphaSaturate<0>,
};

}  // namespace

// The factor is used as an index without a check.
PexaBlendOperator PexaGetBlendOperator(int32_t factor)
{
    return kOperators[factor];
}

// Skips the alpha-last run: factor 6 reads entry 17, OpSourceAlpha<0>.
PexaBlendOperator PexaGetBlendOperatorSwapped(int32_t factor)
{
    return kOperators[factor + 11];
}
