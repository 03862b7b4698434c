/*
 * Compares the optimised canvas blits with a slow model that works out each pixel on its own.
 * Random cases draw the same canvas onto two copies of a surface, one through the model and one
 * through Engine, which picks one of eight blit functions; colour bytes, depth words and row slack
 * must then agree. A running hash also fixes the results of the whole random run. The remaining
 * tests use tiny canvases with hand-worked values for sampling, clipping, blending and depth.
 * Canvas texels are R, G, B, A bytes, while targets hold 1555 words or 32-bit words with red above
 * blue.
 */
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// A small reference model of the blits, written pixel by pixel from the formulas.

struct Canvas {
    int32_t w, h;
    std::vector<uint8_t> px;  // R, G, B, A
    // Copies the four bytes as they lie, so on a little-endian machine red is the lowest byte and
    // alpha the highest. ModelPixel takes the texel apart in that order.
    uint32_t At(int32_t x, int32_t y) const
    {
        uint32_t v;
        std::memcpy(&v, &px[(static_cast<size_t>(y) * w + x) * 4], 4);
        return v;
    }
};

// A target with its depth buffer. Both have unused space after each row, so a blit that mistakes
// width for pitch or runs past the end of a row changes bytes the comparison will see.
struct Surface {
    int32_t w, h, pitch;  // pitch in bytes, with slack past each row
    bool is16;
    std::vector<uint8_t> px;
    std::vector<uint16_t> z;  // z pitch = 2 * (w + 3)
    int32_t ZPitch() const { return 2 * (w + 3); }
    uint32_t Get(int32_t x, int32_t y) const
    {
        // Starts at zero because a 16-bit read fills just the lower two bytes.
        uint32_t v = 0;
        std::memcpy(&v, &px[static_cast<size_t>(y) * pitch + x * (is16 ? 2 : 4)], is16 ? 2 : 4);
        return v;
    }
    void Put(int32_t x, int32_t y, uint32_t v) { std::memcpy(&px[static_cast<size_t>(y) * pitch + x * (is16 ? 2 : 4)], &v, is16 ? 2 : 4); }
    // Returns a reference, since ModelDepth both compares the stored word and replaces it.
    uint16_t& Z(int32_t x, int32_t y) { return z[static_cast<size_t>(y) * (w + 3) + x]; }
};

// The settings of one blit. The depth fields count only when depth is true. The model expects
// alpha within 0 to 255 and does not clamp it.
struct Blend {
    int32_t sf, df, alpha;
    bool depth;
    float zf;
    int32_t zfunc, ztest, zwrite;
};

