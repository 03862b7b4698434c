/*
 * Checks the line renderers for 16-bit and 32-bit targets, with and without a depth buffer,
 * against worked examples and a reference model. A Line holds the arguments of one call, and a
 * Target owns the pixel and depth bytes it works on. Draw sends the Line to the renderer, while
 * Model plays the same Line on a copy of the Target, taking positions from ModelPoints and colours
 * from ModelPixel. The random test compares both results byte for byte and folds them into one
 * hash; the other tests look at single pixels, depth words or the set of changed pixels.
 */
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kW = 24, kH = 20;

// Rows are wider than their pixels, so a renderer that advances by width instead of pitch lands in
// the wrong place. All access goes through memcpy, because the depth pitch of 54 bytes and the
// byte vectors promise no alignment for wider types.
struct Target {
    // Must stay declared before px: members are initialised in declaration order, and the size of
    // px comes from Pitch(), which reads this flag.
    bool is16;
    std::vector<uint8_t> px;   // rows of kW pixels and 8 bytes of slack
    std::vector<uint8_t> z;    // rows of kW words and 6 bytes of slack
    int32_t Pitch() const { return kW * (is16 ? 2 : 4) + 8; }
    static int32_t ZPitch() { return kW * 2 + 6; }
    explicit Target(bool sixteen) : is16(sixteen), px(size_t(Pitch()) * kH), z(size_t(ZPitch()) * kH) {}
    uint32_t Get(int32_t x, int32_t y) const
    {
        // Starts at zero because a 16-bit pixel fills only two of the four bytes.
        uint32_t v = 0;
        std::memcpy(&v, &px[size_t(y) * Pitch() + x * (is16 ? 2 : 4)], is16 ? 2 : 4);
        return v;
    }
    void Put(int32_t x, int32_t y, uint32_t v) { std::memcpy(&px[size_t(y) * Pitch() + x * (is16 ? 2 : 4)], &v, is16 ? 2 : 4); }
    uint16_t Z(int32_t x, int32_t y) const
    {
        uint16_t v;
        std::memcpy(&v, &z[size_t(y) * ZPitch() + x * 2], 2);
        return v;
    }
    void SetZ(int32_t x, int32_t y, uint16_t v) { std::memcpy(&z[size_t(y) * ZPitch() + x * 2], &v, 2); }
};

// The depth fields matter only when depth is set. Model treats ztest and zwrite as on only when
// they equal 1.
struct Line {
    int32_t x0, y0, x1, y1;
    float z0, z1;
    uint32_t colour;
    int32_t sf, df;
    bool depth;
    int32_t zfunc, ztest, zwrite;
};

void Draw(const Line& l, Target& t)
{
    // The target's format and the depth flag together choose one of four entry points; the plain
    // ones take no depth arguments at all.
    if (l.depth)
        (t.is16 ? PexaDrawLineZ16 : PexaDrawLineZ32)(t.px.data(), t.Pitch(), l.x0, l.y0, l.z0, l.x1, l.y1, l.z1, l.colour,
                                                      l.sf, l.df, t.z.data(), Target::ZPitch(), l.zfunc, l.ztest, l.zwrite);
    else
        (t.is16 ? PexaDrawLine16 : PexaDrawLine32)(t.px.data(), t.Pitch(), l.x0, l.y0, l.x1, l.y1, l.colour, l.sf, l.df);
}

// ---------------------------------------------------------------------------------------------
// Reference model: the points of a line in drawing order, and the pixel operation.

