// Rotated sprites: a 256x256 tile of 32-bit texels drawn rotated by 30 degrees and scaled by
// 0.8 over a 320x240 region of a 640x480 1-5-5-5 buffer, one textured span per row (the work the
// software renderer's triangle set-up hands the 16-bit textured spans for a tinted or rotated
// sprite), beside pixman compositing the same tile through the same affine transform (nearest
// texel, repeating like the tile's masks) over the same region.
//  decal/alpha   PexaTexSpanDecal16x32 with (6, 7)   vs pixman OVER, a8r8g8b8 onto x1r5g5b5
//  decal/opaque  PexaTexSpanDecal16x32 with (1, 0)   vs pixman SRC, x8r8g8b8 onto x1r5g5b5
//  flat/alpha    PexaTexSpanFlat16x32, alpha 128     vs pixman OVER with a solid alpha mask
//  gouraud/alpha PexaTexSpanGouraud16x32, alpha 255 to 0 and a red tint along each row, beside
//                the same pixman work (it has no per-pixel tint)
// The tile's alpha has clear, soft and opaque parts. At the end the ratio peer time / engine
// time is printed (above 1: the engine is faster).

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaTexSpan16.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;              // target
constexpr int kX = 160, kY = 120, kRW = 320, kRH = 240;  // the region drawn
constexpr int kTile = 256;

struct Tile {
    std::vector<uint32_t> argb;    // engine texels 0xAARRGGBB, straight alpha
    std::vector<uint32_t> premul;  // pixman a8r8g8b8
    Tile() : argb(size_t(kTile) * kTile), premul(argb.size())
    {
        std::mt19937 rng(30);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const double dx = (x - 127.5) / 128.0, dy = (y - 127.5) / 128.0;
                const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 16.0;
                const uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : uint32_t(edge * 255);
                const uint32_t r = uint32_t(x), g = uint32_t(y), b = rng() & 0xFF;
                argb[size_t(y) * kTile + x] = (a << 24) | (r << 16) | (g << 8) | b;
                premul[size_t(y) * kTile + x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
            }
    }
};

const Tile& TheTile()
{
    static const Tile tile;
    return tile;
}

// Target pixel (x, y) of the region samples texel (u, v) = M * (x - centre) + 128.
struct Mapping {
    double m00, m01, m10, m11;
    Mapping()
    {
        const double a = 30.0 * M_PI / 180.0, s = 1.0 / 0.8;
        m00 = std::cos(a) * s;
        m01 = -std::sin(a) * s;
        m10 = std::sin(a) * s;
        m11 = std::cos(a) * s;
    }
    void At(double x, double y, double& u, double& v) const
    {
        const double cx = x - (kX + kRW / 2.0), cy = y - (kY + kRH / 2.0);
        u = m00 * cx + m01 * cy + 128.0;
        v = m10 * cx + m11 * cy + 128.0;
    }
};

enum class Work { DecalAlpha, DecalOpaque, FlatAlpha, GouraudAlpha };

