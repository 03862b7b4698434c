/*
 * Checks 24 textured span fillers, one for each mix of shading, depth use, target width and texel
 * format, against a per-pixel model and against words worked out by hand. A TSpan goes to Engine,
 * which picks the filler from tables, and to Model, which gets its coordinates from
 * ModelCoordinates, fetches through ModelTexel, then shades and blends. Coordinates are divided by
 * 1/w at the start and at the end of each run of eight pixels or shorter rest, and are linear
 * between. Draw adapts a row to the target's width so that both sides work on the same words.
 */
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaTexSpan16.h"
#include "engine/Graphics/Renderers/PexaTexSpan32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// The tests cast 0 to 2 to this type, so the values must stay dense. Gouraud steps its colour and
// specular terms along the span, flat keeps them constant, and decal uses the texel as it is.
enum class Shade { Gouraud = 0, Flat = 1, Decal = 2 };

// The values ending in 1 belong to the position count pixels after the start, one past the last
// pixel. Gouraud colours and specular terms are 16.16, while flat ones use just their low 16 bits.
// The pitch is given as the base-2 logarithm of a row's bytes.
struct TSpan {
    bool target16, texel1555;
    Shade shade;
    bool depth;
    int32_t umask, vmask, pitchShift;
    int32_t uw0, vw0, w0, uw1, vw1, w1;
    int32_t A, R, G, B, dA, dR, dG, dB, SR, SG, SB, dSR, dSG, dSB;
    uint32_t z;
    int32_t dz, zfunc, ztest, zwrite;
    int32_t count, sf, df;
};

// The engine's members of each kind, by target and texel format: [16-bit target][1-5-5-5 texels].
template <typename Member>
using ByFormat = const Member[2][2];

// The element type comes from one function, so the other three must have exactly its signature or
// the table does not compile. The same holds for the five tables below.
ByFormat<decltype(&PexaTexSpanGouraudZ16x32)> kGouraudZ = {{PexaTexSpanGouraudZ32x32, PexaTexSpanGouraudZ32x16},
                                                             {PexaTexSpanGouraudZ16x32, PexaTexSpanGouraudZ16x16}};
ByFormat<decltype(&PexaTexSpanFlatZ16x32)> kFlatZ = {{PexaTexSpanFlatZ32x32, PexaTexSpanFlatZ32x16},
                                                     {PexaTexSpanFlatZ16x32, PexaTexSpanFlatZ16x16}};
ByFormat<decltype(&PexaTexSpanDecalZ16x32)> kDecalZ = {{PexaTexSpanDecalZ32x32, PexaTexSpanDecalZ32x16},
                                                       {PexaTexSpanDecalZ16x32, PexaTexSpanDecalZ16x16}};
ByFormat<decltype(&PexaTexSpanGouraud16x32)> kGouraud = {{PexaTexSpanGouraud32x32, PexaTexSpanGouraud32x16},
                                                         {PexaTexSpanGouraud16x32, PexaTexSpanGouraud16x16}};
ByFormat<decltype(&PexaTexSpanFlat16x32)> kFlat = {{PexaTexSpanFlat32x32, PexaTexSpanFlat32x16},
                                                   {PexaTexSpanFlat16x32, PexaTexSpanFlat16x16}};
ByFormat<decltype(&PexaTexSpanDecal16x32)> kDecal = {{PexaTexSpanDecal32x32, PexaTexSpanDecal32x16},
                                                     {PexaTexSpanDecal16x32, PexaTexSpanDecal16x16}};

