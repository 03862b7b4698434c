// Reading every chunk of a resource database file of 1,000 compressed pictures, beside two
// inflaters of the same stored data from memory: zlib's own uncompress, and libdeflate's zlib
// decompressor (a faster inflate, the floor a reader of these files could reach). The ratios are
// our whole read (file reads, directory, chunk selection, inflate, the copy out of the chunk)
// over each.
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/win32/Kernel32Paths.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCanv = PexaFourCC("Canv");
constexpr int kChunks = 1000;

// One chunk as it lies in the file, split into its zlib stream and the size it inflates to.
struct Stored {
    std::vector<uint8_t> zlib;
    uint32_t raw;
};

// Writes the database file, then reads the stored bytes back, so that all three benchmarks inflate
// the same data. The destructor deletes the file.
struct Fixture {
    std::string path;
    std::vector<Stored> stored;
    size_t rawTotal = 0;
    // The biggest picture in bytes. Every benchmark sizes its buffer by it once, so no loop has to
    // allocate.
    size_t largest = 0;

    Fixture()
    {
        Kernel32AddFolderRoot("/tmp");  // the file calls reach only folders that are roots
        // The process id keeps two runs at the same time from sharing a file.
        path = "/tmp/bench_pxt_" + std::to_string(getpid()) + ".pxt";
        // A fixed seed gives the same sizes and pixels in every run.
        std::mt19937 rng(2024);
        // Picture sizes as a game's screens hold them: many small sprites and buttons, some
        // larger dress and item pictures, a few full backgrounds; 32-bit pixels.
        auto pickSize = [&](int& w, int& h) {
            // Of the values 0 to 99, 60 choose a small picture (32 to 127 a side), 35 a larger one
            // (120 to 319 by 120 to 359) and 5 a full 640 x 480 background.
            int kind = int(rng() % 100);
            if (kind < 60) {
                w = 32 + int(rng() % 96), h = 32 + int(rng() % 96);
            } else if (kind < 95) {
                w = 120 + int(rng() % 200), h = 120 + int(rng() % 240);
            } else {
                w = 640, h = 480;
            }
        };
        {
            // The block ends the writing before the file is opened again for reading. The
            // formatted stream works on a pointer to the file stream, so it is declared second and
            // destroyed first.
            PexaWinFileStream file;
            file.SetPath(PexaWinFilePath(path, 0, 0));
            file.Open(kPexaFileReadWrite, true, false);
            PexaFormattedStream fs(&file);
            std::vector<uint8_t> pixels;
            for (int i = 0; i < kChunks; ++i) {
                int w, h;
                pickSize(w, h);
                // The buffer is reused from picture to picture; the loops below overwrite every
                // byte of it.
                pixels.resize(size_t(w) * h * 4);
                // Flat areas, gradients, edges and a little noise, as drawn pictures have.
                int cx = int(rng() % w), cy = int(rng() % h), r = 8 + int(rng() % 64);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
                        // Compares squared distances, which tests for the disc without a square
                        // root.
                        bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                        uint8_t noise = uint8_t(rng() & 3);
                        p[0] = inside ? 255 : 0;
                        // Outside the disc the value grows with x: in a picture 64 wide, x = 63
                        // gives 63 x 255 / 64 = 251.
                        p[1] = uint8_t(inside ? 200 + noise : x * 255 / w);
                        p[2] = uint8_t(inside ? 40 : y * 255 / h + noise);
                        // Bit 4 of x + y makes diagonal bands 16 pixels wide: sums 0 to 15 give
                        // 180, 16 to 31 give 90, and 32 starts again at 180.
                        p[3] = uint8_t((x + y) & 16 ? 90 : 180);
                    }
                // The chunk is selected and its compression set before any pixel is written; the
                // loop number becomes its index, by which the readers ask for it.
                fs.SelectChunk(kCanv, i);
                fs.SetCompression(kCanv, i, 9);
                fs.Write(pixels.data(), int32_t(pixels.size()));
                rawTotal += pixels.size();
                largest = std::max(largest, pixels.size());
            }
            fs.CloseCurrent();
        }
        // The same stored data, straight from the file's bytes.
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        file.Open(kPexaFileRead, false, false);
        PexaFormattedStream fs(&file);
        for (int i = 0; i < kChunks; ++i) {
            // Only the entry's offset and size are used; the bytes themselves are read through the
            // plain file stream, so they arrive still compressed.
            auto* chunk = fs.FindChunk(kCanv, i);
            Stored s;
            std::vector<uint8_t> all(chunk->size);
            file.Seek(int32_t(chunk->offset), 0);
            file.Read(all.data(), int32_t(all.size()));
            // The chunk starts with its inflated size, high byte first: 00 01 00 00 means 65,536.
            // The casts keep the top byte's shift out of the sign bit.
            s.raw = (uint32_t(all[0]) << 24) | (uint32_t(all[1]) << 16) | (uint32_t(all[2]) << 8) | all[3];
            // The zlib stream follows those four bytes.
            s.zlib.assign(all.begin() + 4, all.end());
            stored.push_back(std::move(s));
        }
    }
    ~Fixture() { std::remove(path.c_str()); }
};

