// The game shell on the sample data set, headless, beside SDL2 doing the bare minimum of the
// same work.
//
// - StartUpToFirstFrame: the real start-up (game database, movie player, full-screen display,
//   cursors, sound, input, scene, global ambience, default font), then the opening built and
//   run until its first frame is shown. Peer: SdlWindowToFirstFrame, an SDL window with a
//   software renderer and a 640x480 texture presented once.
// - ModuleSwitch: the credits leave with a transition and come back: the snapshot, the twelve
//   passes of the fade, the next credits screen built and its first frame shown. Peer:
//   SdlTwelveFadesAndUpload, twelve alpha-modulated 640x480 copies presented, then a new
//   640x480 texture uploaded and presented.
// - CreditsFrame: one main-loop pass of the credits (a full-screen page fading over the white
//   screen, or resting). Peer: SdlBlendedFrame, a cleared frame with one alpha-modulated
//   640x480 copy, presented.
// Game time runs on the virtual clock, 20 ms a pass; the wall clock measures the work.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "bench/BenchSupport.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/World/PexaLayer.h"
#include "game/shell/CCredits.h"
#include "game/shell/CMainApplicationStarter.h"
#include "game/shell/GameMain.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr uint32_t kPassMs = 20;

// A copy of the build's game folder (without its programs) as drive G:, the application
// folder, as the play tests use it.
struct GameFolder {
    GameFolder()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(10000);
        std::string pattern = (fs::temp_directory_path() / "trn2-bench-shell-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp/trn2-bench-shell");
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(TRN2_BENCH_GAME_DATA)) {
            const fs::path target = path / fs::relative(e.path(), TRN2_BENCH_GAME_DATA);
            if (e.is_directory())
                fs::create_directories(target);
            else if ((e.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
                fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
        }
        Kernel32Test::SetDriveRoot('G', path.string());
        Kernel32Test::SetVolumeLabel('G', "GAMEFOLDER");
    }
    ~GameFolder() { fs::remove_all(path); }
    fs::path path;
};

GameFolder& Folder()
{
    static GameFolder folder;
    return folder;
}

// The game up to its module loop: application, start-up, modules registered.
struct Game {
    Game()
    {
        Folder();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        PexaRenderClock::Replace(nullptr);
        app = std::make_unique<LxCApplication>();
        starter = std::make_unique<CMainApplicationStarter>();
        if (starter->IsQuit()) {
            std::fprintf(stderr, "bench_shell: the start-up failed\n");
            std::exit(1);
        }
        RegisterModules();
    }
    ~Game()
    {
        starter.reset();
        app.reset();
        PexaRenderClock::Replace(nullptr);
        User32Test::Reset();
    }
    HWND Hwnd() const { return app->GetWindow()->GetHandle(); }
    uint64_t FramesShown() const { return User32Test::ShownFrame(Hwnd()).serial; }

    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CMainApplicationStarter> starter;
};

// Moves the clock each pass and ends the running module once it has shown a frame of its own
// (when the named module runs, a frame newer than the one shown when it was created).
class FirstFrameWatch : public PexaPeriodical {
public:
    FirstFrameWatch(Game& game, std::string module) : fGame(game), fModule(std::move(module)) {}
    void DoPeriodical() override
    {
        Trn2Test::AdvanceTickCount(kPassMs);
        LxCApplication* app = fGame.app.get();
        if (app->GetRunningModuleName() != fModule) {
            fFramesBefore = fGame.FramesShown();
            return;
        }
        if (!fSeen && fGame.FramesShown() > fFramesBefore) {
            fSeen = true;
            seenAt = Clock::now();
            app->GoToModule("");
            static_cast<LxModule*>(app->GetWindow()->GetSupervisor())->LxModule::ListenToMessage(PexaMsgQuit, nullptr);
        }
    }
    void Reset()
    {
        fSeen = false;
        fFramesBefore = fGame.FramesShown();
    }
    Clock::time_point seenAt;

private:
    Game& fGame;
    std::string fModule;
    uint64_t fFramesBefore = 0;
    bool fSeen = false;
};

