// Screens of the game toolkit, timed beside the whole cost of one 640x480 frame blit.
//
// - BuildTestScreen: the sample data's test screen built from its screen database and
//   resource databases (the databases open, the screen's rows read, its elements made with
//   their pictures) and its first frame drawn and shown: one main-loop pass of the headless
//   game on the DirectDraw stand-in.
// - ScreenFrame: one main-loop pass of a screen of 40 image sprites (64x64 to 200x300, alpha
//   blended) over a 640x480 background, with 5 animations running: event pump, world step
//   with the animations' frames, the pointer pick, the render into the 1-5-5-5 buffer and the
//   flip.
// - The peers: one 640x480 picture blitted onto a 640x480 16-bit surface by SDL2
//   (SDL_BlitSurface, XRGB8888 -> RGB555) and by pixman (x8r8g8b8 SRC onto r5g6b5, its fast
//   16-bit path).
// At the end the cost of each screen operation is printed in full-frame blits.

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxAnimationFrame.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// The headless game: display, sound, input and scene, as the start-up makes them.
struct Game {
    Game()
    {
        BenchSupport::UseHeadlessGame();
        folder = BenchSupport::MakeTempFolder("trn2-bench");
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder);
        Kernel32Test::SetDriveRoot('G', folder);
        LxVDKDatabase::StartKit();
        app = BenchSupport::OpenHeadlessApp();
        Pass();
        Pass();
    }
    ~Game()
    {
        app.reset();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Pass() { BenchSupport::Pass(); }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
};

// Made at the first benchmark that needs it and destroyed in main, before the program's
// function-local statics (the movie library's among them) go.
std::unique_ptr<Game> gGame;

Game& TheGame()
{
    if (!gGame)
        gGame = std::make_unique<Game>();
    return *gGame;
}

void BuildTestScreen(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state) {
        {
            LxVDKDatabase screens("G:\\Data\\Test\\TestGI.vdb", 40);
            LxPXTDatabase resources;
            resources.Open("G:\\Data\\Test\\TestGI.pxt", 40, true, false, 1, kLxPXTBudget);
            resources.Open("G:\\Data\\Test\\TestSFX.pxt", 40, true, false, 1, kLxPXTBudget);
            LxDBInterface builder;
            builder.SetScreenDatabase(&screens);
            builder.SetResourceList(&resources);
            auto* dialog = new LxDlgUnknown;
            if (!builder.BuildScreen(dialog, "TESTSCREEN", -1)) {
                state.SkipWithError("no test screen");
                delete dialog;
                break;
            }
            dialog->Attach(game.app->GetWorld(), game.app->GetViewport(), nullptr, nullptr);
            Game::Pass();  // the first frame
            delete dialog;
        }
    }
    if (User32Test::ShownFrame(game.app->GetWindow()->GetHandle()).serial == 0)
        state.SkipWithError("nothing was shown");
}

// A sprite picture: an ellipse with a soft rim, clear outside.
PexaCanvas* SpritePicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto* canvas = new PexaCanvas;
    canvas->SetSize(w, h, nullptr);
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            const double dx = (x - cx) / (w / 2.0), dy = (y - cy) / (h / 2.0);
            const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(w, h) / 12.0;
            p[0] = uint8_t(rng());
            p[1] = uint8_t(x * 3);
            p[2] = uint8_t(y * 5);
            p[3] = uint8_t(edge >= 1 ? 255 : edge <= 0 ? 0 : int(edge * 255));
        }
    canvas->Unlock();
    return canvas;
}

void ScreenFrame(benchmark::State& state)
{
    Game& game = TheGame();
    std::vector<std::unique_ptr<PexaCanvas>> pictures;
    auto* dialog = new LxDlgUnknown;
    auto add = [&](LxImage* image, int x, int y, float z) {
        image->SetBlendFactors(6, 7);
        image->SetAlignment(kPexaAlignStart, kPexaAlignStart);
        image->SetFlags(image->GetFlags() | 0x300);
        image->SetPosition(float(x), float(y), z);
        dialog->AddChild(image);
    };
    pictures.emplace_back(SpritePicture(kW, kH, 1));
    auto* background = new LxImage;
    background->SetCanvas(pictures.back().get());
    add(background, -kW / 2, -kH / 2, 0.0f);
    std::mt19937 rng(2026);
    for (int i = 0; i < 40; ++i) {
        const int w = 64 + int(rng() % 137), h = 64 + int(rng() % 237);
        pictures.emplace_back(SpritePicture(w, h, 100 + i));
        auto* image = new LxImage;
        image->SetCanvas(pictures.back().get());
        add(image, int(rng() % (kW - w / 2)) - kW / 2 - w / 4, int(rng() % (kH - h / 2)) - kH / 2 - h / 4,
            -1.0f - float(i));
    }
    for (int a = 0; a < 5; ++a) {
        auto* anim = new LxAnimation;
        auto* description = new LxAnimationDescription;
        for (int f = 0; f < 4; ++f) {
            pictures.emplace_back(SpritePicture(64 + 16 * f, 64 + 16 * f, 500 + a * 10 + f));
            auto* frame = static_cast<LxAnimationFrame*>(description->NewFrame(0));
            frame->SetCanvas(pictures.back().get());
            frame->SetDuration(40.0f);  // a new frame every other pass
        }
        anim->SetAnimation(description);
        add(anim, -300 + a * 120, 100, -50.0f - float(a));
    }
    dialog->Attach(game.app->GetWorld(), game.app->GetViewport(), nullptr, nullptr);
    Game::Pass();
    BenchSupport::FrameSplit::Start();
    for (auto _ : state)
        Game::Pass();
    BenchSupport::FrameSplit::Report(state);
    delete dialog;
    game.app->ResetWorld();
}

void SdlFullFrameBlit(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    std::mt19937 rng(7);
    for (uint32_t& p : pixels)
        p = rng() | 0xFF000000u;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB555);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_XRGB8888);
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void PixmanFullFrameBlit(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    std::mt19937 rng(7);
    for (uint32_t& p : pixels)
        p = rng() | 0xFF000000u;
    BenchSupport::PixmanFullFrameBlit(state, std::move(pixels));
}

BENCHMARK(BuildTestScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlFullFrameBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanFullFrameBlit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sdl = reporter.times["SdlFullFrameBlit"], pixman = reporter.times["PixmanFullFrameBlit"];
    for (const char* name : {"BuildTestScreen", "ScreenFrame"}) {
        const double t = reporter.times[name];
        if (t > 0 && sdl > 0 && pixman > 0)
            std::printf("%s: %.1f SDL full-frame blits, %.1f pixman full-frame blits\n", name, t / sdl, t / pixman);
    }
    gGame.reset();  // its folder goes with it
    benchmark::Shutdown();
    return 0;
}
