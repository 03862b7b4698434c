/*
 * Drives the chain of video engine, renderer, render target and render port through creation,
 * refresh and deletion, and checks what is announced and in which order. The fixture owns a window
 * and a video engine; linking creates the renderer, and targets and ports are then created beneath
 * it and deleted with it. Recorder logs the messages, so an order of teardown can be compared as
 * one string of ids. In the refresh test a clock tick reaches TestPort's RenderFrame, which
 * broadcasts its pipeline to a Drawer, which in turn renders one element into it.
 */
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Engines/PexaEngineImplementationMaster.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/World/PexaElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The data pointer is kept for comparison alone. By the time a test looks at it the sender may
// already be deleted, so it must not be dereferenced.
struct Message {
    PexaMessageID id;
    void* data;
};

class Recorder : public PexaListener {
public:
    void ListenToMessage(PexaMessageID id, void* data) override { log.push_back(Message{id, data}); }
    std::vector<Message> log;
    // Joins the ids with single spaces and none at the ends, giving for example "-703 -701 -703";
    // an empty log gives an empty string.
    std::string Ids() const
    {
        std::string s;
        for (const Message& m : log) {
            if (!s.empty())
                s += ' ';
            s += std::to_string(m.id);
        }
        return s;
    }
};

// A video engine that links renderers the way the display engines do: the current renderer
// goes first, a software renderer is made for kind 5, and -703 follows every link.
class TestVideoEngine : public PexaVideoEngine {
public:
    explicit TestVideoEngine(PexaEngineOwner* owner) : PexaVideoEngine(kPexaEngineDirectX, owner) {}
    // Unlinks here, while this class's overrides are still in force; once this body has ended, a
    // message from the dying renderer would no longer reach the ListenToMessage below.
    ~TestVideoEngine() override { UnlinkRenderer(); }
    // The old renderer is deleted before the new one is built. A null definition or a kind other
    // than 5 therefore leaves no renderer, yet the message is still sent.
    void LinkRenderer(const PexaRendererDef* definition, int32_t flag) override
    {
        UnlinkRenderer();
        if (definition && definition->kind == kPexaRendererSoftware)
            mRenderer = new PexaPXTRenderer(this, definition, flag);
        // The cast fixes which pointer type becomes void*, so a receiver has to cast back to
        // PexaVideoEngine*.
        BroadcastMessage(PexaMsgRendererLinked, static_cast<PexaVideoEngine*>(this));
    }
    void UnlinkRenderer() override
    {
        // Deletion comes before the reset because the renderer sends -701 while it dies, and
        // ListenToMessage compares that sender with mRenderer. Clearing the pointer first would
        // leave gone at 0.
        delete mRenderer;
        mRenderer = nullptr;
    }
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgRendererGone && data == mRenderer)
            ++gone;
    }
    void Flip() override { ++flips; }
    int32_t flips = 0;
    int32_t gone = 0;
};

// The pipeline a port hands to its layers: it answers the renderer's pick request.
class StandInPipeline : public PexaRenderPipeline {
public:
    explicit StandInPipeline(PexaRenderer* renderer) : renderer(renderer) {}
    int32_t GetKind() override { return kPexaPipelineSoftware; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = PexaRect{0, 0, 640, 480};
        return out;
    }
    // Asks the renderer at the time of the call, so a pipeline built before a pick pass still
    // reports it.
    PexaPickRecord* GetPickMode() override { return renderer->GetPickRequest(); }
    PexaRenderer* renderer;
};

// A port that draws its frame the way the software port does: its listeners draw into its
// pipeline on -606.
class TestPort : public PexaRenderPort {
public:
    // The frames vector is borrowed and must outlive the drawing, while the name is copied into
    // the port.
    TestPort(PexaRenderTarget* target, std::vector<std::string>* frames, const char* name)
        : PexaRenderPort(target), pipeline(target->GetRenderer()), frames(frames), name(name)
    {
    }
    void RenderFrame() override
    {
        // A frame drawn during a pick pass is logged with a star, "a1*" instead of "a1", which
        // lets one list show both the order and the pass.
        PexaPickRecord* pick = GetTarget()->GetRenderer()->GetPickRequest();
        frames->push_back(name + (pick ? "*" : ""));
        BroadcastMessage(PexaMsgRenderPortDraw, &pipeline);
    }
    StandInPipeline pipeline;
    std::vector<std::string>* frames;
    std::string name;
};

