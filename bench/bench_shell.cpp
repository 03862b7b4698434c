// The game shell on the sample data set, headless, beside SDL2 doing the bare minimum of the
// same work. Every SDL peer draws as the game's window does: SDL's default renderer on a
// desktop-size window, a 640x480 32-bit frame scaled to it through a logical size.
//
// - StartUpToFirstFrame: the real start-up (game database, movie player, full-screen display,
//   cursors, sound, input, scene, global ambience, default font), then the opening built and
//   run until its first frame is shown; wall time to that frame, the teardown left out. Peer:
//   SdlWindowToFirstFrame, SDL started, its window and renderer made and a first frame
//   uploaded and presented (wall time, teardown left out as well).
// - ModuleSwitch: the credits, with a page of theirs on show, leave with a transition and come
//   back: the snapshot of that page, the twelve passes of the fade, the next credits screen built
//   and its first frame of its own shown (counters: the frames each switch uploaded and
//   presented). Peer:
//   SdlTwelveCpuFadesAndUpload, fading on the CPU as the game does: twelve frames of a 640x480
//   picture drawn by pixman over the transition's background at a falling alpha, each uploaded
//   whole and presented, then a new 640x480 frame drawn, uploaded and presented.
// - CreditsFrame: one main-loop pass of the credits that changes the frame (a full-screen page
//   fading in or out over the white screen); the passes that change nothing (a page resting,
//   its 3 s passed at once, and the turn from a faded page to the next) run untimed between.
//   Peer: SdlCpuFadeFrame, a page drawn by pixman over white at an alpha, uploaded whole and
//   presented.
// - StillGarden: the garden of a signed-in child, past its greeting and with nothing moving, in
//   its own module loop on the real clock for 3 s; what it costs is the process's CPU time
//   (every thread) as a share of one core over those 3 s. Peer: SdlStillLoop, an SDL loop that
//   shows one frame and then pumps events once a display refresh (1/60 s) for 3 s.
// Game time runs on the virtual clock, 20 ms a pass (the still garden excepted); the wall
// clock measures the work.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "bench/BenchSupport.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/World/PexaLayer.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/hub/garden/CGreeting.h"
#include "game/shell/CCredits.h"
#include "game/shell/CCreditsDlg.h"
#include "game/shell/CMainApplicationStarter.h"
#include "game/shell/GameMain.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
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
        path = BenchSupport::MakeTempFolder("trn2-bench-shell");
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

// CPU time of the whole process (every thread) in seconds.
double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The switch between screens as the child meets it: the credits, once a page of theirs has
// faded in and rests on show, leave as the garden leaves for an activity (the snapshot taken
// from the screen on show, the next module asked for, the module ended); the child then waits
// through the transition's fade until the next credits screen has shown a frame of its own (the
// first frame it uploads to the window). The clock moves each pass; the waits for a page to
// come in lie outside the timed stretch.
class SwitchWatch : public PexaPeriodical {
public:
    explicit SwitchWatch(Game& game) : fGame(game) {}
    void DoPeriodical() override
    {
        Trn2Test::AdvanceTickCount(kPassMs);
        LxCApplication* app = fGame.app.get();
        auto* credits = app->GetRunningModuleName() == "Credits" && app->GetWindow()
                            ? dynamic_cast<CCredits*>(app->GetWindow()->GetSupervisor())
                            : nullptr;
        const User32Test::Frame shown = User32Test::ShownFrame(fGame.Hwnd());
        if (!credits) {
            fUploadsBeforeScreen = shown.uploads;
            return;
        }
        // The credits that were left run no pass after the one that left them: credits running
        // while a switch is awaited are the next screen, and its own frame is the first it uploads.
        if (fAwaiting) {
            if (shown.uploads > fUploadsBeforeScreen) {
                fAwaiting = false;
                ++screensShown;
                seenAt = Clock::now();
                cpu = ProcessCpuSeconds() - cpuAtSwitch;
                uploads = shown.uploads - fUploadsAtSwitch;
                presents = shown.serial - fPresentsAtSwitch;
            }
            return;
        }
        CCreditsDlg* dialog = credits->GetDialog();
        LxSprite* page = dialog ? dialog->GetPage() : nullptr;
        if (!page || page->GetColour().alpha < 1.0f)
            return;
        // The page rests on show: the child asks for the next screen.
        fAwaiting = true;
        fUploadsBeforeScreen = shown.uploads;
        fUploadsAtSwitch = shown.uploads;
        fPresentsAtSwitch = shown.serial;
        switchedAt = Clock::now();
        cpuAtSwitch = ProcessCpuSeconds();
        app->SetTransition("Transition", 1);
        app->GoToModule("Credits");
        credits->LxModule::ListenToMessage(PexaMsgQuit, nullptr);
    }
    int screensShown = 0;  // next screens that showed a frame of their own
    Clock::time_point switchedAt, seenAt;
    double cpuAtSwitch = 0, cpu = 0;     // process CPU seconds
    uint64_t uploads = 0, presents = 0;  // of the last switch, up to the next screen's own frame

private:
    Game& fGame;
    bool fAwaiting = false;
    uint64_t fUploadsAtSwitch = 0, fPresentsAtSwitch = 0, fUploadsBeforeScreen = 0;
};