// Calls the engine's member for a span.
void Engine(const TSpan& s, void* dst, const void* texels, void* zrow)
{
    const int t = s.target16 ? 1 : 0, x = s.texel1555 ? 1 : 0;
    // Gouraud passes channels with steps, flat passes channels without, and decal passes neither.
    // The depth variants insert their six arguments just before count, sf and df, which close the
    // list in all six calls.
    switch (s.shade) {
    case Shade::Gouraud:
        if (s.depth)
            kGouraudZ[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, s.A, s.R,
                            s.G, s.B, s.dA, s.dR, s.dG, s.dB, s.SR, s.SG, s.SB, s.dSR, s.dSG, s.dSB, zrow, s.z, s.dz,
                            s.zfunc, s.ztest, s.zwrite, s.count, s.sf, s.df);
        else
            kGouraud[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, s.A, s.R,
                           s.G, s.B, s.dA, s.dR, s.dG, s.dB, s.SR, s.SG, s.SB, s.dSR, s.dSG, s.dSB, s.count, s.sf, s.df);
        break;
    case Shade::Flat:
        if (s.depth)
            kFlatZ[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, s.A, s.R, s.G,
                         s.B, s.SR, s.SG, s.SB, zrow, s.z, s.dz, s.zfunc, s.ztest, s.zwrite, s.count, s.sf, s.df);
        else
            kFlat[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, s.A, s.R, s.G,
                        s.B, s.SR, s.SG, s.SB, s.count, s.sf, s.df);
        break;
    case Shade::Decal:
        if (s.depth)
            kDecalZ[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, zrow, s.z,
                          s.dz, s.zfunc, s.ztest, s.zwrite, s.count, s.sf, s.df);
        else
            kDecal[t][x](dst, texels, s.umask, s.vmask, s.pitchShift, s.uw0, s.vw0, s.w0, s.uw1, s.vw1, s.w1, s.count, s.sf,
                         s.df);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// A small reference model of the textured spans, written from the formulas with 64-bit
// arithmetic brought back to 32 bits where the fillers wrap.

int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The texel coordinates (12.20) of every pixel of a span, in order.
std::vector<std::pair<int32_t, int32_t>> ModelCoordinates(const TSpan& s)
{
    // Returns exactly count pairs and needs a count above 0, because it divides by it; Model
    // returns before the call for an empty span.
    std::vector<std::pair<int32_t, int32_t>> out;
    const int32_t n = s.count;
    // Differences wrap to 32 bits before the division, and the quotient is cut towards zero.
    const int32_t su = W(int64_t(s.uw1) - s.uw0) / n, sv = W(int64_t(s.vw1) - s.vw0) / n, sw = W(int64_t(s.w1) - s.w0) / n;
    const int32_t su8 = W(int64_t(su) * 8), sv8 = W(int64_t(sv) * 8), sw8 = W(int64_t(sw) * 8);
    // The divisor is 1/w without its low nine bits, which makes the quotient a count of quarter
    // texels: 5.5 texels at 1/w = 1 << 30 give 22. Multiplying by 1 << 18 turns that into 12.20. A
    // w below 512 would make the divisor zero.
    auto anchor = [](int32_t uw, int32_t w) { return W(int64_t(uw / (w >> 9)) * (1 << 18)); };
    int32_t uw = s.uw0, vw = s.vw0, w = s.w0;
    int32_t u = anchor(uw, w), v = anchor(vw, w);
    // One pair of divisions serves eight pixels, as the end of a block is the start of the next.
    // With 16 pixels from 0 to 32 texels and 1/w falling to a quarter, the middle anchor is 6.25,
    // so the first block steps by 0.78 and the second by 3.22 texels.
    for (int32_t b = 0; b < n / 8; ++b) {
        uw = W(int64_t(uw) + su8);
        vw = W(int64_t(vw) + sv8);
        w = W(int64_t(w) + sw8);
        const int32_t un = anchor(uw, w), vn = anchor(vw, w);
        // The shift rounds down, whereas the remainder below divides and cuts towards zero: a
        // difference of -9 gives -2 here, while -9 / 8 would give -1. The two must not be made
        // alike.
        const int32_t du = W(int64_t(un) - u) >> 3, dv = W(int64_t(vn) - v) >> 3;
        for (int32_t k = 0; k < 8; ++k) out.emplace_back(W(u + int64_t(k) * du), W(v + int64_t(k) * dv));
        u = un;
        v = vn;
    }
    // One to seven pixels are left over. Their end point is projected from the last block's end by
    // r single steps, then divided like any other anchor. With count 5 the end comes to 31.75
    // texels, so the step is 6.35 and the columns are 0, 6, 12, 19 and 25.
    const int32_t r = n % 8;
    if (r > 0) {
        const int32_t wE = W(w + int64_t(r) * (sw8 >> 3));
        const int32_t uE = anchor(W(uw + int64_t(r) * (su8 >> 3)), wE);
        const int32_t vE = anchor(W(vw + int64_t(r) * (sv8 >> 3)), wE);
        const int32_t du = W(int64_t(uE) - u) / r, dv = W(int64_t(vE) - v) / r;
        for (int32_t k = 0; k < r; ++k) out.emplace_back(W(u + int64_t(k) * du), W(v + int64_t(k) * dv));
    }
    return out;
}

// The raw word is kept beside the channels because a decal of matching format stores it unchanged.
// Channels from 1-5-5-5 texels are widened by a shift and reach 248 at most.
struct Texel {
    uint32_t word, r, g, b, a;
};

// Column (u >> 20) & umask of row (v >> 20) & vmask.
Texel ModelTexel(const TSpan& s, const std::vector<uint8_t>& tile, int32_t u, int32_t v)
{
    // The masks wrap coordinates, which needs sizes that are powers of two: column 70 in a width
    // of 64 becomes 6. The signed shift keeps the sign, so -1 becomes 63.
    const uint32_t col = uint32_t(u >> 20) & uint32_t(s.umask), row = uint32_t(v >> 20) & uint32_t(s.vmask);
    // The row is scaled by the pitch in bytes, not by the width, so rows may carry padding.
    const size_t at = (size_t(row) << s.pitchShift) + col * (s.texel1555 ? 2 : 4);
    if (s.texel1555) {
        const uint32_t t = uint32_t(tile[at]) | uint32_t(tile[at + 1]) << 8;
        return {t, ((t >> 10) & 31) << 3, ((t >> 5) & 31) << 3, (t & 31) << 3, (t & 0x8000) ? 255u : 0u};
    }
    const uint32_t t = uint32_t(tile[at]) | uint32_t(tile[at + 1]) << 8 | uint32_t(tile[at + 2]) << 16 | uint32_t(tile[at + 3]) << 24;
    return {t, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF, t >> 24};
}

// Looks at the low 16 bits as an unsigned number, so a negative sum saturates high: 127 - 128 is
// -1, reads as 65535 and gives 255, not 0.
uint32_t Sat(int64_t sum)
{
    const uint32_t low = uint32_t(sum) & 0xFFFF;
    return low > 255 ? 255 : low;
}

uint32_t ModelZPass(const TSpan& s, uint32_t key, uint16_t old)
{
    switch (s.zfunc) {
    case 1: return true;
    case 2: return key < old;
    case 3: return key <= old;
    case 4: return key == old;
    case 5: return key >= old;
    case 6: return key > old;
    case 7: return key != old;
    default: return false;
    }
}

void Model(const TSpan& s, const std::vector<uint8_t>& tile, std::vector<uint32_t>& px, std::vector<uint16_t>& zs)
{
    // Has to come before the coordinates are computed, as they divide by count.
    if (s.count <= 0) return;
    const auto uv = ModelCoordinates(s);
    // The opaque and alpha routes are special cases with their own arithmetic. With depth, both
    // need function 2 and the test on, and opaque also needs zwrite 1; a span that misses out goes
    // through the blend operators, which can store another word for the same pair.
    const bool opaquePair = s.sf == 1 && s.df == 0, alphaPair = s.sf == 6 && s.df == 7;
    const bool less = !s.depth || (s.zfunc == 2 && s.ztest == 1);
    const bool opaque = less && opaquePair && (!s.depth || s.zwrite == 1);
    const bool alpha = less && alphaPair;
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.depth) {
            // The multiplication wraps in unsigned arithmetic, so a negative dz lowers the key as
            // it should.
            const uint32_t key = uint32_t(s.z + uint64_t(i) * uint32_t(s.dz)) >> 16;
            const bool pass = s.ztest == 1 ? ModelZPass(s, key, zs[size_t(i)]) : true;
            if (!pass) continue;
            // The depth is stored before the texel is looked at. A clear texel that is skipped
            // further down has therefore still written its depth.
            if (s.zwrite == 1 || opaque) zs[size_t(i)] = uint16_t(key);
        }
        const Texel t = ModelTexel(s, tile, uv[size_t(i)].first, uv[size_t(i)].second);
        uint32_t c[3], a;
        if (s.shade == Shade::Gouraud) {
            // The step is applied in 16.16 and wrapped to 32 bits before the fraction is dropped.
            // The integer part stays signed and may lie outside 0..255; Sat deals with that per
            // channel.
            const int64_t C[3] = {W(s.R + int64_t(i) * s.dR) >> 16, W(s.G + int64_t(i) * s.dG) >> 16, W(s.B + int64_t(i) * s.dB) >> 16};
            const int64_t S[3] = {W(s.SR + int64_t(i) * s.dSR) >> 16, W(s.SG + int64_t(i) * s.dSG) >> 16, W(s.SB + int64_t(i) * s.dSB) >> 16};
            const uint32_t tc[3] = {t.r, t.g, t.b};
            for (int k = 0; k < 3; ++k) c[k] = Sat(((tc[k] * C[k]) >> 8) + S[k]);
            // The divisor is 256, so texel alpha 255 times 255 gives 254. Alpha gets no specular
            // term and is not saturated.
            a = uint32_t((t.a * int64_t(W(s.A + int64_t(i) * s.dA) >> 16)) >> 8);
        } else if (s.shade == Shade::Flat) {
            // Whatever stands in the high halves is ignored: 0x7FFF00FF counts as 255.
            const uint32_t C[3] = {uint32_t(s.R) & 0xFFFF, uint32_t(s.G) & 0xFFFF, uint32_t(s.B) & 0xFFFF};
            const uint32_t S[3] = {uint32_t(s.SR) & 0xFFFF, uint32_t(s.SG) & 0xFFFF, uint32_t(s.SB) & 0xFFFF};
            const uint32_t tc[3] = {t.r, t.g, t.b};
            for (int k = 0; k < 3; ++k) c[k] = Sat(S[k] + ((tc[k] * C[k]) >> 8));
            a = (t.a * (uint32_t(s.A) & 0xFFFF)) >> 8;
        } else {
            c[0] = t.r; c[1] = t.g; c[2] = t.b;
            a = t.a;
        }
        uint32_t& p = px[size_t(i)];
        uint32_t d[4];  // A, R, G, B of the target
        // A 16-bit target counts as having alpha 0 even where its bit 15 is set, so a factor taken
        // from destination alpha sees 0.
        if (s.target16) {
            d[0] = 0; d[1] = ((p >> 10) & 31) << 3; d[2] = ((p >> 5) & 31) << 3; d[3] = (p & 31) << 3;
        } else {
            d[0] = p >> 24; d[1] = (p >> 16) & 0xFF; d[2] = (p >> 8) & 0xFF; d[3] = p & 0xFF;
        }
        if (opaque) {
            // With equal formats the decal keeps the texel's own alpha or bit 15. When the formats
            // differ the word is rebuilt from the channels and its alpha is 0.
            if (s.shade == Shade::Decal && s.texel1555 == s.target16)
                p = t.word;  // 16x16 and 32x32 decal keep the texel word whole
            else
                p = s.target16 ? ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3) : (c[0] << 16) | (c[1] << 8) | c[2];
        } else if (alpha) {
            // The skip looks at the texel's own alpha, not at the product with the span's alpha,
            // and exists for 16-bit targets alone. A 32-bit target is blended even at alpha 0 and
            // darkens slightly: 0x80 becomes 0x7F.
            if (s.target16 && t.a == 0) continue;
            uint32_t o[3];
            // Weights adding up to 255 over a divisor of 256 lose a little: 254 at alpha 254 over
            // black gives 64516 >> 8 = 252.
            for (int k = 0; k < 3; ++k) o[k] = (c[k] * a + d[k + 1] * (255 - a)) >> 8;
            p = s.target16 ? ((o[0] >> 3) << 10) | ((o[1] >> 3) << 5) | (o[2] >> 3) : (o[0] << 16) | (o[1] << 8) | o[2];
        } else {
            uint8_t sv[4] = {uint8_t(a), uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
            uint8_t dv[4] = {uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), uint8_t(d[3])};
            uint16_t st[4], dt[4];
            // The source is scaled by sf and the target by df, into 16-bit results, so the sums
            // below can pass 255 before they are clamped. On 16-bit targets an alpha sum of 128 or
            // more sets bit 15.
            PexaGetBlendOperatorSwapped(s.sf)(sv, sv, dv, st);
            PexaGetBlendOperatorSwapped(s.df)(dv, sv, dv, dt);
            uint32_t o[4];
            for (int k = 0; k < 4; ++k) o[k] = std::min<uint32_t>(255, st[k] + dt[k]);
            p = s.target16 ? ((o[1] >> 3) << 10) | ((o[2] >> 3) << 5) | (o[3] >> 3) | (o[0] >= 128 ? 0x8000 : 0)
                           : (o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3];
        }
    }
}