std::vector<std::pair<int32_t, int32_t>> ModelPoints(const Line& l)
{
    // Both axes carry an error that starts at n / 2 and steps its coordinate once it exceeds n.
    // For 0,0 to 4,2, n is 4 and ey runs 2, 4, 6: y stays at 0 for the first step, moves on the
    // second, and ey falls back to 2.
    int32_t dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    dx = std::abs(dx);
    dy = std::abs(dy);
    const int32_t n = std::max(dx, dy);
    int32_t ex = n / 2, ey = n / 2, x = l.x0, y = l.y0;
    std::vector<std::pair<int32_t, int32_t>> pts{{x, y}};
    for (int32_t i = 0; i < n; ++i) {
        ex += dx;
        // The longer axis must step every time. The error test alone misses this when n is 1: ex
        // starts at 0 and reaches 1, which is not greater than n.
        if (ex > n || dx == n) { x += sx; ex -= n; }
        ey += dy;
        if (ey > n || dy == n) { y += sy; ey -= n; }
        pts.emplace_back(x, y);
    }
    return pts;
}

uint32_t ModelPixel(const Line& l, bool is16, uint32_t old)
{
    const uint32_t c = l.colour;
    // The pair (1, 0) bypasses the blend. On 16 bits the top five bits of red, green and blue are
    // packed and bit 15 stays clear whatever the source alpha; on 32 bits the word is stored
    // unchanged.
    if (l.sf == 1 && l.df == 0) return is16 ? ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F) : c;
    // Channels are held as alpha, red, green, blue, in that order, in s, d and o alike.
    uint8_t s[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    uint8_t d[4];
    if (is16) {
        // Five-bit channels widen by a plain shift, so 31 becomes 248 and not 255. Destination
        // alpha is 0 even if bit 15 is set.
        d[0] = 0; d[1] = uint8_t(((old >> 10) & 31) << 3); d[2] = uint8_t(((old >> 5) & 31) << 3); d[3] = uint8_t((old & 31) << 3);
    } else {
        d[0] = uint8_t(old >> 24); d[1] = uint8_t(old >> 16); d[2] = uint8_t(old >> 8); d[3] = uint8_t(old);
    }
    uint16_t st[4], dt[4];
    // Each operator scales its first argument, source or destination, by a factor that may depend
    // on both colours. The two products are then added and capped at 255.
    PexaGetBlendOperatorSwapped(l.sf)(s, s, d, st);
    PexaGetBlendOperatorSwapped(l.df)(d, s, d, dt);
    uint32_t o[4];
    for (int i = 0; i < 4; ++i) o[i] = std::min<uint32_t>(255, st[i] + dt[i]);
    // On 16 bits the blended alpha shrinks to bit 15, set from 128 upwards.
    return is16 ? ((o[1] >> 3) << 10) | ((o[2] >> 3) << 5) | (o[3] >> 3) | (o[0] >= 128 ? 0x8000 : 0)
                : (o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3];
}

void Model(const Line& l, Target& t)
{
    const auto pts = ModelPoints(l);
    const int32_t n = int32_t(pts.size()) - 1;
    // Depth is fixed point with 31 fraction bits, so 1.0 becomes 2^31, which still fits an
    // unsigned 32-bit value. The stored key is the upper 16 bits: 0.5 gives 16384.
    const uint32_t z0 = uint32_t(int64_t(double(l.z0) * 2147483648.0));
    const int64_t total = int64_t((double(l.z1) - double(l.z0)) * 2147483648.0);
    // A change from 0.0 to 1.0 is 2^31, one more than a signed 32-bit value holds, hence the clamp
    // before dividing. A single-pixel line has n of 0 and must not reach the division.
    const int32_t step = n == 0 ? 0 : int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX)) / n;
    for (int32_t k = 0; k <= n; ++k) {
        const auto [x, y] = pts[size_t(k)];
        if (l.depth) {
            // A negative step turns into a large unsigned number, and cutting the sum to 32 bits
            // wraps it back to the right depth. With z0 0.25 and step 153391689, pixel 1 is
            // 536870912 + 153391689 = 690262601, whose key is 10532.
            const uint32_t key = uint32_t(z0 + uint64_t(k) * uint32_t(step)) >> 16;
            const uint16_t old = t.Z(x, y);
            // With ztest off the pixel passes whatever zfunc says, and zwrite still applies.
            bool pass = true;
            if (l.ztest == 1) {
                switch (l.zfunc) {
                case 1: pass = true; break;
                case 2: pass = key < old; break;
                case 3: pass = key <= old; break;
                case 4: pass = key == old; break;
                case 5: pass = key >= old; break;
                case 6: pass = key > old; break;
                case 7: pass = key != old; break;
                // Codes outside 1 to 7 reject the pixel.
                default: pass = false;
                }
            }
            // A rejected pixel changes neither the depth word nor the colour.
            if (!pass) continue;
            if (l.zwrite == 1) t.SetZ(x, y, uint16_t(key));
        }
        t.Put(x, y, ModelPixel(l, t.is16, t.Get(x, y)));
    }
}