// Draws one element into every pipeline it is given, as a layer draws its world.
class Drawer : public PexaListener {
public:
    // Logs element 12 of the matrix, where the x position arrives: with an identity parent and
    // position 12 it holds 12.0. The length of xs is the number of draws.
    class Logged : public PexaElement {
    public:
        void Draw(PexaRenderPipeline*, const PexaMatrix& m, const PexaMatrix&, const PexaMatrix&, void*, int32_t) override
        {
            xs.push_back(m.m[12]);
        }
        std::vector<float> xs;
    };
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        // A port also announces its deletion to its listeners, with itself as data, so the cast
        // below holds for the draw message alone.
        if (id != PexaMsgRenderPortDraw)
            return;
        const PexaMatrix identity;
        PexaMatrix m;
        element.ApplyLocalTransform(identity, m);
        element.Render(static_cast<PexaRenderPipeline*>(data), m, identity, identity, nullptr, nullptr, 0);
    }
    Logged element;
};

// The window is declared before the engine that points to it, so it is destroyed after the engine.
class RendererChain : public ::testing::Test {
protected:
    PexaRendererDef software = PexaPXTRenderer::GetDefinition();
    PexaEngineOwner window;
    TestVideoEngine engine{&window};
};

}  // namespace

TEST_F(RendererChain, SoftwareDefinitionAndNewObjects)
{
    EXPECT_EQ(software.kind, 5);
    EXPECT_EQ(software.name, "Pexa Toolkit");
    EXPECT_EQ(software.capabilities, 0x1CCu);
    EXPECT_EQ(software.zBufferDepths, 2);
    EXPECT_EQ(software.renderDepths, 0x1Du);

    engine.LinkRenderer(&software, 0);
    auto* renderer = static_cast<PexaPXTRenderer*>(engine.GetLinkedRenderer());
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->HasZBuffer());
    EXPECT_EQ(renderer->GetPickRequest(), nullptr);
    PexaRenderTarget* target = renderer->CreateTarget();
    EXPECT_EQ(target->GetEngineID(), 5);
    EXPECT_EQ(target->GetRenderer(), renderer);
    EXPECT_EQ(target->GetWindow(), nullptr);
    EXPECT_EQ(window.CountEngines(), 2) << "the target stands in the window's engine list beside the video engine";
    PexaRenderPort* port = target->CreatePort();
    EXPECT_EQ(port->GetViewportRect(), (PexaRect{0, 0, 0, 0}));
    port->SetViewportRect(PexaRect{1, 2, 3, 4});
    EXPECT_EQ(port->GetViewportRect(), (PexaRect{1, 2, 3, 4}));

    // This renderer is not linked to the engine, so relinking leaves its target alone. The
    // window's list holds three entries here, the engine and two targets, and falls to two when
    // the linked renderer goes.
    PexaRenderer plain(&engine, &software, 0);
    EXPECT_EQ(plain.CreateTarget()->GetEngineID(), 0);

    engine.LinkRenderer(&software, 1);
    EXPECT_TRUE(static_cast<PexaPXTRenderer*>(engine.GetLinkedRenderer())->HasZBuffer());
    EXPECT_EQ(window.CountEngines(), 2) << "the first renderer's target went with it; the plain one's stays";
}

TEST_F(RendererChain, LinkingTwiceDeletesTheFirstRendererFirst)
{
    Recorder recorder;
    engine.AddListener(&recorder);
    engine.LinkRenderer(&software, 0);
    PexaRenderer* first = engine.GetLinkedRenderer();
    // One recorder hears both the engine and the renderer, which puts their messages into a single
    // order: link, renderer gone, link.
    first->AddListener(&recorder);
    engine.LinkRenderer(&software, 0);
    EXPECT_EQ(recorder.Ids(), "-703 -701 -703");
    EXPECT_EQ(recorder.log[1].data, first);
    EXPECT_EQ(engine.gone, 1) << "the video engine hears its renderer go";

    PexaRendererDef unknown;
    unknown.kind = 7;
    engine.LinkRenderer(&unknown, 0);
    EXPECT_EQ(engine.GetLinkedRenderer(), nullptr);
    EXPECT_EQ(recorder.log.back().id, PexaMsgRendererLinked) << "an unknown kind links nothing, and says so";
}