constexpr int32_t kGuard = 3;

// Runs the engine on a copy of the row in its own pixel width; px holds one word per pixel.
void Draw(const TSpan& s, const std::vector<uint8_t>& tile, std::vector<uint32_t>& px, std::vector<uint16_t>& zs)
{
    // Narrows the row including its guard pixels, so that a write past the span comes back with
    // the copy and fails the comparison.
    std::vector<uint16_t> px16(px.begin(), px.end());
    Engine(s, s.target16 ? static_cast<void*>(px16.data()) : static_cast<void*>(px.data()), tile.data(), zs.data());
    if (s.target16) std::copy(px16.begin(), px16.end(), px.begin());
}

// Takes the colours first and the depths after them, continuing from the hash passed in, so that
// the order of the cases matters too.
uint64_t Fnv(const std::vector<uint32_t>& px, const std::vector<uint16_t>& zs, uint64_t h)
{
    for (uint32_t v : px) h = (h ^ v) * 0x100000001b3ull;
    for (uint16_t v : zs) h = (h ^ v) * 0x100000001b3ull;
    return h;
}

// A one-texel tile and a span of count pixels over it, all arguments neutral.
TSpan OneTexelSpan(bool target16, bool texel1555, Shade shade, int32_t count, int32_t sf, int32_t df)
{
    // The cleared masks and coordinates send each pixel to texel 0, and the cleared z gives depth
    // word 0, which passes less against a nonzero stored word.
    TSpan s{};
    s.target16 = target16;
    s.texel1555 = texel1555;
    s.shade = shade;
    s.pitchShift = texel1555 ? 1 : 2;
    s.w0 = s.w1 = 1 << 30;
    s.A = s.R = s.G = s.B = 255 << 16;
    // Flat channels are plain integers. The 16.16 value set above has a low half of 0 and would
    // turn a flat span black.
    if (shade == Shade::Flat) s.A = s.R = s.G = s.B = 255;
    s.zfunc = 2;
    s.ztest = 1;
    s.zwrite = 1;
    s.count = count;
    s.sf = sf;
    s.df = df;
    return s;
}