// Gives the new target value for one texel by one of three routes: a plain copy for (1, 0), a
// weighted mix for (6, 7), or the general blend operators. The routes treat alpha and rounding
// differently, so choosing the right one matters as much as the arithmetic.
uint32_t ModelPixel(const Blend& b, bool is16, uint32_t t, uint32_t old)
{
    const uint32_t tr = t & 0xFF, tg = (t >> 8) & 0xFF, tb = (t >> 16) & 0xFF, ta = t >> 24;
    const uint32_t p = static_cast<uint32_t>(b.alpha);
    auto opaque = [&] { return is16 ? ((tr >> 3) << 10) | ((tg >> 3) << 5) | (tb >> 3) : (tr << 16) | (tg << 8) | tb; };
    // The short routes apply without depth, or with the depth test on and comparison 2. Any other
    // depth setting sends even (1, 0) and (6, 7) through the general operators, which also produce
    // an alpha, where the short routes leave it at 0.
    const bool fastZ = !b.depth || (b.zfunc == 2 && b.ztest == 1);
    if (fastZ && b.sf == 1 && b.df == 0) return opaque();
    if (fastZ && b.sf == 6 && b.df == 7) {
        // Returns the old value whole, so the target's alpha byte or bit 15 survives as well.
        if (ta == 0) return old;
        // Needs its own case: the formula below would give w = (255 * 255) >> 8 = 254, and white
        // over black would come out as 253 instead of 255.
        if (ta == 255 && p == 255) return opaque();
        const uint32_t w = (ta * p) >> 8;
        uint32_t d[3];
        if (is16) {
            // Five-bit channels are widened by a shift alone, so full intensity becomes 248 and
            // not 255.
            d[0] = ((old >> 10) & 31) << 3; d[1] = ((old >> 5) & 31) << 3; d[2] = (old & 31) << 3;
        } else {
            d[0] = (old >> 16) & 0xFF; d[1] = (old >> 8) & 0xFF; d[2] = old & 0xFF;
        }
        const uint32_t c[3] = {tr, tg, tb};
        uint32_t r[3];
        // The two weights add up to 255 while the shift divides by 256. A result is therefore at
        // most (255 * 255) >> 8 = 254 and needs no clamp.
        for (int i = 0; i < 3; ++i) r[i] = (c[i] * w + d[i] * (255 - w)) >> 8;
        return is16 ? ((r[0] >> 3) << 10) | ((r[1] >> 3) << 5) | (r[2] >> 3) : (r[0] << 16) | (r[1] << 8) | r[2];
    }
    uint8_t s[4] = {uint8_t(tr), uint8_t(tg), uint8_t(tb), uint8_t((ta * p) >> 8)};
    uint8_t d[4];
    if (is16) {
        // Alpha is taken as 0 for a 16-bit target whatever its bit 15 says.
        d[0] = uint8_t(((old >> 10) & 31) << 3); d[1] = uint8_t(((old >> 5) & 31) << 3); d[2] = uint8_t((old & 31) << 3); d[3] = 0;
    } else {
        d[0] = uint8_t(old >> 16); d[1] = uint8_t(old >> 8); d[2] = uint8_t(old); d[3] = uint8_t(old >> 24);
    }
    uint16_t st[4], dt[4];
    // The first argument is the colour to be scaled, followed by source and destination, from
    // which an operator may draw its factor. The results are 16 bits wide, so the sum of the two
    // can pass 255 before it is clamped below.
    PexaGetBlendOperator(b.sf)(s, s, d, st);
    PexaGetBlendOperator(b.df)(d, s, d, dt);
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) r[i] = std::min<uint32_t>(255, st[i] + dt[i]);
    // An alpha of 128 or more becomes bit 15 in a 16-bit target; the 32-bit form keeps the whole
    // byte.
    return is16 ? ((r[0] >> 3) << 10) | ((r[1] >> 3) << 5) | (r[2] >> 3) | (r[3] >= 128 ? 0x8000 : 0)
                : (r[3] << 24) | (r[0] << 16) | (r[1] << 8) | r[2];
}

// Decides whether a pixel may be drawn and updates the stored depth as it does so. It must
// therefore run exactly once for each pixel.
bool ModelDepth(const Blend& b, Surface& t, int32_t x, int32_t y)
{
    if (!b.depth) return true;
    // Scales the depth to 31 bits and keeps the upper part: 0.5 gives 16384 and 1.0 gives 32768.
    // The detour through 64 bits is needed because 1.0 becomes 2147483648, which does not fit a
    // signed 32-bit integer.
    const uint32_t word = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(b.zf) * 2147483648.0)) >> 16;
    uint16_t& z = t.Z(x, y);
    bool pass = true;
    if (b.ztest == 1) {
        switch (b.zfunc) {
        case 1: pass = true; break;
        case 2: pass = word < z; break;
        case 3: pass = word <= z; break;
        case 4: pass = word == z; break;
        case 5: pass = word >= z; break;
        case 6: pass = word > z; break;
        case 7: pass = word != z; break;
        // Comparison codes outside 1 to 7 reject the pixel. The random cases reach this with 0, 8
        // and 9.
        default: pass = false;
        }
    }
    // A rejected pixel leaves the stored depth alone. With the test switched off, each pixel
    // passes and can still write.
    if (pass && b.zwrite == 1) z = static_cast<uint16_t>(word);
    return pass;
}

void ModelDraw(const Blend& b, Surface& t, int32_t x, int32_t y, uint32_t texel)
{
    // Depth comes first and does not look at the texel, so a fully transparent texel can still
    // write its depth although the colour stays as it was.
    if (ModelDepth(b, t, x, y)) t.Put(x, y, ModelPixel(b, t.is16, texel, t.Get(x, y)));
}

// Unscaled: every source pixel inside both the rectangle and the canvas whose target position
// lies inside the target.
void ModelBlit(const Canvas& c, Surface& t, PexaRect s, int32_t x, int32_t y, const Blend& b)
{
    if (s.left >= s.right || s.top >= s.bottom) return;
    for (int32_t sy = std::max(s.top, 0); sy < std::min(s.bottom, c.h); ++sy)
        for (int32_t sx = std::max(s.left, 0); sx < std::min(s.right, c.w); ++sx) {
            // Measures from the original s.left and s.top, not from the clipped start. With s.left
            // = -2 and x = 0, canvas column 0 lands on target column 2, so the part outside the
            // canvas leaves a gap.
            const int32_t tx = x + sx - s.left, ty = y + sy - s.top;
            if (tx >= 0 && ty >= 0 && tx < t.w && ty < t.h) ModelDraw(b, t, tx, ty, c.At(sx, sy));
        }
}