void ModuleSwitch(benchmark::State& state)
{
    Game game;
    SwitchWatch watch(game);
    game.app->GoToModule("Credits");
    game.app->RunNextModules();  // a first credits screen, left once its page is on show
    uint64_t uploads = 0, presents = 0;
    double cpu = 0;
    for (auto _ : state) {
        const Clock::time_point start = watch.switchedAt;
        const int shownBefore = watch.screensShown;
        game.app->RunNextModules();  // the fade, then the credits until their page is on show
        if (watch.screensShown != shownBefore + 1) {
            state.SkipWithError("the next screen showed no frame of its own");
            return;
        }
        uploads += watch.uploads;
        presents += watch.presents;
        cpu += watch.cpu;
        state.SetIterationTime(std::chrono::duration<double>(watch.seenAt - start).count());
    }
    game.app->GoToModule("");
    // What each switch put on the screen: the frames uploaded (the peer uploads 13) and shown.
    if (state.iterations() > 0) {
        state.counters["uploads"] = double(uploads) / double(state.iterations());
        state.counters["presents"] = double(presents) / double(state.iterations());
        state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
    }
}

// The credits as the window's supervisor, made again once their last page has gone.
class CreditsDriver {
public:
    explicit CreditsDriver(Game& game) : fGame(game) { Start(); }
    ~CreditsDriver() { Stop(); }
    CreditsDriver(const CreditsDriver&) = delete;
    CreditsDriver& operator=(const CreditsDriver&) = delete;

