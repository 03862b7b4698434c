// The game's frame: a 640x480 opaque background and 40 alpha sprites of 64x64 to 200x300 drawn
// into a 640x480 1-5-5-5 buffer, through the engine's canvas blits (PexaStretchCanvas16, which
// hands equal sizes to PexaBlitCanvas16), beside pixman (a8r8g8b8 OVER r5g6b5 and OVER
// x8r8g8b8, the 16- and 32-bit targets pixman has fast paths for; and, for reference, OVER
// x1r5g5b5, our own format, which pixman only draws by its general path) and SDL2's
// SDL_BlitSurface (ARGB8888 blended onto RGB555) on the same pictures and positions.
// Each peer gets its own preferred source format, converted once before timing: pixman
// premultiplied a8r8g8b8 (the background as x8r8g8b8, so that pixman may treat it as a copy),
// SDL ARGB8888 (the background as XRGB8888 without blending). A second frame draws the
// sprites stretched to 1.5 times their size (nearest texel; pixman with a scale transform,
// SDL with SDL_BlitScaled).
// At the end the ratio peer time / engine time is printed (above 1: the engine is faster), headed
// by pixman's fast paths.

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit.h"
#include "bench/BenchSupport.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kSprites = 40;

struct Picture {
    int w, h;
    std::vector<uint8_t> rgba;       // engine canvas: R, G, B, A
    std::vector<uint32_t> premul;    // pixman a8r8g8b8, premultiplied
    std::vector<uint32_t> argb;      // SDL ARGB8888, straight alpha
};

struct Placed {
    int x, y;
};

// A sprite: an opaque ellipse with a 6-pixel soft rim, clear outside; every fifth one has a
// translucent body (a glow or a veil).
Picture MakePicture(int w, int h, bool opaque, bool translucent, uint32_t seed)
{
    std::mt19937 rng(seed);
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4), {}, {}};
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rx = w / 2.0, ry = h / 2.0;
    const int base = int(rng() % 200);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
            int a = 255;
            if (!opaque) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 6.0;
                a = edge >= 1 ? (translucent ? 160 : 255) : (edge <= 0 ? 0 : int(edge * (translucent ? 160 : 255)));
            }
            q[0] = uint8_t(base + (x * 3) % 56);
            q[1] = uint8_t((y * 5 + base) % 256);
            q[2] = uint8_t(rng());
            q[3] = uint8_t(a);
        }
    p.premul.resize(size_t(w) * h);
    p.argb.resize(size_t(w) * h);
    for (size_t i = 0; i < p.premul.size(); ++i) {
        const uint32_t r = p.rgba[i * 4], g = p.rgba[i * 4 + 1], b = p.rgba[i * 4 + 2], a = p.rgba[i * 4 + 3];
        p.argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
        p.premul[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
    return p;
}

struct Scene {
    Picture background;
    std::vector<Picture> sprites;
    std::vector<Placed> at;
    Scene()
    {
        background = MakePicture(kW, kH, true, false, 1);
        std::mt19937 rng(2026);
        for (int i = 0; i < kSprites; ++i) {
            const int w = 64 + int(rng() % 137), h = 64 + int(rng() % 237);
            sprites.push_back(MakePicture(w, h, false, i % 5 == 0, 100 + i));
            // Mostly on screen; a few cross an edge.
            const int x = int(rng() % (kW - w / 2)) - w / 4;
            const int y = int(rng() % (kH - h / 2)) - h / 4;
            at.push_back({x, y});
        }
    }
};

const Scene& TheScene()
{
    static const Scene scene;
    return scene;
}

int64_t FramePixels(double scale)
{
    const Scene& s = TheScene();
    int64_t n = int64_t(kW) * kH;
    for (const auto& p : s.sprites) n += int64_t(p.w * scale) * int64_t(p.h * scale);
    return n;
}

void EngineFrame(benchmark::State& state, double scale)
{
    const Scene& s = TheScene();
    std::vector<uint16_t> target(size_t(kW) * kH, 0);
    for (auto _ : state) {
        PexaRect src{0, 0, kW, kH};
        const PexaRect full{0, 0, kW, kH};
        PexaStretchCanvas16(s.background.rgba.data(), kW, kH, target.data(), kW, kH, kW * 2, &src, &full,
                            kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, 255);
        for (int i = 0; i < kSprites; ++i) {
            const Picture& p = s.sprites[i];
            PexaRect sr{0, 0, p.w, p.h};
            const PexaRect dr{s.at[i].x, s.at[i].y, s.at[i].x + int(p.w * scale), s.at[i].y + int(p.h * scale)};
            PexaStretchCanvas16(p.rgba.data(), p.w, p.h, target.data(), kW, kH, kW * 2, &sr, &dr,
                                kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, 255);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FramePixels(scale));
}

// The same frame by pixman into a target of the given format (16 or 32 bits a pixel).
void PixmanInto(benchmark::State& state, double scale, pixman_format_code_t format)
{
    const Scene& s = TheScene();
    const int bytes = PIXMAN_FORMAT_BPP(format) / 8;
    std::vector<uint32_t> target(size_t(kW) * kH * size_t(bytes) / 4, 0);
    pixman_image_t* dst = pixman_image_create_bits(format, kW, kH, target.data(), kW * bytes);
    pixman_image_t* bg = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH,
                                                  const_cast<uint32_t*>(s.background.premul.data()), kW * 4);
    std::vector<pixman_image_t*> sprites;
    for (const auto& p : s.sprites) {
        pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.w, p.h,
                                                       const_cast<uint32_t*>(p.premul.data()), p.w * 4);
        if (scale != 1.0) {
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale));
            pixman_image_set_transform(img, &t);
            pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
        sprites.push_back(img);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        for (int i = 0; i < kSprites; ++i) {
            const Picture& p = s.sprites[i];
            pixman_image_composite32(PIXMAN_OP_OVER, sprites[i], nullptr, dst, 0, 0, 0, 0, s.at[i].x, s.at[i].y,
                                     int(p.w * scale), int(p.h * scale));
        }
        benchmark::ClobberMemory();
    }
    for (auto* img : sprites) pixman_image_unref(img);
    pixman_image_unref(bg);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * FramePixels(scale));
}