void ModelStretch(const Canvas& c, Surface& t, PexaRect s, PexaRect d, const Blend& b)
{
    // Equal sizes, compared before any clipping, are a plain blit. This changes the result for a
    // source that sticks out of the canvas: the blit leaves gaps, whereas stretching fills the
    // destination from the visible part.
    if (s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top) {
        ModelBlit(c, t, s, d.left, d.top, b);
        return;
    }
    if (s.top >= c.h || s.left >= c.w || s.bottom <= 0 || s.right <= 0) return;
    const int32_t sx0 = std::max(s.left, 0), sy0 = std::max(s.top, 0);
    const int32_t sx1 = std::min(s.right, c.w), sy1 = std::min(s.bottom, c.h);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    if (d.left >= d.right || d.top >= d.bottom || d.top >= t.h || d.left >= t.w || d.bottom <= 0 || d.right <= 0) return;
    const int32_t dx0 = std::max(d.left, 0), dy0 = std::max(d.top, 0);
    const int32_t dx1 = std::min(d.right, t.w), dy1 = std::min(d.bottom, t.h);
    // Divides the clipped source by the full destination. A source of -2 to 4 on a canvas 4 wide,
    // drawn over 8 columns, gives 4 / 8 = 0.5, so the four visible columns fill all eight.
    const long double xs = static_cast<long double>(sx1 - sx0) / (d.right - d.left);
    // The vertical ratio is rounded to float while the horizontal one keeps its extended
    // precision. The difference can move a sample by one row or column, so the two must not be
    // made alike.
    const float ys = static_cast<float>(static_cast<long double>(sy1 - sy0) / (d.bottom - d.top));
    // The source distance skipped by columns left of the target, in 16.16 fixed point. With d.left
    // = -3 and a ratio of 0.5 it is 98304, which is column 1 and a half.
    const int64_t X = d.left < 0 ? static_cast<int64_t>(-d.left * xs * 65536.0L) : 0;
    const int64_t Y = d.top < 0 ? static_cast<int64_t>(-d.top * static_cast<long double>(ys) * 65536.0L) : 0;
    // Truncated, not rounded: 3 / 7 becomes 28086. Rounding up could let the last samples run past
    // the source.
    const int64_t xstep = static_cast<int64_t>(xs * 65536.0L);
    const int64_t ystep = static_cast<int64_t>(static_cast<long double>(ys) * 65536.0L);
    for (int32_t j = 0; j < dy1 - dy0; ++j)
        for (int32_t i = 0; i < dx1 - dx0; ++i) {
            const int64_t sx = sx0 + ((X + i * xstep) >> 16), sy = sy0 + ((Y + j * ystep) >> 16);
            // Guards the model itself against reading outside the clipped source. ASSERT macros
            // return from the function, which is allowed here because it returns void.
            ASSERT_LT(sx, sx1);
            ASSERT_LT(sy, sy1);
            ModelDraw(b, t, dx0 + i, dy0 + j, c.At(int32_t(sx), int32_t(sy)));
        }
}

// ---------------------------------------------------------------------------------------------