    // Runs the passes that would not change the frame: a page at rest (its display time passed
    // in one pass), the pass after a page has faded out (the next page comes in transparent),
    // and the end of the pages (the credits start again). Returns the frames these passes
    // uploaded to the window.
    uint64_t SkipStillPasses()
    {
        uint64_t uploads = 0;
        for (int guard = 0; guard < 16; ++guard) {
            CCreditsDlg* dialog = fCredits->GetDialog();
            LxSprite* page = dialog ? dialog->GetPage() : nullptr;
            if (!page) {
                if (dialog && !dialog->GetPageNames().empty()) {
                    uploads += UntimedPass(kPassMs);  // the first page comes
                    continue;
                }
                Stop();
                Start();
                continue;
            }
            const float alpha = page->GetColour().alpha;
            const bool resting = alpha >= 1.0f;
            const bool faded = alpha <= 0.0f && page == fPage && fAlpha > 0.0f;
            fPage = page;
            fAlpha = alpha;
            if (!resting && !faded)
                return uploads;
            uploads += UntimedPass(resting ? CCreditsDlg::kDisplayMs : kPassMs);
        }
        return uploads;
    }
    // One main-loop pass on the virtual clock.
    void Pass(uint32_t ms)
    {
        Trn2Test::AdvanceTickCount(ms);
        PexaPeriodical::RunAll();
    }
    // A pass; what it leaves on show is kept for SkipStillPasses.
    void TimedPass()
    {
        Pass(kPassMs);
        CCreditsDlg* dialog = fCredits->GetDialog();
        fPage = dialog ? dialog->GetPage() : nullptr;
        fAlpha = fPage ? fPage->GetColour().alpha : 0.0f;
    }

private:
    // A pass of SkipStillPasses; the frames it uploaded.
    uint64_t UntimedPass(uint32_t ms)
    {
        const uint64_t before = User32Test::ShownFrame(fGame.Hwnd()).uploads;
        Pass(ms);
        return User32Test::ShownFrame(fGame.Hwnd()).uploads - before;
    }
    void Start()
    {
        fCredits = static_cast<CCredits*>(CCredits::Create());
        fGame.app->GetWindow()->SetSupervisor(fCredits);
        PexaSupervisor::SetTopSupervisor(fGame.app->GetLayer());
        fPage = nullptr;
        fAlpha = 0.0f;
    }
    void Stop()
    {
        fGame.app->GetWindow()->SetSupervisor(nullptr);
        PexaSupervisor::SetTopSupervisor(nullptr);
        delete fCredits;
        fCredits = nullptr;
    }

    Game& fGame;
    CCredits* fCredits = nullptr;
    LxSprite* fPage = nullptr;
    float fAlpha = 0.0f;
};

void CreditsFrame(benchmark::State& state)
{
    Game game;
    CreditsDriver credits(game);
    const uint64_t first = User32Test::ShownFrame(game.Hwnd()).uploads;
    uint64_t untimed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        untimed += credits.SkipStillPasses();
        state.ResumeTiming();
        credits.TimedPass();
    }
    // The share of timed passes whose frame went up to the window (1: every one drew).
    const uint64_t timed = User32Test::ShownFrame(game.Hwnd()).uploads - first - untimed;
    state.counters["shown"] = state.iterations() > 0 ? double(timed) / double(state.iterations()) : 0.0;
}

// The still garden: a child signed in (session and user rows, a model picture), the garden
// run by its module loop on the real clock; once past its greeting and settled for half a
// second, the loop runs on for 3 s of wall time.
double gGardenCoreShare = -1;
double gSdlStillCoreShare = -1;

class StillWatch : public PexaPeriodical {
public:
    explicit StillWatch(Game& game) : fGame(game) {}
    void DoPeriodical() override
    {
        LxCApplication* app = fGame.app.get();
        if (fDone || app->GetRunningModuleName() != "Garden")
            return;
        if (!fStill) {
            auto* garden = dynamic_cast<CGarden*>(app->GetWindow()->GetSupervisor());
            if (garden && garden->GetDialog() && garden->GetDialog()->GetGreeting() &&
                garden->GetDialog()->GetGreeting()->IsRunning())
                garden->GetDialog()->GetGreeting()->Finish();
            if (fSettleFrom == Clock::time_point())
                fSettleFrom = Clock::now();
            if (Clock::now() - fSettleFrom < std::chrono::milliseconds(500))
                return;  // the screen settles for half a second first
            fStill = true;
            start = Clock::now();
            cpuStart = ProcessCpuSeconds();
            return;
        }
        ++passes;
        if (Clock::now() - start < std::chrono::seconds(3))
            return;
        cpu = ProcessCpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        fDone = true;
        app->GoToModule("");
        static_cast<LxModule*>(app->GetWindow()->GetSupervisor())->LxModule::ListenToMessage(PexaMsgQuit, nullptr);
    }
    Clock::time_point start;
    double cpuStart = 0, cpu = 0, wall = 0;
    int passes = 0;

private:
    Game& fGame;
    Clock::time_point fSettleFrom;
    bool fStill = false;
    bool fDone = false;
};