std::vector<uint8_t> TileOf(uint32_t texel, bool texel1555)
{
    // For a 1-5-5-5 texel just two bytes are copied, and these are the low half of the word when
    // the machine is little-endian, as ModelTexel assumes.
    std::vector<uint8_t> t(4);
    std::memcpy(t.data(), &texel, texel1555 ? 2 : 4);
    return t;
}

}  // namespace

TEST(PexaTexSpan, RandomSpansMatchTheModel)
{
    std::mt19937 rng(121810);
    const int32_t pairs[][2] = {{1, 0}, {1, 0}, {6, 7}, {6, 7}, {6, 7}, {1, 1}, {2, 5}, {10, 1}, {3, 9}, {8, 4}, {0, 8}, {1, 7}};
    uint64_t hash = 0xcbf29ce484222325ull;
    int mismatches = 0;
    int drawn = 0;
    // (one draw per statement: the order of the random draws must not depend on the compiler)
    for (int c = 0; c < 6000 && mismatches < 5; ++c) {
        TSpan s{};
        // The target, texel, depth and shade choices are separate digits of c, so 24 cases in a
        // row visit each filler once and 6000 give it 250 spans.
        s.target16 = c % 2 == 0;
        s.texel1555 = (c / 2) % 2 == 1;
        s.depth = (c / 4) % 2 == 1;
        s.shade = static_cast<Shade>((c / 8) % 3);
        const int32_t logW = int32_t(rng() % 6), logH = int32_t(rng() % 6);
        s.umask = (1 << logW) - 1;
        s.vmask = (1 << logH) - 1;
        // The extra random bit sometimes doubles the pitch beyond the width, which would expose
        // code that steps rows by width.
        s.pitchShift = logW + (s.texel1555 ? 1 : 2) + int32_t(rng() % 2);
        std::vector<uint8_t> tile(size_t(s.vmask + 1) << s.pitchShift);
        for (auto& b : tile) b = uint8_t(rng());
        // The loop overwrites the top byte of each texel. For 1-5-5-5 texels that byte holds red
        // and part of green as well as bit 15, so their colour changes too.
        if (rng() % 3 == 0)  // some tiles with many clear and many opaque texels
            for (size_t i = s.texel1555 ? 1 : 3; i < tile.size(); i += s.texel1555 ? 2 : 4) tile[i] = rng() % 2 ? 0xFF : 0x00;
        s.count = rng() % 4 == 0 ? int32_t(rng() % 70) : int32_t(rng() % 20);
        // Ends of the span: start coordinates -40..80 at 1/w of 0.05..1.2, moving by up to 1.5
        // texels and 0.1 of 1/w per pixel (so that u/w stays inside its 32-bit range and no
        // eight-pixel step overflows).
        const int32_t cn = s.count;
        auto rate = [&](double limit) { return (double(rng() % 2001) / 1000.0 - 1.0) * limit; };
        const double iw0 = 0.05 + double(rng() % 1000) / 999.0 * 1.15;
        // The clamp keeps 1/w positive, so that the anchor division has a divisor well above zero,
        // and at most 1.2, which still fits a signed 32-bit value at a scale of 1 << 30.
        const double iw1 = std::clamp(iw0 + rate(0.1) * cn, 0.05, 1.2);
        const double u0 = double(int32_t(rng() % 12001) - 4000) / 100.0;
        const double u1 = u0 + rate(1.5) * cn;
        const double v0 = double(int32_t(rng() % 12001) - 4000) / 100.0;
        const double v1 = v0 + rate(1.5) * cn;
        s.w0 = int32_t(iw0 * 1073741824.0);
        s.w1 = int32_t(iw1 * 1073741824.0);
        // At the far end u reaches at most 80 + 1.5 * 69 = 183.5 texels. Times 1.2 and 1 << 23
        // that is about 1.85e9, below the 32-bit limit of 2.147e9.
        s.uw0 = int32_t(u0 * iw0 * 8388608.0);
        s.uw1 = int32_t(u1 * iw1 * 8388608.0);
        s.vw0 = int32_t(v0 * iw0 * 8388608.0);
        s.vw1 = int32_t(v1 * iw1 * 8388608.0);
        // An empty span still runs through the same draws; the floor of 1 avoids a division by
        // zero in channel.
        const int32_t n = std::max(s.count, 1);
        auto channel = [&](int32_t& x, int32_t& dx, uint32_t range) {
            const int32_t a = int32_t(rng() % (range << 16));
            const int32_t b = int32_t(rng() % (range << 16));
            x = a;
            dx = (b - a) / n;
        };
        if (s.shade == Shade::Gouraud) {
            channel(s.A, s.dA, 256);
            channel(s.R, s.dR, 256);
            channel(s.G, s.dG, 256);
            channel(s.B, s.dB, 256);
            // Most specular terms stay below 8, so that many sums remain in range; one span in
            // three uses the full byte range and saturates often.
            const uint32_t specular = rng() % 3 == 0 ? 256 : 8;
            channel(s.SR, s.dSR, specular);
            channel(s.SG, s.dSG, specular);
            channel(s.SB, s.dSB, specular);
            // Pushes green's specular term down by 128, so that negative sums occur and meet the
            // saturation to 255.
            if (rng() % 6 == 0) s.SG -= 128 << 16;  // some values outside 0..255
        } else if (s.shade == Shade::Flat) {  // only the low 16 bits count
            int32_t* flat[] = {&s.A, &s.R, &s.G, &s.B, &s.SR, &s.SG, &s.SB};
            for (int32_t* f : flat) {
                // Random high halves show whether a filler really confines itself to the low 16
                // bits.
                const uint32_t high = rng() << 16;
                // The address comparison picks out the three specular fields. It depends on SR, SG
                // and SB being declared after A, R, G and B in TSpan.
                const uint32_t range = f >= &s.SR ? (rng() % 3 == 0 ? 256 : 8) : 256;
                const uint32_t low = rng() % range;
                *f = int32_t(high | low);
            }
        }
        s.z = rng() % (1u << 31);
        s.dz = int32_t(rng() % (1u << 20)) - (1 << 19);
        const int32_t zfuncs[] = {2, 2, 2, 3, 6, 1, 0, 9, 4, 7};
        s.zfunc = zfuncs[rng() % 10];
        s.ztest = rng() % 5 == 0 ? 0 : 1;
        s.zwrite = rng() % 4 == 0 ? 0 : 1;
        const auto& p = pairs[rng() % 12];
        s.sf = p[0];
        s.df = p[1];

        std::vector<uint32_t> px(size_t(s.count) + kGuard);
        for (auto& v : px) v = s.target16 ? rng() & 0xFFFF : uint32_t(rng());
        std::vector<uint16_t> zs(px.size());
        for (size_t i = 0; i < zs.size(); ++i) {
            const uint32_t key = uint32_t(s.z + uint64_t(i) * uint32_t(s.dz)) >> 16;
            const uint32_t pick = rng() % 3;
            // A third of the stored words equal the span's key, so that functions such as equal
            // and less or equal are decided on the boundary.
            zs[i] = uint16_t(pick == 0 ? key : pick == 1 ? key + rng() % 40 : key - rng() % 40);
        }
        // The model gets copies of the row before the engine draws, because blending reads the old
        // pixel and depth.
        auto mpx = px;
        auto mzs = zs;
        Model(s, tile, mpx, mzs);
        const auto before = px;
        Draw(s, tile, px, zs);
        drawn += px != before;
        if (px != mpx || zs != mzs) {
            ++mismatches;
            ADD_FAILURE() << "case " << c << " target16 " << s.target16 << " texel1555 " << s.texel1555 << " shade "
                          << int(s.shade) << " depth " << s.depth << " count " << s.count << " pair " << s.sf << ","
                          << s.df << " zfunc " << s.zfunc << " ztest " << s.ztest << " zwrite " << s.zwrite;
        }
        // Hashes the engine's output. The model shares the engine's blend operators, so a change
        // in them would pass the comparison above and show up here.
        hash = Fnv(px, zs, hash);
    }
    EXPECT_GT(drawn, 4000);
    EXPECT_EQ(hash, 0x86a1084f1a679368ull) << std::hex << hash;
}

