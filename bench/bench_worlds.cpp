// The enchanted worlds, timed beside pixman drawing the same frame.
//
// - WorldsFrame: one main-loop pass of Nerys's world on the sample data, with the hunt on: the
//   1120 x 750 scene scrolling under the pointer at the screen's edge (back and forth between
//   its limits), its twenty item animations twinkling, its thirteen ambient animations, the
//   navigation panel, and one of the princess's movies playing in the scene (decoded and copied
//   into the frame). Event pump, world step, pointer pick, render into the 1-5-5-5 buffer, flip.
// - WorldsFrameStill: the same with the pointer at the screen's centre: the scene stands still
//   while its animations and the movie play.
// - PixmanWorldsFrame: the same pictures composed by pixman into a 640 x 480 x8r8g8b8 image: the
//   visible part of a 1120 x 750 background, twenty 56 x 56 and thirteen 64 x 48 sprites with
//   alpha over it, two panel pictures, and the 160 x 120 movie frame copied on top: the same
//   movie file, decoded by FFmpeg on the same clock (20 ms a pass; the frame that is due decoded
//   and converted to 32 bits as the game's movie library does, the first again after the last).
// - SdlPresentWorldsFrame, SdlPresentWorldsFrameStill: SDL uploading and showing, as the game's
//   window does, the rectangles the game's window uploaded for passes like those of WorldsFrame
//   and WorldsFrameStill.
// At the end each whole pass is printed beside pixman's frame and SDL's present together (the
// headline), with its drawing and presenting phases (counters draw_ms, present_ms), and the
// world's frame in pixman frames.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaLayer.h"
#include "engine/World/PexaWorld.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

struct Game {
    Game()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        Trn2Test::UseVirtualClock(10000);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        folder = BenchSupport::MakeTempFolder("trn2-bench");
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("globals"),
                                         SampleDataBuilder::ModuleFile("worlds")},
                                        folder);
        Kernel32Test::SetDriveRoot('G', folder);
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
        LxVDKDatabase::StartKit();
        {
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            db.Execute("DELETE FROM T_Sessions");
            db.Execute("INSERT INTO T_Princess (IDPrincess, Name, Prefix) VALUES (0, 'Nerys', 'NY')");
            db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit) VALUES (1, 0, 0)");
            db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (1, 'Pouch', 0, 0)");
        }
        LxStartQuickTime();
        app = std::make_unique<LxCApplication>();
        PexaRenderClock::Replace(new PexaRenderClock);
        app->OpenDisplay("TRN2 bench", true, kW, kH, 0, 0, 16, 5, nullptr);
        app->CreateSoundEngine();
        app->CreateInputEngine();
        app->CreateWorld();
        PexaSupervisor::SetTopSupervisor(app->GetLayer());
        app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        Pass();
    }
    ~Game()
    {
        worlds.reset();
        app.reset();
        LxStopQuickTime();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Pass()
    {
        Trn2Test::AdvanceTickCount(20);
        PexaPeriodical::RunAll();
    }
    HWND Hwnd() const { return app->GetWindow()->GetHandle(); }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CWorlds> worlds;
};

// Made at the first benchmark that needs it and destroyed in main, before the program's
// function-local statics (the movie library's among them) go.
std::unique_ptr<Game> gGame;

Game& TheGame()
{
    if (!gGame)
        gGame = std::make_unique<Game>();
    return *gGame;
}

// The world's passes with the pointer at the screen's edge (the scene scrolling from one limit to
// the other and back), or at its centre (the scene standing still); Prepare, untimed, starts the
// movie again when it is over and turns the pointer at a limit; Pass is one main-loop pass.
class WorldsDriver {
public:
    explicit WorldsDriver(bool scroll) : fScroll(scroll)
    {
        Game& game = TheGame();
        if (!game.worlds) {
            game.worlds.reset(static_cast<CWorlds*>(CWorlds::Create()));
            Game::Pass();
        }
        fScene = game.worlds->Scene();
        User32Test::MovePointer(game.Hwnd(), scroll ? fEdge : kW / 2, kH / 2);
    }
    void Prepare()
    {
        if (!fScene->Guide().IsPlaying())
            fScene->Guide().Play("EWNY_NYMAGITEM2_AQT");  // a 3-second movie, started again when over
        const float x = fScene->GetPosition().x;
        if (fScroll && ((fEdge > 0 && x <= -fScene->GetLimitX()) || (fEdge == 0 && x >= fScene->GetLimitX()))) {
            fEdge = fEdge > 0 ? 0 : kW - 1;
            User32Test::MovePointer(TheGame().Hwnd(), fEdge, kH / 2);
        }
    }
    void Pass()
    {
        Game::Pass();
        moviePasses += fScene->Guide().IsPlaying();
    }
    int64_t moviePasses = 0;

private:
    bool fScroll;
    CWorldsMainDlg* fScene = nullptr;
    int fEdge = kW - 1;
};

