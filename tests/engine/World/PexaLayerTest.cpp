// Layers in headless engine windows: the rectangle against the window, and the whole pick road
// on the software renderer (world step, pick request, pick pass through the render clock, the
// pipeline's pick records, the pixel test) with the pointer and buttons injected as window
// input.
#include "WorldTestSupport.h"

#include "engine/Core/PexaFocus.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaVideoCard.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaLayer.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Collects what climbs to it, with the element each layer message names.
class Recorder : public PexaSupervisor {
public:
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgLayerMouseDown || id == PexaMsgLayerMouseUp) {
            auto* record = static_cast<PexaPickRecord*>(data);
            layerMessages.push_back({id, record->kind == 1 ? record->result.element : nullptr});
        }
    }
    std::vector<std::pair<PexaMessageID, PexaElement*>> layerMessages;
};

struct PickResults : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgPickResult) {
            auto* record = static_cast<PexaPickRecord*>(data);
            elements.push_back(record->kind == 1 ? record->result.element : nullptr);
        }
    }
    std::vector<PexaElement*> elements;
};

// A sprite that logs its picks and may take the focus when asked.
class Sprite : public PexaCanvasElement {
public:
    void Picked(PexaPickRecord* record, bool down) override
    {
        picks.push_back(down);
        lastU = record->result.u;
    }
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgAcceptFocus && takesFocus) {
            *static_cast<uint8_t*>(data) = 1;
            focus.SetFocus(true);
        }
    }
    void Draw(PexaRenderPipeline* pipeline, const PexaMatrix& render, const PexaMatrix& view,
              const PexaMatrix& projection, void* data, int32_t flags) override
    {
        if (pipeline && pipeline->GetPickMode())
            ++pickDraws;
        PexaCanvasElement::Draw(pipeline, render, view, projection, data, flags);
    }
    std::vector<bool> picks;
    int pickDraws = 0;
    float lastU = -1.0f;
    bool takesFocus = false;
    PexaFocus focus;
};

class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        Trn2Test::UseVirtualClock(5000);
    }
    void TearDown() override
    {
        DDrawTest::Reset();
        User32Test::Reset();
        Trn2Test::UseSystemClock();
    }
};

// A 640 x 480 x 16 full-screen window on the software renderer, showing a world through an
// orthographic viewport (depth = z / 100) and a layer over the whole client area.
class Scene : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        source = std::make_unique<PexaWinEventSource>();
        window = new PexaWinFullScreenWindow(&recorder, true);
        engine = std::make_unique<PexaDXVideoEngine>(window);
        window->AddDevice(engine.get());
        PexaVideoCard* card = engine->GetVideoCards().front().get();
        engine->LinkVideoCard(card);
        for (const PexaVideoMode& m : card->modes)
            if (m.width == 640 && m.height == 480 && m.depth == 16)
                engine->SetVideoMode(&m);
        const PexaRendererDef def = engine->GetRendererDefs().front();  // the software renderer
        engine->LinkRenderer(&def, 0);

        world = new PexaWorld;
        auto* viewport = new PexaViewport;
        viewport->projectionMode = kPexaProjectionOrthographic;
        viewport->nearZ = -100.0f;
        viewport->farZ = 100.0f;
        viewport->firstPassFlags |= kPexaViewClearColour;  // black
        viewport->LinkToWorld(world);
        layer = new PexaLayer(&recorder);
        layer->SetAnchors(0, 0, 1, 1);
        layer->SetWindow(window);
        world->AddElement(layer);

        far = AddSprite(100, 100, 50.0f, {});
        std::vector<std::pair<int, int>> leftHalf;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 10; ++x)
                leftHalf.push_back({x, y});
        near = AddSprite(20, 20, 10.0f, leftHalf);
        near->SetFlags(near->GetFlags() | kPexaCanvasElementPixelHit);

        PexaSupervisor::SetTopSupervisor(layer);
    }
    void TearDown() override
    {
        delete world;  // the sprites and the layer with its ports
        engine.reset();
        delete window;
        for (PexaCanvas* c : canvases)
            delete c;
        source.reset();
        Layer::TearDown();
    }

    Sprite* AddSprite(int w, int h, float z, const std::vector<std::pair<int, int>>& clear)
    {
        canvases.push_back(MakeCanvas(w, h, clear));
        auto* s = new Sprite;
        s->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        s->SetCanvas(canvases.back());
        s->SetPosition(0.0f, 0.0f, z);
        world->AddElement(s);
        return s;
    }
    // One main-loop pass of the parts under test: window messages, then the render clock.
    void Pass()
    {
        source->DoPeriodical();
        Trn2Test::AdvanceTickCount(20);
        PexaRenderClock::Get()->DoPeriodical();
    }
    HWND Hwnd() const { return window->GetHandle(); }

    Recorder recorder;
    std::unique_ptr<PexaWinEventSource> source;
    PexaWinFullScreenWindow* window = nullptr;
    std::unique_ptr<PexaDXVideoEngine> engine;
    PexaWorld* world = nullptr;
    PexaLayer* layer = nullptr;
    Sprite* far = nullptr;
    Sprite* near = nullptr;
    std::vector<PexaCanvas*> canvases;
};

}  // namespace