TEST(PexaTexSpan, Coordinates)
{
    // A 64x1 tile of 32-bit texels whose low byte is their column, drawn by the 32x32 decal
    // member under (1, 0), which stores the texel word: each pixel shows its column.
    std::vector<uint8_t> tile(64 * 4);
    // The column number sits in the low byte and 0x01 in the top one, so the stored word tells
    // which texel was fetched.
    for (uint32_t c = 0; c < 64; ++c) {
        const uint32_t word = 0x01000000u | c;
        std::memcpy(&tile[c * 4], &word, 4);
    }
    constexpr int32_t kTexel = 1 << 23;  // one texel of u/w at 1/w = 1
    const struct { int32_t uw0, w0, uw1, w1, count; std::vector<uint32_t> columns; const char* what; } cases[] = {
        {kTexel * 11 / 2, 1 << 30, 40 * kTexel, 1 << 30, 1, {5}, "count 1: the start coordinates"},
        // 1/w from 1 to 0.25 while u runs to 32 texels: the remainder pixel is the exact division
        // at the block's end (21.25 texels), the block's pixels lie evenly between the ends.
        {0, 1 << 30, 1 << 26, 1 << 28, 9, {0, 2, 5, 7, 10, 13, 15, 18, 21}, "count 9"},
        {0, 1 << 30, 1 << 26, 1 << 28, 16, {0, 0, 1, 2, 3, 3, 4, 5, 6, 9, 12, 15, 19, 22, 25, 28}, "count 16: two blocks"},
        {0, 1 << 30, 1 << 26, 1 << 28, 5, {0, 6, 12, 19, 25}, "count 5: steps (end - start) / 5"},
        {70 * kTexel, 1 << 30, 70 * kTexel, 1 << 30, 1, {6}, "u beyond the width wraps"},
        {-kTexel, 1 << 30, -kTexel, 1 << 30, 1, {63}, "a negative u wraps to the far side"},
        // 2147483135 / (2147483647 >> 9) is 511.99999976: 511 quarter texels, column 127 & 63
        // (a quotient rounded up to 512 would give column 0).
        {2147483135, 2147483647, 2147483135, 2147483647, 1, {63}, "a quotient just below a whole number"},
        {2147483647, 512, 0, 512, 1, {63}, "the largest quotient wraps in the shift"},
        {-2147483647 - 1, 512, 0, 512, 1, {0}, "the smallest quotient"},
    };
    // In the two extreme cases the divisor is 512 >> 9 = 1, so the quotient is uw itself. Times 1
    // << 18, the largest wraps to -(1 << 18), which shifts down to -1 and column 63, while the
    // smallest wraps to 0.
    for (const auto& c : cases) {
        TSpan s{};
        s.shade = Shade::Decal;
        s.umask = 63;
        // A row of 64 texels of four bytes is 256 bytes, hence 8. The cleared vmask keeps v on the
        // single row.
        s.pitchShift = 8;
        s.uw0 = c.uw0; s.w0 = c.w0; s.uw1 = c.uw1; s.w1 = c.w1;
        s.count = c.count;
        s.sf = 1;
        s.df = 0;
        // The extra pixel holds a marker that must still be there after the draw.
        std::vector<uint32_t> px(size_t(c.count) + 1, 0xDEADBEEF);
        std::vector<uint16_t> zs(px.size());
        Draw(s, tile, px, zs);
        std::vector<uint32_t> got;
        for (int32_t i = 0; i < c.count; ++i) got.push_back(px[size_t(i)] & 0xFF);
        EXPECT_EQ(got, c.columns) << c.what;
        EXPECT_EQ(px.back(), 0xDEADBEEFu) << c.what;
    }
}

