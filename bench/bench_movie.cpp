// Movie cost: a 640 x 480 clip of ten seconds (25 frames a second, MPEG-4 with a PCM tone, as
// the sample data's movies are) played by the toolkit's player on the clock of a 60-pass-a-second
// game loop, each pass idling it and copying its frame into a 16-bit frame buffer as the movie
// sprite does, beside FFmpeg's own decoding of the same file's pictures (the floor: no colour
// conversion, no copy, no sound).
// The counter cpu_ms_per_s is the CPU time (milliseconds) spent per second of movie.
#include "BenchSupport.h"

#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tools/sampledata/movie/SampleMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sets the clip's length, the cap on game passes and the divisor of the counter together, so a
// change here keeps the three in step.
constexpr int kSeconds = 10;
constexpr int kWidth = 640, kHeight = 480;

// Counts only the calling thread, so work done on other threads stays out of the result. A reading
// of 1 s and 500,000,000 ns gives 1500.0.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The clip's folder, removed in main once the benchmarks are done.
std::string gFolder;

// The first caller writes the clip and later calls return the same path, so both benchmarks play
// one file whichever of them runs first.
const std::string& Clip()
{
    static std::string path = [] {
        gFolder = BenchSupport::MakeTempFolder("trn2-bench-movie");
        const char* dir = gFolder.c_str();
        // The folder also becomes drive B:, so the player's "B:\clip.mov" and FFmpeg's host path
        // name the same file.
        Kernel32Test::SetDriveRoot('B', dir);
        SampleMovie m;
        m.width = kWidth;
        m.height = kHeight;
        m.fps = 25;
        // 25 x 10 = 250 pictures.
        m.frames = 25 * kSeconds;
        m.toneHz = 440.0;
        m.draw = SampleMovieLabelledFrames("bench", m);
        std::string error, file = std::string(dir) + "/clip.mov";
        if (!WriteSampleMovie(file, m, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return file;
    }();
    return path;
}

void BM_PlayerInto16BitBuffer(benchmark::State& state)
{
    // Called for its side effects: the file and drive B: must exist before OpenMovie, and writing
    // them here keeps that work out of the timing.
    Clip();
    // The last argument, 0, keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundMixerTest::SetManual(true);
    Trn2Test::UseVirtualClock(0);
    LxStartQuickTime();
    std::vector<uint16_t> buffer(kWidth * kHeight);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMs();
        // A new player for each iteration plays the clip from its beginning. Its scope ends with
        // the loop body, so it is gone before LxStopQuickTime, even after the break.
        LxQTGWorld player;
        if (!player.OpenMovie("B:\\clip.mov")) {
            state.SkipWithError("the clip does not open");
            break;
        }
        player.Start(true);
        // At most 600 passes: 200 of 16 ms and 400 of 17 ms make 10,000 ms, the clip's length.
        // IsDone can end the loop sooner.
        for (int pass = 0; pass < 60 * kSeconds && !player.IsDone(); ++pass) {
            // Whole milliseconds cannot express 1/60 s, so three passes take 16 + 17 + 17 = 50 ms,
            // which is 60 passes a second without drift.
            Trn2Test::AdvanceTickCount(pass % 3 == 0 ? 16 : 17);
            player.Idle();
            BITMAP frame{};
            // Fetches the address of the player's pixels, which CopyFrame32 reads below.
            GetObjectA(player.GetBitmap(), sizeof frame, &frame);
            // The destination has two bytes a pixel, hence a row step of 640 x 2 = 1280 bytes.
            PexaPXTRenderPort::CopyFrame32(static_cast<const uint8_t*>(frame.bmBits), kWidth, kHeight,
                                           reinterpret_cast<uint8_t*>(buffer.data()), kWidth * 2, kWidth, kHeight, 0,
                                           0, 0);
            // 44100 / 60 = 735 exactly, so 600 passes pull 441,000, ten seconds' worth at 44,100 a
            // second.
            SoundMixerTest::Pull(44100 / 60);
        }
        benchmark::DoNotOptimize(buffer.data());
        cpu += ThreadCpuMs() - start;
    }
    LxStopQuickTime();
    // The clock is shared by the process, so it is handed back before another benchmark runs.
    Trn2Test::UseSystemClock();
    // With 3 iterations that took 600 ms in all, 600 / 3 / 10 gives 20 ms per second of movie.
    state.counters["cpu_ms_per_s"] = cpu / state.iterations() / kSeconds;
}

void BM_FFmpegDecodeOnly(benchmark::State& state)
{
    const std::string& file = Clip();
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMs();
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("FFmpeg cannot open the clip");
            break;
        }
        int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        // One thread keeps the decoding on the thread that ThreadCpuMs measures.
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        while (av_read_frame(format, packet) >= 0) {
            // Sound packets are passed over. One packet may yield no picture or several, so the
            // decoder is drained until it reports that it has none ready.
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
                while (avcodec_receive_frame(codec, frame) >= 0) ++frames;
            // Each packet read holds a reference, the skipped sound packets included, and must be
            // released before the next read.
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input has ended, so it gives out the pictures
        // it still holds back.
        avcodec_send_packet(codec, nullptr);
        while (avcodec_receive_frame(codec, frame) >= 0) ++frames;
        benchmark::DoNotOptimize(frames);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        cpu += ThreadCpuMs() - start;
    }
    state.counters["cpu_ms_per_s"] = cpu / state.iterations() / kSeconds;
}

// The iteration count becomes part of the run's name, "/iterations:3", which main looks up; change
// both together.
BENCHMARK(BM_PlayerInto16BitBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FFmpegDecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter reads as 0 here, and the test on floor then
    // avoids a division by zero.
    const double ours = reporter.times["BM_PlayerInto16BitBuffer/iterations:3"];
    const double floor = reporter.times["BM_FFmpegDecodeOnly/iterations:3"];
    if (floor > 0) std::printf("movie player / FFmpeg decode: %.2f\n", ours / floor);
    // The name stays empty if no benchmark asked for the clip. The error_code form keeps a failed
    // removal from throwing.
    if (!gFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(gFolder, ec);
    }
    benchmark::Shutdown();
    return 0;
}
