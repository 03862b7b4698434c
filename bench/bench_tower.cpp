// The secret tower's dressed model, timed as the player sees it: a garment put on (the try-on
// of a wardrobe item dropped on the model, the model recomposed, and the main-loop pass that
// shows the redressed model) and one turn of the model (recomposed in the next view and shown).
// Beside them, the peer: pixman compositing the 17 layers of a model OVER with a tint mask, the
// floor of one full compose of the dressed model; PixmanTowerFrame, that compose and the screen
// composed into x8r8g8b8 (the background and the model); SdlPresentPutOnGarment and
// SdlPresentTurnModel, SDL showing 32-bit frames as the game's window does, each frame uploading
// the rectangle the game's window uploaded for the same operation (recorded right after the timed
// ones). At the
// end each tower operation is printed as a whole (the message with its compose, and the pass)
// beside pixman's frame and SDL's present together (the headline), with its drawing and
// presenting phases (counters draw_ms, present_ms), and in full composes.

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/TowerMessage.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// The headless game on the sample data set with Nerys signed in, and the tower built.
struct Tower {
    Tower()
    {
        BenchSupport::UseHeadlessGame();
        folder = BenchSupport::MakeTempFolder("trn2-bench-tower");
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder);
        Kernel32Test::SetDriveRoot('G', folder);
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
        Seed();
        app = BenchSupport::OpenHeadlessApp();
        module = static_cast<CTowerCtrlSecretTower*>(CTowerCtrlSecretTower::Create());
        // The pointer on the model's top, seen by the world's pick.
        User32Test::MovePointer(app->GetWindow()->GetHandle(), 320, 215);
        BenchSupport::Pass();
        BenchSupport::Pass();
    }
    ~Tower()
    {
        delete module;
        CCmnCtrlDelayVO::DestroyInstance();
        app.reset();
        LxVDKDatabase::StopKit();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Seed()
    {
        CTrn2Database db("G:\\Data\\General\\LxData.vdb", kLxFullPath);
        VdbTable* t = db.FindTable("T_Princess");
        t->Blank();
        db.SetLongField(t, "IDPrincess", 0);
        db.SetStringField(t, "Name", "Nerys");
        db.SetStringField(t, "Prefix", "NY");
        t->Add();
        t->Flush();
        UserRecord user;
        user.IDUser = 1;
        user.Look[kLookBody].Ref = "B1,S";
        user.Look[kLookBody].Colour = "1910";
        user.Look[kLookHair].Ref = "H1";
        user.Look[kLookHair].Colour = "2010";
        user.Look[kLookEyes].Ref = "E1";
        user.Look[kLookEyes].Colour = "2100";
        db.SaveUserRow(user);
        SessionRecord session;
        db.GetSession(session);
        session.IDUser = 1;
        db.SaveSession(session);
    }
    std::string folder;
    std::unique_ptr<LxCApplication> app;
    CTowerCtrlSecretTower* module = nullptr;
};

Tower& TheTower()
{
    static Tower tower;
    return tower;
}

const TowerItemList& Tops()
{
    return TheTower().module->Wardrobe()->Model().fDrawers[1].fItems;
}

// What a drop of a lifted top on the model sends through the relay, then the frame.
void TryOn(size_t n)
{
    TheTower().module->Model()->ListenToMessage(TowerMessage::kTryOn, Tops()[n % 2].Get());
    BenchSupport::Pass();
}

void Turn()
{
    TheTower().module->Model()->ListenToMessage(TowerMessage::kTurnLeft, nullptr);
    BenchSupport::Pass();
}

void PutOnGarment(benchmark::State& state)
{
    Tower& tower = TheTower();
    if (Tops().size() < 2) {
        state.SkipWithError("the sample data has fewer than two tops");
        return;
    }
    const HWND window = tower.app->GetWindow()->GetHandle();
    uint32_t serial = User32Test::ShownFrame(window).serial;
    size_t n = 0;
    BenchSupport::FrameSplit::Start();
    for (auto _ : state)
        TryOn(n++);
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads("PutOnGarment") = BenchSupport::RecordUploads(window, nullptr, [&n] { TryOn(n++); }, 12);
    if (User32Test::ShownFrame(window).serial == serial)
        state.SkipWithError("no frame was shown");
    if (tower.module->Model()->Model().GetModelSprite()->Engine().GetValue(4, 0).empty())
        state.SkipWithError("the top was not put on");
}

void TurnModel(benchmark::State& state)
{
    Tower& tower = TheTower();
    BenchSupport::FrameSplit::Start();
    for (auto _ : state)
        Turn();
    BenchSupport::FrameSplit::Report(state);
    BenchSupport::KeptUploads("TurnModel") = BenchSupport::RecordUploads(tower.app->GetWindow()->GetHandle(), nullptr, Turn, 12);
    benchmark::DoNotOptimize(tower.module->Model()->Model().GetView());
}

// The peer's model: 17 layers of the model's size, each with a solid tint mask, in the pixel
// format given, and the model they are composed into.
class PixmanModel {
public:
    static constexpr int32_t w = CTrn2DolEngine::kModelWidth, h = CTrn2DolEngine::kModelHeight, layers = 17;