void WorldsPasses(benchmark::State& state, bool scroll)
{
    WorldsDriver driver(scroll);
    BenchSupport::FrameSplit::Start();
    for (auto _ : state) {
        state.PauseTiming();
        driver.Prepare();
        state.ResumeTiming();
        driver.Pass();
    }
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads(scroll ? "WorldsFrame" : "WorldsFrameStill") = BenchSupport::RecordUploads(
        TheGame().Hwnd(), [&driver] { driver.Prepare(); }, [&driver] { driver.Pass(); }, 50);
    if (driver.moviePasses == 0)
        state.SkipWithError("no movie played");
    if (User32Test::ShownFrame(TheGame().Hwnd()).serial == 0)
        state.SkipWithError("nothing was shown");
}

// The peer of presenting: what the game's window uploaded for the passes that followed the timed
// ones, uploaded by SDL.
void SdlPresentWorld(benchmark::State& state, bool scroll)
{
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads(scroll ? "WorldsFrame" : "WorldsFrameStill");
    if (changes.empty()) {
        WorldsDriver driver(scroll);
        changes = BenchSupport::RecordUploads(TheGame().Hwnd(), [&driver] { driver.Prepare(); },
                                              [&driver] { driver.Pass(); }, 50);
    }
    BenchSupport::SdlPresentChanges(state, changes);
}

// The peer's movie: the world's movie file decoded by FFmpeg alone, one thread, its video only;
// Advance(t) decodes up to the frame due at t ms and converts that one into 32-bit pixels
// (BGR0, bilinear, as the game's library converts into its offscreen).
class PeerMovie {
public:
    explicit PeerMovie(const std::string& file)
    {
        if (avformat_open_input(&format_, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format_, nullptr) < 0)
            return;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0)
            return;
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            format_->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0)
            return;
        codec_->thread_count = 1;
        if (avcodec_open2(codec_, decoder, nullptr) < 0)
            return;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        width_ = par->width;
        height_ = par->height;
        pixels_.assign(size_t(width_) * height_, 0);
        ok_ = packet_ && frame_ && width_ > 0 && height_ > 0;
    }
    ~PeerMovie()
    {
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_)
            avformat_close_input(&format_);
    }
    bool Ok() const { return ok_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Pixels() { return pixels_.data(); }
    // False once the movie has no more frames.
    bool Advance(int64_t t)
    {
        bool decoded = false;
        while (nextMs_ <= t) {
            if (!Decode())
                return false;
            decoded = true;
            const AVRational base = format_->streams[stream_]->time_base;
            const int64_t pts = frame_->best_effort_timestamp;
            const int64_t at = pts == AV_NOPTS_VALUE ? nextMs_ : av_rescale_q(pts, base, AVRational{1, 1000});
            const int64_t duration = frame_->pkt_duration > 0 ? av_rescale_q(frame_->pkt_duration, base, AVRational{1, 1000}) : 100;
            nextMs_ = std::max(nextMs_, at + duration);
        }
        if (decoded) {
            scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, AVPixelFormat(frame_->format), width_,
                                           height_, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels_.data()), nullptr, nullptr, nullptr};
            int strides[4] = {width_ * 4, 0, 0, 0};
            if (scaler_)
                sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
        }
        return true;
    }
    void Rewind()
    {
        av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec_);
        nextMs_ = 0;
        eof_ = false;
    }

private:
    bool Decode()
    {
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN) || eof_)
                return false;
            if (av_read_frame(format_, packet_) < 0) {
                eof_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_)
                avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    int64_t nextMs_ = 0;
    bool eof_ = false;
    bool ok_ = false;
    std::vector<uint32_t> pixels_;
};

void WorldsFrame(benchmark::State& state) { WorldsPasses(state, true); }
void WorldsFrameStill(benchmark::State& state) { WorldsPasses(state, false); }
void SdlPresentWorldsFrame(benchmark::State& state) { SdlPresentWorld(state, true); }
void SdlPresentWorldsFrameStill(benchmark::State& state) { SdlPresentWorld(state, false); }

