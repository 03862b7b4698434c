/*
 * Checks the pixel routines (blended draws, stretches, fills, alpha writes, clipping, lines, span
 * fills and 16-bit conversion) against a slow per-pixel model and hand-worked values. In the
 * random rectangle test a seeded generator makes the images, factors and rectangles; the routine
 * draws into one copy of the destination, the model into another, and the two buffers must be
 * byte-equal. A hash chained over the results then pins the whole run to a constant. The
 * parameterised tests repeat this for each kernel, whose selection is shared by the program and is
 * therefore put back after each test. The hashes depend on the exact sequence of random draws, so
 * even a harmless-looking reordering of calls changes them.
 */
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Graphics/Core/PexaPixel_test.h"
#include "tests/engine/Graphics/Core/PixelModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace pixel_model;

namespace {

struct Image {
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint8_t> px;
    // The vector zero-fills the pixels, and several tests rely on that: a nonzero word in a fresh
    // image means the routine wrote there.
    Image(int32_t w, int32_t h) : w(w), h(h), px(size_t(w) * size_t(h) * 4) {}
    // Rows are packed with no padding, so pixel (1, 2) of an image 4 wide starts at byte (2 * 4 +
    // 1) * 4 = 36. There is no range check; callers test Inside first or loop within the image.
    uint8_t* At(int32_t x, int32_t y) { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

uint32_t Word(const uint8_t* p)
{
    // Copying the bytes avoids an unaligned or wrongly typed read. The value is in the machine's
    // byte order, so on a little-endian machine byte 0 is the lowest.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Seeded cases: pixels with runs of clear and opaque alpha, blend pairs that favour the fast
// paths, masks that are mostly "all".
struct Cases {
    std::mt19937 rng;
    explicit Cases(uint32_t seed) : rng(seed) {}
    // Both ends are included: Int(0, 3) is rng() % 4. The standard fixes the output of mt19937 but
    // not that of uniform_int_distribution, so the plain remainder keeps the draws repeatable. The
    // remainder is taken unsigned and converted back, which lets lo be negative.
    int32_t Int(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }
    Image RandomImage(int32_t w, int32_t h)
    {
        Image im(w, h);
        for (size_t i = 0; i < im.px.size(); i += 4) {
            for (int k = 0; k < 3; ++k)
                im.px[i + k] = uint8_t(rng());
            // One pixel in four is clear, one in four opaque, and the rest take a random alpha.
            // Only that last case draws another number, so the count of draws varies from pixel to
            // pixel.
            int kind = Int(0, 3);
            im.px[i + 3] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
        }
        return im;
    }
    void Pair(int32_t& sf, int32_t& df, uint32_t& mask)
    {
        // Two cases in ten use the plain copy pair (1, 0), three in ten the alpha pair (6, 7), and
        // half take both factors freely from 0 to 10, which can hit those pairs again.
        int kind = Int(0, 9);
        if (kind < 2) {
            sf = 1, df = 0;
        } else if (kind < 5) {
            sf = 6, df = 7;
        } else {
            sf = Int(0, 10), df = Int(0, 10);
        }
        mask = 0xFFFFFFFFu;
        // One time in four each byte of the mask is switched on or off by its own draw. Bytes are
        // either 0x00 or 0xFF, and all four may come out off, in which case the draw must change
        // nothing.
        if (Int(0, 3) == 0)
            mask = (Int(0, 1) ? 0xFF000000u : 0) | (Int(0, 1) ? 0x00FF0000u : 0) | (Int(0, 1) ? 0x0000FF00u : 0) |
                   (Int(0, 1) ? 0x000000FFu : 0);
    }
    PexaRect Rect(int32_t w, int32_t h)
    {
        // The rectangle may hang over an edge, miss the image, be empty or be inverted. For w = 10
        // the left edge lies in -7..12 and the width in -1..14.
        int32_t l = Int(-w / 2 - 2, w + 2);
        int32_t t = Int(-h / 2 - 2, h + 2);
        return {l, t, l + Int(-1, w + 4), t + Int(-1, h + 4)};
    }
};

// The model of drawing srcRect of src with its top-left at (x, y): every source pixel inside
// both images lands at the same offset from (x, y).
void ModelDrawRect(Image& src, Image& dst, const PexaRect& r, int32_t x, int32_t y, int32_t sf, int32_t df,
                   uint32_t mask)
{
    // An empty or inverted rectangle runs no iterations, so it needs no test of its own.
    for (int32_t sy = r.top; sy < r.bottom; ++sy)
        for (int32_t sx = r.left; sx < r.right; ++sx) {
            int32_t dx = x + sx - r.left, dy = y + sy - r.top;
            // These two tests are the whole of the model's clipping. The routine under test clips
            // its rectangles up front instead, so an error in that arithmetic shows up as a
            // difference.
            if (src.Inside(sx, sy) && dst.Inside(dx, dy))
                ModelBlend(sf, df, mask, src.At(sx, sy), dst.At(dx, dy));
        }
}

// The model of nearest-neighbour stretching: destination column i (from the clipped left)
// reads source column left + ((start + i * step) >> 16), rows likewise.
void ModelDrawStretched(Image& src, Image& dst, const PexaRect& sr, const PexaRect& dr, int32_t sf, int32_t df,
                        uint32_t mask)
{
    // Equal sizes must be handled before any clipping. The scale below divides the clipped source
    // by the unclipped destination, so a 4-wide source starting at -2 drawn to a 4-wide target
    // would get the scale 2 / 4 and be stretched rather than copied.
    if (sr.Width() == dr.Width() && sr.Height() == dr.Height()) {
        ModelDrawRect(src, dst, sr, dr.left, dr.top, sf, df, mask);
        return;
    }
    auto outside = [](const PexaRect& r, const Image& im) {
        return r.IsEmpty() || r.left >= im.w || r.top >= im.h || r.right <= 0 || r.bottom <= 0;
    };
    if (outside(sr, src) || outside(dr, dst))
        return;
    PexaRect s{std::max(sr.left, 0), std::max(sr.top, 0), std::min(sr.right, src.w), std::min(sr.bottom, src.h)};
    PexaRect d{std::max(dr.left, 0), std::max(dr.top, 0), std::min(dr.right, dst.w), std::min(dr.bottom, dst.h)};
    float xs = float(s.Width()) / float(dr.Width());
    float ys = float(s.Height()) / float(dr.Height());
    // When the destination starts left of the image, the source position of its first visible
    // column is worked out in 16.16 fixed point. With dr.left = -2 and a scale of 0.5 it is 2 *
    // 0.5 * 65536 = 65536, so column 0 reads the second source column.
    uint32_t x0 = uint32_t((dr.left < 0 ? float(-dr.left) * xs : 0.0f) * 65536.0f);
    uint32_t y0 = uint32_t((dr.top < 0 ? float(-dr.top) * ys : 0.0f) * 65536.0f);
    // Single precision and truncation are part of the expected result. Stretching 3 columns to 9
    // gives a step of 21845, so column 3 reads 65535 >> 16 = 0, where exact thirds would already
    // give 1.
    uint32_t xs16 = uint32_t(xs * 65536.0f), ys16 = uint32_t(ys * 65536.0f);
    for (int32_t y = d.top; y < d.bottom; ++y)
        for (int32_t x = d.left; x < d.right; ++x) {
            int32_t sx = s.left + int32_t((x0 + uint32_t(x - d.left) * xs16) >> 16);
            int32_t sy = s.top + int32_t((y0 + uint32_t(y - d.top) * ys16) >> 16);
            // A failed ASSERT returns from this function only. The failure is recorded, but the
            // calling test goes on to compare a partly drawn model.
            ASSERT_LT(sx, s.right);
            ASSERT_LT(sy, s.bottom);
            ModelBlend(sf, df, mask, src.At(sx, sy), dst.At(x, y));
        }
}

class PexaPixelKernels : public ::testing::TestWithParam<PexaPixelTest::Kernel> {
protected:
    void SetUp() override
    {
        if (!PexaPixelTest::UseKernel(GetParam()))
            GTEST_SKIP() << "kernel not supported on this machine";
    }
    // GoogleTest calls this even when SetUp skipped the test. Without it the plain TEST cases
    // would run on whichever kernel was chosen last.
    void TearDown() override { PexaPixelTest::UseKernel(PexaPixelTest::Kernel::Best); }
};

}  // namespace

namespace {

// A (6, 7) draw made while the static objects of the program are built, which may be before
// the pixel routines' own start-up has run.
struct StaticDraw {
    // Member initialisers run before the constructor body, so the draw finds these bytes as its
    // destination. The test below repeats both sets of numbers and must change with them.
    uint8_t dst[4] = {10, 20, 30, 40};
    StaticDraw()
    {
        const uint8_t src[4] = {200, 100, 50, 128};
        PexaPixelDrawCanvas(src, 1, 1, dst, 1, 1, 0, 0, 6, 7, kPexaChannelMaskAll);
    }
} gStaticDraw;

}  // namespace

TEST(PexaPixel, BlendsWhileStaticObjectsAreBuilt)
{
    // The divisions truncate, giving 105, 60, 40 and 84. Alpha is blended like the colour bytes:
    // (128 * 128 + 40 * 127) / 255 = 84.
    const uint8_t expected[4] = {static_cast<uint8_t>((200 * 128 + 10 * 127) / 255),
                                 static_cast<uint8_t>((100 * 128 + 20 * 127) / 255),
                                 static_cast<uint8_t>((50 * 128 + 30 * 127) / 255),
                                 static_cast<uint8_t>((128 * 128 + 40 * 127) / 255)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gStaticDraw.dst[i], expected[i]) << "byte " << i;
}

// The alpha fast path of every kernel against the integer formula, for every source byte,
// destination byte and alpha, in rows long enough for every vector width and its tail.
TEST_P(PexaPixelKernels, AlphaBlendIsExactForEveryByteAndAlpha)
{
    // 256 pixels let every destination byte take all its values, and 3 more leave a remainder
    // after groups of 4 as well as groups of 8.
    const int32_t n = 259;
    Image src(n, 1), dst(n, 1), want(n, 1);
    for (int a = 0; a < 256; ++a)
        for (int s = 0; s < 256; ++s) {
            // The rows are refilled each round because the previous draw overwrote the
            // destination. Each colour byte of the source is a one-to-one function of s, so the
            // loop over s takes each through all 256 values.
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* sp = src.At(i, 0);
                sp[0] = uint8_t(s), sp[1] = uint8_t(255 - s), sp[2] = uint8_t(s ^ 0x3C), sp[3] = uint8_t(a);
                uint8_t* dp = dst.At(i, 0);
                dp[0] = uint8_t(i), dp[1] = uint8_t(i * 7), dp[2] = uint8_t(255 - i), dp[3] = uint8_t(i ^ 0x81);
            }
            want.px = dst.px;
            for (int32_t i = 0; i < n; ++i)
                ModelBlend(6, 7, 0xFFFFFFFFu, src.At(i, 0), want.At(i, 0));
            PexaPixelDrawCanvas(src.px.data(), n, 1, dst.px.data(), n, 1, 0, 0, 6, 7, 0xFFFFFFFFu);
            ASSERT_EQ(dst.px, want.px) << "alpha " << a << " source " << s;
        }
}

// Seeded random rectangles through every routine, each checked against the model; the hash
// of all results pins them down so that a faster kernel cannot drift from them.
TEST_P(PexaPixelKernels, RandomRectanglesMatchTheModelAndTheGoldenHash)
{
    Cases c(1127);
    // Hashing zero bytes returns the starting value of the chain, which the results are then
    // folded into.
    uint64_t h = Hash(nullptr, 0);
    for (int n = 0; n < 600; ++n) {
        Image src = c.RandomImage(c.Int(1, 24), c.Int(1, 24));
        Image dst = c.RandomImage(c.Int(1, 40), c.Int(1, 40));
        Image want = dst;
        int32_t sf, df;
        uint32_t mask;
        // The pair is drawn for every case, including the alpha writes that ignore it. Drawing it
        // only where it is used would shift all later cases and change the hash.
        c.Pair(sf, df, mask);
        switch (n % 5) {
        case 0: {
            int32_t x = c.Int(-src.w - 2, dst.w + 2), y = c.Int(-src.h - 2, dst.h + 2);
            PexaPixelDrawCanvas(src.px.data(), src.w, src.h, dst.px.data(), dst.w, dst.h, x, y, sf, df, mask);
            ModelDrawRect(src, want, {0, 0, src.w, src.h}, x, y, sf, df, mask);
            break;
        }
        case 1: {
            PexaRect r = c.Rect(src.w, src.h);
            int32_t x = c.Int(-src.w - 2, dst.w + 2), y = c.Int(-src.h - 2, dst.h + 2);
            PexaPixelDrawRect(src.px.data(), src.w, src.h, dst.px.data(), dst.w, dst.h, r, x, y, sf, df, mask);
            ModelDrawRect(src, want, r, x, y, sf, df, mask);
            break;
        }
        case 2: {
            PexaRect sr = c.Rect(src.w, src.h);
            PexaRect dr = c.Rect(dst.w, dst.h);
            // Half of the stretches use the whole source. The random rectangle is drawn first and
            // then overwritten, so both choices use up the same number of draws.
            if (c.Int(0, 1))
                sr = {0, 0, src.w, src.h};
            PexaPixelDrawStretched(src.px.data(), src.w, src.h, dst.px.data(), dst.w, dst.h, sr, dr, sf, df, mask);
            ModelDrawStretched(src, want, sr, dr, sf, df, mask);
            break;
        }
        case 3: {
            PexaRect r = c.Rect(dst.w, dst.h);
            // A null rectangle stands for the whole destination, which the model spells out as its
            // full bounds.
            const bool whole = c.Int(0, 3) == 0;
            uint32_t colour = c.rng();
            PexaPixelFillRect(colour, dst.px.data(), dst.w, dst.h, whole ? nullptr : &r, sf, df, mask);
            PexaRect m = whole ? PexaRect{0, 0, dst.w, dst.h} : r;
            uint8_t col[4];
            std::memcpy(col, &colour, 4);
            for (int32_t y = m.top; y < m.bottom; ++y)
                for (int32_t x = m.left; x < m.right; ++x)
                    if (want.Inside(x, y))
                        ModelBlend(sf, df, mask, col, want.At(x, y));
            break;
        }
        case 4: {
            PexaRect r = c.Rect(dst.w, dst.h);
            // All 32 bits are random, yet only the low byte may reach the pixels: 0x1234 must
            // store 0x34 and leave the colour bytes alone.
            uint32_t alpha = c.rng();
            PexaPixelSetAlpha(alpha, dst.px.data(), dst.w, dst.h, &r);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    if (want.Inside(x, y))
                        want.At(x, y)[3] = uint8_t(alpha);
            break;
        }
        }
        ASSERT_EQ(dst.px, want.px) << "case " << n << " routine " << n % 5 << " factors " << sf << "," << df
                                   << " mask " << std::hex << mask;
        h = Hash(dst.px.data(), dst.px.size(), h);
    }
    // Each case has already matched the model by now. If this line alone fails, either the
    // sequence of cases changed or the kernel and the model moved together. One constant serves
    // all kernels, because each run starts from the same seed.
    EXPECT_EQ(h, 0x04dc8595a2a1080eull) << std::hex << h;
}

// The returned strings become part of the test names, so they must be unique and made of letters,
// digits or underscores. Best is not in the list; the default branch only gives every path a
// return value.
INSTANTIATE_TEST_SUITE_P(All, PexaPixelKernels,
                         ::testing::Values(PexaPixelTest::Kernel::Scalar, PexaPixelTest::Kernel::SSE2,
                                           PexaPixelTest::Kernel::AVX2),
                         [](const auto& info) {
                             switch (info.param) {
                             case PexaPixelTest::Kernel::Scalar: return "Scalar";
                             case PexaPixelTest::Kernel::SSE2: return "SSE2";
                             case PexaPixelTest::Kernel::AVX2: return "AVX2";
                             default: return "Best";
                             }
                         });

TEST(PexaPixel, AlphaBlendAndMaskWorkedValues)
{
    // Alpha 128 over an opaque black pixel: red 128, alpha (128 * 128 + 255 * 127) / 255.
    uint8_t src[4] = {255, 0, 0, 128};
    uint8_t dst[4] = {0, 0, 0, 255};
    PexaPixelDrawCanvas(src, 1, 1, dst, 1, 1, 0, 0, 6, 7, 0xFFFFFFFFu);
    EXPECT_EQ(dst[0], 128);
    EXPECT_EQ(dst[3], 191);

    // The same pair under a partial mask takes the operators and writes byte 0 only.
    uint8_t dst2[4] = {0, 7, 7, 255};
    // The top byte of the mask governs byte 0 in memory. That byte becomes 128 (source 255 * 128 /
    // 255, plus nothing from a destination of 0), while the others keep 7, 7 and 255.
    PexaPixelDrawCanvas(src, 1, 1, dst2, 1, 1, 0, 0, 6, 7, 0xFF000000u);
    uint8_t want[4] = {0, 7, 7, 255};
    ModelBlend(6, 7, 0xFF000000u, src, want);
    EXPECT_EQ(Word(dst2), Word(want));
    EXPECT_EQ(dst2[1], 7);
    EXPECT_EQ(dst2[3], 255);

    // A saturate source with destination factor one always ends opaque.
    uint8_t dst3[4] = {10, 20, 30, 0};
    uint8_t src3[4] = {90, 80, 70, 60};
    // Operator 10 yields 255 for the alpha byte whatever the inputs, and the sum with the
    // destination is clamped at 255.
    PexaPixelDrawCanvas(src3, 1, 1, dst3, 1, 1, 0, 0, 10, 1, 0xFFFFFFFFu);
    EXPECT_EQ(dst3[3], 255);
}

TEST(PexaPixel, DrawCanvasClipsAtTheTopLeft)
{
    // A 4x4 source at (-2, -3) in a 10x10 destination shows its 2x1 bottom-right corner at (0, 0).
    Image src(4, 4), dst(10, 10);
    // Each source pixel holds its own index, so the value found shows where it came from: column 2
    // of row 3 is 3 * 4 + 2 = 14. Index 0 could not be told from an unwritten pixel, but it is
    // clipped away here.
    for (int32_t i = 0; i < 16; ++i)
        std::memcpy(src.px.data() + i * 4, &i, 4);
    PexaPixelDrawCanvas(src.px.data(), 4, 4, dst.px.data(), 10, 10, -2, -3, 1, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Word(dst.At(0, 0)), 14u);
    EXPECT_EQ(Word(dst.At(1, 0)), 15u);
    int written = 0;
    for (size_t i = 0; i < dst.px.size(); i += 4)
        written += Word(dst.px.data() + i) != 0;
    EXPECT_EQ(written, 2);
}

TEST(PexaPixel, StretchDoublesEachPixel)
{
    Image src(2, 2), dst(4, 4);
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t v = 0x11111111u * uint32_t(i + 1);
        std::memcpy(src.px.data() + i * 4, &v, 4);
    }
    PexaPixelDrawStretchedWhole(src.px.data(), 2, 2, dst.px.data(), 4, 4, {0, 0, 4, 4}, 1, 0, 0xFFFFFFFFu);
    // The scale is 2 / 4, so destination columns 0 and 1 read source column 0, and 2 and 3 read
    // column 1. Pixel (3, 2) expects (2 / 2) * 2 + 3 / 2 + 1 = 4, that is 0x44444444.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Word(dst.At(x, y)), 0x11111111u * uint32_t((y / 2) * 2 + x / 2 + 1)) << x << "," << y;
}

TEST(PexaPixel, ClipCopyAdjustsBothRectangles)
{
    // Only the left and top of the destination matter on input; its size comes from the source. In
    // the third row the result is a 7x10 source but a 7x3 destination, so a copy has to take its
    // extent from the destination.
    const struct {
        PexaRect src, dst;
        bool result;
        PexaRect wantSrc, wantDst;
    } cases[] = {
        // Inside: the destination takes the source's size.
        {{1, 1, 3, 4}, {5, 5, 0, 0}, true, {1, 1, 3, 4}, {5, 5, 7, 8}},
        // Negative source left and top move the destination.
        {{-2, -1, 3, 4}, {0, 0, 0, 0}, true, {0, 0, 3, 4}, {2, 1, 5, 5}},
        // Source cut to the image, destination cut to the clip (source right untouched).
        {{0, 0, 20, 20}, {-3, 7, 0, 0}, true, {3, 0, 10, 10}, {0, 7, 7, 10}},
        {{10, 0, 12, 5}, {0, 0, 0, 0}, false, {10, 0, 12, 5}, {0, 0, 0, 0}},
        {{-5, 0, 0, 5}, {0, 0, 0, 0}, false, {-5, 0, 0, 5}, {0, 0, 0, 0}},
        {{0, 0, 5, 5}, {10, 0, 0, 0}, false, {0, 0, 5, 5}, {10, 0, 10, 5}},
    };
    for (const auto& c : cases) {
        PexaRect s = c.src, d = c.dst;
        EXPECT_EQ(PexaPixelClipCopy(s, d, {0, 0, 10, 10}, 10, 10), c.result);
        // The rectangles are compared only when something is left to copy. What a rejected call
        // leaves in them is not pinned here.
        if (c.result) {
            EXPECT_EQ(s, c.wantSrc);
            EXPECT_EQ(d, c.wantDst);
        }
    }
}

TEST(PexaPixel, ClipLine)
{
    // Right and bottom are exclusive, so clipped ends stop at 7, not 8.
    const PexaRect clip{0, 0, 8, 8};
    const struct {
        int16_t x1, y1, x2, y2;
        bool kept;
        int16_t wx1, wy1, wx2, wy2;
    } cases[] = {
        {-10, 5, 10, 5, true, 0, 5, 7, 5},
        {10, 5, -10, 5, true, 0, 5, 7, 5},   // ordered by x first
        {1, -3, 6, -1, false, 0, 0, 0, 0},   // wholly above
        {-5, -5, -1, 20, false, 0, 0, 0, 0}, // wholly left
        {2, 2, 5, 6, true, 2, 2, 5, 6},      // inside
        {4, -4, 4, 12, true, 4, 0, 4, 7},    // vertical through
        {-8, -8, 16, 16, true, 0, 0, 7, 7},  // diagonal through
    };
    for (const auto& c : cases) {
        // The ends are passed by reference and rewritten, so each case works on copies and keeps
        // its own numbers for the messages.
        int16_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(PexaPixelClipLine(x1, y1, x2, y2, &clip), c.kept) << c.x1 << "," << c.y1;
        if (c.kept) {
            EXPECT_EQ(x1, c.wx1);
            EXPECT_EQ(y1, c.wy1);
            EXPECT_EQ(x2, c.wx2);
            EXPECT_EQ(y2, c.wy2);
        }
    }
    // With no clip rectangle the line is accepted untouched; its ends are not even put in order of
    // x, as the second row above has them.
    int16_t x1 = -100, y1 = 3, x2 = -200, y2 = 9;
    EXPECT_TRUE(PexaPixelClipLine(x1, y1, x2, y2, nullptr));
    EXPECT_EQ(x1, -100);
    EXPECT_EQ(x2, -200);
}

TEST(PexaPixel, DrawLinePlotsTheExpectedPixels)
{
    // Both ends are plotted. In the first row (2, 0) is expected although the ideal line is at y =
    // 2/3 there, so these values pin the stepping rule rather than rounding to the nearest pixel.
    const struct {
        int32_t x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {0, 0, 1, 0, {{0, 0}, {1, 0}}},
        {2, 2, 2, 2, {{2, 2}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {-3, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
    };
    const PexaRect clip{0, 0, 6, 5};
    for (const auto& c : cases) {
        Image im(6, 5);
        PexaPixelDrawLine(im.px.data(), 6, c.x1, c.y1, c.x2, c.y2, 0xFF0000FFu, &clip, 1, 0);
        std::vector<std::pair<int, int>> got;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                if (Word(im.At(x, y)) != 0)
                    got.push_back({x, y});
        auto want = c.pixels;
        // The image is scanned row by row, so the expected list is sorted by y and then x. The
        // order in which pixels are plotted is not checked.
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }

    // A blended line runs the operators on every byte, with no mask.
    Image im(4, 1);
    std::fill(im.px.begin(), im.px.end(), uint8_t(100));
    // The clip is still 6x5, larger than this 4x1 image, so the line's own ends have to stay
    // inside the image.
    PexaPixelDrawLine(im.px.data(), 4, 0, 0, 3, 0, PexaPackPixel(200, 0, 50, 128), &clip, 6, 7);
    uint8_t want[4];
    uint8_t all[4] = {100, 100, 100, 100};
    const uint8_t colour[4] = {200, 0, 50, 128};
    for (int i = 0; i < 4; ++i) {
        // ModelBlend would take the integer shortcut for this pair and give a different answer.
        // For byte 0 the two terms truncate separately to 100 + 49 = 149, while the shortcut gives
        // (200 * 128 + 100 * 127) / 255 = 150.
        int sum = ModelTerm(0, 6, colour, colour, all, i) + ModelTerm(0, 7, all, colour, all, i);
        want[i] = uint8_t(std::min(sum, 255));
    }
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Word(im.At(x, 0)), Word(want));
}

TEST(PexaPixel, RandomLinesStayInsideTheClip)
{
    Cases c(2133);
    uint64_t h = Hash(nullptr, 0);
    for (int n = 0; n < 300; ++n) {
        Image im(c.Int(1, 30), c.Int(1, 30));
        int32_t x1 = c.Int(-40, 70), y1 = c.Int(-40, 70), x2 = c.Int(-40, 70), y2 = c.Int(-40, 70);
        PexaRect clip{0, 0, im.w, im.h};
        // The image is exactly clip-sized, so a plot outside it would be caught by the sanitizer.
        PexaPixelDrawLine(im.px.data(), im.w, x1, y1, x2, y2, 0xFFFFFFFFu, &clip, 1, 0);
        // The clipper works on 16-bit ends; coordinates from -40 to 70 fit, so the casts lose
        // nothing.
        int16_t a = int16_t(x1), b = int16_t(y1), cc = int16_t(x2), d = int16_t(y2);
        int plotted = 0;
        for (size_t i = 0; i < im.px.size(); i += 4)
            plotted += Word(im.px.data() + i) != 0;
        if (PexaPixelClipLine(a, b, cc, d, &clip)) {
            EXPECT_EQ(Word(im.At(a, b)), 0xFFFFFFFFu);
            EXPECT_EQ(Word(im.At(cc, d)), 0xFFFFFFFFu);
            // A line sets one pixel per step along its longer axis, without gaps: clipped ends (0,
            // 0) and (3, 1) give max(3, 1) + 1 = 4.
            EXPECT_EQ(plotted, std::max(std::abs(cc - a), std::abs(d - b)) + 1);
        } else {
            EXPECT_EQ(plotted, 0);
        }
        h = Hash(im.px.data(), im.px.size(), h);
    }
    EXPECT_EQ(h, 0x3c1f8b525333fdffull) << std::hex << h;
}

TEST(PexaPixel, FillSpanRepeatsThePatternFromAnyAlignment)
{
    const uint32_t pattern = 0x44332211u;  // bytes 11 22 33 44 in memory
    uint8_t six[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The count is in bytes, not pixels, so 6 writes one and a half patterns and the last two
    // bytes stay 0.
    PexaPixelFillSpan(six, pattern, 6);
    EXPECT_EQ((std::vector<uint8_t>(six, six + 8)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0, 0}));

    alignas(16) uint8_t buf[700];
    for (int offset = 0; offset < 4; ++offset)
        for (int count : {0, 1, 7, 8, 9, 127, 128, 129, 131, 255, 256, 600}) {
            std::fill(std::begin(buf), std::end(buf), uint8_t(0xEE));
            PexaPixelFillSpan(buf + offset, pattern, count);
            for (int i = 0; i < 700; ++i) {
                int k = i - offset;
                // The pattern starts afresh at the first byte of the span, wherever that lies in
                // memory: at offset 3, byte 5 is k = 2 and must be 0x33. The filler 0xEE is not in
                // the pattern, so a write before or after the span is noticed.
                uint8_t want = (k >= 0 && k < count) ? uint8_t(0x11 * ((k & 3) + 1)) : uint8_t(0xEE);
                ASSERT_EQ(buf[i], want) << "offset " << offset << " count " << count << " byte " << i;
            }
        }

    // Counts are 16-bit signed: 40000 is negative and writes nothing.
    std::fill(std::begin(buf), std::end(buf), uint8_t(0xEE));
    // As a 16-bit value 40000 becomes 40000 - 65536 = -25536. Taken as positive it would run far
    // past the 700-byte buffer.
    PexaPixelFillSpan(buf, pattern, 40000);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST(PexaPixel, To1555)
{
    // Byte 0 lands in the top five colour bits and byte 2 in the lowest, each losing its low three
    // bits: {7, 8, 15, 0} becomes 0, 1 << 5 and 1, which is 0x0021. An alpha of 1 is already
    // enough to set the top bit.
    const struct {
        uint8_t px[4];
        uint16_t want;
    } cases[] = {
        {{255, 0, 0, 0}, 0x7C00},
        {{0, 0, 255, 1}, 0x801F},
        {{0, 255, 0, 255}, 0x83E0},
        {{7, 8, 15, 0}, 0x0021},
        {{255, 255, 255, 255}, 0xFFFF},
    };
    for (const auto& c : cases) {
        uint16_t out = 0;
        PexaPixelTo1555(c.px, &out, 1);
        EXPECT_EQ(out, c.want);
    }
}