Canvas RandomCanvas(std::mt19937& rng, int32_t w, int32_t h)
{
    Canvas c{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    // One draw per byte, in order. The sequence of draws feeds all later cases, so adding,
    // removing or reordering a draw anywhere changes the golden hash.
    for (size_t i = 0; i < c.px.size(); ++i) c.px[i] = uint8_t(rng());
    // Alphas 0 and 255 in runs, as in sprites, and some in between.
    for (size_t i = 3; i < c.px.size(); i += 4) {
        // Two of the four outcomes force alpha to 0 or 255, so about half of the texels keep a
        // random alpha.
        const uint32_t k = (rng() >> 8) % 4;
        c.px[i] = k == 0 ? 0 : (k == 1 ? 255 : c.px[i]);
    }
    return c;
}

Surface RandomSurface(std::mt19937& rng, int32_t w, int32_t h, bool is16)
{
    // Six extra bytes per row also mean that rows of a 32-bit surface do not all start on a
    // multiple of four, so the row loops meet unaligned addresses.
    Surface s{w, h, w * (is16 ? 2 : 4) + 6, is16, {}, {}};
    s.px.resize(static_cast<size_t>(s.pitch) * h);
    for (auto& v : s.px) v = uint8_t(rng());
    s.z.resize(static_cast<size_t>(w + 3) * h);
    // The modulus gives 0 to 32768, just the words that depths from 0.0 to 1.0 can produce.
    for (auto& v : s.z) v = uint16_t(rng() % 32769);
    return s;
}

// Draws with the function that matches stretching, pixel size and depth. The source rectangle is
// passed by pointer because the unscaled functions clip it in place, so callers that need it
// afterwards must keep a copy. The destination rectangle matters only when stretching, and x and y
// only when not.
void Engine(const Canvas& c, Surface& t, PexaRect* s, const PexaRect* d, int32_t x, int32_t y, const Blend& b,
            bool stretch)
{
    void* zb = t.z.data();
    if (stretch) {
        if (t.is16 && b.depth)
            PexaStretchCanvasZ16(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, d, b.sf, b.df, b.alpha, b.zf, zb, t.ZPitch(), b.zfunc, b.ztest, b.zwrite);
        else if (t.is16)
            PexaStretchCanvas16(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, d, b.sf, b.df, b.alpha);
        else if (b.depth)
            PexaStretchCanvasZ32(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, d, b.sf, b.df, b.alpha, b.zf, zb, t.ZPitch(), b.zfunc, b.ztest, b.zwrite);
        else
            PexaStretchCanvas32(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, d, b.sf, b.df, b.alpha);
    } else {
        if (t.is16 && b.depth)
            PexaBlitCanvasZ16(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, x, y, b.sf, b.df, b.alpha, b.zf, zb, t.ZPitch(), b.zfunc, b.ztest, b.zwrite);
        else if (t.is16)
            PexaBlitCanvas16(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, x, y, b.sf, b.df, b.alpha);
        else if (b.depth)
            PexaBlitCanvasZ32(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, x, y, b.sf, b.df, b.alpha, b.zf, zb, t.ZPitch(), b.zfunc, b.ztest, b.zwrite);
        else
            PexaBlitCanvas32(c.px.data(), c.w, c.h, t.px.data(), t.w, t.h, t.pitch, s, x, y, b.sf, b.df, b.alpha);
    }
}

// Folds the colour bytes and then the depth words into h, with an exclusive or followed by a
// multiplication (FNV-1a). A depth word goes in as one 16-bit step, so the result does not depend
// on how its bytes are ordered. Passing the last result in again chains the surfaces.
uint64_t Fnv(const std::vector<uint8_t>& a, const std::vector<uint16_t>& z, uint64_t h)
{
    for (uint8_t v : a) h = (h ^ v) * 0x100000001b3ull;
    for (uint16_t v : z) h = (h ^ v) * 0x100000001b3ull;
    return h;
}

// Compares the row slack as well, so a write past a row's end counts as a difference.
bool SameSurface(const Surface& a, const Surface& b) { return a.px == b.px && a.z == b.z; }

}  // namespace

// Seeded random blits of every member, against the model; the golden hash pins the whole run.
// The run is made with the widest row kernels of this processor and again with the narrow ones.
class PexaCanvasBlitKernels : public ::testing::TestWithParam<bool> {
protected:
    // The choice of kernels is shared by all blits and not tied to this object. TearDown must
    // therefore restore the wide ones, or tests that run later would use the narrow ones.
    void SetUp() override { PexaCanvasBlitTest::UseWideKernels(GetParam()); }
    void TearDown() override { PexaCanvasBlitTest::UseWideKernels(true); }
};
// Both runs must reach the same golden hash, which makes the narrow and wide kernels agree with
// each other as well as with the model.
INSTANTIATE_TEST_SUITE_P(Both, PexaCanvasBlitKernels, ::testing::Values(true, false));

