// Decoding the same PNG files into 8-bit RGBA with the engine's own reader, with libpng and
// with libspng. The files are made once with libpng's default (adaptive) filtering and zlib
// level 6 from photo-like pictures: smooth gradients with a little noise. At the end the
// ratios libpng / engine and libspng / engine time are printed per file (above 1: we are faster).

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each picture decodes to 512 x 512 x 4 = 1,048,576 bytes of RGBA.
constexpr uint32_t kSize = 512;

// The name ties a file to its benchmarks and to the lines main prints; colorType is the PNG
// format's own colour type number.
struct File {
    const char* name;
    int colorType;
    Bytes bytes;
};

// Draws a picture and compresses it in memory. The seed is fixed for each file, so every run
// decodes the same pixels. A libpng error gives an empty result.
Bytes Encode(int colorType, uint32_t seed)
{
    // Grey (0) and palette (3) both store one byte a pixel at 8 bits a channel.
    const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
    std::mt19937 rng(seed);
    Bytes pixels(size_t(kSize) * kSize * channels);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
            for (int c = 0; c < channels; ++c) {
                // The waves stay within 127 - 110 = 17 and 127 + 110 = 237; the noise below widens
                // that to 13 to 241, still inside a byte.
                double v = 127 + 60 * std::sin(x * 0.013 * (c + 1) + y * 0.007) + 50 * std::cos(y * 0.021 - c);
                // The remainder 0 to 8 becomes -4 to 4. The cast comes first because rng() is
                // unsigned and the subtraction would otherwise wrap.
                v += int(rng() % 9) - 4;
                // The highest value, 241, becomes 60.25 and rounds to 60, so each index lies
                // inside the palette.
                if (colorType == 3)
                    v = v / 4;  // indexes of a 64-entry palette
                pixels[(size_t(y) * kSize + x) * channels + c] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
            }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where both structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Sends the compressed data to the end of out instead of to a file; no flush function is
    // needed for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, kSize, kSize, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(64);
    // Entry 10 is (40, 215, 80); the last one, 63, is (252, 3, 186), so no channel overflows.
    for (int i = 0; i < 64; ++i)
        palette[i] = png_color{uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 2 + 60)};
    // An indexed PNG must carry a palette, and it has to be set before png_write_info writes the
    // chunks that precede the pixels.
    if (colorType == 3)
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    for (uint32_t y = 0; y < kSize; ++y)
        png_write_row(png, pixels.data() + size_t(y) * kSize * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The files are encoded on the first call. Each benchmark gets there through FileNamed before its
// timed loop, so encoding is not measured.
std::vector<File>& Files()
{
    static std::vector<File> files = {
        {"rgba8", 6, Encode(6, 1)},
        {"rgb8", 2, Encode(2, 2)},
        {"palette8", 3, Encode(3, 3)},
        {"grey8", 0, Encode(0, 4)},
    };
    return files;
}

// An unknown name falls back to the first file, rgba8, so a misspelt capture below would measure
// that one without an error.
const File& FileNamed(const std::string& name)
{
    for (const File& f : Files())
        if (name == f.name)
            return f;
    return Files().front();
}

// The stream and the canvas are set up once and reused, so the loop measures reading the picture
// and a short lock to touch a pixel.
void Engine(benchmark::State& state, const char* name)
{
    const File& file = FileNamed(name);
    PexaMemoryStream stream;
    stream.Write(file.bytes.data(), int32_t(file.bytes.size()));
    PexaCanvas canvas;
    for (auto _ : state) {
        // Writing the file and each earlier read move the position on, so every decode starts by
        // going back to the beginning.
        stream.Seek(0, kPexaSeekStart);
        canvas.ReadClassData(stream);
        canvas.Lock(kPexaLockRead);
        benchmark::DoNotOptimize(canvas.GetPixels()[0]);
        canvas.Unlock();
    }
    // Checked once after the loop, outside the timing: a canvas without the expected width did not
    // take the picture.
    if (canvas.GetWidth() != int32_t(kSize))
        state.SkipWithError("the engine did not decode the file");
    // Counts decoded RGBA bytes, not file bytes, so the rates of different files and decoders can
    // be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void Libpng(benchmark::State& state, const char* name)
{
    const File& file = FileNamed(name);
    Bytes rgba(size_t(kSize) * kSize * 4);
    std::vector<png_bytep> rows(kSize);
    // Row pointers into one block, 2048 bytes apart; this only fits if the transformations below
    // yield four bytes a pixel.
    for (uint32_t y = 0; y < kSize; ++y)
        rows[y] = rgba.data() + size_t(y) * kSize * 4;
    // A read position over the file in memory, started again at 0 for each iteration.
    struct Reader {
        const Bytes* file;
        size_t pos;
    };
    for (auto _ : state) {
        Reader reader{&file.bytes, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The jump target belongs to this png structure, so it is set anew each time round.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
            auto* r = static_cast<Reader*>(png_get_io_ptr(p));
            std::memcpy(data, r->file->data() + r->pos, n);
            r->pos += n;
        });
        png_read_info(png, info);
        // These requests bring all four files to RGBA: expand turns palette indexes into RGB,
        // gray_to_rgb triples the grey channel, and the filler adds an opaque alpha where there is
        // none. strip_16 changes nothing for these 8-bit files.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Applies the requests to the row layout, so it has to come after them and before the
        // pixels are read.
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(rgba[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

void Libspng(benchmark::State& state, const char* name)
{
    const File& file = FileNamed(name);
    Bytes rgba(size_t(kSize) * kSize * 4);
    for (auto _ : state) {
        // A context decodes one image only, so making and freeing it is part of each iteration's
        // cost.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.bytes.data(), file.bytes.size());
        // Any result but 0 is an error; the context is then freed before leaving the loop.
        if (spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0) != 0) {
            spng_ctx_free(ctx);
            state.SkipWithError("libspng failed");
            break;
        }
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(rgba[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

// The second argument forms the run's name, such as "Engine/rgba8", and the string picks the file.
// Both must equal a File name for main to find the result.
BENCHMARK_CAPTURE(Engine, rgba8, "rgba8");
BENCHMARK_CAPTURE(Libpng, rgba8, "rgba8");
BENCHMARK_CAPTURE(Libspng, rgba8, "rgba8");
BENCHMARK_CAPTURE(Engine, rgb8, "rgb8");
BENCHMARK_CAPTURE(Libpng, rgb8, "rgb8");
BENCHMARK_CAPTURE(Libspng, rgb8, "rgb8");
BENCHMARK_CAPTURE(Engine, palette8, "palette8");
BENCHMARK_CAPTURE(Libpng, palette8, "palette8");
BENCHMARK_CAPTURE(Libspng, palette8, "palette8");
BENCHMARK_CAPTURE(Engine, grey8, "grey8");
BENCHMARK_CAPTURE(Libpng, grey8, "grey8");
BENCHMARK_CAPTURE(Libspng, grey8, "grey8");

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const File& file : Files()) {
        auto ours = reporter.times.find(std::string("Engine/") + file.name);
        auto png = reporter.times.find(std::string("Libpng/") + file.name);
        auto spng = reporter.times.find(std::string("Libspng/") + file.name);
        // Without a positive engine time, for instance when a filter left that run out, there is
        // nothing to divide by and the file gets no line.
        if (ours == reporter.times.end() || ours->second <= 0)
            continue;
        // A libpng time of 3 ms against 2 ms for the engine prints 1.50.
        std::printf("png decode %-9s (%zu bytes)", file.name, file.bytes.size());
        if (png != reporter.times.end())
            std::printf("  libpng / engine time = %.2f", png->second / ours->second);
        if (spng != reporter.times.end())
            std::printf("  libspng / engine time = %.2f", spng->second / ours->second);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
