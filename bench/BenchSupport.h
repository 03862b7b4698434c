// Pieces the comparison benchmarks share.
#pragma once

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaLayer.h"
#include "game/database/CTrn2Database.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/User32_test.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// Console output as usual, plus the CPU time of every run kept by name for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                times[r.benchmark_name()] = r.GetAdjustedCPUTime();
                for (const auto& [name, counter] : r.counters)
                    counters[r.benchmark_name()][name] = counter.value;
            }
    }
    double Counter(const std::string& run, const std::string& name) const
    {
        auto it = counters.find(run);
        if (it == counters.end())
            return 0.0;
        auto c = it->second.find(name);
        return c == it->second.end() ? 0.0 : c->second;
    }
    std::map<std::string, double> times;
    std::map<std::string, std::map<std::string, double>> counters;
};

// The CPU time of a screen frame's drawing (the software ports drawing into their buffers) and
// presenting (the copy into the window and the flip), told apart by the software target's frame
// probe; Start before the timed loop, Report after it: counters draw_ms and present_ms per
// iteration.
class FrameSplit {
public:
    static void Start()
    {
        sDrawing = sPresenting = 0.0;
        sPhase = -1;
        PexaPXTRenderTarget::SetFrameProbe(&Probe);
    }
    // Around passes in a PauseTiming section.
    static void Suspend()
    {
        PexaPXTRenderTarget::SetFrameProbe(nullptr);
        sPhase = -1;
    }
    static void Resume() { PexaPXTRenderTarget::SetFrameProbe(&Probe); }
    static void Report(benchmark::State& state)
    {
        PexaPXTRenderTarget::SetFrameProbe(nullptr);
        const double n = state.iterations() > 0 ? double(state.iterations()) : 1.0;
        state.counters["draw_ms"] = sDrawing * 1e3 / n;
        state.counters["present_ms"] = sPresenting * 1e3 / n;
    }

private:
    static double Now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    static void Probe(int32_t phase)
    {
        const double now = Now();
        if (sPhase == kPexaFrameDrawing)
            sDrawing += now - sLast;
        else if (sPhase == kPexaFramePresenting)
            sPresenting += now - sLast;
        sPhase = phase == kPexaFrameShown ? -1 : phase;
        sLast = now;
    }
    static inline double sDrawing = 0.0, sPresenting = 0.0, sLast = 0.0;
    static inline int32_t sPhase = -1;
};