TEST_P(PexaCanvasBlitKernels, RandomCasesMatchTheModel)
{
    // The C++ standard fixes the output of mt19937 for a given seed, but not that of its
    // distributions. That is why the draws below use a plain modulus: the hash has to be the same
    // with each standard library.
    std::mt19937 rng(20261218);
    // The game's own pairs, (6, 7) and (1, 0), come up most often.
    const int32_t pairs[][2] = {{1, 0}, {6, 7}, {6, 7}, {6, 7}, {1, 0}, {1, 1}, {2, 5}, {10, 1}, {3, 9}, {6, 4}, {0, 8}, {1, 7}};
    uint64_t hash = 0xcbf29ce484222325ull;
    int mismatches = 0;
    int drawn = 0;
    for (int n = 0; n < 2000 && mismatches < 5; ++n) {
        // Three bits of n choose the function, so eight cases in a row visit all eight. The width
        // changes with a period of three, so 24 cases cover each function with both long and short
        // rows.
        const bool is16 = n % 2 == 0, depth = (n / 2) % 2 == 1, stretch = (n / 4) % 2 == 1;
        const bool wide = n % 3 == 0;  // long rows reach the eight-pixel loops
        // (one draw per statement: the order of the random draws must not depend on the compiler)
        const int32_t cw = 1 + int32_t(rng() % (wide ? 90 : 23));
        const int32_t ch = 1 + int32_t(rng() % 19);
        const Canvas c = RandomCanvas(rng, cw, ch);
        const int32_t tw = 1 + int32_t(rng() % (wide ? 120 : 37));
        const int32_t th = 1 + int32_t(rng() % 29);
        Surface t = RandomSurface(rng, tw, th, is16);
        const auto& pair = pairs[rng() % 12];
        // The last entry is drawn whether or not it gets picked, which keeps the number of draws
        // the same for each case. The same holds for zfuncs and zs.
        const int32_t alphas[] = {255, 255, 0, 254, 128, int32_t(rng() % 256)};
        const int32_t zfuncs[] = {2, 2, 3, int32_t(rng() % 10)};
        const float zs[] = {0.0f, 1.0f, 0.5f, float(rng() % 1000) / 999.0f};
        // The draws inside these braces are safe for the hash, because a braced list is evaluated
        // from left to right; function arguments would have no such order.
        const Blend b{pair[0], pair[1], alphas[rng() % 6], depth, zs[rng() % 4], zfuncs[rng() % 4],
                      rng() % 4 == 0 ? 0 : 1, rng() % 3 == 0 ? 0 : 1};
        // A third of the stored depths equal the blit's own word.
        const uint16_t word = uint16_t(uint32_t(int64_t(double(b.zf) * 2147483648.0)) >> 16);
        // Among 32769 possible words, a chance match would be rare, and "less" could then hardly
        // be told from "less or equal".
        for (auto& z : t.z)
            if (rng() % 3 == 0) z = word;
        // Mostly overlapping rectangles, some partly or wholly outside, a few empty or inverted.
        auto start = [&](int32_t range) { return rng() % 4 == 0 ? -int32_t(rng() % 6) : int32_t(rng() % (range / 2 + 1)); };
        // One time in twelve the extent is 0, -1 or -2, which makes an empty or inverted
        // rectangle. Otherwise it runs from 1 to range + 4, so it can reach past the far edge.
        auto extent = [&](int32_t range) { return rng() % 12 == 0 ? -int32_t(rng() % 3) : 1 + int32_t(rng() % (range + 4)); };
        PexaRect s{start(c.w), start(c.h), 0, 0};
        s.right = s.left + extent(c.w);
        s.bottom = s.top + extent(c.h);
        PexaRect d{start(t.w), start(t.h), 0, 0};
        // The second draw happens only for stretched cases, because && stops early. Moving it in
        // front of the condition would shift the whole sequence.
        if (stretch && rng() % 4 != 0) {
            d.right = d.left + extent(2 * c.w);
            d.bottom = d.top + extent(2 * c.h);
        } else {  // equal sizes: the stretched members hand over to the unscaled ones
            d.right = d.left + (s.right - s.left);
            d.bottom = d.top + (s.bottom - s.top);
        }
        const int32_t x = d.left, y = d.top;

        // Copied before the engine draws, so both start from the same background.
        Surface model = t;
        if (stretch)
            ModelStretch(c, model, s, d, b);
        else
            ModelBlit(c, model, s, x, y, b);
        // A working copy for the engine to clip; the failure message below still needs the
        // original rectangle.
        PexaRect s2 = s;
        const PexaRect d2 = d;
        const Surface before = t;
        Engine(c, t, &s2, &d2, x, y, b, stretch);
        drawn += !SameSurface(before, t);
        EXPECT_EQ(d2, d);
        if (!SameSurface(t, model)) {
            ++mismatches;
            ADD_FAILURE() << "case " << n << " 16-bit " << is16 << " depth " << depth << " stretch " << stretch
                          << " pair " << b.sf << "," << b.df << " alpha " << b.alpha << " zfunc " << b.zfunc
                          << " ztest " << b.ztest << " zwrite " << b.zwrite << " src " << s.left << "," << s.top
                          << "," << s.right << "," << s.bottom << " dst " << d.left << "," << d.top << ","
                          << d.right << "," << d.bottom << " canvas " << c.w << "x" << c.h << " target " << t.w
                          << "x" << t.h;
        }
        // Hashes the engine's surface, not the model's, and does so even for cases that drew
        // nothing, so unwanted writes change the hash too.
        hash = Fnv(t.px, t.z, hash);
    }
    // Keeps the comparison meaningful: if clipping or depth rejected nearly everything, engine and
    // model would agree without having drawn.
    EXPECT_GT(drawn, 1000);  // most cases draw something
    // Catches what the model cannot: a change made to the engine and the model alike still alters
    // the hash.
    EXPECT_EQ(hash, 0x9fec3f045c966ea5ull) << std::hex << hash;
}

