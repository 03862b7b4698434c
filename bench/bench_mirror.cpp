// A choice in the princess mirror, from the click to the redrawn model on the screen: the
// headless game with the mirror on the sample data, a returning child's look; each iteration
// presses and releases the pointer on a body-shape button of the open body panel (two shapes in
// turn), which sets the shape, composes the model anew from its layer files and draws the
// frame with it; the pass of the release (the click) is timed. Beside it:
// - MirrorIdle: one main-loop pass with nothing clicked (event pump, pick, render, flip);
// - MirrorRedress: the model's compose alone (its five layers from their files);
// - the peer, pixman: the same layer pictures of the model (body, head, hair, and the top and
//   skirt a complete look wears; already decoded) composed OVER
//   into a clear 240x390 picture, then a 640x480 background and that picture put onto a
//   640x480 x8r8g8b8 screen: the floor of compositing and drawing alone;
// - SdlPresentChoice, the peer of presenting: SDL uploading and showing, as the game's window
//   does, the rectangles the game's window uploaded for clicks like the timed ones.
// At the end the click as a whole is printed beside pixman's compose and draw and SDL's present
// together (the headline), with its drawing and presenting phases (counters draw_ms,
// present_ms), then the figures together, with our compose against pixman's.

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/hub/mirror/CMirror.h"
#include "game/hub/mirror/CMirrorDlg.h"
#include "game/hub/mirror/CMirrorSubDlg.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDolls.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kModelW = 240;
constexpr int kModelH = 390;

struct Game {
    Game()
    {
        BenchSupport::UseHeadlessGame();
        folder = BenchSupport::MakeTempFolder("trn2-bench");
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("shell"),
                                         SampleDataBuilder::ModuleFile("mirror")},
                                        folder);
        SampleDolls::Build(SampleDolls::DescriptionFile(), folder);
        Kernel32Test::SetDriveRoot('G', folder);
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
        {
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            db.Execute("DELETE FROM T_Sessions");
            db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule) VALUES (1, 'Garden')");
            db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit, Body, BodyColor, Hair, HairColor, Eyes, EyesColor, "
                       "Generated) VALUES (1, 0, 0, 'B1,S', '1910', 'H1', '2010', 'E1', '2100', 1)");
        }
        app = BenchSupport::OpenHeadlessApp();
        mirror = std::make_unique<CMirror>();
        Pass();
        ClickAt(Centre(mirror->GetDialog()->FindButton("CHWK_BODYSHAPE")));
        for (int i = 0; i < 20; ++i)
            Pass();
    }
    ~Game()
    {
        mirror.reset();
        app.reset();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void Pass() { BenchSupport::Pass(); }
    // The element's centre in pixels of the screen.
    static std::pair<int, int> Centre(LxSprite* element)
    {
        float w = 0, h = 0;
        element->GetSize(w, h);
        const PexaVector3 p = element->GetPosition();
        return {int(p.x + w / 2) + kW / 2, kH / 2 - int(p.y + h / 2)};
    }
    void ClickAt(std::pair<int, int> at)
    {
        HWND hwnd = app->GetWindow()->GetHandle();
        User32Test::MovePointer(hwnd, at.first, at.second);
        Pass();
        User32Test::PressButton(hwnd, at.first, at.second, 1, true);
        Pass();
        User32Test::PressButton(hwnd, at.first, at.second, 1, false);
        Pass();
    }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CMirror> mirror;
};

std::unique_ptr<Game> gGame;

Game& TheGame()
{
    if (!gGame)
        gGame = std::make_unique<Game>();
    return *gGame;
}

// The pointer pressed on a body shape (the two in turn) and released: the untimed part of a
// choice; the pass after it is the click.
class Choices {
public:
    Choices()
    {
        CMirrorSubDlg* body = TheGame().mirror->GetDialog()->Panel(0);
        shapes[0] = Game::Centre(body->FindButton("CHWK_BSHAPEICON2"));
        shapes[1] = Game::Centre(body->FindButton("CHWK_BSHAPEICON1"));
    }
    void PressAndRelease()
    {
        HWND hwnd = TheGame().app->GetWindow()->GetHandle();
        const auto [x, y] = shapes[turn];
        turn ^= 1;
        User32Test::MovePointer(hwnd, x, y);
        User32Test::PressButton(hwnd, x, y, 1, true);
        Game::Pass();
        User32Test::PressButton(hwnd, x, y, 1, false);
    }

private:
    std::pair<int, int> shapes[2];
    int turn = 0;
};

void MirrorChoice(benchmark::State& state)
{
    Game& game = TheGame();
    HWND hwnd = game.app->GetWindow()->GetHandle();
    CTrn2DolSprite* model = game.mirror->GetDialog()->GetModel();
    Choices choices;
    BenchSupport::FrameSplit::Start();
    for (auto _ : state) {
        state.PauseTiming();
        BenchSupport::FrameSplit::Suspend();
        choices.PressAndRelease();
        BenchSupport::FrameSplit::Resume();
        state.ResumeTiming();
        Game::Pass();  // the click: the choice, the new model, the frame drawn and shown
    }
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads("MirrorChoice") =
        BenchSupport::RecordUploads(hwnd, [&choices] { choices.PressAndRelease(); }, Game::Pass, 12);
    if (model->Engine().Layer(kDolBody).Ref != "B1" && model->Engine().Layer(kDolBody).Ref != "B2")
        state.SkipWithError("the choice did not reach the model");
}