TEST_F(Layer, AnchoredRectangleFollowsTheWindow)
{
    Recorder top;
    auto* window = new PexaWinSingleWindow(&top, true);
    window->SetSize(300, 200);
    {
        PexaLayer layer(&top);
        layer.SetAnchors(0, 0, 1, 1);
        layer.SetRectangle(PexaRect{0, 0, 0, 0});
        EXPECT_EQ(layer.GetRectangle(), (PexaRect{0, 0, 0, 0})) << "no window, no rectangle";
        layer.SetWindow(window);
        EXPECT_EQ(layer.GetRectangle(), (PexaRect{0, 0, 300, 200}));
        window->SetSize(320, 240);  // tells its layers with -509
        EXPECT_EQ(layer.GetRectangle(), (PexaRect{0, 0, 320, 240}));
        layer.SetAnchors(1, 0, 1, 0);
        layer.SetRectangle(PexaRect{-100, 10, -10, 50});
        EXPECT_EQ(layer.GetRectangle(), (PexaRect{220, 10, 310, 50}));
        layer.SetAnchors(0, 0, 0, 0);
        layer.SetRectangle(PexaRect{5, 6, 7, 8});
        EXPECT_EQ(layer.GetRectangle(), (PexaRect{5, 6, 7, 8}));
    }
    delete window;
}

TEST_F(Scene, PortsFollowTheWindowsRenderTargets)
{
    ASSERT_EQ(layer->GetPorts().size(), 1u);
    EXPECT_EQ(layer->GetRectangle(), (PexaRect{0, 0, 640, 480}));
    EXPECT_EQ(layer->GetPorts().front()->GetViewportRect(), layer->GetRectangle());
    engine->UnlinkRenderer();  // the target goes, and its port with it
    EXPECT_TRUE(layer->GetPorts().empty());
    const PexaRendererDef def = engine->GetRendererDefs().front();  // the software renderer
    engine->LinkRenderer(&def, 0);  // -508: the layer makes a port for the new target
    EXPECT_EQ(layer->GetPorts().size(), 1u);
}