void StillGarden(benchmark::State& state)
{
    for (auto _ : state) {
        Folder();  // first, as it chooses the virtual clock
        Trn2Test::UseSystemClock();
        Game game;
        BenchSupport::SignInAChild(false);
        StillWatch watch(game);
        game.app->GoToModule("Garden");
        game.app->Run();
        Trn2Test::UseVirtualClock(10000);
        if (watch.wall <= 0) {
            state.SkipWithError("the garden did not run");
            return;
        }
        gGardenCoreShare = watch.cpu / watch.wall;
        state.SetIterationTime(watch.wall);
        state.counters["core_share"] = gGardenCoreShare;
        state.counters["passes_per_s"] = watch.passes / watch.wall;
    }
}

// The peers: SDL2 drawing as the game's window does (default renderer, desktop-size window,
// 640x480 logical size), on the dummy video driver.
struct SdlScreen {
    SdlScreen()
    {
        SDL_Init(SDL_INIT_VIDEO);
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
            desktop.w = kW, desktop.h = kH;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        window = SDL_CreateWindow("peer", 0, 0, desktop.w, desktop.h, SDL_WINDOW_HIDDEN);
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        SDL_RenderSetLogicalSize(renderer, kW, kH);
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
        const Clock::time_point start = Clock::now();
        auto screen = std::make_unique<SdlScreen>();
        screen->Frame(255);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        screen.reset();
    }
}

// The peers' fade, on the CPU as the game fades: a 640x480 picture drawn by pixman over another
// at an alpha (the lower one SRC, the upper x8r8g8b8 OVER through a solid alpha mask) into a
// 32-bit frame, which SDL uploads whole into an unblended streaming texture (as the game's window
// keeps its frames), copies to the window through the logical size (over a clear only where the
// window's aspect differs from the frame's) and presents.
class CpuFade {
public:
    CpuFade(SdlScreen& screen, uint32_t lower, uint32_t upper)
        : fScreen(screen), fLower(size_t(kW) * kH, lower), fUpper(size_t(kW) * kH), fFrame(size_t(kW) * kH)
    {
        for (size_t i = 0; i < fUpper.size(); ++i)
            fUpper[i] = (i / kW) % 40 < 20 ? upper : upper ^ 0x00303030u;  // stripes, as a page has lines
        fLowerImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, fLower.data(), kW * 4);
        fUpperImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, fUpper.data(), kW * 4);
        fFrameImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, fFrame.data(), kW * 4);
        fTexture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
        SDL_SetTextureBlendMode(fTexture, SDL_BLENDMODE_NONE);
        int ow = 0, oh = 0;
        fClear = SDL_GetRendererOutputSize(screen.renderer, &ow, &oh) != 0 || int64_t(ow) * kH != int64_t(oh) * kW;
    }
    ~CpuFade()
    {
        if (fTexture)
            SDL_DestroyTexture(fTexture);
        for (pixman_image_t* image : {fLowerImage, fUpperImage, fFrameImage})
            pixman_image_unref(image);
    }
    CpuFade(const CpuFade&) = delete;
    CpuFade& operator=(const CpuFade&) = delete;
    bool Ok() const { return fTexture != nullptr; }

    // The upper picture over the lower at this alpha (0 draws the lower alone), shown.
    void Frame(uint8_t alpha)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, fLowerImage, nullptr, fFrameImage, 0, 0, 0, 0, 0, 0, kW, kH);
        if (alpha > 0) {
            const pixman_color_t a = {0, 0, 0, uint16_t(alpha * 257)};
            pixman_image_t* mask = pixman_image_create_solid_fill(&a);
            pixman_image_composite32(PIXMAN_OP_OVER, fUpperImage, mask, fFrameImage, 0, 0, 0, 0, 0, 0, kW, kH);
            pixman_image_unref(mask);
        }
        Show();
    }
    // The lower picture alone, drawn and shown: a new screen's first frame.
    void NewScreen() { Frame(0); }

