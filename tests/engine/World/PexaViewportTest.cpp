/*
 * Draws one viewport into a pipeline that records its calls, and checks the recorded text and
 * matrices instead of pixels. The fixture links the viewport to a world, and test elements added
 * to that world write their ids into a shared log as they are drawn. Pipeline calls show the
 * clears, depth state and projection of a pass, while the element log shows draw order. Both
 * records pile up over draws, so a test clears the one it reads before drawing again.
 */
#include "ElementTestSupport.h"
#include "WorldTestSupport.h"

#include "engine/World/PexaLayer.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The calls of a pipeline log up to the first element draw (or the end).
std::string Prologue(const LogPipeline& p)
{
    std::string out;
    for (const std::string& c : p.calls) {
        // A pass over an empty world still ends in Flush, so the cut is needed even where no
        // element exists.
        if (c == "Flush")
            break;
        out += (out.empty() ? "" : ", ") + c;
    }
    return out;
}

class Viewport : public ::testing::Test {
protected:
    Viewport() { viewport->LinkToWorld(&world); }
    // Elements hold the address of the log, which as a later member is destroyed before the world;
    // deleting them here keeps that address valid for their whole life.
    ~Viewport() override { world.DeleteChildren(); }
    LoggingElement* Add(int32_t id, float z, uint32_t flags = 0)
    {
        auto* e = new LoggingElement(id, &log);
        e->SetPosition(0.0f, 0.0f, z);
        e->SetFlags(flags);
        world.AddElement(e);
        return e;
    }
    PexaWorld world;
    PexaViewport* viewport = new PexaViewport;  // the world's
    std::vector<DrawRecord> log;
    LogPipeline pipeline;
    const PexaRect rect{0, 0, 200, 100};
};

}  // namespace

// Bit 0x4 enables the pass, 0x1 clears depth and 0x2 clears colour. With both clears and no
// rectangle one Clear serves; a rectangle on either splits them into ClearColour and ClearZBuffer.
// Depth writing is switched on before a depth clear, and the pass's own state is set after it.
TEST_F(Viewport, ClearsAndDepthStateByFlags)
{
    struct Case {
        uint32_t flags;
        int rects;  // 1 a z-clear rectangle, 2 a colour-clear rectangle
        std::string calls;
    } cases[] = {
        {0x4, 0, "SetProjectionMatrix, SetZWrite 0, SetZTest 0, SetZFunc 2, LockFillMode 0, SetAmbientLight"},
        {0x7, 0, "SetProjectionMatrix, SetZWrite 1, Clear, SetZWrite 0, SetZTest 0, SetZFunc 2, LockFillMode 0, SetAmbientLight"},
        {0x1F, 1, "SetProjectionMatrix, ClearColour, SetZWrite 1, ClearZBuffer, SetZWrite 1, SetZTest 1, SetZFunc 2, "
                  "LockFillMode 0, SetAmbientLight"},
        {0x1F, 2, "SetProjectionMatrix, ClearColour, SetZWrite 1, ClearZBuffer, SetZWrite 1, SetZTest 1, SetZFunc 2, "
                  "LockFillMode 0, SetAmbientLight"},
        {0x6, 0, "SetProjectionMatrix, ClearColour, SetZWrite 0, SetZTest 0, SetZFunc 2, LockFillMode 0, SetAmbientLight"},
        {0x3, 0, ""},  // the pass is not enabled
    };
    for (const Case& c : cases) {
        viewport->firstPassFlags = c.flags;
        // Rectangles left from the case before would split the clears of this one.
        viewport->zClearRect.reset();
        viewport->colourClearRect.reset();
        if (c.rects == 1)
            viewport->zClearRect = PexaRect{1, 2, 3, 4};
        if (c.rects == 2)
            viewport->colourClearRect = PexaRect{1, 2, 3, 4};
        pipeline.calls.clear();
        viewport->Draw(&pipeline, rect, PexaMatrix());
        EXPECT_EQ(Prologue(pipeline), c.calls) << c.flags;
    }
    viewport->firstPassFlags = 0x4;
    viewport->fillModeLocked = true;
    viewport->fillMode = 1;
    pipeline.calls.clear();
    const uint32_t frames = PexaViewport::GetFrameCounter();
    viewport->Draw(&pipeline, rect, PexaMatrix());
    // The locked mode is set just before the lock, taking index 4, where an unlocked pass has
    // LockFillMode 0.
    EXPECT_EQ(pipeline.calls[4], "SetFillMode 1");
    EXPECT_EQ(pipeline.calls[5], "LockFillMode 1");
    EXPECT_EQ(pipeline.calls.back(), "Flush");
    EXPECT_EQ(PexaViewport::GetFrameCounter(), frames + 1);
}

