// Alpha blending of a 256x256 picture onto a 640x480 32-bit picture: the engine's (6, 7) blend
// beside pixman's OVER on the same pixels (both in the byte order red, green, blue, alpha).
// Two pictures: a sprite (opaque inside, clear outside, a soft rim) and one of random alpha.
// At the end the ratio pixman time / engine time is printed per picture (above 1: we are faster).

#include "engine/Graphics/Core/PexaPixel.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSrcSize = 256;
constexpr int kDstWidth = 640;
constexpr int kDstHeight = 480;
constexpr int kX = 100;
constexpr int kY = 80;

std::vector<uint8_t> MakeSource(bool sprite)
{
    std::mt19937 rng(256);
    std::vector<uint8_t> px(size_t(kSrcSize) * kSrcSize * 4);
    for (int y = 0; y < kSrcSize; ++y)
        for (int x = 0; x < kSrcSize; ++x) {
            uint8_t* p = &px[(size_t(y) * kSrcSize + x) * 4];
            uint8_t a;
            if (sprite) {
                double r = std::hypot(x - 127.5, y - 127.5);
                double t = (120.0 - r) / 8.0;  // 8-pixel soft rim around a disc
                a = uint8_t(t >= 1 ? 255 : t <= 0 ? 0 : int(t * 255));
            } else {
                a = uint8_t(rng());
            }
            // Colour bytes no larger than alpha, so that the pixels are valid for pixman too.
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(a ? rng() % (a + 1u) : 0);
            p[3] = a;
        }
    return px;
}

std::vector<uint8_t> MakeDestination()
{
    std::mt19937 rng(480);
    std::vector<uint8_t> px(size_t(kDstWidth) * kDstHeight * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(rng()), px[i + 1] = uint8_t(rng()), px[i + 2] = uint8_t(rng());
        px[i + 3] = 255;
    }
    return px;
}

void EngineBlend(benchmark::State& state, bool sprite)
{
    std::vector<uint8_t> src = MakeSource(sprite);
    std::vector<uint8_t> dst = MakeDestination();
    for (auto _ : state) {
        PexaPixelDrawCanvas(src.data(), kSrcSize, kSrcSize, dst.data(), kDstWidth, kDstHeight, kX, kY,
                            kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, kPexaChannelMaskAll);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSrcSize * kSrcSize);
}

void PixmanOver(benchmark::State& state, bool sprite)
{
    std::vector<uint8_t> src = MakeSource(sprite);
    std::vector<uint8_t> dst = MakeDestination();
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSrcSize, kSrcSize,
                                                 reinterpret_cast<uint32_t*>(src.data()), kSrcSize * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, kDstWidth, kDstHeight,
                                                 reinterpret_cast<uint32_t*>(dst.data()), kDstWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, kX, kY, kSrcSize, kSrcSize);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kSrcSize * kSrcSize);
}

BENCHMARK_CAPTURE(EngineBlend, sprite, true);
BENCHMARK_CAPTURE(PixmanOver, sprite, true);
BENCHMARK_CAPTURE(EngineBlend, random_alpha, false);
BENCHMARK_CAPTURE(PixmanOver, random_alpha, false);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* picture : {"sprite", "random_alpha"}) {
        auto ours = reporter.times.find(std::string("EngineBlend/") + picture);
        auto peer = reporter.times.find(std::string("PixmanOver/") + picture);
        if (ours != reporter.times.end() && peer != reporter.times.end() && ours->second > 0)
            std::printf("blend %-13s pixman / engine time = %.2f\n", picture, peer->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
