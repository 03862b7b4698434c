// The garden's frame, timed beside pixman drawing the same pictures.
//
// - GardenFrame: one main-loop pass of the garden screen of the sample data set with its
//   animations running (the tower's glow, the credits' star, the sticker book, the mirror, the
//   enchanted world, the quit door and the dragonfly, all looping) and the child's model
//   shown: event pump, world step with the animations' frames, the pointer pick, the render
//   into the 1-5-5-5 buffer and the flip.
// - PixmanGardenLayers (the peer): the pictures that frame shows, each at its place and in its
//   order of depth, composited by pixman (premultiplied a8r8g8b8 OVER x8r8g8b8, the background
//   SRC), from pictures converted beforehand.
// - SdlPresentGarden (the peer of presenting): SDL showing 32-bit 640 x 480 frames as the game's
//   window does, each pass uploading the rectangle the game's window uploaded for a pass of the
//   garden (recorded over passes that follow the timed ones).
// At the end the whole pass is printed beside pixman's compositing and SDL's present together
// (the headline), then its drawing and presenting phases (counters draw_ms, present_ms), and the
// pass in pixman compositions of its pictures.

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/World/PexaWorld.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/hub/garden/CGreeting.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// The headless game on the garden's data with a signed-in child whose model is stored, and the
// garden built and past its greeting.
struct Garden {
    Garden()
    {
        BenchSupport::UseHeadlessGame();
        SoundMixerTest::SetManual(true);
        folder = BenchSupport::MakeTempFolder("trn2-bench-garden");
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("shell"),
                                         SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("garden")},
                                        folder);
        Kernel32Test::SetDriveRoot('G', folder);
        auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
        search->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
        BenchSupport::SignInAChild(true);
        app = BenchSupport::OpenHeadlessApp();
        app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, false, true, 1, 5000000);
        garden = std::make_unique<CGarden>();
        garden->GetDialog()->GetGreeting()->Finish();
        BenchSupport::Pass();
        BenchSupport::Pass();
        CGardenDlg* dialog = garden->GetDialog();
        dialog->SetTowerHighlight(CGardenDlg::kHighlightOn);
        for (const char* name : {"MAIN_CREDITS_ANI", "MAIN_SSTORY_ANI", "MAIN_PMIRROR_ANI", "MAIN_ENCHWORLD_ANI",
                                 "MAIN_QUIT_ANI"}) {
            LxAnimation* a = dialog->FindAnimation(name);
            CGardenDlg::ShowAnimState(a, 1);
            a->SetLoop(true);
        }
        dialog->GetTowerHighlight()->SetLoop(true);
        LxAnimation* fly = dialog->FindAnimation("MAIN_DRAGONFLUT_ANI");
        fly->SetLoop(true);
        fly->Pause(false);
        for (int i = 0; i < 10; ++i)
            BenchSupport::Pass();
    }
    ~Garden()
    {
        garden.reset();
        app.reset();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CGarden> garden;
};

Garden& TheGarden()
{
    static Garden garden;
    return garden;
}

void GardenFrame(benchmark::State& state)
{
    Garden& g = TheGarden();
    const uint64_t before = User32Test::ShownFrame(g.app->GetWindow()->GetHandle()).serial;
    BenchSupport::FrameSplit::Start();
    for (auto _ : state)
        BenchSupport::Pass();
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads("GardenFrame") =
        BenchSupport::RecordUploads(g.app->GetWindow()->GetHandle(), nullptr, BenchSupport::Pass, 50);
    if (User32Test::ShownFrame(g.app->GetWindow()->GetHandle()).serial <= before)
        state.SkipWithError("no frame was shown");
}

// One picture the garden shows now, converted for pixman, and where it goes.
struct Layer {
    std::vector<uint32_t> pixels;  // premultiplied a8r8g8b8
    int w = 0, h = 0, x = 0, y = 0;
    float z = 0;
};

std::vector<Layer> VisibleLayers(CGardenDlg* dialog)
{
    std::vector<Layer> layers;
    for (PexaElement* e : dialog->GetChildren()) {
        auto* image = dynamic_cast<LxImage*>(e);
        if (!image || !image->IsVisible() || !image->GetCanvas())
            continue;
        PexaCanvas* c = image->GetCanvas();
        Layer l;
        l.w = c->GetWidth();
        l.h = c->GetHeight();
        const PexaVector3 p = image->GetPosition();
        l.x = int(p.x) + kW / 2;
        l.y = kH / 2 - int(p.y) - l.h;
        l.z = p.z;
        l.pixels.resize(size_t(l.w) * l.h);
        c->Lock(1);
        const uint8_t* s = c->GetPixels();
        for (size_t i = 0; i < l.pixels.size(); ++i, s += 4) {
            const uint32_t a = s[3];
            l.pixels[i] = a << 24 | (s[0] * a / 255) << 16 | (s[1] * a / 255) << 8 | (s[2] * a / 255);
        }
        c->Unlock();
        layers.push_back(std::move(l));
    }
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.z > b.z; });
    return layers;
}

void PixmanGardenLayers(benchmark::State& state)
{
    Garden& g = TheGarden();
    std::vector<Layer> layers = VisibleLayers(g.garden->GetDialog());
    std::vector<uint32_t> target(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    std::vector<pixman_image_t*> sources;
    for (Layer& l : layers)
        sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, l.w, l.h, l.pixels.data(), l.w * 4));
    for (auto _ : state) {
        for (size_t i = 0; i < layers.size(); ++i)
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, sources[i], nullptr, dst, 0, 0, 0, 0,
                                     layers[i].x, layers[i].y, layers[i].w, layers[i].h);
        benchmark::ClobberMemory();
    }
    state.counters["pictures"] = double(layers.size());
    for (pixman_image_t* s : sources)
        pixman_image_unref(s);
    pixman_image_unref(dst);
}

void SdlPresentGarden(benchmark::State& state)
{
    Garden& g = TheGarden();
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads("GardenFrame");
    if (changes.empty())
        changes = BenchSupport::RecordUploads(g.app->GetWindow()->GetHandle(), nullptr, BenchSupport::Pass, 50);
    BenchSupport::SdlPresentChanges(state, changes);
}

BENCHMARK(GardenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanGardenLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentGarden)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchSupport::PrintScreenRatio(reporter, "GardenFrame", "PixmanGardenLayers", "SdlPresentGarden");
    const double frame = reporter.times["GardenFrame"], pixman = reporter.times["PixmanGardenLayers"];
    if (frame > 0 && pixman > 0)
        std::printf("GardenFrame: %.2f pixman compositions of the same pictures\n", frame / pixman);
    benchmark::Shutdown();
    return 0;
}