TEST(PexaTexSpan, PixelEdges)
{
    // One pixel over a one-texel tile, colour 255 (gouraud 255.0) unless given, no specular.
    struct Case {
        // The members with defaults come last so that a plain case can leave them out. Alpha is an
        // integer for either shade, but specular has to be given in the shade's own format, 200 <<
        // 16 for gouraud and 200 for flat.
        bool target16, texel1555;
        Shade shade;
        int32_t sf, df;
        uint32_t texel, old, want;
        const char* what;
        int32_t alpha = 255, specular = 0;
        bool depth = false;
        int32_t zfunc = 2, ztest = 1;
    };
    const Case cases[] = {
        {false, false, Shade::Gouraud, 1, 0, 0xFFFFFFFF, 0, 0x00FEFEFE, "channel 255 times 255 is 254, alpha byte 0"},
        {false, false, Shade::Flat, 1, 0, 0xFFFFFFFF, 0, 0x00FEFEFE, "flat likewise"},
        {true, false, Shade::Gouraud, 1, 0, 0xFFFFFFFF, 0x8000, 0x7FFF, "254 >> 3 is 31, bit 15 clear"},
        {false, false, Shade::Decal, 1, 0, 0x80FFFFFF, 0, 0x80FFFFFF, "32x32 decal stores the texel word, alpha too"},
        {false, true, Shade::Decal, 1, 0, 0xFFFF, 0, 0x00F8F8F8, "32x16 decal stores c5 << 3, alpha 0"},
        {true, true, Shade::Gouraud, 1, 0, 0x7FFF, 0, 0x7BDE, "a clear texel is drawn under (1, 0): 31 becomes 30"},
        {true, true, Shade::Decal, 1, 0, 0x7FFF, 0x8000, 0x7FFF, "16x16 decal stores the word, bit 15 as it is"},
        {true, true, Shade::Decal, 1, 0, 0xFFFF, 0, 0xFFFF, "... set as well"},
        {false, false, Shade::Gouraud, 1, 0, 0xFF808080, 0, 0x00FF7F7F, "specular pushes red over 255: clamped", 255, 200 << 16},
        {false, false, Shade::Flat, 1, 0, 0xFF808080, 0, 0x00FF7F7F, "flat specular likewise", 255, 200},
        {false, false, Shade::Gouraud, 1, 0, 0xFF808080, 0, 0x00FF7F7F, "a negative sum reads as large: 255", 255, -128 << 16},
        {false, false, Shade::Flat, 1, 0, 0xFFFFFFFF, 0, 0x00FEFEFE, "flat arguments use their low 16 bits", int32_t(0x7FFF00FF), 0x12340000},
        {true, false, Shade::Gouraud, 6, 7, 0x00FFFFFF, 0x8123, 0x8123, "(6, 7): a texel of alpha 0 leaves the pixel"},
        {true, true, Shade::Decal, 6, 7, 0xFFFF, 0x8000, 0x7BDE, "16x16 decal (6, 7): 31 becomes 30, bit 15 cleared"},
        {true, true, Shade::Decal, 6, 7, 0x8421, 0x0000, 0x0000, "... and 1 becomes 0"},
        {true, true, Shade::Gouraud, 6, 7, 0x7FFF, 0x1234, 0x1234, "a 1-5-5-5 texel with bit 15 clear is skipped"},
        {false, false, Shade::Gouraud, 6, 7, 0xFFFFFFFF, 0, 0x00FCFCFC, "32-bit (6, 7): c' 254 at a = 254 gives 252"},
        {false, false, Shade::Decal, 6, 7, 0xFFFFFFFF, 0, 0x00FEFEFE, "decal: 255 at a = 255 gives 254"},
        {false, false, Shade::Gouraud, 6, 7, 0x00000000, 0xFFFF0180, 0x00FE007F, "32-bit (6, 7), alpha 0: d * 255 >> 8, no skip"},
        {false, true, Shade::Flat, 6, 7, 0x0000, 0x00FFFFFF, 0x00FEFEFE, "32x16: a clear texel blends at a = 0"},
        {false, false, Shade::Decal, 1, 1, 0x80402010, 0x00102030, 0x80504040, "(1, 1): each channel with its own kind"},
        {false, false, Shade::Decal, 0, 1, 0x80402010, 0x00102030, 0x00102030, "(0, 1): the target unchanged"},
        {true, false, Shade::Gouraud, 8, 0, 0xFFFFFFFF, 0xFFFF, 0x0000, "16-bit targets have destination alpha 0"},
        {true, false, Shade::Gouraud, 1, 0, 0xFFFFFFFF, 0, 0xFFFF, "(1, 0) without z test: the operators, bit 15 from a' 254",
         255, 0, true, 2, 0},
        {true, false, Shade::Gouraud, 1, 0, 0xFFFFFFFF, 0, 0x7FFF, "... clear for a' 99", 100, 0, true, 2, 0},
        {false, false, Shade::Gouraud, 1, 0, 0xFFFFFFFF, 0, 0xFEFEFEFE, "(1, 0) under less or equal: alpha byte a'",
         255, 0, true, 3, 1},
    };
    // In the specular cases a channel of 0x80 times 255 is 127 after the shift. Red adds 200 to
    // reach 327 and clamps to 255, while green and blue stay at 0x7F, hence 0x00FF7F7F.
    for (const auto& c : cases) {
        TSpan s = OneTexelSpan(c.target16, c.texel1555, c.shade, 1, c.sf, c.df);
        s.A = c.shade == Shade::Gouraud ? c.alpha << 16 : c.alpha;
        s.SR = c.specular;
        // Gives the colour channels the same cluttered high half as alpha, so the case tests the
        // masking on all four.
        if (c.shade == Shade::Flat && c.alpha != 255) s.R = s.G = s.B = c.alpha;  // same low 16 bits
        s.depth = c.depth;
        s.zfunc = c.zfunc;
        s.ztest = c.ztest;
        // The marker fits into 16 bits, so it survives the narrowing and widening in Draw on
        // either target.
        std::vector<uint32_t> px{c.old, 0x5555};
        std::vector<uint16_t> zs{0xFFFF, 0xFFFF};
        Draw(s, TileOf(c.texel, c.texel1555), px, zs);
        EXPECT_EQ(px[0], c.want) << c.what << std::hex << " got " << px[0];
        EXPECT_EQ(px[1], 0x5555u) << c.what;
    }
}