TEST_F(Scene, PickPassReportsTheElementUnderThePointer)
{
    PickResults results;
    world->AddListener(&results);
    struct Case {
        int x, y;
        PexaElement* expected;
    } cases[] = {
        {325, 240, near},     // the near sprite's opaque right half
        {315, 240, far},      // its transparent left half: the far one behind it
        {360, 270, far},      // only the far one
        {400, 240, nullptr},  // nothing
        {325, 240, near},
    };
    for (const Case& c : cases) {
        User32Test::MovePointer(Hwnd(), c.x, c.y);
        results.elements.clear();
        Pass();
        ASSERT_EQ(results.elements.size(), 1u) << c.x << " " << c.y;
        EXPECT_EQ(results.elements[0], c.expected) << c.x << " " << c.y;
    }
    const PexaPickRecord& record = world->GetPickRecord();
    EXPECT_EQ(record.result.found, 1);
    EXPECT_NEAR(record.result.u, 0.75f, 1e-4f);
    EXPECT_NEAR(record.result.v, 0.5f, 1e-4f);
    ASSERT_EQ(record.hits.size(), 2u) << "both sprites were drawn under the pointer";

    // A sprite left out of picking lets the pointer through.
    near->SetFlags(near->GetFlags() | kPexaCanvasElementNoPick);
    Pass();
    EXPECT_EQ(results.elements.back(), far);

    // The world's pick request takes the pointer relative to the layer's rectangle too.
    near->SetFlags(near->GetFlags() & ~uint32_t(kPexaCanvasElementNoPick));
    layer->SetAnchors(0, 0, 0, 0);
    layer->SetRectangle(PexaRect{160, 120, 480, 360});
    User32Test::MovePointer(Hwnd(), 325, 240);
    Pass();
    EXPECT_EQ(results.elements.back(), near);
    EXPECT_NEAR(world->GetPickRecord().result.u, 0.75f, 1e-4f);
    near->SetFlags(near->GetFlags() | kPexaCanvasElementNoPick);

    // Two opaque sprites at the same depth: the one drawn first keeps the pick, since only a
    // strictly nearer hit replaces it.
    Sprite* twin = AddSprite(100, 100, 50.0f, {});
    User32Test::MovePointer(Hwnd(), 360, 270);
    Pass();
    ASSERT_EQ(world->GetPickRecord().hits.size(), 2u);
    EXPECT_EQ(world->GetPickRecord().hits[1].element, twin);
    EXPECT_EQ(results.elements.back(), far);
    const User32Test::Frame frame = User32Test::ShownFrame(Hwnd());
    EXPECT_GT(frame.serial, 0u) << "ordinary frames are still shown";
}

TEST_F(Scene, MouseButtonsInsideAreRoutedAndMoveTheFocus)
{
    layer->SetEventFlags(kPexaLayerSendMouseDown | kPexaLayerSendMouseUp);
    Sprite holder;
    holder.focus.SetFocus(true);

    User32Test::PressButton(Hwnd(), 325, 240, 1, true);
    Pass();
    ASSERT_EQ(recorder.layerMessages.size(), 1u);
    EXPECT_EQ(recorder.layerMessages[0], (std::pair<PexaMessageID, PexaElement*>{PexaMsgLayerMouseDown, near}));
    EXPECT_EQ(near->picks, std::vector<bool>{true});
    EXPECT_NEAR(near->lastU, 0.75f, 1e-4f);
    EXPECT_EQ(PexaFocus::GetHolder(), nullptr) << "the sprite did not take the focus: the holder gave it up";

    User32Test::PressButton(Hwnd(), 325, 240, 1, false);
    Pass();
    ASSERT_EQ(recorder.layerMessages.size(), 2u);
    EXPECT_EQ(recorder.layerMessages[1].first, PexaMsgLayerMouseUp);
    EXPECT_EQ(near->picks, (std::vector<bool>{true, false}));

    far->takesFocus = true;
    User32Test::PressButton(Hwnd(), 360, 270, 1, true);
    Pass();
    EXPECT_EQ(recorder.layerMessages.back(), (std::pair<PexaMessageID, PexaElement*>{PexaMsgLayerMouseDown, far}));
    EXPECT_EQ(PexaFocus::GetHolder(), &far->focus) << "an element that answers -608 keeps the focus";
    User32Test::PressButton(Hwnd(), 360, 270, 1, false);
    Pass();

    // Nothing hit: a message without an element, and the focus is given up.
    User32Test::PressButton(Hwnd(), 600, 20, 1, true);
    Pass();
    EXPECT_EQ(recorder.layerMessages.back(), (std::pair<PexaMessageID, PexaElement*>{PexaMsgLayerMouseDown, nullptr}));
    EXPECT_EQ(PexaFocus::GetHolder(), nullptr);
    User32Test::PressButton(Hwnd(), 600, 20, 1, false);
    Pass();

    // Outside the layer's rectangle no -600 is sent.
    layer->SetAnchors(0, 0, 0, 0);
    layer->SetRectangle(PexaRect{0, 0, 320, 240});
    const size_t before = recorder.layerMessages.size();
    User32Test::PressButton(Hwnd(), 500, 400, 1, true);
    Pass();
    EXPECT_EQ(recorder.layerMessages.size(), before);
    User32Test::PressButton(Hwnd(), 500, 400, 1, false);
    Pass();

    // A layer away from the window's corner: the pointer is taken relative to its rectangle,
    // whose right and bottom edges lie outside it.
    layer->SetRectangle(PexaRect{160, 120, 480, 360});
    User32Test::PressButton(Hwnd(), 325, 240, 1, true);
    Pass();
    ASSERT_EQ(recorder.layerMessages.size(), before + 1);
    EXPECT_EQ(recorder.layerMessages.back(), (std::pair<PexaMessageID, PexaElement*>{PexaMsgLayerMouseDown, near}));
    EXPECT_NEAR(near->lastU, 0.75f, 1e-4f);
    User32Test::PressButton(Hwnd(), 325, 240, 1, false);
    Pass();
    const struct {
        int x, y;
        bool inside;
    } edges[] = {{160, 120, true}, {479, 359, true}, {480, 300, false}, {300, 360, false}, {159, 300, false}};
    for (const auto& e : edges) {
        const size_t count = recorder.layerMessages.size();
        User32Test::PressButton(Hwnd(), e.x, e.y, 1, true);
        Pass();
        EXPECT_EQ(recorder.layerMessages.size(), count + (e.inside ? 1 : 0)) << e.x << " " << e.y;
        User32Test::PressButton(Hwnd(), e.x, e.y, 1, false);
        Pass();
    }
}