// FNV-1a over both buffers, slack bytes included. The caller passes in the running hash, so one
// value covers a whole series of targets.
uint64_t Fnv(const Target& t, uint64_t h)
{
    for (uint8_t v : t.px) h = (h ^ v) * 0x100000001b3ull;
    for (uint8_t v : t.z) h = (h ^ v) * 0x100000001b3ull;
    return h;
}

// Finds pixels by their change in value, so a pixel redrawn in its old colour goes unseen. Callers
// need a colour that differs from the background.
std::set<std::pair<int32_t, int32_t>> Drawn(const Target& before, const Target& after)
{
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (before.Get(x, y) != after.Get(x, y)) s.emplace(x, y);
    return s;
}

}  // namespace

TEST(PexaLine, PixelsOfALine)
{
    using P = std::pair<int32_t, int32_t>;
    const struct { int32_t x0, y0, x1, y1; std::set<P> want; } cases[] = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},  // drawn backwards the middle rounds the other way
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {5, 5, 6, 5, {{5, 5}, {6, 5}}},
        {7, 3, 7, 3, {{7, 3}}},
        {2, 9, 3, 4, {{2, 9}, {2, 8}, {2, 7}, {2, 6}, {3, 5}, {3, 4}}},  // the short axis steps once its error passes n
    };
    for (const auto& c : cases)
        for (bool is16 : {false, true}) {
            Target t(is16);
            const Target before = t;
            Draw(Line{c.x0, c.y0, c.x1, c.y1, 0, 0, 0xFFFFFFFF, 1, 0, false, 0, 0, 0}, t);
            EXPECT_EQ(Drawn(before, t), c.want) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        }
}