TEST(PexaTexSpan, Depth)
{
    // Four pixels at depth word 100 over stored words 99, 100, 101, 0xFFFF, an opaque texel; and
    // the same with a texel of alpha 0. drawn: which pixels change; written: which words
    // become 100.
    const struct { int32_t zfunc, ztest, zwrite, sf, df; bool clear; const char* drawn; const char* written; const char* what; } cases[] = {
        {2, 1, 1, 1, 0, false, "..xx", "..xx", "less, (1, 0), z write: the opaque path"},
        {2, 1, 0, 1, 0, false, "..xx", "....", "less, (1, 0), no z write: the operators"},
        {2, 1, 1, 6, 7, true, "....", "..xx", "(6, 7) under less: a clear texel still writes its depth"},
        {2, 1, 0, 6, 7, false, "..xx", "....", "(6, 7) with zwrite 0"},
        {3, 1, 1, 6, 7, false, ".xxx", ".xxx", "less or equal"},
        {6, 1, 1, 1, 0, false, "x...", "x...", "greater"},
        {4, 1, 1, 1, 1, false, ".x..", ".x..", "equal"},
        {0, 1, 1, 1, 0, false, "....", "....", "never"},
        {9, 1, 1, 1, 0, false, "....", "....", "a function above 7 draws nothing"},
        {1, 1, 1, 1, 0, false, "xxxx", "xxxx", "always"},
        {0, 0, 1, 1, 0, false, "xxxx", "xxxx", "z test off: every pixel, every depth"},
    };
    for (const auto& c : cases)
        for (int member = 0; member < 12; ++member) {
            // The member number is split into target, texel format and shade, so 0 to 11 runs
            // through the twelve depth fillers.
            const bool target16 = member % 2 == 0, texel1555 = (member / 2) % 2 == 1;
            const Shade shade = static_cast<Shade>(member / 4);
            TSpan s = OneTexelSpan(target16, texel1555, shade, 4, c.sf, c.df);
            s.depth = true;
            s.z = 100u << 16;
            s.zfunc = c.zfunc;
            s.ztest = c.ztest;
            s.zwrite = c.zwrite;
            // The texel is pure red with its alpha on or off. Red stays nonzero after shading, so
            // a nonzero pixel means drawn; the clear texel leaves a black target black, whether it
            // is skipped or blended at alpha 0.
            const uint32_t texel = texel1555 ? (c.clear ? 0x7C00u : 0xFC00u) : (c.clear ? 0x00FF0000u : 0xFFFF0000u);
            std::vector<uint32_t> px{0, 0, 0, 0, 0};
            // The fifth word lies past the span and must keep its 7.
            std::vector<uint16_t> zs{99, 100, 101, 0xFFFF, 7};
            Draw(s, TileOf(texel, texel1555), px, zs);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(px[size_t(i)] != 0, c.drawn[i] == 'x') << c.what << " member " << member << " pixel " << i;
                // Pixel 1 is left out because its word was 100 to begin with, so a write to it
                // cannot be told from none.
                EXPECT_EQ(zs[size_t(i)] == 100 && i != 1, c.written[i] == 'x' && i != 1) << c.what << " member " << member;
            }
            EXPECT_EQ(px[4], 0u);
            EXPECT_EQ(zs[4], 7);
        }
}