TEST_F(Scene, SnapshotHoldsTheLastFrame)
{
    Pass();
    PexaCanvas snapshot;
    layer->Snapshot(&snapshot, false);
    ASSERT_EQ(snapshot.GetWidth(), 640);
    ASSERT_EQ(snapshot.GetHeight(), 480);
    snapshot.Lock(1);
    const uint8_t* p = snapshot.GetPixels();
    auto pixel = [&](int x, int y) {
        const uint8_t* q = p + (y * 640 + x) * 4;
        return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
    };
    EXPECT_EQ(pixel(360, 270), 0xFFFFFFFFu) << "the far sprite, white";
    EXPECT_EQ(pixel(10, 10), 0x000000FFu) << "the cleared background, made opaque";
    EXPECT_EQ(pixel(315, 240), 0xFFFFFFFFu) << "the far sprite through the near one's transparent half";
    snapshot.Unlock();
}

// The answer is told every pass; a pick pass runs only when the pointer, an element through
// its setters or a drawn frame changed since the last one.
TEST_F(Scene, APickPassRunsOnlyWhenThePointerOrTheSceneChanged)
{
    PickResults results;
    world->AddListener(&results);
    User32Test::MovePointer(Hwnd(), 325, 240);
    Pass();
    Pass();
    const auto stillPasses = [&](PexaElement* expected, const char* after) {
        const int before = far->pickDraws;
        results.elements.clear();
        for (int i = 0; i < 3; ++i)
            Pass();
        EXPECT_EQ(far->pickDraws, before) << "no pick pass while nothing changes, after " << after;
        EXPECT_EQ(results.elements, std::vector<PexaElement*>(3, expected)) << after;
    };
    stillPasses(near, "the start");

    const struct {
        const char* what;
        std::function<void()> change;
        PexaElement* expected;
    } changes[] = {
        {"the near sprite left out of picking", [&] { near->SetFlags(near->GetFlags() | kPexaCanvasElementNoPick); }, far},
        {"the near sprite picked again", [&] { near->SetFlags(near->GetFlags() & ~uint32_t(kPexaCanvasElementNoPick)); }, near},
        {"the pointer moved", [&] { User32Test::MovePointer(Hwnd(), 360, 270); }, far},
        {"the far sprite moved away", [&] { far->SetPosition(200.0f, 0.0f, 50.0f); }, nullptr},
        {"the far sprite back", [&] { far->SetPosition(0.0f, 0.0f, 50.0f); }, far},
        {"the button pressed", [&] { User32Test::PressButton(Hwnd(), 360, 270, 1, true); }, far},
    };
    for (const auto& c : changes) {
        const int before = far->pickDraws;
        results.elements.clear();
        c.change();
        Pass();
        EXPECT_GT(far->pickDraws, before) << c.what;
        ASSERT_FALSE(results.elements.empty()) << c.what;
        EXPECT_EQ(results.elements.back(), c.expected) << c.what;
        Pass();  // the frame that showed the change may be picked once more
        stillPasses(c.expected, c.what);
    }
    User32Test::PressButton(Hwnd(), 360, 270, 1, false);
    Pass();

    // Deleted under a still pointer: its answer is not told again.
    delete far;
    far = nullptr;
    results.elements.clear();
    Pass();
    ASSERT_FALSE(results.elements.empty());
    EXPECT_EQ(results.elements.back(), nullptr);
}