// The peer of a screen frame's presenting: SDL showing a 32-bit 640 x 480 frame the way the
// game's window shows its frames: a window of the game window's size (640 x 480 when there is
// none), SDL's default renderer (else its software one), a streaming texture with a logical
// size of 640 x 480, and each frame an update of the whole texture, a clear, a copy and a present.
inline void SdlPresent32(benchmark::State& state)
{
    constexpr int kW = 640, kH = 480;
    const bool init = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (init && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    int width = kW, height = kH;
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* game = SDL_GetWindowFromID(id))
            if (SDL_GetWindowData(game, "trn2.hwnd")) {
                SDL_GetWindowSize(game, &width, &height);
                break;
            }
    SDL_Window* window = SDL_CreateWindow("SDL peer", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RenderSetLogicalSize(renderer, kW, kH);
        std::vector<uint32_t> frame(size_t(kW) * kH);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
        uint32_t n = 0;
        for (auto _ : state) {
            frame[(n++ * 4099u) % frame.size()] ^= 0x10101u;  // a frame that is not the last one
            SDL_UpdateTexture(texture, nullptr, frame.data(), kW * 4);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        state.counters["window_w"] = width;
        state.counters["window_h"] = height;
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    if (init)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The peer of a whole frame's blit: a 640 x 480 x8r8g8b8 picture of these pixels copied by pixman
// into a 1-5-5-5 frame.
inline void PixmanFullFrameBlit(benchmark::State& state, std::vector<uint32_t> pixels)
{
    constexpr int kW = 640, kH = 480;
    std::vector<uint16_t> target(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x1r5g5b5, kW, kH, reinterpret_cast<uint32_t*>(target.data()), kW * 2);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, pixels.data(), kW * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// One line comparing a screen frame with its peers: drawing + presenting against pixman
// compositing the same pictures + SDL presenting the same way.
// unitMs: milliseconds in the runs' time unit (1 for kMillisecond, 0.001 for kMicrosecond).
inline void PrintScreenRatio(const RatioReporter& r, const char* frame, const char* pixman, const char* sdl,
                             double unitMs = 1.0)
{
    auto t = r.times.find(frame);
    auto p = r.times.find(pixman);
    auto s = r.times.find(sdl);
    if (t == r.times.end() || p == r.times.end() || s == r.times.end() || p->second + s->second <= 0) {
        std::printf("%s: no comparison (a run is missing)\n", frame);
        return;
    }
    const double draw = r.Counter(frame, "draw_ms"), present = r.Counter(frame, "present_ms");
    const double whole = t->second * unitMs, composite = p->second * unitMs, shown = s->second * unitMs;
    std::printf("%s: whole pass %.3f ms, drawing %.3f ms + presenting %.3f ms = %.3f ms; pixman x8r8g8b8 %.3f ms + "
                "SDL present %.3f ms = %.3f ms; ratio %.2f (whole pass %.2f)\n",
                frame, whole, draw, present, draw + present, composite, shown, composite + shown,
                (draw + present) / (composite + shown), whole / (composite + shown));
}

// A new empty folder under the temporary folder, named prefix-XXXXXX; the program stops when
// none can be made (a benchmark never falls back on a shared folder that it would then delete).
inline std::string MakeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

// The headless game's platform: dummy sound, headless video, the virtual clock, and the
// engine's picture and sound classes registered for the databases.
inline void UseHeadlessGame()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    User32Test::UseHeadlessVideo();
    Trn2Test::UseVirtualClock(10000);
    PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
    PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
}

// An application with what the start-up makes of it (a 640 x 480 display, sound, input and the
// scene) on a fresh render clock, its layer the top supervisor.
inline std::unique_ptr<LxCApplication> OpenHeadlessApp()
{
    auto app = std::make_unique<LxCApplication>();
    PexaRenderClock::Replace(new PexaRenderClock);
    app->OpenDisplay("TRN2 bench", true, 640, 480, 0, 0, 16, 5, nullptr);
    app->CreateSoundEngine();
    app->CreateInputEngine();
    app->CreateWorld();
    PexaSupervisor::SetTopSupervisor(app->GetLayer());
    return app;
}

// One main-loop pass: 20 ms of game time, then every periodical.
inline void Pass()
{
    Trn2Test::AdvanceTickCount(20);
    PexaPeriodical::RunAll();
}

// Signs a child in on the game folder at G: (found on the search path), in place of whoever
// was: the only session row (the child, come from the sign-in, the internet allowed or not),
// the child's user row (princess 1, model picture 1P) and a 155 x 253 model picture stored
// under that name.
inline void SignInAChild(bool internet)
{
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DELETE FROM T_Sessions");
        db.Execute(std::string("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (1, 'SignIn', ") +
                   (internet ? "1" : "0") + ", 0)");
        db.Execute("DELETE FROM T_Users WHERE IDUser = 1");
        db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit, RefImage, SnowGlobe, Generated) "
                   "VALUES (1, 1, 0, '1P', 'SIGN_SNOWGLOBE01', 1)");
    }
    LxPXTDatabase list;
    list.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, 5000000);
    PexaCanvas* model = CTrn2Database::GetCanvas("1P", list.GetDatabase(0));
    model->SetSize(155, 253, nullptr);
    model->Lock(2);
    for (int32_t i = 0; i < 155 * 253; ++i) {
        uint8_t* p = model->GetPixels() + i * 4;
        p[0] = 230, p[1] = uint8_t(i % 155), p[2] = uint8_t(i / 155), p[3] = (i % 155 > 20 && i % 155 < 135) ? 255 : 0;
    }
    model->Unlock();
    CTrn2Database::StoreCanvas(model, list.GetDatabase(0), true);
}

}  // namespace BenchSupport
