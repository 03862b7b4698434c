// The sticker book, timed beside the frame's own drawing by pixman.
//
// - DragFrame: one main-loop pass of the sticker book on the sample data with a page of 30
//   stickers, one of them following the pointer (which moves every pass): event pump, the
//   board's and guide's periodicals, the world step, the pointer pick, the drag, the render
//   into the 1-5-5-5 buffer and the flip.
// - FillUndo: a fill of a sticker's region recorded in the undo list, and its undo (each a
//   pass over the 120 x 120 picture).
// - The peers: pixman compositing the same 30 pictures (alpha over) onto a 640x480 frame and
//   copying it into a 32-bit frame, the drawing part of DragFrame; one pixman full-frame blit
//   (into r5g6b5); and SdlPresentDrag, SDL uploading and showing, as the game's window does, the
//   rectangles the game's window uploaded for drag passes like the timed ones.
// At the end the drag's whole pass is printed beside pixman's frame and SDL's present together
// (the headline), with its drawing and presenting phases (counters draw_ms, present_ms), then the
// cost of each operation in pixman frames.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "game/starstory/CStarObjImage.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/CTrn2StarStory.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
const char* const kStickers[] = {"STAR_STK_STAR", "STAR_STK_GEM", "STAR_STK_BALL", "STAR_STK_CROWN", "STAR_STK_CAKE"};

struct Book {
    Book()
    {
        BenchSupport::UseHeadlessGame();
        folder = BenchSupport::MakeTempFolder("trn2-bench");
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("database"),
                                         SampleDataBuilder::ModuleFile("shell"), SampleDataBuilder::ModuleFile("starstory")},
                                        folder);
        Kernel32Test::SetDriveRoot('G', folder);
        LxVDKDatabase::StartKit();
        {
            VdbDatabase db;
            db.Open(folder + "/Data/General/LxData.vdb");
            db.Execute("DELETE FROM T_Sessions");
            db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (1, 'Garden', 0, 0)");
            db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit) VALUES (1, 0, 0)");
            db.Execute("INSERT INTO T_Princess (IDPrincess, Name, Prefix) VALUES (0, 'Nerys', 'NY')");
            db.Close();
        }
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        app = BenchSupport::OpenHeadlessApp();
        LxCursorManager::LoadCursors("G:\\");
        module = std::make_unique<CTrn2StarStory>();
        board = module->GetBoard();
        for (int i = 0; i < 30; ++i) {
            StarCollageRecord r;
            r.EventType = kStarEventImage;
            r.SprName = kStickers[i % 5];
            r.SprID = i + 1;
            r.PosX = -150 + (i % 6) * 70;
            r.PosY = -100 + (i / 6) * 60;
            r.PosZ = -10 - 2 * i;
            r.PercentSize = 75;
            board->CreateObject(r);
        }
        User32Test::TypeKey(app->GetWindow()->GetHandle(), ' ');
        for (int i = 0; i < 5; ++i)
            Pass();
    }
    ~Book()
    {
        module.reset();
        app.reset();
        LxCursorManager::DestroyCursors();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Pass() { BenchSupport::Pass(); }
    void MoveTo(int x, int y) { User32Test::MovePointer(app->GetWindow()->GetHandle(), x + kW / 2, kH / 2 - y); }

    std::string folder;
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CTrn2StarStory> module;
    CStarWindow* board = nullptr;
};

Book& TheBook()
{
    static Book book;
    return book;
}

// The last sticker of the page, lifted and following the pointer.
CStarObject* LiftSticker()
{
    Book& book = TheBook();
    CStarObject* dragged = book.board->GetObjects().back();
    book.board->TakeOutObject(dragged);
    book.MoveTo(0, 0);
    Book::Pass();
    dragged->AttachToPointer();
    return dragged;
}

// Drops the sticker again, so that the page stays as it was.
void Drop()
{
    Book& book = TheBook();
    User32Test::PressButton(book.app->GetWindow()->GetHandle(), kW / 2, kH / 2, 1, true);
    Book::Pass();
    User32Test::PressButton(book.app->GetWindow()->GetHandle(), kW / 2, kH / 2, 1, false);
    Book::Pass();
}