// What a pick finds may hang on state no frame shows: a top supervisor that answers the world's
// pick by a ray through the pointer against its solids (as a game's own answer may) finds what
// their collision modes let it, and a layer answers only while it has a window. The last answer
// is told again only while none of that changed.
TEST_F(Scene, AnswersFollowWhatNoFrameShows)
{
    class Ball : public PexaElement {
    public:
        bool GetBoundingSphere(PexaCollisionSphere& s) override
        {
            s = PexaCollisionSphere{PexaVector3(0, 0, 0), 30.0f};
            return true;
        }
    };
    class RayAnswer : public PexaSupervisor {
    public:
        void ListenToMessage(PexaMessageID id, void* data) override
        {
            if (id != PexaMsgPickRequest)
                return;
            ++requests;
            auto* record = static_cast<PexaPickRecord*>(data);
            record->answered = 1;
            record->kind = 0;
            record->result = PexaPickHit();
            const PexaVector3 from(record->screenX, record->screenY, -1000.0f), to(record->screenX, record->screenY, 1000.0f);
            for (PexaElement* e : solids) {
                int32_t kind = 0;
                float distance = 0.0f;
                if (e->HitByRay(from, to, kind, distance)) {
                    record->kind = 1;
                    record->result.element = e;
                    break;
                }
            }
        }
        std::vector<PexaElement*> solids;
        int requests = 0;
    } answer;
    auto* ball = new Ball;
    ball->SetPosition(325.0f, 240.0f, 0.0f);
    ball->SetCollisionMode(kPexaCollisionBoundingSphere);
    world->AddElement(ball);
    answer.solids.push_back(ball);
    PexaSupervisor::SetTopSupervisor(&answer);
    PickResults results;
    world->AddListener(&results);
    User32Test::MovePointer(Hwnd(), 325, 240);
    Pass();
    Pass();

    const struct {
        const char* what;
        std::function<void()> change;
        PexaElement* expected;
    } changes[] = {
        {"nothing", [] {}, ball},
        {"the ball no longer collides", [&] { ball->SetCollisionMode(kPexaCollisionNone); }, nullptr},
        {"the ball collides again", [&] { ball->SetCollisionMode(kPexaCollisionBoundingSphere); }, ball},
        {"nothing again", [] {}, ball},
    };
    for (const auto& c : changes) {
        c.change();
        results.elements.clear();
        for (int i = 0; i < 3; ++i)
            Pass();
        EXPECT_EQ(results.elements, std::vector<PexaElement*>(3, c.expected)) << c.what;
    }
    const int requests = answer.requests;
    Pass();
    EXPECT_EQ(answer.requests, requests) << "a still scene is answered again without asking";

    // The layer answers while it has a window; frames go on without it once it has none.
    PexaSupervisor::SetTopSupervisor(layer);
    ball->SetPosition(0.0f, 0.0f, 0.0f);  // a change: the layer is asked at the next pass
    for (int i = 0; i < 3; ++i)
        Pass();
    results.elements.clear();
    Pass();
    ASSERT_EQ(results.elements, std::vector<PexaElement*>{near});
    layer->DetachWindow();
    results.elements.clear();
    for (int i = 0; i < 3; ++i)
        Pass();
    EXPECT_TRUE(results.elements.empty()) << "a layer without a window answers nothing";
    world->RemoveListener(&results);
}

