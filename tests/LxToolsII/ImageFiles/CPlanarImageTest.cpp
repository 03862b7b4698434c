#include "LxToolsII/Sources/CPlanarImage.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using canvastest::Bytes;
using canvastest::PixelsOf;
using canvastest::SetPixels;
using canvastest::RandomBytes;

// --- Reference model: every output pixel computed on its own, straight from the definition
// of the resize (a horizontal pass rounded to bytes, then a vertical one).

// Keys' cubic convolution in its general form, at a = -1.
double Kernel(double x)
{
    const double a = -1.0;
    const double t = std::abs(x);
    if (t < 1)
        return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    if (t < 2)
        return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    return 0;
}

uint8_t Round(double v)
{
    if (std::isnan(v) || v < 0)
        return 0;
    if (v > 255)
        return 255;
    return uint8_t(std::floor(v + 0.5));
}

// Mirrored at the edges, then held inside a source smaller than the window.
int Mirror(long j, int n)
{
    long m = j < 0 ? -j : (j >= n ? 2L * n - j - 1 : j);
    return int(std::min<long>(std::max<long>(m, 0), n - 1));
}

// The weighted sum at output position `o` of a line of `n` samples read through `at`.
template <typename At>
double Resample(int o, int outSize, int n, At at)
{
    const double scale = double(outSize) / n;
    const double window = scale < 1 ? 2.0 / scale : 2.0;
    const double centre = scale < 1 ? o / scale + 0.5 : o / scale;
    double sum = 0;
    for (long j = long(std::ceil(centre - window)); j <= long(std::floor(centre + window)); ++j)
        sum += Kernel(centre - double(j)) * at(Mirror(j, n));
    return sum;
}

