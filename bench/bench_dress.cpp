// The dressed model: one compose of 17 layers from their .pxt files as a screen showing the
// model composes it again (Compose17: each layer is read from its file into the compositor's one
// reused layer picture and blended), the same with that layer picture let go of before each
// compose (Compose17Cold), one hit test that walks the layers from the top down to the body, and
// one redress of a three-frame dress (three full compositions through the dressing engine),
// beside pixman compositing the same 17 layers, already decoded, OVER with a solid tint mask:
// the floor of the blending alone. At the end the ratios of our composes to pixman's are
// printed.

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "bench/BenchSupport.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/dress/CTrn2DolEngine.h"
#include "platform/win32/Kernel32_test.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kW = CTrn2DolEngine::kModelWidth;
constexpr int32_t kH = CTrn2DolEngine::kModelHeight;
constexpr int32_t kLayers = 17;

// A grey box with a soft two-pixel rim: layer i covers a band that narrows as i grows; the
// body (0) covers the whole model.
std::vector<uint8_t> LayerPixels(int32_t i)
{
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0);
    const int32_t left = i == 0 ? 0 : 10 + 5 * i, right = i == 0 ? kW : kW - 10 - 5 * i;
    const int32_t top = i == 0 ? 0 : 18 * i, bottom = i == 0 ? kH : std::min(kH - 10, 18 * i + 200);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            const int32_t edge = std::min({x - left, right - 1 - x, y - top, bottom - 1 - y});
            uint8_t* p = &px[(size_t(y) * kW + x) * 4];
            const uint8_t a = edge >= 2 || i == 0 ? 255 : uint8_t(80 + 80 * edge);
            const uint8_t grey = uint8_t(128 + 5 * i);
            p[0] = p[1] = p[2] = uint8_t(grey * a / 255);
            p[3] = a;
        }
    return px;
}

// The engine with tables of its own: every layer but the wig and the face worn, a dress of
// three frames; its layer files hold the pictures of its keys.
class BenchEngine : public CTrn2DolEngine {
public:
    void Setup()
    {
        for (int32_t i = 0; i <= 16; ++i) {
            DolLayerValue& v = Layer(i);
            v.layer = i;
            v.Type = (i == kDolBody || i == kDolHead || i == kDolHair || i == kDolFace) ? 1 : 2;
            fMasks.push_back(std::string(17, '1'));
        }
        for (int32_t view = 1; view <= 4; ++view)
            for (int32_t i = 0; i <= 16; ++i)
                fDrawOrders[view].push_back(i);
        fColours["skin"] = {250, 200, 170};
        fColours["rose"] = {230, 80, 140};
        SetValue(kDolNoLayer, 3, "1");
        SetValue(kDolNoLayer, 4, "1");
        SetValue(kDolNoLayer, 5, "rose");
        SetValue(kDolNoLayer, 6, "D");
        SetRef(kDolBody, "B1,S");
        SetColour(kDolBody, "skin");
        SetRef(kDolHair, "H1");
        SetColour(kDolHair, "rose");
        SetRef(kDolHead, "E1");
        SetColour(kDolHead, "skin");
        for (int32_t g : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15})
            SetRef(g, std::string("G").append(std::to_string(g)).append(",1000"));
        SetFrameCount(kDolDresse, "3");
    }
    void SetLayerList(std::unique_ptr<LxPXTDatabase> list) { fLayerList = std::move(list); }
};

struct Fixture {
    std::string root;
    BenchEngine engine;
    LxPXTDatabase* files = nullptr;
    DolDrawList composeList;  // 17 layers "L0".."L16"
    std::vector<std::vector<uint8_t>> decoded;