TEST(PexaLine, RandomLinesMatchTheModel)
{
    // The generator's sequence is fixed by the C++ standard, so the cases repeat on each run.
    // Adding, removing or reordering an rng() call changes the cases that follow and with them the
    // expected hash.
    std::mt19937 rng(1218);
    const int32_t pairs[][2] = {{1, 0}, {1, 0}, {6, 7}, {1, 1}, {2, 5}, {10, 1}, {3, 9}, {8, 4}, {0, 8}};
    uint64_t hash = 0xcbf29ce484222325ull;
    int mismatches = 0;
    for (int c = 0; c < 1500 && mismatches < 5; ++c) {
        // Together with depth below, c % 4 cycles through both formats, first without and then
        // with a depth buffer.
        const bool is16 = c % 2 == 1;
        Target t(is16);
        for (auto& b : t.px) b = uint8_t(rng());
        for (auto& b : t.z) b = uint8_t(rng());
        Line l{};
        // Both ends lie inside the target, as the renderers are given no width or height to clip
        // against.
        l.x0 = int32_t(rng() % kW);
        l.y0 = int32_t(rng() % kH);
        l.x1 = int32_t(rng() % kW);
        l.y1 = int32_t(rng() % kH);
        const float zs[] = {0.0f, 1.0f, 0.5f, float(rng() % 1000) / 999.0f, float(rng() % 1000) / 999.0f};
        l.z0 = zs[rng() % 5];
        l.z1 = zs[rng() % 5];
        l.colour = rng();
        const auto& p = pairs[rng() % 9];
        l.sf = p[0];
        l.df = p[1];
        l.depth = c % 4 >= 2;
        // 0 and 9 are codes that let nothing pass while the depth test is on.
        const int32_t zfuncs[] = {1, 2, 3, 5, 6, 7, 0, 9};
        l.zfunc = zfuncs[rng() % 8];
        l.ztest = rng() % 5 == 0 ? 0 : 1;
        l.zwrite = rng() % 4 == 0 ? 0 : 1;
        // Fully random words would seldom fall close enough to a key to tell neighbouring
        // comparisons apart. The offset runs from -32 to 31 and wraps in 16 bits, so with z0 at 0
        // an offset of -32 stores 65504.
        if (l.depth)  // half the stored words near the line's own depths
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    if (rng() % 2 == 0) t.SetZ(x, y, uint16_t(uint32_t(l.z0 * 32768.0f) + rng() % 64 - 32));
        // Copied after the buffers are filled and before either side draws, so both start from
        // identical bytes.
        Target model = t;
        Model(l, model);
        Draw(l, t);
        // Whole vectors are compared, so a stray write into the slack at a row's end also counts
        // as a mismatch.
        if (t.px != model.px || t.z != model.z) {
            ++mismatches;
            ADD_FAILURE() << "case " << c << " " << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << " pair "
                          << l.sf << "," << l.df << " depth " << l.depth << " zfunc " << l.zfunc;
        }
        hash = Fnv(t, hash);
    }
    // Pins the drawn bytes themselves. The model borrows the library's blend operators, so a
    // change there could move both sides together and show only here.
    EXPECT_EQ(hash, 0xb78bc8ed5e3858ddull) << std::hex << hash;
}

TEST(PexaLine, EveryPixelOnceFromEndToEnd)
{
    // A blend that adds the colour shows a pixel drawn twice; the line has n + 1 pixels, one per
    // step of its longer axis, and both end points.
    std::mt19937 rng(7);
    for (int c = 0; c < 300; ++c) {
        // The target must start at zero for the exact sums below: a pixel added twice would read
        // 0x0842 or 0x00101010.
        Target t(c % 2 == 1);
        const Target before = t;
        const Line l{int32_t(rng() % kW), int32_t(rng() % kH), int32_t(rng() % kW), int32_t(rng() % kH), 0, 0,
                     0x00080808, 1, 1, false, 0, 0, 0};
        Draw(l, t);
        const auto drawn = Drawn(before, t);
        const bool xMajor = std::abs(l.x1 - l.x0) >= std::abs(l.y1 - l.y0);
        EXPECT_EQ(int32_t(drawn.size()), std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1);
        EXPECT_TRUE(drawn.count({l.x0, l.y0}) && drawn.count({l.x1, l.y1}));
        // Two pixels sharing a coordinate on the longer axis would collapse into one entry and
        // make this set smaller than drawn.
        std::set<int32_t> major;
        for (const auto& [x, y] : drawn) {
            EXPECT_EQ(t.Get(x, y), t.is16 ? 0x0421u : 0x00080808u);  // added exactly once
            major.insert(xMajor ? x : y);
        }
        EXPECT_EQ(major.size(), drawn.size());  // one pixel per step of the longer axis
    }
}