TEST(PexaTexSpan, CountZeroTouchesNothing)
{
    for (int member = 0; member < 24; ++member) {
        TSpan s = OneTexelSpan(member % 2 == 0, (member / 2) % 2 == 1, static_cast<Shade>((member / 4) % 3), 0, 1, 1);
        // Members 0 to 11 are the fillers without depth and 12 to 23 those with it.
        s.depth = member >= 12;
        // Function 1 lets any depth pass, so the zero count alone has to keep the row unchanged.
        s.zfunc = 1;
        std::vector<uint32_t> px{0x1234};
        std::vector<uint16_t> zs{0xFFFF};
        Draw(s, TileOf(0xFFFFFFFF, s.texel1555), px, zs);
        EXPECT_EQ(px[0], 0x1234u) << member;
        EXPECT_EQ(zs[0], 0xFFFF) << member;
    }
}

// Gouraud values that leave 0..255 inside a block of eight (red from 250 to 320, a specular
// green that climbs past 255) saturate pixel by pixel, as the model does.
TEST(PexaTexSpan, GouraudValuesLeavingTheByteRangeSaturate)
{
    for (int member = 0; member < 4; ++member) {
        const bool target16 = member % 2 == 0, texel1555 = member / 2 == 1;
        // Eight pixels make exactly one block, with no remainder.
        TSpan s = OneTexelSpan(target16, texel1555, Shade::Gouraud, 8, 1, 0);
        // Red goes from 250 in steps of 10 and is 320 at the eighth pixel, where a texel of 255
        // gives 318 before saturation. The values leave the byte range in the middle of the block,
        // so a check at its first pixel alone would miss them.
        s.R = 250 << 16;
        s.dR = 10 << 16;
        s.SG = 200 << 16;
        s.dSG = 20 << 16;
        const std::vector<uint8_t> tile = TileOf(texel1555 ? 0xFFFFu : 0xFFFFFFFFu, texel1555);
        std::vector<uint32_t> px(9, 0);
        std::vector<uint16_t> zs(9, 0xFFFF);
        auto mpx = px;
        auto mzs = zs;
        Model(s, tile, mpx, mzs);
        Draw(s, tile, px, zs);
        EXPECT_EQ(px, mpx) << "member " << member;
        // On a 16-bit target the saturated 255 is stored as 31 and reads back as 248, the most
        // that five bits can give.
        const uint32_t last = target16 ? ((px[7] >> 10) & 0x1F) << 3 : (px[7] >> 16) & 0xFF;
        EXPECT_EQ(last, target16 ? 248u : 255u) << "red 320 saturates, member " << member;
    }
}