// Built on the first call and kept until the program ends. Each benchmark calls it before its
// loop, so making the file is never timed, even when the library runs a function several times to
// settle the iteration count.
Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// The file is opened anew in each iteration, so opening it and reading its directory count towards
// the time.
void BM_PxtOpenAndReadAll(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<uint8_t> buffer(f.largest);
    for (auto _ : state) {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(f.path, 0, 0));
        file.Open(kPexaFileRead, false, false);
        PexaFormattedStream fs(&file);
        for (int i = 0; i < kChunks; ++i) {
            // The size is asked for after the selection, because it differs from chunk to chunk
            // and sets how much Read fetches.
            fs.SelectChunk(kCanv, i);
            int32_t n = fs.GetSize();
            fs.Read(buffer.data(), n);
        }
        fs.CloseCurrent();
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts inflated bytes, as the two peers do, which makes the three rates comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rawTotal));
}
BENCHMARK(BM_PxtOpenAndReadAll)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ZlibUncompressAll(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<uint8_t> buffer(f.largest);
    for (auto _ : state) {
        for (const Stored& s : f.stored) {
            // uncompress takes the room available in n and returns the bytes written in it, so n
            // is set again for each chunk. The comparison afterwards catches a stream that ends
            // short.
            uLongf n = s.raw;
            if (uncompress(buffer.data(), &n, s.zlib.data(), uLong(s.zlib.size())) != Z_OK || n != s.raw)
                state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rawTotal));
}
BENCHMARK(BM_ZlibUncompressAll)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LibdeflateUncompressAll(benchmark::State& state)
{
    Fixture& f = Data();
    std::vector<uint8_t> buffer(f.largest);
    // One decompressor serves all chunks and iterations, so its allocation stays out of the
    // timing.
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) {
        state.SkipWithError("no libdeflate decompressor");
        return;
    }
    for (auto _ : state) {
        for (const Stored& s : f.stored) {
            size_t n = 0;
            // With a pointer for the actual size, libdeflate also accepts output shorter than the
            // room given, so success alone is not enough and n is compared too.
            if (libdeflate_zlib_decompress(inflater, s.zlib.data(), s.zlib.size(), buffer.data(), s.raw, &n) !=
                    LIBDEFLATE_SUCCESS ||
                n != s.raw)
                state.SkipWithError("libdeflate failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    libdeflate_free_decompressor(inflater);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rawTotal));
}
BENCHMARK(BM_LibdeflateUncompressAll)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Prints our read over each inflater after the usual table (with repetitions, of the medians).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one time per function and then lets the console print as usual. With repetitions the
    // median is reported after the single runs and replaces their values. The key is the bare
    // function name, without options such as the minimum time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        // Ends the usual table first, so the ratios come below it.
        ConsoleReporter::Finalize();
        auto ours = times.find("BM_PxtOpenAndReadAll");
        for (const auto& [peer, label] : {std::pair{"BM_LibdeflateUncompressAll", "libdeflate zlib decompress"},
                                          std::pair{"BM_ZlibUncompressAll", "zlib uncompress"}}) {
            auto it = times.find(peer);
            // A run left out by a filter or ended by an error has no entry, and its line is then
            // skipped. As an example, 300 ms for our read against 200 ms prints 1.500, so below 1
            // means that ours is faster.
            if (ours != times.end() && it != times.end() && it->second > 0)
                std::printf("pxt read-all / %s: %.3f (1000 chunks, %.1f MB raw)\n", label, ours->second / it->second,
                            double(Data().rawTotal) / 1e6);
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