TEST_F(Scene, AFrameLikeTheLastIsNeitherCopiedNorShownAgain)
{
    Pass();
    Pass();
    const User32Test::Frame first = User32Test::ShownFrame(Hwnd());
    ASSERT_GT(first.serial, 0u);
    const bool flipped = engine->IsFlipped();
    for (int i = 0; i < 3; ++i)
        Pass();
    EXPECT_EQ(User32Test::ShownFrame(Hwnd()).serial, first.serial) << "nothing changed: nothing handed to the window";
    EXPECT_EQ(engine->IsFlipped(), flipped) << "nor a page flipped";

    near->SetPosition(200.0f, 0.0f, 10.0f);  // off the far sprite, onto the black
    Pass();
    const User32Test::Frame moved = User32Test::ShownFrame(Hwnd());
    EXPECT_GT(moved.serial, first.serial);
    EXPECT_NE(moved.bytes, first.bytes);
    Pass();
    Pass();
    EXPECT_EQ(User32Test::ShownFrame(Hwnd()).serial, moved.serial);

    // Another program takes the screen and gives it back: the frame is copied and shown again
    // though nothing in it changed.
    DDrawTest::LoseSurfaces();
    Pass();
    Pass();
    const User32Test::Frame back = User32Test::ShownFrame(Hwnd());
    EXPECT_GT(back.serial, moved.serial);
    EXPECT_EQ(back.bytes, moved.bytes);
}

// What the window shows is the layer's frame after every pass, while copies carry only what
// changed since the page they go to was last copied into: a sprite wandering with 0, 1 or 2
// still passes between its steps (each page is two copies behind), then the screen lost.
TEST_F(Scene, TheWindowShowsEveryFrameThoughCopiesCarryOnlyWhatChanged)
{
    const auto shownIsFrame = [&](const char* when) {
        PexaCanvas frame;
        layer->Snapshot(&frame, false);
        const User32Test::Frame shown = User32Test::ShownFrame(Hwnd());
        ASSERT_EQ(shown.width, 640);
        ASSERT_EQ(shown.bpp, 16);
        frame.Lock(1);
        const uint8_t* p = frame.GetPixels();
        int wrong = 0;
        for (int i = 0; i < 640 * 480; ++i) {
            const uint16_t w = static_cast<uint16_t>(shown.bytes[2 * i] | shown.bytes[2 * i + 1] << 8);
            const uint8_t* q = p + 4 * i;
            if (((w >> 10) & 31) != q[0] >> 3 || ((w >> 5) & 31) != q[1] >> 3 || (w & 31) != q[2] >> 3)
                ++wrong;
        }
        frame.Unlock();
        EXPECT_EQ(wrong, 0) << when;
    };
    Pass();
    Pass();
    shownIsFrame("the first frames");
    const struct {
        float x, y;
        int still;
    } steps[] = {{-200, 100, 0}, {-150, 100, 0}, {120, -90, 1}, {-250, 0, 0}, {0, 150, 2}, {200, 200, 0},
                 {210, 205, 1}, {-300, -200, 0}, {0, 0, 2}};
    for (const auto& step : steps) {
        near->SetPosition(step.x, step.y, 10.0f);
        Pass();
        shownIsFrame("after a step");
        for (int i = 0; i < step.still; ++i) {
            Pass();
            shownIsFrame("after a still pass");
        }
    }
    DDrawTest::LoseSurfaces();
    near->SetPosition(100.0f, 100.0f, 10.0f);
    for (int i = 0; i < 3; ++i)
        Pass();
    shownIsFrame("after the screen came back");
}

TEST_F(Scene, ButtonDownInsideTakesTheTopSupervisorRole)
{
    layer->SetEventFlags(kPexaLayerTakeTop);
    layer->SetAnchors(0, 0, 0, 0);
    layer->SetRectangle(PexaRect{0, 0, 320, 240});
    PexaSupervisor::SetTopSupervisor(&recorder);
    User32Test::PressButton(Hwnd(), 500, 400, 1, true);
    Pass();
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), &recorder);
    User32Test::PressButton(Hwnd(), 500, 400, 1, false);
    User32Test::PressButton(Hwnd(), 100, 100, 1, true);
    Pass();
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), static_cast<PexaSupervisor*>(layer));
}