namespace {

// A canvas whose texel (x, y) is opaque with red = x and green = y.
Canvas IndexCanvas(int32_t w, int32_t h)
{
    Canvas c{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &c.px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            // Sets drawn pixels apart from the background even where red and green are both 0.
            p[2] = 7;
            p[3] = 255;
        }
    return c;
}

}  // namespace

TEST(PexaCanvasBlit, StretchSampling)
{
    // Which canvas columns land on target columns 0..7 of a 32-bit target row.
    const struct { int32_t canvasW; PexaRect src, dst; int32_t columns[8]; } cases[] = {
        {2, {0, 0, 2, 1}, {0, 0, 4, 1}, {0, 0, 1, 1, -1, -1, -1, -1}},      // step 32768
        {4, {0, 0, 4, 1}, {0, 0, 2, 1}, {0, 2, -1, -1, -1, -1, -1, -1}},    // step 131072
        {4, {0, 0, 4, 1}, {-3, 0, 5, 1}, {1, 2, 2, 3, 3, -1, -1, -1}},      // starts at 1 + 0x8000
        {4, {-2, 0, 4, 1}, {0, 0, 8, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},         // clipped source, whole destination
        {6, {1, 0, 4, 1}, {2, 0, 8, 1}, {-1, -1, 1, 1, 2, 2, 3, 3}},
        {3, {0, 0, 3, 1}, {0, 0, 7, 1}, {0, 0, 0, 1, 1, 2, 2, -1}},         // 3/7 truncated
        {4, {0, 0, 4, 1}, {-40, 0, -4, 1}, {-1, -1, -1, -1, -1, -1, -1, -1}}, // wholly left
        // The skip 82 * (2 / 164) is just below 1 in extended precision (65535 in 16.16), where
        // double precision would give exactly 1 and start at column 1.
        {2, {0, 0, 2, 1}, {-82, 0, 82, 1}, {0, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const Canvas canvas = IndexCanvas(c.canvasW, 1);
        // The fill value marks columns that were not drawn, which the table writes as -1.
        std::vector<uint32_t> target(8, 0xDEADBEEFu);
        PexaRect src = c.src;
        // The pitch of 32 is eight pixels of four bytes. The pair (1, 0) copies texels unchanged,
        // so the red byte of each result names the canvas column it came from.
        PexaStretchCanvas32(canvas.px.data(), canvas.w, canvas.h, target.data(), 8, 1, 32, &src, &c.dst, 1, 0, 255);
        for (int i = 0; i < 8; ++i) {
            const uint32_t expect = c.columns[i] < 0 ? 0xDEADBEEFu : (uint32_t(c.columns[i]) << 16) | 0x07;
            EXPECT_EQ(target[i], expect) << "dst " << c.dst.left << ".." << c.dst.right << " column " << i;
        }
        // A stretched draw leaves the caller's source rectangle alone even when it had to clip it,
        // as with -2 to 4; the unscaled blit changes it.
        EXPECT_EQ(src, c.src);
    }

    // Rows step the same way: 2 rows stretched to 5 show rows 0, 0, 0, 1, 1 (step 0.4 as a float).
    const Canvas tall = IndexCanvas(1, 2);
    std::vector<uint32_t> column(5, 0);
    PexaRect src{0, 0, 1, 2};
    const PexaRect dst{0, 0, 1, 5};
    PexaStretchCanvas32(tall.px.data(), 1, 2, column.data(), 1, 5, 4, &src, &dst, 1, 0, 255);
    // The step is 2 / 5 = 0.4, so the five rows sample at 0, 0.4, 0.8, 1.2 and 1.6 and keep the
    // whole part. The row number is in green, bits 8 to 15.
    const uint32_t rows[5] = {0, 0, 0, 1, 1};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(column[j], (rows[j] << 8) | 0x07) << j;
}

TEST(PexaCanvasBlit, PixelOperationEdges)
{
    // One texel drawn by each form onto a known pixel. Texel bytes R, G, B, A.
    const struct { uint8_t texel[4]; int32_t sf, df, alpha; uint32_t old32, want32; uint16_t old16, want16; } cases[] = {
        // (6, 7) with alpha 0 leaves the target alone, bit 15 included.
        {{10, 20, 30, 0}, 6, 7, 255, 0xFF123456u, 0xFF123456u, 0x8421, 0x8421},
        // Full texel and primitive alpha: an exact copy, alpha byte 0.
        {{255, 128, 1, 255}, 6, 7, 255, 0xFFFFFFFFu, 0x00FF8001u, 0xFFFF, 0x7E00},
        // Primitive alpha 254: w = 253; 255 over 0 gives (255 * 253) >> 8 = 252 (31 in 5 bits),
        // and 0 over 255 (248 in 16 bits) gives (255 * 2) >> 8 = 1 (and (248 * 2) >> 8 = 1, 0).
        {{255, 255, 255, 255}, 6, 7, 254, 0x00000000u, 0x00FCFCFCu, 0x0000, 0x7FFF},
        {{0, 0, 0, 255}, 6, 7, 254, 0x00FFFFFFu, 0x00010101u, 0x7FFF, 0x0000},
        // (1, 0) ignores both alphas.
        {{200, 100, 50, 0}, 1, 0, 0, 0xFFFFFFFFu, 0x00C86432u, 0xFFFF, 0x6586},
        // (1, 1): clamped sums; the source alpha is (200 * 255) >> 8 = 199, so a 16-bit target
        // (destination channels 16 << 3 = 128, alpha 0) gets bit 15.
        {{200, 100, 50, 200}, 1, 1, 255, 0x00000000u, 0xC7C86432u, 0x4210, 0xFF96},
        // (1, 1) with the alpha sum below 128 ((100 * 255) >> 8 = 99) leaves bit 15 clear; a
        // 32-bit target keeps its own alpha byte in the sum.
        {{8, 8, 8, 100}, 1, 1, 255, 0x01000000u, 0x64080808u, 0x0000, 0x0421},
    };
    for (const auto& c : cases) {
        uint32_t t32 = c.old32;
        PexaRect src{0, 0, 1, 1};
        PexaBlitCanvas32(c.texel, 1, 1, &t32, 1, 1, 4, &src, 0, 0, c.sf, c.df, c.alpha);
        EXPECT_EQ(t32, c.want32) << std::hex << "pair " << c.sf << "," << c.df << " got " << t32;
        uint16_t t16 = c.old16;
        // The first blit may have clipped the rectangle in place, so it is set again for the
        // second.
        src = {0, 0, 1, 1};
        // For the (1, 1) row, red is 200 + 128 = 328, clamped to 255, green 228 and blue 178. In
        // five bits these are 31, 28 and 22, which pack to 0x7F96, and bit 15 makes it 0xFF96. For
        // (1, 0), 200, 100 and 50 become 25, 12 and 6, so 0x6586.
        PexaBlitCanvas16(c.texel, 1, 1, &t16, 1, 1, 2, &src, 0, 0, c.sf, c.df, c.alpha);
        EXPECT_EQ(t16, c.want16) << std::hex << "pair " << c.sf << "," << c.df << " got " << t16;
    }
}

TEST(PexaCanvasBlit, PrimitiveAlphaOutsideItsRangeIsClamped)
{
    std::mt19937 rng(300);
    const Canvas c = RandomCanvas(rng, 40, 1);
    // Compares the engine with itself, since the model does not clamp: alpha 300 must draw exactly
    // like 255, and -5 like 0.
    for (const auto& [outside, inside] : {std::pair{300, 255}, std::pair{-5, 0}})
        for (const bool is16 : {true, false}) {
            Surface a = RandomSurface(rng, 40, 1, is16);
            Surface b = a;
            PexaRect s{0, 0, 40, 1};
            Engine(c, a, &s, &s, 0, 0, Blend{6, 7, outside, false, 0, 0, 0, 0}, false);
            // Restored because the draw before it may have clipped the rectangle, and both draws
            // have to start from the same one.
            s = {0, 0, 40, 1};
            Engine(c, b, &s, &s, 0, 0, Blend{6, 7, inside, false, 0, 0, 0, 0}, false);
            EXPECT_TRUE(SameSurface(a, b)) << outside;
        }
}

TEST(PexaCanvasBlit, ClippingAndDepth)
{
    // The unscaled blit clips the caller's source rectangle in place.
    const Canvas canvas = IndexCanvas(6, 6);
    std::vector<uint16_t> target(4 * 4, 0x7FFF);
    PexaRect src{-1, 1, 9, 9};
    PexaBlitCanvas16(canvas.px.data(), 6, 6, target.data(), 4, 4, 8, &src, -2, 2, 1, 0, 255);
    // The left edge moves from -1 to 0 at the canvas edge and then to 1, because column 0 would
    // land on target column -1. The right and bottom edges stop at the canvas size of 6, although
    // the target has room only for columns 1 to 4 and rows 1 and 2, so the result is not the exact
    // area drawn.
    EXPECT_EQ(src, (PexaRect{1, 1, 6, 6}));
    // Texel (1, 1) lands on (0, 2) (all its channels are below 8); rows above 2 are untouched.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target[1 * 4 + x], 0x7FFF);
        EXPECT_EQ(target[2 * 4 + x], 0x0000);
    }
    // A destination wholly above the target draws nothing.
    PexaRect above{0, 0, 6, 6};
    const PexaRect high{0, -10, 4, -6};
    std::vector<uint16_t> before = target;
    // Both common pairs are tried, so that the early return is checked for copying as well as for
    // blending.
    PexaStretchCanvas16(canvas.px.data(), 6, 6, target.data(), 4, 4, 8, &above, &high, 1, 0, 255);
    PexaStretchCanvas16(canvas.px.data(), 6, 6, target.data(), 4, 4, 8, &above, &high, 6, 7, 255);
    EXPECT_EQ(target, before);

    // Depth equal to the stored word: not drawn under less (fast path), drawn under less or equal.
    const struct { int32_t sf, df, zfunc; bool drawn; } depthCases[] = {
        {1, 0, 2, false}, {1, 0, 3, true}, {6, 7, 2, false}, {6, 7, 3, true}, {1, 1, 2, false},
    };
    for (const auto& c : depthCases) {
        uint16_t pixel = 0x1234;
        uint16_t z = 16384;  // the word of depth 0.5
        PexaRect one{0, 0, 1, 1};
        // Texel (0, 0) has no channel above 7, so its colour bits are 0 in a 16-bit target. Any
        // draw therefore changes 0x1234, which is how the check below tells drawn from skipped.
        PexaBlitCanvasZ16(canvas.px.data(), 6, 6, &pixel, 1, 1, 2, &one, 0, 0, c.sf, c.df, 255, 0.5f, &z, 2, c.zfunc, 1, 1);
        EXPECT_EQ(pixel != 0x1234, c.drawn) << c.sf << "," << c.df << " zfunc " << c.zfunc;
    }
    // Under less, a transparent texel still writes its depth.
    uint8_t clear[4] = {1, 2, 3, 0};
    uint32_t pixel = 0xABCDEFu;
    uint16_t z = 30000;
    PexaRect one{0, 0, 1, 1};
    // A depth of 0.25 gives the word 8192, which is less than 30000, so the test passes and the
    // word is stored. Alpha 0 then leaves the colour alone.
    PexaBlitCanvasZ32(clear, 1, 1, &pixel, 1, 1, 4, &one, 0, 0, 6, 7, 255, 0.25f, &z, 2, 2, 1, 1);
    EXPECT_EQ(pixel, 0xABCDEFu);
    EXPECT_EQ(z, 8192);
}

TEST(PexaCanvasBlit, RowsLongerThanOneChunkMatchTheModel)
{
    std::mt19937 rng(1300);
    const Canvas c = RandomCanvas(rng, 50, 4);
    for (const bool is16 : {true, false})
        for (const auto& pair : {std::pair{6, 7}, std::pair{1, 0}, std::pair{2, 5}}) {
            Surface t = RandomSurface(rng, 2100, 3, is16);
            Surface model = t;
            const Blend b{pair.first, pair.second, 200, false, 0, 0, 0, 0};
            // The row is 2095 columns wide, of which 2090 are visible. Starting at -5 makes
            // sampling begin partway into the source, so that offset has to carry on correctly
            // along the whole row. The ten columns to the right of the rectangle would show an
            // overrun.
            const PexaRect d{-5, -1, 2090, 3};
            PexaRect s{0, 0, 50, 4};
            // The model takes its rectangle by value, so s reaches the engine unchanged.
            ModelStretch(c, model, s, d, b);
            Engine(c, t, &s, &d, 0, 0, b, true);
            EXPECT_TRUE(SameSurface(t, model)) << is16 << " " << pair.first << "," << pair.second;
        }
}