// One pass of the drag: the pointer a step further (back at its start every 200 steps).
void DragPass(int& step)
{
    step = (step + 1) % 200;
    TheBook().MoveTo(-100 + step, -50 + step / 2);
    Book::Pass();
}

void DragFrame(benchmark::State& state)
{
    CStarObject* dragged = LiftSticker();
    int step = 0;
    BenchSupport::FrameSplit::Start();
    for (auto _ : state)
        DragPass(step);
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads("DragFrame") =
        BenchSupport::RecordUploads(TheBook().app->GetWindow()->GetHandle(), nullptr, [&step] { DragPass(step); }, 50);
    if (!dragged->IsDragging())
        state.SkipWithError("the sticker was dropped");
    Drop();
}

// The peer of the drag's presenting: what the game's window uploaded for the drag passes that
// followed the timed ones, uploaded by SDL.
void SdlPresentDrag(benchmark::State& state)
{
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads("DragFrame");
    if (changes.empty()) {
        LiftSticker();
        int step = 0;
        changes =
            BenchSupport::RecordUploads(TheBook().app->GetWindow()->GetHandle(), nullptr, [&step] { DragPass(step); }, 50);
        Drop();
    }
    BenchSupport::SdlPresentChanges(state, changes);
}

void FillUndo(benchmark::State& state)
{
    Book& book = TheBook();
    auto* sticker = static_cast<CStarObjImage*>(book.board->GetObjects().front());
    sticker->Enlarge();  // 120 x 120
    PexaCanvas* c = sticker->GetCanvas();
    c->Lock(1);
    const uint32_t key = reinterpret_cast<const uint32_t*>(c->GetPixels())[60 * c->GetWidth() + 60];
    c->Unlock();
    for (auto _ : state) {
        sticker->FillRegion(key, 0xFF3366CCu);
        book.board->RecordFill(sticker, key, key, 0xFF3366CCu);
        book.board->Undo();
    }
    book.board->Clear();
}

void PixmanThirtyPictures(benchmark::State& state)
{
    std::vector<uint32_t> frame(size_t(kW) * kH, 0xFFE6E6E6u);
    std::vector<uint32_t> target(size_t(kW) * kH);
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 30; ++i) {
        pictures.emplace_back(size_t(90) * 90);
        for (size_t p = 0; p < pictures.back().size(); ++p)
            pictures.back()[p] = (p % 7 == 0) ? 0u : 0xFF000000u | uint32_t(p * 2654435761u >> 8);
    }
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, frame.data(), kW * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, target.data(), kW * 4);
    std::vector<pixman_image_t*> srcs;
    for (auto& p : pictures)
        srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, 90, 90, p.data(), 90 * 4));
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, srcs[i], nullptr, dst, 0, 0, 0, 0, 170 + (i % 6) * 70,
                                     140 + (i / 6) * 60, 90, 90);
        pixman_image_composite32(PIXMAN_OP_SRC, dst, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* s : srcs)
        pixman_image_unref(s);
    pixman_image_unref(out);
    pixman_image_unref(dst);
}

void PixmanFullFrameBlit(benchmark::State& state)
{
    BenchSupport::PixmanFullFrameBlit(state, std::vector<uint32_t>(size_t(kW) * kH, 0xFF336699u));
}

BENCHMARK(DragFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(FillUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanThirtyPictures)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixmanFullFrameBlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlPresentDrag)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchSupport::PrintScreenRatio(reporter, "DragFrame", "PixmanThirtyPictures", "SdlPresentDrag", 0.001);
    const double thirty = reporter.times["PixmanThirtyPictures"], blit = reporter.times["PixmanFullFrameBlit"];
    for (const char* name : {"DragFrame", "FillUndo"}) {
        const double t = reporter.times[name];
        if (t > 0 && thirty > 0 && blit > 0)
            std::printf("%s: %.1f pixman 30-picture frames, %.1f pixman full-frame blits\n", name, t / thirty, t / blit);
    }
    benchmark::Shutdown();
    TheBook();  // built already; its folder goes at exit
    return 0;
}