TEST_F(Viewport, OrthographicProjectionAndProjectedPoints)
{
    viewport->projectionMode = kPexaProjectionOrthographic;
    viewport->nearZ = -100.0f;
    viewport->farZ = 100.0f;
    PexaMatrix m;
    // Scales are 2/200 across and 2/100 up. With false, depth -100 to 100 maps to -1 to 1, hence
    // 2/200 and no offset.
    viewport->GetProjection(false, m, 200.0f, 100.0f);
    EXPECT_EQ(m.kind, kPexaMatrixScaleTranslation);
    EXPECT_FLOAT_EQ(m.m[0], 0.01f);
    EXPECT_FLOAT_EQ(m.m[5], 0.02f);
    EXPECT_FLOAT_EQ(m.m[10], 0.01f);
    EXPECT_FLOAT_EQ(m.m[14], 0.0f);
    // With true the same depths map to 0 to 1: z = -100 gives -0.5 + 0.5 = 0, and z = 100 gives 1.
    viewport->GetProjection(true, m, 200.0f, 100.0f);
    EXPECT_FLOAT_EQ(m.m[10], 0.005f);
    EXPECT_FLOAT_EQ(m.m[14], 0.5f);

    PexaLayer layer(nullptr);  // without a window its rectangle is empty
    layer.SetPosition(10.0f, 0.0f, 0.0f);
    float x = 0.0f, y = 0.0f;
    EXPECT_FALSE(viewport->ProjectPoint(&layer, PexaVector3(10.0f, 0.0f, 0.0f), x, y));
    EXPECT_FALSE(viewport->ProjectPoint(nullptr, PexaVector3(0.0f, 0.0f, 0.0f), x, y));
}

TEST_F(Viewport, PickPassNarrowsToThePointerWithoutClears)
{
    Add(1, 0.0f);
    viewport->projectionMode = kPexaProjectionOrthographic;
    viewport->nearZ = -100.0f;
    viewport->farZ = 100.0f;
    viewport->firstPassFlags = 0x7;
    PexaPickRecord record;
    record.x = 150.0f;  // 50 right of the centre, 25 above it
    record.y = 25.0f;
    // A record on the pipeline is what turns the following Draw calls into pick passes.
    pipeline.pick = &record;
    viewport->Draw(&pipeline, rect, PexaMatrix());
    EXPECT_EQ(pipeline.calls[0], "SetProjectionMatrix");
    EXPECT_EQ(pipeline.calls[1], "SetZWrite 0") << "no clears in a pick pass";
    // 150 of 200 pixels gives 150/100 - 1 = 0.5; y counts downwards, so 25 of 100 gives 1 - 25/50
    // = 0.5.
    EXPECT_FLOAT_EQ(record.normalX, 0.5f);
    EXPECT_FLOAT_EQ(record.normalY, 0.5f);
    // The pointer's point lands on the centre of the narrowed space; half a pixel off, on its edge.
    float px = 50.0f, py = 25.0f, pz = 0.0f, pw = 1.0f;
    pipeline.projection.Transform(px, py, pz, pw);
    EXPECT_NEAR(px, 0.0f, 1e-4f);
    EXPECT_NEAR(py, 0.0f, 1e-4f);
    // A quarter unit is 0.0025 across and 0.005 up in the plain projection; narrowing enlarges
    // these 400 and 200 times, to 1.
    float qx = 50.25f, qy = 25.25f, qz = 0.0f, qw = 1.0f;
    pipeline.projection.Transform(qx, qy, qz, qw);
    EXPECT_NEAR(qx, 1.0f, 1e-4f);
    EXPECT_NEAR(qy, 1.0f, 1e-4f);
    EXPECT_EQ(viewport->projection.kind, kPexaMatrixScaleTranslation) << "elements see the plain projection";
    EXPECT_TRUE(log.empty()) << "the base element is not drawn in pick passes";

    viewport->firstPassFlags |= kPexaViewNoPick;
    pipeline.calls.clear();
    viewport->Draw(&pipeline, rect, PexaMatrix());
    EXPECT_TRUE(pipeline.calls.empty());
}

TEST_F(Viewport, BatchesDrawByDepthAndSecondPassAfterwards)
{
    Add(1, 5.0f);
    Add(2, -3.0f);
    Add(3, 9.0f, kPexaElementSecondPass);
    Add(4, 1.0f);
    viewport->firstPassFlags = 0x4 | kPexaViewBatch;
    viewport->secondPassFlags = 0x4 | kPexaViewZTest;  // no reverse, no batch
    viewport->Draw(&pipeline, rect, PexaMatrix());
    EXPECT_EQ(Ids(log), "2 4 1 3") << "ascending depth, then the second pass";
    EXPECT_EQ(log.back().pass, 1);

    log.clear();
    // The reverse bit sits in the second pass's flags, yet it turns round the first pass's batch:
    // depths 5, 1, -3. Element 3 still comes last.
    viewport->secondPassFlags = 0x34;  // reverse
    viewport->Draw(&pipeline, rect, PexaMatrix());
    EXPECT_EQ(Ids(log), "1 4 2 3");

    log.clear();
    viewport->firstPassFlags = 0x4;
    // Element 3 belongs to the second pass alone, so it is not drawn at all.
    viewport->secondPassFlags = 0;  // no second pass
    viewport->Draw(&pipeline, rect, PexaMatrix());
    EXPECT_EQ(Ids(log), "1 2 4") << "without a batch in list order";
}
