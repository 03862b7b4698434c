/*
 * Checks the flat and gouraud span fillers by drawing a span twice, through the engine's functions
 * and through a slow model that works out one pixel at a time, and comparing colour and depth
 * words. Span carries the arguments for seven kinds of filler and Row the target pixels with their
 * depth words, so the same pair feeds either path. The random test also folds the engine's rows
 * into one hash, which makes the order and number of random draws part of the expected result. The
 * edge tests use the engine alone, against words worked out by hand.
 */
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaSpanFlat.h"
#include "engine/Graphics/Renderers/PexaSpanGouraud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// A small reference model of the flat and gouraud spans, one pixel at a time from the formulas.

enum class Kind { FlatZ, Gouraud, GouraudZ, FlatBlend, FlatZBlend, GouraudBlend, GouraudZBlend };

bool HasDepth(Kind k) { return k == Kind::FlatZ || k == Kind::GouraudZ || k == Kind::FlatZBlend || k == Kind::GouraudZBlend; }
bool IsFlat(Kind k) { return k == Kind::FlatZ || k == Kind::FlatBlend || k == Kind::FlatZBlend; }
bool Blends(Kind k) { return k == Kind::FlatBlend || k == Kind::FlatZBlend || k == Kind::GouraudBlend || k == Kind::GouraudZBlend; }

// Flat kinds read colour as packed A, R, G, B bytes; gouraud kinds read the 16.16 channels and
// their steps. The upper 16 bits of z are the depth word that is compared and stored.
struct Span {
    Kind kind;
    bool is16;
    uint32_t colour;
    int32_t A, R, G, B, dA, dR, dG, dB;
    uint32_t z;
    int32_t dz, zfunc, ztest, zwrite;
    uint32_t count;
    int32_t sf, df;
};

constexpr int32_t kGuard = 4;  // pixels and z words past the span that nothing may touch

struct Row {
    std::vector<uint32_t> px;  // one word per pixel (16-bit targets use the low half)
    std::vector<uint16_t> z;
};

// Keeps the low 32 bits, so start + i * step computed in 64 bits equals what i wrapping 32-bit
// additions would reach.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Returns whether the pixel is drawn. The stored word changes only on a pass with zwrite exactly
// 1, and kinds without depth leave it alone. Functions 0, 8 and 9 all land in the default and
// fail.
bool ModelDepth(const Span& s, uint16_t& stored, uint32_t key)
{
    if (!HasDepth(s.kind)) return true;
    bool pass = true;
    if (s.ztest == 1) {
        switch (s.zfunc) {
        case 1: pass = true; break;
        case 2: pass = key < stored; break;
        case 3: pass = key <= stored; break;
        case 4: pass = key == stored; break;
        case 5: pass = key >= stored; break;
        case 6: pass = key > stored; break;
        case 7: pass = key != stored; break;
        default: pass = false;
        }
    }
    if (pass && s.zwrite == 1) stored = static_cast<uint16_t>(key);
    return pass;
}