    explicit PixmanModel(pixman_format_code_t format) : model(size_t(w) * h)
    {
        for (int32_t i = 0; i < layers; ++i) {
            std::vector<uint32_t> px(size_t(w) * h, 0);
            const int32_t top = i == 0 ? 0 : 18 * i, bottom = i == 0 ? h : std::min(h - 10, 18 * i + 200);
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = (i == 0 ? 0 : 10 + 5 * i); x < (i == 0 ? w : w - 10 - 5 * i); ++x) {
                    const uint32_t grey = uint32_t(128 + 5 * i);
                    px[size_t(y) * w + x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
                }
            pixels.push_back(std::move(px));
        }
        image = pixman_image_create_bits(format, w, h, model.data(), w * 4);
        for (int32_t i = 0; i < layers; ++i) {
            images.push_back(pixman_image_create_bits(format, w, h, pixels[size_t(i)].data(), w * 4));
            const pixman_color_t c = i % 2 ? pixman_color_t{0xE6E6, 0x5050, 0x8C8C, 0xFFFF} : pixman_color_t{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            masks.push_back(pixman_image_create_solid_fill(&c));
        }
    }
    ~PixmanModel()
    {
        for (pixman_image_t* layer : images)
            pixman_image_unref(layer);
        for (pixman_image_t* mask : masks)
            pixman_image_unref(mask);
        pixman_image_unref(image);
    }
    PixmanModel(const PixmanModel&) = delete;
    PixmanModel& operator=(const PixmanModel&) = delete;

    // One full compose: the model cleared, then every layer OVER it through its mask.
    void Compose()
    {
        const pixman_color_t clear = {0, 0, 0, 0};
        const pixman_rectangle16_t whole = {0, 0, uint16_t(w), uint16_t(h)};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &clear, 1, &whole);
        for (int32_t i = 0; i < layers; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, images[size_t(i)], masks[size_t(i)], image, 0, 0, 0, 0, 0, 0, w, h);
    }

    pixman_image_t* image = nullptr;  // the composed model

private:
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<uint32_t> model;
    std::vector<pixman_image_t*> images, masks;
};

// The peer: 17 layers of the model's size composed OVER with a solid tint mask.
void PixmanFullCompose(benchmark::State& state)
{
    PixmanModel model(PIXMAN_a8b8g8r8);
    for (auto _ : state) {
        model.Compose();
        benchmark::ClobberMemory();
    }
}

// The peer of a try-on's frame: the 17 layers composed as above, then the screen composed into
// x8r8g8b8: a 640 x 480 background and the model over it.
void PixmanTowerFrame(benchmark::State& state)
{
    PixmanModel model(PIXMAN_a8r8g8b8);
    std::vector<uint32_t> background(size_t(kW) * kH, 0xFF6A4C8Cu), screen(size_t(kW) * kH);
    pixman_image_t* back = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, background.data(), kW * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, screen.data(), kW * 4);
    for (auto _ : state) {
        model.Compose();
        pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, model.image, nullptr, out, 0, 0, 0, 0, 200, 45, PixmanModel::w,
                                 PixmanModel::h);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* image : {back, out})
        pixman_image_unref(image);
}

void SdlPresentPutOnGarment(benchmark::State& state)
{
    if (Tops().size() < 2) {
        state.SkipWithError("the sample data has fewer than two tops");
        return;
    }
    size_t n = 0;
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads("PutOnGarment");
    if (changes.empty())
        changes = BenchSupport::RecordUploads(TheTower().app->GetWindow()->GetHandle(), nullptr, [&n] { TryOn(n++); }, 12);
    BenchSupport::SdlPresentChanges(state, changes);
}

void SdlPresentTurnModel(benchmark::State& state)
{
    std::vector<BenchSupport::PassUploads>& changes = BenchSupport::KeptUploads("TurnModel");
    if (changes.empty())
        changes = BenchSupport::RecordUploads(TheTower().app->GetWindow()->GetHandle(), nullptr, Turn, 12);
    BenchSupport::SdlPresentChanges(state, changes);
}

}  // namespace

BENCHMARK(PutOnGarment)->Unit(benchmark::kMillisecond);
BENCHMARK(TurnModel)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanFullCompose)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanTowerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentPutOnGarment)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPresentTurnModel)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    BenchSupport::PrintScreenRatio(reporter, "PutOnGarment", "PixmanTowerFrame", "SdlPresentPutOnGarment");
    BenchSupport::PrintScreenRatio(reporter, "TurnModel", "PixmanTowerFrame", "SdlPresentTurnModel");
    auto peer = reporter.times.find("PixmanFullCompose");
    for (const char* ours : {"PutOnGarment", "TurnModel"}) {
        auto it = reporter.times.find(ours);
        if (it != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
            std::printf("%s: %.1f full composes (pixman, 17 layers)\n", ours, it->second / peer->second);
    }
    benchmark::Shutdown();
    return 0;
}
