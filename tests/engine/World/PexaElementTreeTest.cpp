/*
 * Covers how elements are linked, searched, hidden and drawn. An element can be held by a parent's
 * or a world's child list and, at the top level, by a viewport as well; the tests move and delete
 * elements and check that these links stay in step. Drawing goes through Render in up to two
 * passes, where marks left by the first pass decide whether and where the second one goes. Logging
 * elements note each draw in a shared list, so that order, pass and matrix can be compared.
 */
#include "ElementTestSupport.h"

#include "engine/World/PexaRenderBatch.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ElementTree : public ::testing::Test {
protected:
    // Runs after the locals of a test are gone, so each element must have been deleted by then, by
    // its parent, its world or the test itself.
    void TearDown() override { EXPECT_EQ(LoggingElement::sAlive, 0) << "elements leaked"; }
};

// Renders a top-level element in both passes, as a viewport does.
void RenderBothPasses(PexaElement& top, PexaRenderPipeline* pipeline, const PexaMatrix& projection = PexaMatrix(),
                      PexaRenderBatch* batch = nullptr)
{
    const PexaMatrix identity;
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The marks are cleared before the first pass, which sets them again for elements left to
        // the second. If they are still 0 afterwards, nothing waits and the second pass is
        // skipped.
        if (pass == 0)
            top.SetRenderMarks(0);
        else if (top.GetRenderMarks() == 0)
            break;
        PexaMatrix m;
        top.ApplyLocalTransform(identity, m);
        top.Render(pipeline, m, identity, projection, nullptr, batch, pass);
    }
}

}  // namespace

TEST_F(ElementTree, LinkingSetsWorldParentAndViewport)
{
    TestWorld world;
    TestViewport first, last;
    world.viewports = {&first, &last};

    auto* top = new LoggingElement(1);
    auto* child = new LoggingElement(2);
    auto* grandchild = new LoggingElement(3);
    // The subtree is put together before it meets the world, so linking the top element has to
    // carry the world down two levels.
    child->AddElement(grandchild);
    top->AddElement(child);
    top->LinkToWorld(&world);

    EXPECT_EQ(world.CountChildren(), 1);
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), top);
    EXPECT_EQ(grandchild->GetWorld(), &world) << "the world is set on the whole subtree";
    EXPECT_EQ(top->GetViewport(), &last) << "a new top-level element joins the last viewport";
    EXPECT_EQ(last.CountElements(), 1);

    child->JoinViewport(&first);
    EXPECT_EQ(child->GetViewport(), nullptr) << "children are drawn through their parents";
    EXPECT_EQ(first.CountElements(), 0);

    // Moving the subtree under another top-level element takes it out of the world's list.
    auto* other = new LoggingElement(4);
    world.AddElement(other);
    // Adding an element that already has a parent moves it: the old parent's list loses it without
    // an Unlink by the caller.
    other->AddElement(child);
    EXPECT_EQ(top->CountChildren(), 0);
    EXPECT_EQ(other->CountChildren(), 1);

    // After Unlink no list owns the subtree, so the test has to delete it. What is left alive then
    // is top and other.
    child->Unlink();
    EXPECT_EQ(child->GetWorld(), nullptr);
    EXPECT_EQ(grandchild->GetWorld(), nullptr);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(other->CountChildren(), 0);
    delete child;  // takes the grandchild with it
    EXPECT_EQ(LoggingElement::sAlive, 2);

    // Both top and other were in the last viewport, so one element remains there and one in the
    // world.
    delete top;  // leaves the world and its viewport
    EXPECT_EQ(last.CountElements(), 1);
    EXPECT_EQ(world.CountChildren(), 1);
}

TEST_F(ElementTree, ViewportAndWorldLetGoOfTheirElements)
{
    // Held by pointers so that the order of destruction can be chosen: the viewport goes first
    // while its element lives on, then the world, which deletes the element and its child.
    auto world = std::make_unique<TestWorld>();
    auto viewport = std::make_unique<TestViewport>();
    world->viewports = {viewport.get()};
    auto* a = new LoggingElement(1);
    a->AddElement(new LoggingElement(2));
    world->AddElement(a);
    viewport.reset();
    // The list holds a plain pointer to the viewport just deleted, so it is emptied by hand.
    world->viewports.clear();
    EXPECT_EQ(a->GetViewport(), nullptr);
    world.reset();
    EXPECT_EQ(LoggingElement::sAlive, 0);
}