// Takes one of three routes: opaque store, the integer form for the pair (6, 7), or the general
// blend operators. The old pixel matters to the last two alone.
uint32_t ModelColour(const Span& s, int32_t a, int32_t r, int32_t g, int32_t b, uint32_t old)
{
    if (!Blends(s.kind)) {
        // Each shift drops a channel's low three bits and moves it into place in one go:
        // 0x80102030 gives red 2, green 4 and blue 6, which is 0x0886. Alpha is lost on 16-bit
        // targets and kept on 32-bit ones.
        if (IsFlat(s.kind))
            return s.is16 ? ((s.colour >> 9) & 0x7C00) | ((s.colour >> 6) & 0x3E0) | ((s.colour >> 3) & 0x1F) : s.colour;
        // The shift by 19 removes the 16 fraction bits and three more, so 200.5 becomes 25. No
        // alpha is stored.
        return s.is16 ? ((uint32_t(r >> 19) << 10) | (uint32_t(g >> 19) << 5) | uint32_t(b >> 19)) & 0xFFFF
                      : (uint32_t(r >> 16) << 16) | (uint32_t(g >> 16) << 8) | uint32_t(b >> 16);
    }
    uint32_t ca, cr, cg, cb;
    if (IsFlat(s.kind)) {
        ca = s.colour >> 24; cr = (s.colour >> 16) & 0xFF; cg = (s.colour >> 8) & 0xFF; cb = s.colour & 0xFF;
    } else {
        ca = uint32_t(a >> 16); cr = uint32_t(r >> 16); cg = uint32_t(g >> 16); cb = uint32_t(b >> 16);
    }
    uint32_t d[4];  // A, R, G, B of the target
    // Five-bit channels are widened by a plain shift, so 31 reads as 248 and not 255, while bit 15
    // reads as alpha 255 or 0.
    if (s.is16) {
        d[0] = (old & 0x8000) ? 255 : 0; d[1] = ((old >> 10) & 31) << 3; d[2] = ((old >> 5) & 31) << 3; d[3] = (old & 31) << 3;
    } else {
        d[0] = old >> 24; d[1] = (old >> 16) & 0xFF; d[2] = (old >> 8) & 0xFF; d[3] = old & 0xFF;
    }
    // With a depth test the integer form needs function 2 and the test switched on; zwrite plays
    // no part. Anything else sends (6, 7) through the operators, which round differently.
    const bool integerForm = s.sf == 6 && s.df == 7 && (!HasDepth(s.kind) || (s.zfunc == 2 && s.ztest == 1));
    if (integerForm) {
        const uint32_t c[3] = {cr, cg, cb};
        uint32_t o[3];
        // The weights add up to 255 but the sum is divided by 256, so 255 over 255 gives 254.
        // Alpha and bit 15 come out as 0.
        for (int i = 0; i < 3; ++i) o[i] = (c[i] * ca + d[i + 1] * (255 - ca)) >> 8;
        return s.is16 ? ((o[0] >> 3) << 10) | ((o[1] >> 3) << 5) | (o[2] >> 3) : (o[0] << 16) | (o[1] << 8) | o[2];
    }
    uint8_t sv[4] = {uint8_t(ca), uint8_t(cr), uint8_t(cg), uint8_t(cb)};
    uint8_t dv[4] = {uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), uint8_t(d[3])};
    uint16_t st[4], dt[4];
    // The first argument is the operand being scaled: the source by sf, the target by df. The
    // products go into separate arrays so that the second call still sees unscaled values.
    PexaGetBlendOperatorSwapped(s.sf)(sv, sv, dv, st);
    PexaGetBlendOperatorSwapped(s.df)(dv, sv, dv, dt);
    uint32_t o[4];
    // The sum is made wider than a byte and then clamped, so 128 + 128 gives 255 and does not wrap
    // to 0.
    for (int i = 0; i < 4; ++i) o[i] = std::min<uint32_t>(255, st[i] + dt[i]);
    return s.is16 ? ((o[1] >> 3) << 10) | ((o[2] >> 3) << 5) | (o[3] >> 3) | (o[0] >= 128 ? 0x8000 : 0)
                  : (o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3];
}

void Model(const Span& s, Row& row)
{
    // Counts use their low 16 bits: 0x10001 is one pixel and 0x10000 none.
    const uint32_t n = s.count & 0xFFFF;
    for (uint32_t i = 0; i < n; ++i) {
        // A negative dz works through unsigned wrapping: from z = 100 << 16 with dz = -65536,
        // pixel 1 has the key 99.
        const uint32_t key = static_cast<uint32_t>(s.z + static_cast<uint64_t>(i) * static_cast<uint32_t>(s.dz)) >> 16;
        if (!ModelDepth(s, row.z[i], key)) continue;
        row.px[i] = ModelColour(s, Wrap(s.A + int64_t(i) * s.dA), Wrap(s.R + int64_t(i) * s.dR),
                                Wrap(s.G + int64_t(i) * s.dG), Wrap(s.B + int64_t(i) * s.dB), row.px[i]);
    }
}