void PixmanFrame(benchmark::State& state, double scale)
{
    PixmanInto(state, scale, PIXMAN_x1r5g5b5);
}

void PixmanFrame565(benchmark::State& state, double scale)
{
    PixmanInto(state, scale, PIXMAN_r5g6b5);
}

void PixmanFrame8888(benchmark::State& state, double scale)
{
    PixmanInto(state, scale, PIXMAN_x8r8g8b8);
}

void SdlFrame(benchmark::State& state, double scale)
{
    const Scene& s = TheScene();
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB555);
    SDL_Surface* bg = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(s.background.argb.data()), kW, kH,
                                                         32, kW * 4, SDL_PIXELFORMAT_XRGB8888);
    SDL_SetSurfaceBlendMode(bg, SDL_BLENDMODE_NONE);
    std::vector<SDL_Surface*> sprites;
    for (const auto& p : s.sprites) {
        SDL_Surface* img = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.argb.data()), p.w, p.h, 32,
                                                              p.w * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_SetSurfaceBlendMode(img, SDL_BLENDMODE_BLEND);
        sprites.push_back(img);
    }
    if (!dst || !bg) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        SDL_BlitSurface(bg, nullptr, dst, nullptr);
        for (int i = 0; i < kSprites; ++i) {
            const Picture& p = s.sprites[i];
            SDL_Rect r{s.at[i].x, s.at[i].y, int(p.w * scale), int(p.h * scale)};
            if (scale == 1.0)
                SDL_BlitSurface(sprites[i], nullptr, dst, &r);
            else
                SDL_BlitScaled(sprites[i], nullptr, dst, &r);
        }
        benchmark::ClobberMemory();
    }
    for (auto* img : sprites) SDL_FreeSurface(img);
    SDL_FreeSurface(bg);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * FramePixels(scale));
}

BENCHMARK_CAPTURE(EngineFrame, game, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame, game, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame565, game, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame8888, game, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlFrame, game, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineFrame, stretched, 1.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame, stretched, 1.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame565, stretched, 1.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PixmanFrame8888, stretched, 1.5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlFrame, stretched, 1.5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* frame : {"game", "stretched"}) {
        auto ours = reporter.times.find(std::string("EngineFrame/") + frame);
        if (ours == reporter.times.end() || ours->second <= 0) continue;
        const auto ratio = [&](const char* peer) {
            auto other = reporter.times.find(std::string(peer) + "/" + frame);
            return other == reporter.times.end() ? -1.0 : other->second / ours->second;
        };
        const double r565 = ratio("PixmanFrame565"), r8888 = ratio("PixmanFrame8888");
        if (r565 > 0 && r8888 > 0)
            std::printf("frame %-10s pixman fast paths / engine time: r5g6b5 %.2f, x8r8g8b8 %.2f\n", frame, r565, r8888);
        for (const char* peer : {"PixmanFrame", "SdlFrame"}) {
            const double r = ratio(peer);
            if (r > 0)
                std::printf("frame %-10s %s / engine time = %.2f%s\n", frame, peer, r,
                            std::string(peer) == "PixmanFrame" ? " (x1r5g5b5, pixman's general path)" : "");
        }
    }
    benchmark::Shutdown();
    return 0;
}