TEST_F(ElementTree, FindElementIsDepthFirstInListOrder)
{
    PexaElement root;
    auto* a = new LoggingElement(5);
    auto* a1 = new LoggingElement(7);
    auto* b = new LoggingElement(7);
    auto* b1 = new LoggingElement(0);
    root.AddElement(a);
    a->AddElement(a1);
    root.AddElement(b);
    b->AddElement(b1);
    EXPECT_EQ(root.FindElement(7), a1) << "a's subtree is searched before b";
    // The root also has the default id 0 but is not the answer: the search covers what lies below
    // the element it is called on.
    EXPECT_EQ(root.FindElement(0), b1) << "ids default to 0";
    EXPECT_EQ(root.FindElement(9), nullptr);
    EXPECT_EQ(root.GetMemorySize(), 56 * 5);
}

TEST_F(ElementTree, HideAndPauseCount)
{
    PexaElement parent;
    auto* child = new LoggingElement;
    parent.AddElement(child);
    // Hiding is counted, not switched: two calls with true and one with false leave 1, and a
    // second false is needed before the subtree shows again.
    parent.Hide(true);
    parent.Hide(true);
    parent.Hide(false);
    EXPECT_EQ(parent.GetHideCounter(), 1);
    EXPECT_FALSE(child->IsVisible()) << "an ancestor's counter hides";
    parent.SetFlags(kPexaElementRenderHidden);
    EXPECT_FALSE(parent.IsVisible()) << "flag 0x1 does not make an element visible";
    parent.Hide(false);
    EXPECT_TRUE(child->IsVisible());
    child->Pause(true);
    child->Pause(true);
    child->Pause(false);
    EXPECT_EQ(child->GetPauseCounter(), 1);

    parent.SetPosition(1, 2, 3);
    parent.SetElementID(4);
    // Clear deletes the children as well as resetting the fields, so child must not be used after
    // this.
    parent.Clear();
    EXPECT_EQ(parent.CountChildren(), 0);
    EXPECT_EQ(parent.GetFlags(), 0u);
    EXPECT_EQ(parent.GetElementID(), 0);
    EXPECT_EQ(parent.GetPosition().x, 0.0f);
}

TEST_F(ElementTree, RenderOrderHiddenSubtreesAndSecondPass)
{
    struct Case {
        const char* what;
        uint32_t rootFlags;
        int32_t rootHide;
        uint32_t childFlags;
        const char* firstPass;
        const char* secondPass;
    };
    // The root is 1 and its children are 2 and 3, in list order. An empty string means that
    // nothing was drawn in that pass.
    const Case cases[] = {
        {"children first by default", 0, 0, 0, "2 3 1", ""},
        {"0x800 draws the element before its children", kPexaElementDrawBeforeChildren, 0, 0, "1 2 3", ""},
        {"hidden without 0x1: nothing of the subtree", 0, 1, 0, "", ""},
        {"hidden with 0x1: children only", kPexaElementRenderHidden, 1, 0, "2 3", ""},
        {"0x8 on a child: drawn in the second pass only", 0, 0, kPexaElementSecondPass, "3 1", "2"},
        {"0x8 on the root", kPexaElementSecondPass, 0, 0, "2 3", "1"},
    };
    for (const Case& c : cases) {
        // Declared before the root, because the elements keep a pointer to the log and it has to
        // outlive them.
        std::vector<DrawRecord> log;
        LoggingElement root(1, &log);
        auto* child = new LoggingElement(2, &log);
        root.AddElement(child);
        root.AddElement(new LoggingElement(3, &log));
        root.SetFlags(c.rootFlags);
        if (c.rootHide)
            root.Hide(true);
        child->SetFlags(c.childFlags);
        RecordingPipeline pipeline;
        RenderBothPasses(root, &pipeline);
        std::vector<DrawRecord> first, second;
        for (const DrawRecord& r : log)
            (r.pass ? second : first).push_back(r);
        EXPECT_EQ(Ids(first), c.firstPass) << c.what;
        EXPECT_EQ(Ids(second), c.secondPass) << c.what;
    }
}