// The engine's member for a span, into a row of 32- or 16-bit pixels.
void Engine(const Span& s, Row& row)
{
    // A 16-bit filler needs its pixels packed side by side, so the row is narrowed into its own
    // buffer. That buffer covers the guard pixels too, and copying it back whole lets a write past
    // the span show up.
    std::vector<uint16_t> px16(row.px.size());
    for (size_t i = 0; i < px16.size(); ++i) px16[i] = static_cast<uint16_t>(row.px[i]);
    void* dst = s.is16 ? static_cast<void*>(px16.data()) : static_cast<void*>(row.px.data());
    void* z = row.z.data();
    // The order of arguments differs between kinds: the flat depth fillers take count before
    // zfunc, the gouraud ones after zwrite. As these are all integers, a swapped pair would still
    // compile.
    switch (s.kind) {
    case Kind::FlatZ:
        (s.is16 ? PexaSpanFlatZ16 : PexaSpanFlatZ32)(dst, s.colour, z, s.z, s.dz, s.count, s.zfunc, s.ztest, s.zwrite);
        break;
    case Kind::Gouraud:
        (s.is16 ? PexaSpanGouraud16 : PexaSpanGouraud32)(dst, s.R, s.G, s.B, s.dR, s.dG, s.dB, s.count);
        break;
    case Kind::GouraudZ:
        (s.is16 ? PexaSpanGouraudZ16 : PexaSpanGouraudZ32)(dst, s.R, s.G, s.B, s.dR, s.dG, s.dB, z, s.z, s.dz, s.zfunc,
                                                           s.ztest, s.zwrite, s.count);
        break;
    case Kind::FlatBlend:
        (s.is16 ? PexaSpanFlatBlend16 : PexaSpanFlatBlend32)(dst, s.colour, s.count, s.sf, s.df);
        break;
    case Kind::FlatZBlend:
        (s.is16 ? PexaSpanFlatZBlend16 : PexaSpanFlatZBlend32)(dst, s.colour, z, s.z, s.dz, s.count, s.zfunc, s.ztest,
                                                               s.zwrite, s.sf, s.df);
        break;
    case Kind::GouraudBlend:
        (s.is16 ? PexaSpanGouraudBlend16 : PexaSpanGouraudBlend32)(dst, s.A, s.R, s.G, s.B, s.dA, s.dR, s.dG, s.dB,
                                                                   s.count, s.sf, s.df);
        break;
    case Kind::GouraudZBlend:
        (s.is16 ? PexaSpanGouraudZBlend16 : PexaSpanGouraudZBlend32)(dst, s.A, s.R, s.G, s.B, s.dA, s.dR, s.dG, s.dB, z,
                                                                     s.z, s.dz, s.zfunc, s.ztest, s.zwrite, s.count,
                                                                     s.sf, s.df);
        break;
    }
    if (s.is16)
        for (size_t i = 0; i < px16.size(); ++i) row.px[i] = px16[i];
}

// Mixes in whole words, colours first and then depths, and starts from the hash passed in, so the
// rows of successive cases chain into one value.
uint64_t Fnv(const Row& r, uint64_t h)
{
    for (uint32_t v : r.px) h = (h ^ v) * 0x100000001b3ull;
    for (uint16_t v : r.z) h = (h ^ v) * 0x100000001b3ull;
    return h;
}

// A 16.16 channel and a step that keep its integer part inside 0..255 over n pixels.
void RandomChannel(std::mt19937& rng, uint32_t n, int32_t& c, int32_t& dc)
{
    // The division by n and not n - 1 keeps the last pixel short of the end value: from 0 to 200.0
    // over four pixels the step is 50.0 and the last value 150.0. Truncation towards zero cannot
    // overshoot either.
    const int32_t start = int32_t(rng() % (256 << 16));
    const int32_t end = int32_t(rng() % (256 << 16));
    c = start;
    dc = n > 1 ? (end - start) / int32_t(n) : 0;
}