TEST_F(RendererChain, TeardownOrder)
{
    engine.LinkRenderer(&software, 0);
    PexaRenderer* renderer = engine.GetLinkedRenderer();
    Recorder recorder;
    renderer->AddListener(&recorder);
    // Lists the expected senders in step with the ids. Each target is entered twice, before its
    // ports for -700 and after them for -350, so the list has 1 + 2 * 4 = 9 entries.
    std::vector<void*> order{renderer};
    for (int t = 0; t < 2; ++t) {
        PexaRenderTarget* target = renderer->CreateTarget();
        target->AddListener(&recorder);
        order.push_back(target);
        for (int p = 0; p < 2; ++p) {
            PexaRenderPort* port = target->CreatePort();
            port->AddListener(&recorder);
            order.push_back(port);
        }
        order.push_back(target);
    }
    // A texture made for the first target goes with it.
    PexaEngineImplementationMaster canvas;
    // No pointer is kept, because deleting the target also deletes this object; the canvas count
    // of 0 below proves it.
    new PexaEngineImplementation(renderer->GetTargets().front(), &canvas);
    engine.UnlinkRenderer();

    EXPECT_EQ(recorder.Ids(), "-701 -700 -702 -702 -350 -700 -702 -702 -350");
    // Has to stop the test on a mismatch, since the loop indexes both vectors by the same i.
    ASSERT_EQ(recorder.log.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(recorder.log[i].data, order[i]) << "each message carries its sender: " << i;
    EXPECT_EQ(canvas.CountImplementations(), 0);
    EXPECT_EQ(window.CountEngines(), 1);
}

TEST_F(RendererChain, DeletingOnePortOrTargetLeavesTheRest)
{
    engine.LinkRenderer(&software, 0);
    PexaRenderer* renderer = engine.GetLinkedRenderer();
    PexaRenderTarget* a = renderer->CreateTarget();
    PexaRenderTarget* b = renderer->CreateTarget();
    PexaRenderPort* p1 = a->CreatePort();
    PexaRenderPort* p2 = a->CreatePort();
    // Deleted directly, not through its target, so the port has to take itself off the target's
    // list.
    delete p1;
    ASSERT_EQ(a->CountPorts(), 1);
    EXPECT_EQ(a->GetPorts().front(), p2);
    delete a;
    ASSERT_EQ(renderer->CountTargets(), 1);
    EXPECT_EQ(renderer->GetTargets().front(), b);
}

TEST_F(RendererChain, RefreshDrawsEveryPortAndFlipsOutsidePickPasses)
{
    engine.LinkRenderer(&software, 0);
    PexaRenderer* renderer = engine.GetLinkedRenderer();
    std::vector<std::string> frames;
    Drawer drawer;
    drawer.element.SetPosition(12, 0, 0);
    const char* names[2][2] = {{"a1", "a2"}, {"b1", "b2"}};
    for (auto& pair : names) {
        PexaRenderTarget* target = renderer->CreateTarget();
        for (const char* name : pair)
            (new TestPort(target, &frames, name))->AddListener(&drawer);
    }

    PexaRenderClock* clock = PexaRenderClock::Get();
    ASSERT_NE(clock, nullptr);
    clock->DoPeriodical();
    EXPECT_EQ(frames, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    EXPECT_EQ(engine.flips, 2) << "one flip a software target";
    EXPECT_EQ(drawer.element.xs, (std::vector<float>(4, 12.0f))) << "each port's layer drew the element";

    int pick = 0;
    // Only the frames are cleared. Flips and xs keep their totals, so finding 2 and 4 again shows
    // that the pick pass added nothing.
    frames.clear();
    PexaRenderClock::SetPickPass(reinterpret_cast<PexaPickRecord*>(&pick));
    clock->DoPeriodical();
    // The pick pass is static state of the clock class and would otherwise reach later ticks and
    // tests.
    PexaRenderClock::SetPickPass(nullptr);
    EXPECT_EQ(frames, (std::vector<std::string>{"a1*", "a2*", "b1*", "b2*"}));
    EXPECT_EQ(engine.flips, 2) << "a pick pass shows nothing";
    EXPECT_EQ(drawer.element.xs.size(), 4u) << "the element is not drawn while picking";
    EXPECT_EQ(renderer->GetPickRequest(), nullptr);

    engine.UnlinkRenderer();
    frames.clear();
    // Ticks once more after the deletion, since a renderer still registered with the clock would
    // be called here.
    clock->DoPeriodical();
    EXPECT_TRUE(frames.empty()) << "a deleted renderer no longer hears the clock";
}