TEST(PexaLine, Depth)
{
    // Depth keys along a line, in drawing order, with zfunc always and zwrite on.
    const struct { int32_t x0, x1; float z0, z1; uint16_t keys[8]; } cases[] = {
        // step trunc(0.5 * 2^31) / 7 = 153391689
        {0, 7, 0.25f, 0.75f, {8192, 10532, 12873, 15213, 17554, 19894, 22235, 24575}},
        {7, 0, 0.25f, 0.75f, {8192, 10532, 12873, 15213, 17554, 19894, 22235, 24575}},  // z0 at the right end
        {3, 3, 0.5f, 0.9f, {16384}},                                                   // one pixel at z0
        {0, 1, 0.0f, 1.0f, {0, 32767}},  // a whole 1.0 of change: the largest step that fits
    };
    for (const auto& c : cases) {
        Target t(true);
        Draw(Line{c.x0, 2, c.x1, 2, c.z0, c.z1, 0xFFFFFFFF, 1, 0, true, 1, 1, 1}, t);
        const int32_t n = std::abs(c.x1 - c.x0);
        const int32_t dir = c.x1 >= c.x0 ? 1 : -1;
        for (int32_t k = 0; k <= n; ++k) EXPECT_EQ(t.Z(c.x0 + dir * k, 2), c.keys[k]) << c.x0 << " to " << c.x1 << " pixel " << k;
    }

    // The total change of depth: the real difference, truncated, in a signed 32-bit value.
    EXPECT_EQ(PexaLineDepthChange(0.25f, 0.75f), 1073741824);
    EXPECT_EQ(PexaLineDepthChange(0.75f, 0.25f), -1073741824);
    // The range is lopsided: -2^31 fits exactly, while +2^31 is capped at 2^31 - 1. A NaN
    // difference gives 0.
    EXPECT_EQ(PexaLineDepthChange(1.0f, 0.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(PexaLineDepthChange(0.0f, 1.0f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PexaLineDepthChange(0.0f, std::numeric_limits<float>::quiet_NaN()), 0);
    // 1 - 2^-24 less 2^-30: a float difference would round to 1 - 2^-24 (2147483520).
    EXPECT_EQ(PexaLineDepthChange(0x1p-30f, 1.0f - 0x1p-24f), 2147483518);

    // The test runs at every pixel with the word stored there; zwrite 0 leaves the buffer.
    Target t(false);
    for (int32_t x = 0; x < 4; ++x) t.SetZ(x, 0, uint16_t(16384 + x - 1));  // 16383, 16384, 16385, 16386
    const Target before = t;
    // Both ends at 0.5 give key 16384 at each pixel. Under zfunc 2 it must be less than the stored
    // word, so 16383 and the equal 16384 reject it, and 16385 and 16386 let it through.
    Draw(Line{0, 0, 3, 0, 0.5f, 0.5f, 0xFFFFFFFF, 1, 0, true, 2, 1, 0}, t);
    EXPECT_EQ(Drawn(before, t), (std::set<std::pair<int32_t, int32_t>>{{2, 0}, {3, 0}}));
    EXPECT_EQ(t.z, before.z);
}

TEST(PexaLine, SixteenBitTargetsReadNoDestinationAlpha)
{
    // Destination-alpha factors see 0 on a 16-bit target, bit 15 or not; (1, 0) clears bit 15.
    for (uint16_t old : {uint16_t(0x8000), uint16_t(0x0000)}) {
        Target t(true);
        t.Put(1, 1, old);
        // The source is scaled by a destination alpha of 0 and the destination factor drops the
        // old pixel, so the result is 0 for either starting word.
        Draw(Line{1, 1, 1, 1, 0, 0, 0x00F8F8F8, 8, 0, false, 0, 0, 0}, t);
        EXPECT_EQ(t.Get(1, 1), 0u) << old;
        // The source alpha of 0xFF does not reach bit 15: each colour channel packs to 31, giving
        // 0x7FFF.
        Draw(Line{1, 1, 1, 1, 0, 0, 0xFFF8F8F8, 1, 0, false, 0, 0, 0}, t);
        EXPECT_EQ(t.Get(1, 1), 0x7FFFu) << old;
    }
    // A 32-bit opaque line stores the colour word whole.
    Target t(false);
    Draw(Line{0, 0, 2, 0, 0, 0, 0x80102030, 1, 0, false, 0, 0, 0}, t);
    EXPECT_EQ(t.Get(1, 0), 0x80102030u);
}