private:
    void Show()
    {
        SDL_UpdateTexture(fTexture, nullptr, fFrame.data(), kW * 4);
        if (fClear) {
            SDL_SetRenderDrawColor(fScreen.renderer, 0, 0, 0, 255);
            SDL_RenderClear(fScreen.renderer);
        }
        SDL_RenderCopy(fScreen.renderer, fTexture, nullptr, nullptr);
        SDL_RenderPresent(fScreen.renderer);
    }

    SdlScreen& fScreen;
    std::vector<uint32_t> fLower, fUpper, fFrame;
    pixman_image_t* fLowerImage = nullptr;
    pixman_image_t* fUpperImage = nullptr;
    pixman_image_t* fFrameImage = nullptr;
    SDL_Texture* fTexture = nullptr;
    bool fClear = false;
};

void SdlTwelveCpuFadesAndUpload(benchmark::State& state)
{
    SdlScreen screen;
    // The snapshot of the leaving screen over the transition's night background.
    CpuFade fade(screen, 0xFF2B1D4Fu, 0xFFFCE5CDu);
    if (!fade.Ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 12; ++i)
            fade.Frame(static_cast<uint8_t>(255 - i * 23));
        fade.NewScreen();
    }
}

void SdlCpuFadeFrame(benchmark::State& state)
{
    SdlScreen screen;
    // A credits page over the white screen.
    CpuFade fade(screen, 0xFFFFFFFFu, 0xFFFCE5CDu);
    if (!fade.Ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    uint8_t alpha = 0;
    for (auto _ : state)
        fade.Frame(alpha += 26);
}

void SdlStillLoop(benchmark::State& state)
{
    for (auto _ : state) {
        SdlScreen screen;
        screen.Frame(255);
        const Clock::time_point start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        Clock::time_point due = start;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            due += std::chrono::microseconds(16667);
            const Clock::duration left = due - Clock::now();
            if (left > Clock::duration::zero())
                SDL_Delay(static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        gSdlStillCoreShare = (ProcessCpuSeconds() - cpuStart) / wall;
        state.SetIterationTime(wall);
        state.counters["core_share"] = gSdlStillCoreShare;
    }
}

// The CPU time of each run, and the wall time of the runs timed by hand (the start-ups).
class ShellReporter : public BenchSupport::RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration)
                wallTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> wallTimes;
};

BENCHMARK(StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SdlWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SdlTwelveCpuFadesAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(CreditsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlCpuFadeFrame)->Unit(benchmark::kMillisecond);
// Last: it signs a child in on the shared game folder.
BENCHMARK(StillGarden)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SdlStillLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ShellReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs are named with their options ("StartUpToFirstFrame/iterations:10/manual_time").
    const auto find = [](const std::map<std::string, double>& times, const std::string& name) {
        for (const auto& [run, t] : times)
            if (run == name || run.rfind(name + "/", 0) == 0)
                return t;
        return 0.0;
    };
    const auto ratio = [&](const char* ours, const char* peer, bool wall) {
        const auto& times = wall ? reporter.wallTimes : reporter.times;
        const double p = find(times, peer);
        if (p > 0 && find(times, ours) > 0)
            std::printf("%-22s %8.2f x %s (%s)\n", ours, find(times, ours) / p, peer, wall ? "wall time" : "CPU time");
    };
    ratio("StartUpToFirstFrame", "SdlWindowToFirstFrame", true);
    // The switch is timed by hand from the click to the next screen's own frame (the waits for a
    // page between switches left out); the peer's loop has no waits, its wall time is its work.
    ratio("ModuleSwitch", "SdlTwelveCpuFadesAndUpload", true);
    ratio("CreditsFrame", "SdlCpuFadeFrame", false);
    if (gGardenCoreShare >= 0 && gSdlStillCoreShare >= 0)
        std::printf("%-22s %7.1f %% of one core (SdlStillLoop %.1f %%)\n", "StillGarden", gGardenCoreShare * 100,
                    gSdlStillCoreShare * 100);
    benchmark::Shutdown();
    return 0;
}
