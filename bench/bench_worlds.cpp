// The enchanted worlds, timed beside pixman drawing the same frame.
//
// - WorldsFrame: one main-loop pass of Nerys's world on the sample data, with the hunt on: the
//   1120 x 750 scene scrolling under the pointer at the screen's edge (back and forth between
//   its limits), its twenty item animations twinkling, its thirteen ambient animations, the
//   navigation panel, and one of the princess's movies playing in the scene (decoded and copied
//   into the frame). Event pump, world step, pointer pick, render into the 1-5-5-5 buffer, flip.
// - PixmanWorldsFrame: the same pictures composed by pixman into a 640 x 480 x8r8g8b8 image: the
//   visible part of a 1120 x 750 background, twenty 56 x 56 and thirteen 64 x 48 sprites with
//   alpha over it, two panel pictures, and a 160 x 120 movie frame copied on top.
// - SdlPresent32: SDL showing a 32-bit 640 x 480 frame as the game's window does.
// At the end the world's frame is printed in pixman frames, and its drawing and presenting
// (counters draw_ms, present_ms) beside pixman's frame and SDL's present.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaLayer.h"
#include "engine/World/PexaWorld.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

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

struct Game {
    Game()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        Trn2Test::UseVirtualClock(10000);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        folder = BenchSupport::MakeTempFolder("trn2-bench");
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("globals"),
                                         SampleDataBuilder::ModuleFile("worlds")},
                                        folder);
        Kernel32Test::SetDriveRoot('G', folder);
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
        LxVDKDatabase::StartKit();
        {
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            db.Execute("DELETE FROM T_Sessions");
            db.Execute("INSERT INTO T_Princess (IDPrincess, Name, Prefix) VALUES (0, 'Nerys', 'NY')");
            db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit) VALUES (1, 0, 0)");
            db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (1, 'Pouch', 0, 0)");
        }
        LxStartQuickTime();
        app = std::make_unique<LxCApplication>();
        PexaRenderClock::Replace(new PexaRenderClock);
        app->OpenDisplay("TRN2 bench", true, kW, kH, 0, 0, 16, 5, nullptr);
        app->CreateSoundEngine();
        app->CreateInputEngine();
        app->CreateWorld();
        PexaSupervisor::SetTopSupervisor(app->GetLayer());
        app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        Pass();
    }
    ~Game()
    {
        worlds.reset();
        app.reset();
        LxStopQuickTime();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Pass()
    {
        Trn2Test::AdvanceTickCount(20);
        PexaPeriodical::RunAll();
    }
    HWND Hwnd() const { return app->GetWindow()->GetHandle(); }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CWorlds> worlds;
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

void WorldsFrame(benchmark::State& state)
{
    Game& game = TheGame();
    if (!game.worlds) {
        game.worlds.reset(static_cast<CWorlds*>(CWorlds::Create()));
        Game::Pass();
    }
    CWorldsMainDlg* scene = game.worlds->Scene();
    int edge = kW - 1;
    User32Test::MovePointer(game.Hwnd(), edge, kH / 2);
    int64_t moviePasses = 0;
    BenchSupport::FrameSplit::Start();
    for (auto _ : state) {
        state.PauseTiming();
        if (!scene->Guide().IsPlaying())
            scene->Guide().Play("EWNY_NYMAGITEM2_AQT");  // a 3-second movie, started again when over
        const float x = scene->GetPosition().x;
        if ((edge > 0 && x <= -scene->GetLimitX()) || (edge == 0 && x >= scene->GetLimitX())) {
            edge = edge > 0 ? 0 : kW - 1;
            User32Test::MovePointer(game.Hwnd(), edge, kH / 2);
        }
        state.ResumeTiming();
        Game::Pass();
        moviePasses += scene->Guide().IsPlaying();
    }
    BenchSupport::FrameSplit::Report(state);
    if (moviePasses == 0)
        state.SkipWithError("no movie played");
    if (User32Test::ShownFrame(game.Hwnd()).serial == 0)
        state.SkipWithError("nothing was shown");
}

pixman_image_t* Picture(int w, int h, uint32_t seed, bool alpha, std::vector<std::vector<uint32_t>>& store)
{
    std::mt19937 rng(seed);
    store.emplace_back(size_t(w) * h);
    std::vector<uint32_t>& pixels = store.back();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            const uint32_t a = !alpha || dx * dx + dy * dy < 0.8 ? 255 : 0;
            const uint32_t r = (rng() & 0xFF) * a / 255, g = uint32_t(x * 3 & 0xFF) * a / 255, b = uint32_t(y * 5 & 0xFF) * a / 255;
            pixels[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;  // premultiplied
        }
    return pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, pixels.data(), w * 4);
}

void PixmanWorldsFrame(benchmark::State& state)
{
    std::vector<std::vector<uint32_t>> store;
    std::vector<uint32_t> target(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    pixman_image_t* background = Picture(1120, 750, 1, false, store);
    struct Sprite {
        pixman_image_t* image;
        int x, y, w, h;
    };
    std::vector<Sprite> sprites;
    std::mt19937 rng(2026);
    for (int i = 0; i < 20; ++i)
        sprites.push_back({Picture(56, 56, 10 + i, true, store), int(rng() % 1060), int(rng() % 690), 56, 56});
    for (int i = 0; i < 13; ++i)
        sprites.push_back({Picture(64, 48, 40 + i, true, store), int(rng() % 1050), int(rng() % 700), 64, 48});
    pixman_image_t* exitPicture = Picture(96, 56, 70, true, store);
    pixman_image_t* pouchPicture = Picture(96, 96, 71, true, store);
    pixman_image_t* movie = Picture(160, 120, 72, false, store);
    int offset = 0, step = 16;
    for (auto _ : state) {
        offset += step;
        if (offset <= 0 || offset >= 1120 - kW)
            step = -step;
        pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, dst, offset, 135, 0, 0, 0, 0, kW, kH);
        for (const Sprite& s : sprites)
            pixman_image_composite32(PIXMAN_OP_OVER, s.image, nullptr, dst, 0, 0, 0, 0, s.x - offset, s.y - 135, s.w, s.h);
        pixman_image_composite32(PIXMAN_OP_OVER, exitPicture, nullptr, dst, 0, 0, 0, 0, 4, 420, 96, 56);
        pixman_image_composite32(PIXMAN_OP_OVER, pouchPicture, nullptr, dst, 0, 0, 0, 0, 536, 380, 96, 96);
        pixman_image_composite32(PIXMAN_OP_SRC, movie, nullptr, dst, 0, 0, 0, 0, 120 - offset / 4, 240, 160, 120);
        benchmark::ClobberMemory();
    }
    for (const Sprite& s : sprites)
        pixman_image_unref(s.image);
    for (pixman_image_t* i : {background, exitPicture, pouchPicture, movie, dst})
        pixman_image_unref(i);
}

BENCHMARK(WorldsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanWorldsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchSupport::SdlPresent32)->Name("SdlPresent32")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["WorldsFrame"], pixman = reporter.times["PixmanWorldsFrame"];
    if (ours > 0 && pixman > 0)
        std::printf("WorldsFrame: %.1f pixman frames of the same pictures\n", ours / pixman);
    BenchSupport::PrintScreenRatio(reporter, "WorldsFrame", "PixmanWorldsFrame", "SdlPresent32");
    gGame.reset();  // its folder goes with it
    benchmark::Shutdown();
    return 0;
}
