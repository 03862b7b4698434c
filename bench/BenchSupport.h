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
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// Console output as usual, plus the CPU time of every run kept by name for the ratios: with
// repetitions, the median of the repetitions (it comes after them and takes their place).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = r.run_name.str();
            times[name] = r.GetAdjustedCPUTime();
            for (const auto& [counter, value] : r.counters)
                counters[name][counter] = value.value;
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

// What the game's window uploaded in one pass: how many frames (0 where it showed the pass's
// frame already; more than one where a pass ran passes of its own), and the rectangle of the last.
struct PassUploads {
    SDL_Rect rect{0, 0, 0, 0};
    uint64_t frames = 0;
};

// The uploads of the game's window over passes of a screen, one entry a pass: prepare (untimed
// in the benchmark, may be empty) then pass, repeated `passes` times. What the window shows is
// read between the passes, outside any timing.
inline std::vector<PassUploads> RecordUploads(HWND window, const std::function<void()>& prepare,
                                              const std::function<void()>& pass, int passes)
{
    std::vector<PassUploads> changes;
    for (int i = 0; i < passes; ++i) {
        if (prepare)
            prepare();
        const uint64_t before = User32Test::ShownFrame(window).uploads;
        pass();
        const User32Test::Frame f = User32Test::ShownFrame(window);
        PassUploads u;
        u.frames = f.uploads - before;
        if (u.frames > 0)
            u.rect = SDL_Rect{f.uploaded[0], f.uploaded[1], f.uploaded[2] - f.uploaded[0], f.uploaded[3] - f.uploaded[1]};
        changes.push_back(u);
    }
    return changes;
}

// The uploads recorded for a timed benchmark by name: the benchmark records them right after its
// timed passes, going on from where they ended, and its SDL peer uploads the same; a peer run
// without its benchmark records its own.
inline std::vector<PassUploads>& KeptUploads(const std::string& benchmark)
{
    static std::map<std::string, std::vector<PassUploads>> kept;
    return kept[benchmark];
}

// The peer of a screen frame's presenting: SDL showing 32-bit 640 x 480 frames the way the game's
// window shows its frames: a window of the game window's size (640 x 480 when there is none),
// SDL's default renderer (else its software one), an unblended streaming texture with a logical
// size of 640 x 480; each iteration one pass of `changes` (taken in turn): as many frames as the
// game's window uploaded in it, each the pass's rectangle updated in the texture, the texture
// copied (over a clear only where the window's aspect differs from the frame's) and presented. A
// pass whose frame the game's window showed already costs the peer nothing either. Counters:
// uploaded_px, the pixels uploaded a pass, and shown, the frames presented a pass.
inline void SdlPresentChanges(benchmark::State& state, const std::vector<PassUploads>& changes)
{
    constexpr int kW = 640, kH = 480;
    if (changes.empty()) {
        state.SkipWithError("no passes were recorded");
        return;
    }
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
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_RenderSetLogicalSize(renderer, kW, kH);
        int ow = 0, oh = 0;
        const bool clear = SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0 || int64_t(ow) * kH != int64_t(oh) * kW;
        std::vector<uint32_t> frame(size_t(kW) * kH);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
        SDL_UpdateTexture(texture, nullptr, frame.data(), kW * 4);  // the first frame, whole
        size_t n = 0;
        double pixels = 0, shown = 0;
        const SDL_Rect whole{0, 0, kW, kH};
        for (auto _ : state) {
            const PassUploads& u = changes[n++ % changes.size()];
            SDL_Rect r{0, 0, 0, 0};
            if (u.frames == 0 || !SDL_IntersectRect(&u.rect, &whole, &r))
                continue;
            for (uint64_t f = 0; f < u.frames; ++f) {
                uint32_t* at = frame.data() + size_t(r.y) * kW + size_t(r.x);
                *at ^= 0x10101u;  // a frame that is not the last one
                SDL_UpdateTexture(texture, &r, at, kW * 4);
                if (clear) {
                    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                    SDL_RenderClear(renderer);
                }
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
                pixels += double(r.w) * r.h;
                shown += 1;
            }
        }
        const double iterations = state.iterations() > 0 ? double(state.iterations()) : 1.0;
        state.counters["uploaded_px"] = pixels / iterations;
        state.counters["shown"] = shown / iterations;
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
// into a 16-bit r5g6b5 frame (the 16-bit target pixman copies into by a fast path).
inline void PixmanFullFrameBlit(benchmark::State& state, std::vector<uint32_t> pixels)
{
    constexpr int kW = 640, kH = 480;
    std::vector<uint16_t> target(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(target.data()), kW * 2);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, pixels.data(), kW * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// One line comparing a screen with its peers, headed by the whole pass: the CPU time of one timed
// iteration of ours (event pump, periodicals, messages, world step, pick, drawing and presenting)
// against pixman composing the same pictures + SDL presenting the same changes; then our drawing
// and presenting phases alone (counters draw_ms, present_ms) for where the time goes.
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
    std::printf("%s: whole pass %.3f ms against %s %.3f ms + %s %.3f ms = %.3f ms: ratio %.2f "
                "(of the pass, drawing %.3f ms + presenting %.3f ms = %.3f ms, %.2f of the peers)\n",
                frame, whole, pixman, composite, sdl, shown, composite + shown, whole / (composite + shown), draw,
                present, draw + present, (draw + present) / (composite + shown));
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