Bytes ModelZoom(const Bytes& src, int w, int h, int W, int H)
{
    Bytes mid(size_t(W) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                mid[(size_t(y) * W + x) * 4 + c] =
                    Round(Resample(x, W, w, [&](int i) { return src[(size_t(y) * w + i) * 4 + c]; }));
    Bytes out(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                out[(size_t(y) * W + x) * 4 + c] =
                    Round(Resample(y, H, h, [&](int i) { return mid[(size_t(i) * W + x) * 4 + c]; }));
    return out;
}

TEST(CubicFilter, KernelValues)
{
    const struct {
        double x, weight;
    } cases[] = {{0, 1},       {0.5, 0.625}, {-0.5, 0.625}, {1, 0},     {1.5, -0.125},
                 {-1.5, -0.125}, {2, 0},     {-2.5, 0},     {0.25, 0.890625}, {1.25, -0.140625}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CubicFilter(c.x), c.weight) << "x = " << c.x;
}

TEST(CPlanarImage, ZoomMatchesTheReferenceModel)
{
    const struct {
        int w, h, W, H;
    } sizes[] = {
        {1, 1, 1, 1},   {1, 1, 3, 5},    {1, 4, 1, 2},     {2, 1, 5, 2},   {3, 3, 1, 1},    {5, 4, 5, 4},
        {7, 5, 3, 2},   {8, 6, 4, 3},    {9, 7, 17, 13},   {13, 11, 6, 19}, {31, 3, 10, 7}, {240, 9, 155, 5},
        {12, 390, 3, 253}, {5, 4, 0, 3}, {5, 4, 2, 0},
    };
    uint32_t seed = 1;
    for (const auto& s : sizes) {
        const Bytes source = RandomBytes(size_t(s.w) * s.h * 4, seed++);
        PexaCanvas canvas;
        SetPixels(canvas, s.w, s.h, source);
        CPlanarImage image(&canvas);
        ASSERT_EQ(image.Zoom(CubicFilter, 2.0, s.W, s.H), &canvas);
        ASSERT_EQ(canvas.GetWidth(), s.W);
        ASSERT_EQ(canvas.GetHeight(), s.H);
        EXPECT_EQ(PixelsOf(canvas), ModelZoom(source, s.w, s.h, s.W, s.H))
            << s.w << "x" << s.h << " -> " << s.W << "x" << s.H;
        // The image itself keeps the picture it was made from.
        EXPECT_EQ(image.GetWidth(), float(s.w));
        EXPECT_EQ(image.GetHeight(), float(s.h));
        EXPECT_EQ(image.GetPlane(3)[0], source[3]);
    }
}

TEST(CPlanarImage, SameSizeKeepsEveryPixel)
{
    const Bytes source = RandomBytes(11 * 6 * 4, 99);
    PexaCanvas canvas;
    SetPixels(canvas, 11, 6, source);
    CPlanarImage image(&canvas);
    ASSERT_EQ(image.Zoom(CubicFilter, 2.0, 11, 6), &canvas);
    EXPECT_EQ(PixelsOf(canvas), source);
}

// One row of grey values with a separate alpha row, as canvas bytes.
Bytes Row(const std::vector<int>& grey, const std::vector<int>& alpha)
{
    Bytes bytes;
    for (size_t i = 0; i < grey.size(); ++i)
        bytes.insert(bytes.end(), {uint8_t(grey[i]), uint8_t(grey[i]), uint8_t(grey[i]), uint8_t(alpha[i])});
    return bytes;
}

TEST(CPlanarImage, HalvingWeighsTheFourNearestPixels)
{
    // out[i] = -0.125 p[2i-1] + 0.625 p[2i] + 0.625 p[2i+1] - 0.125 p[2i+2], mirrored at the
    // edges (p[-1] = p[1], p[8] = p[7]); alpha takes the same weights on its own values.
    PexaCanvas canvas;
    SetPixels(canvas, 8, 1, Row({0, 40, 80, 120, 160, 200, 240, 250}, {255, 255, 0, 0, 16, 16, 16, 16}));
    CPlanarImage image(&canvas);
    ASSERT_EQ(image.Zoom(CubicFilter, 2.0, 4, 1), &canvas);
    // Alpha: -0.125*255 + 0.625*255 + 0.625*255 - 0.125*0 = 286.9 -> 255; then
    // -0.125*255 + 0 + 0 - 0.125*16 = -33.9 -> 0; 10 + 10 - 2 = 18; 16.
    EXPECT_EQ(PixelsOf(canvas), Row({10, 100, 180, 250}, {255, 0, 18, 16}));
}

TEST(CPlanarImage, DoublingAnEdgeOvershootsAndIsClamped)
{
    // Odd outputs sit halfway between source pixels; even ones on a source pixel (weight 1).
    // Next to the edge the sums reach -31.9 and 286.9, which clamp to 0 and 255.
    PexaCanvas canvas;
    SetPixels(canvas, 6, 1, Row({0, 0, 0, 255, 255, 255}, {255, 255, 255, 0, 0, 0}));
    CPlanarImage image(&canvas);
    ASSERT_EQ(image.Zoom(CubicFilter, 2.0, 12, 1), &canvas);
    EXPECT_EQ(PixelsOf(canvas), Row({0, 0, 0, 0, 0, 128, 255, 255, 255, 255, 255, 255},
                                    {255, 255, 255, 255, 255, 128, 0, 0, 0, 0, 0, 0}));
}

TEST(CPlanarImage, ImageBySizeIsGreyAndTransparent)
{
    CPlanarImage image(3, 2);
    PexaCanvas canvas;
    ASSERT_EQ(image.ToCanvas(&canvas), &canvas);
    EXPECT_EQ(PixelsOf(canvas), Row({50, 50, 50, 50, 50, 50}, {0, 0, 0, 0, 0, 0}));
}

TEST(CPlanarImage, ZoomWithoutAResultLeavesTheCanvas)
{
    const Bytes source = RandomBytes(4 * 3 * 4, 7);
    PexaCanvas canvas;
    SetPixels(canvas, 4, 3, source);
    CPlanarImage image(&canvas);
    EXPECT_EQ(image.Zoom(CubicFilter, 2.0, -1, 3), nullptr);
    EXPECT_EQ(image.Zoom(CubicFilter, 2.0, 65536, 65536), nullptr);  // more than a canvas holds
    EXPECT_EQ(PixelsOf(canvas), source);
    EXPECT_EQ(canvas.GetWidth(), 4);

    CPlanarImage bySize(4, 4);
    EXPECT_EQ(bySize.Zoom(CubicFilter, 2.0, 2, 2), nullptr);
}

}  // namespace