void StartUpToFirstFrame(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto game = std::make_unique<Game>();
        game->app->GoToModule("Opening");
        FirstFrameWatch watch(*game, "Opening");
        game->app->Run();
        state.SetIterationTime(std::chrono::duration<double>(watch.seenAt - start).count());
    }
}

void ModuleSwitch(benchmark::State& state)
{
    Game game;
    FirstFrameWatch watch(game, "Credits");
    game.app->GoToModule("Credits");
    game.app->Run();  // a first credits screen, so that there is a screen to leave
    for (auto _ : state) {
        // The credits leave with a transition, as the garden does when it opens them.
        game.app->SetTransition("Transition", 1);
        game.app->GoToModule("Credits");
        watch.Reset();
        const Clock::time_point start = Clock::now();
        game.app->RunNextModules();
        state.SetIterationTime(std::chrono::duration<double>(watch.seenAt - start).count());
    }
}

void CreditsFrame(benchmark::State& state)
{
    Game game;
    LxModule* credits = CCredits::Create();
    game.app->GetWindow()->SetSupervisor(credits);
    PexaSupervisor::SetTopSupervisor(game.app->GetLayer());
    for (auto _ : state) {
        Trn2Test::AdvanceTickCount(kPassMs);
        PexaPeriodical::RunAll();
    }
    game.app->GetWindow()->SetSupervisor(nullptr);
    PexaSupervisor::SetTopSupervisor(nullptr);
    delete credits;
}

// The peers: SDL2's software renderer on the dummy video driver.
struct SdlScreen {
    SdlScreen()
    {
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("peer", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
        pixels.assign(size_t(kW) * kH, 0xFFF6B26Bu);
        SDL_UpdateTexture(page, nullptr, pixels.data(), kW * 4);
        SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
    }
    ~SdlScreen()
    {
        SDL_DestroyTexture(page);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void Frame(uint8_t alpha)
    {
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderClear(renderer);
        SDL_SetTextureAlphaMod(page, alpha);
        SDL_RenderCopy(renderer, page, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* page = nullptr;
    std::vector<uint32_t> pixels;
};

void SdlWindowToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        SdlScreen screen;
        screen.Frame(255);
    }
}

void SdlTwelveFadesAndUpload(benchmark::State& state)
{
    SdlScreen screen;
    for (auto _ : state) {
        for (int i = 0; i < 12; ++i)
            screen.Frame(static_cast<uint8_t>(255 - i * 23));
        SDL_Texture* next = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
        SDL_UpdateTexture(next, nullptr, screen.pixels.data(), kW * 4);
        SDL_RenderCopy(screen.renderer, next, nullptr, nullptr);
        SDL_RenderPresent(screen.renderer);
        SDL_DestroyTexture(next);
    }
}

void SdlBlendedFrame(benchmark::State& state)
{
    SdlScreen screen;
    uint8_t alpha = 0;
    for (auto _ : state)
        screen.Frame(alpha += 26);
}

BENCHMARK(StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SdlWindowToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SdlTwelveFadesAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(CreditsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlBlendedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs are named with their options ("StartUpToFirstFrame/iterations:10/manual_time").
    const auto time = [&](const std::string& name) {
        for (const auto& [run, t] : reporter.times)
            if (run == name || run.rfind(name + "/", 0) == 0)
                return t;
        return 0.0;
    };
    const auto ratio = [&](const char* ours, const char* peer) {
        const double p = time(peer);
        if (p > 0)
            std::printf("%-22s %8.2f x %s (CPU time)\n", ours, time(ours) / p, peer);
    };
    ratio("StartUpToFirstFrame", "SdlWindowToFirstFrame");
    ratio("ModuleSwitch", "SdlTwelveFadesAndUpload");
    ratio("CreditsFrame", "SdlBlendedFrame");
    benchmark::Shutdown();
    return 0;
}