pixman_image_t* Picture(int w, int h, uint32_t seed, bool alpha, std::vector<std::vector<uint32_t>>& store)
{
    std::mt19937 rng(seed);
    store.emplace_back(size_t(w) * h);
    std::vector<uint32_t>& pixels = store.back();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            const uint32_t a = !alpha || dx * dx + dy * dy < 0.8 ? 255 : 0;
            const uint32_t r = (rng() & 0xFF) * a / 255, g = uint32_t(x * 3 & 0xFF) * a / 255, b = uint32_t(y * 5 & 0xFF) * a / 255;
            pixels[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;  // premultiplied
        }
    return pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, pixels.data(), w * 4);
}

void PixmanWorldsFrame(benchmark::State& state)
{
    std::vector<std::vector<uint32_t>> store;
    std::vector<uint32_t> target(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    pixman_image_t* background = Picture(1120, 750, 1, false, store);
    struct Sprite {
        pixman_image_t* image;
        int x, y, w, h;
    };
    std::vector<Sprite> sprites;
    std::mt19937 rng(2026);
    for (int i = 0; i < 20; ++i)
        sprites.push_back({Picture(56, 56, 10 + i, true, store), int(rng() % 1060), int(rng() % 690), 56, 56});
    for (int i = 0; i < 13; ++i)
        sprites.push_back({Picture(64, 48, 40 + i, true, store), int(rng() % 1050), int(rng() % 700), 64, 48});
    pixman_image_t* exitPicture = Picture(96, 56, 70, true, store);
    pixman_image_t* pouchPicture = Picture(96, 96, 71, true, store);
    PeerMovie clip(TheGame().folder + "/Data/EnchantedWorld/Movies/EWNY_NYMAGITEM2_AQT.mov");
    if (!clip.Ok()) {
        state.SkipWithError("FFmpeg cannot open the world's movie");
        return;
    }
    pixman_image_t* movie =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, clip.Width(), clip.Height(), clip.Pixels(), clip.Width() * 4);
    int offset = 0, step = 16;
    int64_t clock = 0;
    for (auto _ : state) {
        if (!clip.Advance(clock)) {  // over: started again, as the game's is, outside the timing
            state.PauseTiming();
            clip.Rewind();
            clock = 0;
            clip.Advance(clock);
            state.ResumeTiming();
        }
        clock += 20;
        offset += step;
        if (offset <= 0 || offset >= 1120 - kW)
            step = -step;
        pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, dst, offset, 135, 0, 0, 0, 0, kW, kH);
        for (const Sprite& s : sprites)
            pixman_image_composite32(PIXMAN_OP_OVER, s.image, nullptr, dst, 0, 0, 0, 0, s.x - offset, s.y - 135, s.w, s.h);
        pixman_image_composite32(PIXMAN_OP_OVER, exitPicture, nullptr, dst, 0, 0, 0, 0, 4, 420, 96, 56);
        pixman_image_composite32(PIXMAN_OP_OVER, pouchPicture, nullptr, dst, 0, 0, 0, 0, 536, 380, 96, 96);
        pixman_image_composite32(PIXMAN_OP_SRC, movie, nullptr, dst, 0, 0, 0, 0, 120 - offset / 4, 240, clip.Width(),
                                 clip.Height());
        benchmark::ClobberMemory();
    }
    for (const Sprite& s : sprites)
        pixman_image_unref(s.image);
    for (pixman_image_t* i : {background, exitPicture, pouchPicture, movie, dst})
        pixman_image_unref(i);
}

BENCHMARK(WorldsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldsFrameStill)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanWorldsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentWorldsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentWorldsFrameStill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchSupport::PrintScreenRatio(reporter, "WorldsFrame", "PixmanWorldsFrame", "SdlPresentWorldsFrame");
    BenchSupport::PrintScreenRatio(reporter, "WorldsFrameStill", "PixmanWorldsFrame", "SdlPresentWorldsFrameStill");
    const double ours = reporter.times["WorldsFrame"], pixman = reporter.times["PixmanWorldsFrame"];
    if (ours > 0 && pixman > 0)
        std::printf("WorldsFrame: %.1f pixman frames of the same pictures\n", ours / pixman);
    gGame.reset();  // its folder goes with it
    benchmark::Shutdown();
    return 0;
}
