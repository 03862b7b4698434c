// The same scene drawn by the software renderer and by the Direct3D renderer (headless, on
// Mesa), compared pixel by pixel on red, green and blue (the software renderer's buffer keeps
// no alpha). A pixel matches when no channel differs by more than kPixelTolerance; a frame
// matches when at most kFrameTolerance of its pixels do not. The two rasterisers put polygon
// edges and texel boundaries one pixel apart: Direct3D samples at integer pixel coordinates,
// so a texture spread over 0..0.9999 steps to the next texel one pixel later than in the
// software spans. A frame that does not match is written as PNG files next to the test
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32_test.h"
#include "tests/engine/Os/MSWindows/DirectX/DXRig.h"
#include "tests/engine/Os/MSWindows/DirectX/DXScene.h"

namespace {

constexpr int kPixelTolerance = 24;
constexpr double kFrameTolerance = 0.04;

class DXCompare : public ::testing::Test {
protected:
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        D3DTest::Reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        EXPECT_EQ(D3DTest::LiveDevices(), 0);
        User32Test::Reset();
    }

    // The scene through one renderer, copied out of its port.
    void Render(int32_t kind, int32_t flag, PexaCanvas& out)
    {
        DXRig rig(kind, flag, kWidth, kHeight);
        ASSERT_TRUE(rig.Ready());
        rig.Frame([&](PexaRenderPipeline* p) { scene.Draw(p, kWidth, kHeight); });
        rig.port->CopyToCanvas(&out);
        ASSERT_EQ(out.GetWidth(), kWidth);
    }

    static constexpr int16_t kWidth = 160;
    static constexpr int16_t kHeight = 120;
    DXScene scene;
};

TEST_F(DXCompare, SoftwareAndDirect3DDrawTheSameScene)
{
    PexaCanvas software, direct3d;
    Render(kPexaRendererSoftware, 1, software);
    Render(kPexaRendererDirect3D, 2, direct3d);
    ASSERT_EQ(direct3d.GetWidth(), software.GetWidth());
    ASSERT_EQ(direct3d.GetHeight(), software.GetHeight());

    software.Lock(kPexaLockRead);
    direct3d.Lock(kPexaLockRead);
    int over = 0, worst = 0;
    long total = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* a = CanvasPixel(software, x, y);
            const uint8_t* b = CanvasPixel(direct3d, x, y);
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(a[c] - b[c]));
            worst = std::max(worst, d);
            total += d;
            if (d > kPixelTolerance)
                ++over;
        }
    // The cube is there in both: its lit face is brighter than the background.
    const uint8_t* centre = CanvasPixel(direct3d, 103, 53);
    const uint8_t* centreSoft = CanvasPixel(software, 103, 53);
    EXPECT_GT(centre[0], 60);
    EXPECT_GT(centreSoft[0], 60);
    software.Unlock();
    direct3d.Unlock();
    const double share = static_cast<double>(over) / (kWidth * kHeight);
    std::printf("frames differ beyond %d levels at %d of %d pixels (%.2f%%); worst %d, mean %.2f\n", kPixelTolerance,
                over, kWidth * kHeight, 100.0 * share, worst, static_cast<double>(total) / (kWidth * kHeight));
    EXPECT_LE(share, kFrameTolerance);
    if (share > kFrameTolerance || HasFailure()) {
        for (PexaCanvas* c : {&software, &direct3d})
            c->SetAlpha(255, nullptr);
        WritePNG(software, "dx_compare_software.png");
        WritePNG(direct3d, "dx_compare_direct3d.png");
    }
}

}  // namespace
