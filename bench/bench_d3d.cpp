// The scene of the renderer comparison (two canvases, one blended, a gouraud strip and a lit,
// textured cube behind a z-buffer) at 640 x 480, one whole frame per iteration: the software
// renderer (its spans into a 32-bit DIB section, copied into the window) beside the Direct3D
// renderer on Mesa's off-screen OpenGL (llvmpipe, its software rasteriser; the picture read back
// into the DirectDraw back surface and blitted onto the primary surface). Both headless on the
// desktop's 32-bit mode. Times are wall-clock (Mesa rasterises on threads of its own); at the
// end the ratio Direct3D time / software time is printed (above 1: the software renderer is
// faster).

#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32_test.h"
#include "tests/engine/Os/MSWindows/DirectX/DXRig.h"
#include "tests/engine/Os/MSWindows/DirectX/DXScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int16_t kW = 640;
constexpr int16_t kH = 480;

void Frames(benchmark::State& state, int32_t kind, int32_t flag)
{
    User32Test::UseHeadlessVideo();
    DXScene scene;
    DXRig rig(kind, flag, kW, kH, 0, 0);
    if (!rig.Ready()) {
        state.SkipWithError("renderer not available");
        return;
    }
    auto draw = [&](PexaRenderPipeline* p) { scene.Draw(p, kW, kH); };
    rig.Frame(draw);  // textures and batches made before timing
    for (auto _ : state)
        rig.Frame(draw);
    state.SetItemsProcessed(state.iterations());
}

void BM_SceneSoftwareRenderer(benchmark::State& state) { Frames(state, kPexaRendererSoftware, 1); }
void BM_SceneDirect3DOnMesa(benchmark::State& state) { Frames(state, kPexaRendererDirect3D, 2); }

BENCHMARK(BM_SceneSoftwareRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneDirect3DOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

class RealTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double soft = reporter.times["BM_SceneSoftwareRenderer/real_time"];
    const double d3d = reporter.times["BM_SceneDirect3DOnMesa/real_time"];
    if (soft > 0 && d3d > 0)
        std::printf("Direct3D on Mesa / software renderer: %.2f (above 1: the software renderer is faster)\n", d3d / soft);
    benchmark::Shutdown();
    return 0;
}