Span RandomSpan(std::mt19937& rng, Kind kind, bool is16, uint32_t n)
{
    // The pair (6, 7) is listed three times in eleven because it has the integer form as well as
    // the operator route to cover.
    const int32_t pairs[][2] = {{6, 7}, {6, 7}, {6, 7}, {1, 0}, {1, 1}, {2, 5}, {10, 1}, {3, 9}, {8, 4}, {0, 8}, {1, 7}};
    Span s{};
    s.kind = kind;
    s.is16 = is16;
    s.colour = rng();
    RandomChannel(rng, n, s.A, s.dA);
    RandomChannel(rng, n, s.R, s.dR);
    RandomChannel(rng, n, s.G, s.dG);
    RandomChannel(rng, n, s.B, s.dB);
    s.z = rng() % (1u << 31);
    // The step lies within 1 << 19 either way, so the depth word moves by at most eight per pixel.
    s.dz = int32_t(rng() % (1u << 20)) - (1 << 19);
    // The last entry is drawn before the index, and it is drawn even when another entry is picked,
    // so a span uses up both random numbers.
    const int32_t zfuncs[] = {2, 2, 2, 3, 6, 1, 0, 9, int32_t(rng() % 8)};
    s.zfunc = zfuncs[rng() % 9];
    s.ztest = rng() % 5 == 0 ? int32_t(rng() % 3) * 2 : 1;  // 0, 2 or 4 count as off
    s.zwrite = rng() % 4 == 0 ? 0 : 1;
    s.count = n | (rng() % 8 == 0 ? 0x10000u : 0u);  // the high bits are not part of the count
    const auto& p = pairs[rng() % 11];
    s.sf = p[0];
    s.df = p[1];
    return s;
}

}  // namespace

TEST(PexaSpanFill, RandomSpansMatchTheModel)
{
    std::mt19937 rng(20261218);
    uint64_t hash = 0xcbf29ce484222325ull;
    // Five mismatches end the loop early to keep the output short; the hash then covers fewer
    // cases and fails as well.
    int mismatches = 0;
    int drawn = 0;
    for (int c = 0; c < 4000 && mismatches < 5; ++c) {
        // Relies on Kind having seven enumerators numbered from 0. Together with the next line, 14
        // cases in a row cover each kind on both target widths.
        const Kind kind = static_cast<Kind>(c % 7);
        const bool is16 = (c / 7) % 2 == 1;
        const uint32_t n = rng() % 4 == 0 ? rng() % 70 : rng() % 12;
        const Span s = RandomSpan(rng, kind, is16, n);
        Row row{std::vector<uint32_t>(n + kGuard), std::vector<uint16_t>(n + kGuard)};
        for (auto& p : row.px) p = is16 ? rng() & 0xFFFF : uint32_t(rng());
        // Stored depths near the span's own keys, a third of them equal to them.
        for (uint32_t i = 0; i < row.z.size(); ++i) {
            const uint32_t key = static_cast<uint32_t>(s.z + uint64_t(i) * uint32_t(s.dz)) >> 16;
            const uint32_t pick = rng() % 3;
            // The offsets wrap in 16 bits, so a key of 10 less 39 is stored as 65507, which brings
            // in far depths as well as near ones.
            row.z[i] = uint16_t(pick == 0 ? key : pick == 1 ? key + rng() % 40 : key - rng() % 40);
        }
        // The model works on a copy taken before the engine draws, since a blend depends on the
        // old pixel.
        Row model = row;
        Model(s, model);
        const Row before = row;
        Engine(s, row);
        drawn += row.px != before.px;
        if (row.px != model.px || row.z != model.z) {
            ++mismatches;
            ADD_FAILURE() << "case " << c << " kind " << int(kind) << " 16-bit " << is16 << " count " << s.count
                          << " pair " << s.sf << "," << s.df << " zfunc " << s.zfunc << " ztest " << s.ztest
                          << " zwrite " << s.zwrite;
        }
        hash = Fnv(row, hash);
    }
    // Guards against an agreement that means nothing because neither side draws.
    EXPECT_GT(drawn, 2500);  // most spans change something
    // The model calls the engine's own blend operators, so a change in those would alter both
    // sides alike and pass the comparison. This fixed hash of the engine's output is what notices
    // it.
    EXPECT_EQ(hash, 0x32203590d45e709ull) << std::hex << hash;
}