TEST_F(ElementTree, SecondPassReachesMarkedElementsAtAnyDepth)
{
    std::vector<DrawRecord> log;
    LoggingElement root(1, &log);
    auto* child = new LoggingElement(2, &log);
    auto* grandchild = new LoggingElement(3, &log);
    root.AddElement(child);
    root.AddElement(new LoggingElement(4, &log));
    child->AddElement(grandchild);
    grandchild->SetFlags(kPexaElementSecondPass);
    RecordingPipeline pipeline;
    RenderBothPasses(root, &pipeline);
    // Element 3 is left out of the first pass, which draws 2, 4 and 1, and is then the only one
    // drawn in the second.
    EXPECT_EQ(Ids(log), "2 4 1 3");
    EXPECT_EQ(log.back().pass, 1);
    // The child is not drawn again itself. Its mark only says that something below it waits for
    // the second pass, which is how that pass finds its way down.
    EXPECT_EQ(child->GetRenderMarks(), kPexaMarkChildSecondPass);
}

TEST_F(ElementTree, BatchCollectsAndPickModeCulls)
{
    std::vector<DrawRecord> log;
    LoggingElement root(1, &log);
    root.SetPosition(10, 20, 30);
    root.AddElement(new LoggingElement(2, &log));
    RecordingPipeline pipeline;
    PexaRenderBatch batch;
    RenderBothPasses(root, &pipeline, PexaMatrix(), &batch);
    // With a batch, nothing is drawn at once: matrix and element are stored in drawing order, so
    // the child is record 0 and the root record 1. The matrix is recorded as affine although it
    // only moves.
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(batch.records.size(), 2u);
    EXPECT_EQ(batch.records[1].element, &root);
    EXPECT_EQ(batch.records[1].matrix.m[14], 30.0f);
    EXPECT_EQ(batch.records[1].matrix.kind, kPexaMatrixAffine);

    int pickRecord = 0;
    pipeline.pick = reinterpret_cast<PexaPickRecord*>(&pickRecord);
    // No batch is passed this time, so the empty log is due to the pick pass and not to
    // collecting.
    RenderBothPasses(root, &pipeline);
    EXPECT_TRUE(log.empty()) << "the base element is never drawn in a pick pass";
}

TEST_F(ElementTree, SnapToPixelsUnderOrthographicProjection)
{
    struct Case {
        int32_t kind, width, height;
        float x, y;
    };
    // The position (10.25, -3.75) goes up to the next whole number, (11, -3), and each axis may
    // then lose half a pixel depending on its own size. In the software pipeline odd sizes lose
    // the half; under Direct3D it is the even ones, so a width of 640 gives 10.5 and a height of
    // 481 gives -3.
    const Case cases[] = {
        {kPexaPipelineSoftware, 640, 480, 11.0f, -3.0f},   // even sizes: whole numbers
        {kPexaPipelineSoftware, 641, 481, 10.5f, -3.5f},   // odd sizes: half a pixel back
        {kPexaPipelineDirect3D, 640, 481, 10.5f, -3.0f},
        {kPexaPipelineDirect3D, 641, 480, 11.0f, -3.5f},
    };
    // Only the kind is changed, and that is enough for the projection to count as orthographic
    // here.
    PexaMatrix ortho;
    ortho.kind = kPexaMatrixScaleTranslation;
    for (const Case& c : cases) {
        std::vector<DrawRecord> log;
        LoggingElement e(1, &log);
        e.SetFlags(kPexaElementSnapToPixels);
        e.SetPosition(10.25f, -3.75f, 0.0f);
        RecordingPipeline pipeline;
        pipeline.kind = c.kind;
        pipeline.rect = PexaRect{0, 0, c.width, c.height};
        PexaMatrix m;
        const PexaMatrix identity;
        e.ApplyLocalTransform(identity, m);
        // Render is called directly, not through the helper, because m is checked afterwards: the
        // caller's matrix must keep its unsnapped position.
        e.Render(&pipeline, m, identity, ortho, nullptr, nullptr, 0);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].matrix.m[12], c.x) << c.kind << " " << c.width;
        EXPECT_EQ(log[0].matrix.m[13], c.y) << c.kind << " " << c.height;
        EXPECT_EQ(m.m[12], 10.25f) << "the snap holds for the draw only";
        EXPECT_EQ(m.m[13], -3.75f);
    }
    // A perspective projection leaves the position alone.
    std::vector<DrawRecord> log;
    LoggingElement e(1, &log);
    e.SetFlags(kPexaElementSnapToPixels);
    e.SetPosition(10.25f, -3.75f, 0.0f);
    RecordingPipeline pipeline;
    RenderBothPasses(e, &pipeline);
    EXPECT_EQ(log.at(0).matrix.m[12], 10.25f);
}