    Fixture()
    {
        root = BenchSupport::MakeTempFolder("trn2-bench-dress");
        std::filesystem::create_directories(root + "/Data/Dol");
        Kernel32Test::SetDriveRoot('B', root);

        // Pictures by layer file: the 17 compose layers and every key of the engine's three frames.
        std::map<int32_t, std::map<std::string, int32_t>> byFile;  // file -> key -> picture
        for (int32_t i = 0; i < kLayers; ++i) {
            byFile[i == kDolFace ? kDolHead : i][std::string("L").append(std::to_string(i))] = i;
            decoded.push_back(LayerPixels(i));
        }
        engine.Setup();
        for (int32_t n = 1; n <= 3; ++n) {
            engine.SetFrame(kDolDresse, std::to_string(n));
            for (auto& [layer, v] : engine.BuildAllKeys(kDolFull, kDolFront))
                if (!v.key.empty())
                    byFile[layer == kDolFace ? kDolHead : layer][v.key] = layer == kDolDresse ? (n == 2 ? 16 : 3) : layer;
        }
        for (int32_t file = 0; file < CTrn2DolEngine::kLayerFileCount; ++file) {
            LxPXTDatabase writer;
            writer.Create(std::string("B:\\") + CTrn2DolEngine::kLayerFiles[file], true);
            PexaDataBase* db = writer.GetDatabase(0);
            for (const auto& [key, picture] : byFile[file]) {
                auto* c = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, key));
                c->SetSize(kW, kH, nullptr);
                c->Lock(2);
                std::copy(decoded[size_t(picture)].begin(), decoded[size_t(picture)].end(), c->GetPixels());
                c->Unlock();
                c->SetModified();
                c->Save();
                c->PexaDBObject::Unlock();
            }
        }
        auto list = std::make_unique<LxPXTDatabase>();
        for (const char* file : CTrn2DolEngine::kLayerFiles)
            list->Open(std::string("B:\\") + file, kLxFullPath, true, false, 1, kLxPXTBudget);
        files = list.get();
        engine.SetLayerList(std::move(list));

        for (int32_t i = 0; i < kLayers; ++i) {
            DolDrawEntry e;
            e.layer = i;
            e.key = std::string("L").append(std::to_string(i));
            e.layerList = files;
            e.entryIndex = int16_t(i == kDolFace ? kDolHead : i);
            e.tint = i % 2 ? DolRGB{230, 80, 140} : DolRGB{};
            composeList.push_back(e);
        }
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void Compose17(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PexaCanvas target;
    target.SetSize(kW, kH, nullptr);
    for (auto _ : state) {
        f.engine.Compose(&target, f.composeList, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}

void Compose17Cold(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PexaCanvas target;
    target.SetSize(kW, kH, nullptr);
    for (auto _ : state) {
        f.engine.ReleaseKeptPictures();
        f.engine.Compose(&target, f.composeList, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}

void FindLayerAtBody(benchmark::State& state)
{
    Fixture& f = TheFixture();
    PexaCanvas target;
    target.SetSize(kW, kH, nullptr);
    f.engine.Compose(&target, f.composeList, false);
    for (auto _ : state) {
        const DolDrawEntry* hit = f.engine.FindLayerAt(f.composeList, 2, kH - 3, &target);
        if (!hit || hit->layer != 0)
            state.SkipWithError("the hit test missed the body");
        benchmark::DoNotOptimize(hit);
    }
}

void Redress3Frames(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        // What the sprite's redress composes: one model per frame of the dress.
        for (int32_t n = 1; n <= 3; ++n) {
            PexaCanvas frame;
            f.engine.SetFrame(kDolDresse, std::to_string(n));
            f.engine.DrawModel(&frame, kDolFull, kDolFront, nullptr);
            benchmark::DoNotOptimize(frame.GetWidth());
        }
    }
}

void PixmanOver17(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::vector<uint32_t> dst(size_t(kW) * kH);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, dst.data(), kW * 4);
    std::vector<pixman_image_t*> layers, masks;
    for (int32_t i = 0; i < kLayers; ++i) {
        layers.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH,
                                                  reinterpret_cast<uint32_t*>(f.decoded[size_t(i)].data()), kW * 4));
        const DolRGB t = f.composeList[size_t(i)].tint;
        pixman_color_t c = {uint16_t(t.red * 257), uint16_t(t.green * 257), uint16_t(t.blue * 257), 0xFFFF};
        if (t.red + t.green + t.blue == 0)
            c = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        masks.push_back(pixman_image_create_solid_fill(&c));
    }
    const pixman_color_t background = {0xCCCC, 0xCCCC, 0xCCCC, 0};
    const pixman_rectangle16_t whole = {0, 0, uint16_t(kW), uint16_t(kH)};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, d, &background, 1, &whole);
        for (int32_t i = 0; i < kLayers; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, layers[size_t(i)], masks[size_t(i)], d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* image : layers)
        pixman_image_unref(image);
    for (pixman_image_t* image : masks)
        pixman_image_unref(image);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kLayers);
}

BENCHMARK(Compose17)->Unit(benchmark::kMillisecond);
BENCHMARK(Compose17Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanOver17)->Unit(benchmark::kMillisecond);
BENCHMARK(FindLayerAtBody)->Unit(benchmark::kMillisecond);
BENCHMARK(Redress3Frames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchSupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.times.find("Compose17");
    auto peer = reporter.times.find("PixmanOver17");
    auto cold = reporter.times.find("Compose17Cold");
    if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
        std::printf("compose of 17 layers: ours (read from the files) / pixman (blending decoded layers) = %.2f\n",
                    ours->second / peer->second);
    if (cold != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
        std::printf("compose of 17 layers: ours (layer picture made again) / pixman = %.2f\n", cold->second / peer->second);
    benchmark::Shutdown();
    return 0;
}