TEST(PexaSpanFill, PixelEdges)
{
    // One pixel over a given target word; want is the stored word.
    const struct { Kind kind; bool is16; uint32_t colour; int32_t A, R, G, B; int32_t sf, df; uint32_t old, want; const char* what; } cases[] = {
        {Kind::Gouraud, false, 0, 0, 0x00C88000, 0, 0, 1, 0, 0xFFFFFFFF, 0x00C80000, "red 200.5 is stored as 200, alpha 0"},
        {Kind::Gouraud, true, 0, 0, 0x00C88000, 0, 0, 1, 0, 0xFFFF, 25u << 10, "and as 25 on a 16-bit target"},
        {Kind::FlatZ, false, 0x80102030, 0, 0, 0, 0, 1, 0, 0, 0x80102030, "the flat opaque word keeps its alpha"},
        {Kind::FlatBlend, false, 0x00000000, 0, 0, 0, 0, 6, 7, 0x00FFFFFF, 0x00FEFEFE, "alpha 0 over white gives 254"},
        {Kind::FlatBlend, false, 0xFFFFFFFF, 0, 0, 0, 0, 6, 7, 0x00FFFFFF, 0x00FEFEFE, "white at alpha 255 likewise"},
        {Kind::FlatBlend, false, 0x80C86432, 0, 0, 0, 0, 6, 7, 0xFF000000, 0x00643219, "alpha 128 over black: c * 128 >> 8"},
        {Kind::GouraudBlend, true, 0, 128 << 16, 200 << 16, 100 << 16, 50 << 16, 6, 7, 0x8000, (12u << 10) | (6u << 5) | 3u,
         "16-bit (6, 7): result >> 3, bit 15 cleared"},
        {Kind::FlatBlend, true, 0x00F8F8F8, 0, 0, 0, 0, 8, 0, 0x8000, 0x7FFF, "bit 15 reads as destination alpha 255"},
        {Kind::FlatBlend, true, 0x00F8F8F8, 0, 0, 0, 0, 8, 0, 0x0000, 0x0000, "a clear bit 15 as alpha 0"},
        {Kind::FlatBlend, true, 0x80102030, 0, 0, 0, 0, 1, 1, 0x4210, 0x8000 | (18u << 10) | (20u << 5) | 22u,
         "(1, 1): clamped sums, bit 15 from the alpha sum"},
        {Kind::GouraudBlend, false, 0, 0x40 << 16, 0x10 << 16, 0x20 << 16, 0x30 << 16, 1, 0, 0x12345678, 0x40102030,
         "a blending member takes (1, 0) through the operators, alpha included"},
    };
    // For alpha 128 over black, 200 * 128 >> 8 is 100, and 100 and 50 become 50 and 25, hence
    // 0x00643219. The 16-bit case shifts the same results right by three to 12, 6 and 3.
    for (const auto& c : cases) {
        Span s{};
        s.kind = c.kind;
        s.is16 = c.is16;
        s.colour = c.colour;
        s.A = c.A; s.R = c.R; s.G = c.G; s.B = c.B;
        s.zfunc = 2; s.ztest = 1; s.zwrite = 1;
        s.count = 1;
        s.sf = c.sf; s.df = c.df;
        // The second pixel lies past the count and must stay 0. The depth of 0 from the cleared
        // span passes less against 0xFFFF.
        Row row{{c.old, 0}, {0xFFFF, 0xFFFF}};
        Engine(s, row);
        EXPECT_EQ(row.px[0], c.want) << c.what << std::hex << " got " << row.px[0];
        EXPECT_EQ(row.px[1], 0u) << c.what;
    }
}