void MirrorIdle(benchmark::State& state)
{
    Game& game = TheGame();
    HWND hwnd = game.app->GetWindow()->GetHandle();
    User32Test::MovePointer(hwnd, 320, 470);
    Game::Pass();
    for (auto _ : state)
        Game::Pass();
}

void MirrorRedress(benchmark::State& state)
{
    Game& game = TheGame();
    CTrn2DolSprite* model = game.mirror->GetDialog()->GetModel();
    PexaDataBase* shared = game.mirror->Resources().GetDatabase(0);
    for (auto _ : state)
        model->Redress(kDolLook, kDolFront, shared);
}

// The model's layer pictures as the mirror draws them, from the layer files.
std::vector<pixman_image_t*> ModelLayers(std::vector<std::vector<uint32_t>>& store)
{
    Game& game = TheGame();
    CTrn2DolEngine& engine = game.mirror->GetDialog()->GetModel()->Engine();
    engine.BuildAllKeys(kDolLook, kDolFront);
    std::vector<pixman_image_t*> layers;
    for (int32_t layer : {kDolBody, kDolHead, kDolHair, kDolTop, kDolSkirt}) {
        const std::string key = engine.Layer(layer).key;
        auto* canvas = static_cast<PexaCanvas*>(engine.GetLayerList()->FindByName(kPexaCanvasClassID, key, -1));
        if (!canvas)
            continue;
        canvas->Lock(1);
        std::vector<uint32_t>& px = store.emplace_back(size_t(kModelW) * kModelH);
        const uint8_t* p = canvas->GetPixels();
        for (size_t i = 0; i < px.size(); ++i, p += 4) {
            const uint32_t a = p[3];
            px[i] = a << 24 | uint32_t(p[0] * a / 255) << 16 | uint32_t(p[1] * a / 255) << 8 | uint32_t(p[2] * a / 255);
        }
        canvas->Unlock();
        canvas->PexaDBObject::Unlock();
        layers.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kModelW, kModelH, store.back().data(), kModelW * 4));
    }
    return layers;
}

void Pixman(benchmark::State& state, bool draw)
{
    std::vector<std::vector<uint32_t>> store;
    std::vector<pixman_image_t*> layers = ModelLayers(store);
    if (layers.size() < 3) {
        state.SkipWithError("the model's layer pictures were not found");
        return;
    }
    std::vector<uint32_t> model(size_t(kModelW) * kModelH), background(size_t(kW) * kH, 0xFFE6E6E6u);
    std::vector<uint32_t> screen(size_t(kW) * kH);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kModelW, kModelH, model.data(), kModelW * 4);
    pixman_image_t* back = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, background.data(), kW * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, screen.data(), kW * 4);
    for (auto _ : state) {
        std::fill(model.begin(), model.end(), 0u);
        for (pixman_image_t* layer : layers)
            pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, target, 0, 0, 0, 0, 0, 0, kModelW, kModelH);
        if (draw) {
            pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
            pixman_image_composite32(PIXMAN_OP_OVER, target, nullptr, out, 0, 0, 0, 0, 197, 14, kModelW, kModelH);
        }
        benchmark::DoNotOptimize(screen.data());
    }
    for (pixman_image_t* image : layers)
        pixman_image_unref(image);
    pixman_image_unref(target);
    pixman_image_unref(back);
    pixman_image_unref(out);
}

void PixmanCompose(benchmark::State& state)
{
    Pixman(state, false);
}

void PixmanComposeAndDraw(benchmark::State& state)
{
    Pixman(state, true);
}

// The peer of the click's presenting: what the game's window uploaded for the clicks that
// followed the timed ones, uploaded by SDL.
void SdlPresentChoice(benchmark::State& state)
{
    Choices choices;
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads("MirrorChoice");
    if (changes.empty())
        changes = BenchSupport::RecordUploads(TheGame().app->GetWindow()->GetHandle(),
                                              [&choices] { choices.PressAndRelease(); }, Game::Pass, 12);
    BenchSupport::SdlPresentChanges(state, changes);
}

BENCHMARK(MirrorChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(MirrorIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(MirrorRedress)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanComposeAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentChoice)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchSupport::PrintScreenRatio(reporter, "MirrorChoice", "PixmanComposeAndDraw", "SdlPresentChoice");
    const auto& t = reporter.times;
    auto at = [&](const char* name) { return t.count(name) ? t.at(name) : 0.0; };
    if (at("MirrorChoice") > 0 && at("PixmanComposeAndDraw") > 0 && at("PixmanCompose") > 0)
        std::printf("click to redrawn model on screen: %.2f ms (an idle pass %.2f ms); the model's compose %.2f ms, "
                    "pixman's %.3f ms (%.1fx); pixman composes and draws in %.3f ms\n",
                    at("MirrorChoice"), at("MirrorIdle"), at("MirrorRedress"), at("PixmanCompose"),
                    at("MirrorRedress") / at("PixmanCompose"), at("PixmanComposeAndDraw"));
    std::fflush(stdout);
    gGame.reset();  // before the program's own objects go
    benchmark::Shutdown();
    return 0;
}