void Engine(benchmark::State& state, Work work)
{
    const Tile& tile = TheTile();
    const Mapping m;
    std::vector<uint16_t> target(size_t(kW) * kH, 0x1234);
    // Per row: u/w and v/w (texel * 2^23 at 1/w = 1) at the first pixel and one past the last.
    struct Row { int32_t uw0, vw0, uw1, vw1; };
    std::vector<Row> rows;
    for (int y = kY; y < kY + kRH; ++y) {
        double u0, v0, u1, v1;
        m.At(kX, y, u0, v0);
        m.At(kX + kRW, y, u1, v1);
        rows.push_back({int32_t(u0 * 8388608.0), int32_t(v0 * 8388608.0), int32_t(u1 * 8388608.0), int32_t(v1 * 8388608.0)});
    }
    const int32_t w = 1 << 30;
    for (auto _ : state) {
        for (int i = 0; i < kRH; ++i) {
            uint16_t* dst = &target[size_t(kY + i) * kW + kX];
            const Row& r = rows[size_t(i)];
            switch (work) {
            case Work::DecalAlpha:
                PexaTexSpanDecal16x32(dst, tile.argb.data(), kTile - 1, kTile - 1, 10, r.uw0, r.vw0, w, r.uw1, r.vw1, w,
                                      kRW, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
                break;
            case Work::DecalOpaque:
                PexaTexSpanDecal16x32(dst, tile.argb.data(), kTile - 1, kTile - 1, 10, r.uw0, r.vw0, w, r.uw1, r.vw1, w,
                                      kRW, kPexaBlendOne, kPexaBlendZero);
                break;
            case Work::FlatAlpha:
                PexaTexSpanFlat16x32(dst, tile.argb.data(), kTile - 1, kTile - 1, 10, r.uw0, r.vw0, w, r.uw1, r.vw1, w,
                                     128, 255, 255, 255, 0, 0, 0, kRW, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
                break;
            case Work::GouraudAlpha:
                PexaTexSpanGouraud16x32(dst, tile.argb.data(), kTile - 1, kTile - 1, 10, r.uw0, r.vw0, w, r.uw1, r.vw1,
                                        w, 255 << 16, 255 << 16, 128 << 16, 128 << 16, -(255 << 16) / kRW, 0,
                                        (127 << 16) / kRW, (127 << 16) / kRW, 0, 0, 0, 0, 0, 0, kRW,
                                        kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRW) * kRH);
}

void Pixman(benchmark::State& state, Work work)
{
    const Tile& tile = TheTile();
    const Mapping m;
    std::vector<uint16_t> target(size_t(kW) * kH, 0x1234);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x1r5g5b5, kW, kH, reinterpret_cast<uint32_t*>(target.data()), kW * 2);
    pixman_image_t* src = pixman_image_create_bits(work == Work::DecalOpaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, kTile,
                                                   kTile, const_cast<uint32_t*>(tile.premul.data()), kTile * 4);
    // Destination (x, y) maps to source M * (x, y) + t; composited with the destination origin
    // at 0, so the translation carries the region's centre.
    double u0, v0;
    m.At(0.0, 0.0, u0, v0);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(m.m00);
    t.matrix[0][1] = pixman_double_to_fixed(m.m01);
    t.matrix[0][2] = pixman_double_to_fixed(u0);
    t.matrix[1][0] = pixman_double_to_fixed(m.m10);
    t.matrix[1][1] = pixman_double_to_fixed(m.m11);
    t.matrix[1][2] = pixman_double_to_fixed(v0);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    pixman_color_t half{0, 0, 0, 0x8080};
    pixman_image_t* mask =
        work == Work::FlatAlpha || work == Work::GouraudAlpha ? pixman_image_create_solid_fill(&half) : nullptr;
    const pixman_op_t op = work == Work::DecalOpaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, kX, kY, 0, 0, kX, kY, kRW, kRH);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * int64_t(kRW) * kRH);
}

BENCHMARK_CAPTURE(Engine, decal_alpha, Work::DecalAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pixman, decal_alpha, Work::DecalAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Engine, decal_opaque, Work::DecalOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pixman, decal_opaque, Work::DecalOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Engine, flat_alpha, Work::FlatAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pixman, flat_alpha, Work::FlatAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Engine, gouraud_alpha, Work::GouraudAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pixman, gouraud_alpha, Work::GouraudAlpha)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* work : {"decal_alpha", "decal_opaque", "flat_alpha", "gouraud_alpha"}) {
        auto ours = reporter.times.find(std::string("Engine/") + work);
        auto peer = reporter.times.find(std::string("Pixman/") + work);
        if (ours != reporter.times.end() && peer != reporter.times.end() && ours->second > 0)
            std::printf("%-13s pixman / engine time = %.2f\n", work, peer->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