TEST(PexaSpanFill, DepthEdges)
{
    // Four pixels at depth word 100 (z = 100 << 16, dz 0) over stored words 99, 100, 101, 0xFFFF.
    // Columns: which pixels are drawn, and whether their words are then 100.
    const struct { Kind kind; int32_t zfunc, ztest, zwrite, sf, df; const char* drawn; const char* what; } cases[] = {
        {Kind::FlatZ, 2, 1, 1, 1, 0, "..xx", "less: equal fails"},
        {Kind::FlatZ, 3, 1, 1, 1, 0, ".xxx", "less or equal: equal passes"},
        {Kind::FlatZ, 6, 1, 1, 1, 0, "x...", "greater"},
        {Kind::FlatZ, 0, 1, 1, 1, 0, "....", "never"},
        {Kind::FlatZ, 8, 1, 1, 1, 0, "....", "a function above 7 passes nothing"},
        {Kind::FlatZ, 0, 0, 1, 1, 0, "xxxx", "ztest off passes every pixel"},
        {Kind::FlatZBlend, 2, 1, 0, 6, 7, "..xx", "(6, 7) with zwrite 0 tests but writes nothing"},
        {Kind::GouraudZBlend, 7, 1, 1, 6, 7, "x.xx", "not equal"},
        {Kind::GouraudZ, 5, 2, 1, 1, 0, "xxxx", "ztest 2 counts as off"},
    };
    for (const auto& c : cases) {
        for (bool is16 : {false, true}) {
            Span s{};
            s.kind = c.kind;
            s.is16 = is16;
            // Even the smallest channel, 0x20, survives the cut to five bits as 4, so a nonzero
            // pixel means drawn on both target widths.
            s.colour = 0xFF804020;
            s.A = 255 << 16; s.R = 0x80 << 16; s.G = 0x40 << 16; s.B = 0x20 << 16;
            s.z = 100u << 16;
            s.zfunc = c.zfunc; s.ztest = c.ztest; s.zwrite = c.zwrite;
            s.count = 4;
            s.sf = c.sf; s.df = c.df;
            // The fifth depth word, 7, lies past the span and must survive.
            Row row{{0, 0, 0, 0, 0}, {99, 100, 101, 0xFFFF, 7}};
            const std::vector<uint16_t> before = row.z;
            Engine(s, row);
            for (int i = 0; i < 4; ++i) {
                const bool drawn = c.drawn[i] == 'x';
                EXPECT_EQ(row.px[i] != 0, drawn) << c.what << " pixel " << i << " 16-bit " << is16;
                EXPECT_EQ(row.z[i], drawn && c.zwrite == 1 ? 100 : before[i]) << c.what << " pixel " << i;
            }
            EXPECT_EQ(row.z[4], 7);
        }
    }

    // (6, 7) under less or equal is the operators' result, not the integer form: alpha 0 over
    // white keeps 255 where the integer form gives 254.
    for (Kind kind : {Kind::FlatZBlend, Kind::GouraudZBlend}) {
        // Colour and gouraud channels are both 0, so the two kinds blend the same transparent
        // black.
        Span s{};
        s.kind = kind;
        s.colour = 0x00000000;
        s.z = 0;
        s.ztest = 1; s.zwrite = 1;
        s.count = 1;
        s.sf = 6; s.df = 7;
        for (int32_t zfunc : {2, 3}) {
            s.zfunc = zfunc;
            // The row is rebuilt for each function because the draw before has changed its pixel
            // and depth.
            Row row{{0x00FFFFFF, 0}, {0xFFFF, 0}};
            Engine(s, row);
            EXPECT_EQ(row.px[0], zfunc == 2 ? 0x00FEFEFEu : 0x00FFFFFFu) << zfunc;
        }
    }
}

TEST(PexaSpanFill, CountsUseSixteenBits)
{
    // 0 and 65536 draw nothing and touch no z word; 65537 draws one pixel.
    for (int k = 0; k < 7; ++k) {
        for (uint32_t count : {0u, 0x10000u, 0x10001u}) {
            Span s{};
            s.kind = static_cast<Kind>(k);
            s.colour = 0xFF808080;
            s.A = s.R = s.G = s.B = 0x80 << 16;
            // Function 1 passes whatever the depth, so nothing but the count can hold a pixel
            // back.
            s.zfunc = 1; s.ztest = 1; s.zwrite = 1;
            s.count = count;
            s.sf = 1; s.df = 1;
            Row row{{0x01010101, 0x01010101}, {0xFFFF, 0xFFFF}};
            Engine(s, row);
            EXPECT_EQ(row.px[0] != 0x01010101, count == 0x10001u) << k << " " << count;
            EXPECT_EQ(row.px[1], 0x01010101u) << k << " " << count;
            if (HasDepth(s.kind)) {
                // A drawn pixel stores depth word 0 here, which differs from 0xFFFF and so reveals
                // the write.
                EXPECT_EQ(row.z[0] != 0xFFFF, count == 0x10001u) << k << " " << count;
            }
        }
    }
}
