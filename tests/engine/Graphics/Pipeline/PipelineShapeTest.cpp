/*
 * Draws a small Pexa3DShape with DrawShape and checks which polygons reach the queue, and with
 * what colour, blending, texture and fill. The fixture supplies vertex lists and two materials; a
 * test adds polygons that refer to both, draws, and reads the queue or the picks. The pass byte
 * goes in as the pass to draw and comes back telling whether a transparent pass is still due, so
 * it is reset or reused with care between draws. Polygons point at materials they do not own, so
 * tests with local materials clear the polygons before those go away.
 */
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes a snapshot of the global primitive pool, so it has to be called again after each draw or
// Reset.
std::vector<PexaRasterPrimitive> Queue()
{
    std::vector<PexaRasterPrimitive> out;
    PexaGetPrimitivePool()->ForEach([&](PexaRasterPrimitive& p) { out.push_back(p); });
    return out;
}

// Red tells materials apart in the queue. Transparency needs the flag as well as the factors: the
// flag decides the pass, the factors how it is blended.
std::unique_ptr<Pexa3DMaterial> Material(int32_t colourMode, float red, bool transparent = false)
{
    auto m = std::make_unique<Pexa3DMaterial>();
    m->colourMode = colourMode;
    m->shadeMode = kPexaShadeFlat;
    m->diffuse = PexaFloatColor{red, 0.5f, 0.25f, 1.0f};
    if (transparent) {
        m->flags = kPexa3DMaterialTransparent;
        m->srcBlend = 6;
        m->dstBlend = 7;
    }
    return m;
}

// Positions 0-2 a counter-clockwise triangle, 3-5 a clockwise one, all inside the view.
struct ShapeFixture : ::testing::Test {
    SoftwareChain chain;
    TestRasterizer rasterizer{chain.target};
    PexaPipeline pipeline{&rasterizer};
    // Declared ahead of the shape so that they are destroyed after it, since its polygons point at
    // them.
    std::unique_ptr<Pexa3DMaterial> opaque = Material(kPexaColourDiffuse, 0.75f);
    std::unique_ptr<Pexa3DMaterial> glass = Material(kPexaColourDiffuse, 0.25f, true);
    Pexa3DShape shape;

    void SetUp() override
    {
        pipeline.Reset(0);
        shape.positions = {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0, 1}, {0, 0.5f, 0, 1}, {0.5f, 0, 0, 1}};
        // Normal 0 faces the viewer and the light; normal 1 stands across the light, so the two
        // give full and zero diffuse light.
        shape.normals = {{0, 0, -1, 0}, {1, 0, 0, 0}};
        shape.colours = {{0.1f, 0.2f, 0.3f, 0.4f}};
    }
    // Appends a triangle whose corners use positions first to first + 2. The returned reference
    // points into the polygons vector, so it must not be used after another triangle is added,
    // which may move the elements. The face normal points at the viewer even for the clockwise
    // positions.
    Pexa3DPolygon& AddTriangle(Pexa3DMaterial* material, uint32_t first, uint16_t flags = 0)
    {
        shape.polygons.emplace_back();
        Pexa3DPolygon& p = shape.polygons.back();
        p.MakeTriangle();
        for (uint16_t i = 0; i < 3; ++i) {
            p.SetCorner(i, first + i, false);
            p.corners[i].u = 0.1f * float(i);
        }
        p.SetMaterial(material);
        p.flags = flags;
        p.faceNormal = PexaVector4(0, 0, -1, 0);
        return p;
    }
    void TearDown() override { shape.polygons.clear(); }
};

// The opaque pass draws opaque materials and says whether a transparent polygon waits; the
// transparent pass draws only those, blended with their factors. Hidden polygons and
// polygons without a material are never drawn.
TEST_F(ShapeFixture, OpaqueThenTransparentPass)
{
    // Of these four only the first may be drawn in the opaque pass; the second merely makes the
    // pass byte come back as 1.
    AddTriangle(opaque.get(), 0);
    AddTriangle(glass.get(), 0);
    AddTriangle(opaque.get(), 0, kPexaPolygonHidden);
    AddTriangle(nullptr, 0);
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    EXPECT_EQ(pass, 1);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.75f);
    EXPECT_EQ(queue[0].srcFactor, 1);
    // Corner i has u = 0.1 x i, so the third corner gives 0.2 and shows that the corners kept
    // their order.
    EXPECT_FLOAT_EQ(queue[0].vertices[2].u, 0.2f);

    pipeline.Reset(0);
    // Asks for the transparent pass; it comes back as 0 once there is nothing more to draw.
    pass = 1;
    pipeline.DrawShape(&shape, &pass, nullptr);
    EXPECT_EQ(pass, 0);
    queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.25f);
    EXPECT_EQ(queue[0].srcFactor, 6);
    EXPECT_EQ(queue[0].dstFactor, 7);

    // Only opaque polygons: the opaque pass reports nothing left.
    shape.polygons.erase(shape.polygons.begin() + 1);
    pipeline.Reset(0);
    pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    EXPECT_EQ(pass, 0);
    EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(ShapeFixture, CullingFollowsThePolygonNotTheCaller)
{
    AddTriangle(opaque.get(), 3);                        // clockwise: culled
    AddTriangle(opaque.get(), 3, kPexaPolygonTwoSided);  // clockwise, two-sided: drawn
    // The caller's setting is the opposite of what the first polygon needs, so a result of one
    // shows that the polygon's own flag decides.
    pipeline.DisableCulling();
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(ShapeFixture, VertexColourFromListOrReplacement)
{
    // The diffuse red is 0, so the expected 0.1 can only come from the colour list.
    auto listed = Material(kPexaColourList, 0);
    Pexa3DPolygon& p = AddTriangle(listed.get(), 0);
    for (uint16_t i = 0; i < 3; ++i)
        p.SetCornerColour(i, 0);
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.1f);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].alpha, 0.4f);

    const std::vector<PexaVector4> colours = {{0.9f, 0.8f, 0.7f, 0.6f}};
    const std::vector<PexaVector4> moved = {{-0.5f, 0, 0, 1}, {0, 0, 0, 1}, {-0.5f, 0.5f, 0, 1}};
    // Entry 0 stands in for the positions and entry 2 for the colours; the null entry replaces
    // nothing.
    const std::vector<PexaVector4>* replacements[3] = {&moved, nullptr, &colours};
    pipeline.Reset(0);
    pipeline.DrawShape(&shape, &pass, replacements);
    queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.9f);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].x, -0.5f);
    // The material is local to this test and is gone before TearDown runs, so the polygon pointing
    // at it is removed here.
    shape.polygons.clear();
}

// A lit material lights with the face normal when flat and with the corner normals when
// gouraud; a light shining along +z fully lights a face turned to -z.
TEST_F(ShapeFixture, LitMaterialUsesFaceOrCornerNormals)
{
    auto lit = Material(kPexaColourLit, 0);
    // White diffuse without any ambient part makes the resulting red equal to the light's
    // intensity.
    lit->diffuse = PexaFloatColor{1, 1, 1, 1};
    lit->ambient = PexaFloatColor{0, 0, 0, 0};
    Pexa3DPolygon& p = AddTriangle(lit.get(), 0);
    p.SetCornerNormal(0, 1);  // across the light
    const PexaFloatColor none{0, 0, 0, 0};
    pipeline.SetAmbientLight(&none);
    pipeline.EnableLight(0);
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    // Corner 0 has the normal across the light, which would give 0; the full 1 shows that the face
    // normal was used.
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 1.0f);
    // The test never calls EnableLighting; drawing the lit material has switched it on.
    EXPECT_TRUE(pipeline.IsLighting());

    // The polygon only points at the material, so the next draw picks up the change.
    lit->shadeMode = kPexaShadeGouraud;
    pipeline.Reset(0);
    pipeline.DrawShape(&shape, &pass, nullptr);
    queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.0f);
    EXPECT_FLOAT_EQ(queue[0].vertices[1].red, 1.0f);
    EXPECT_EQ(queue[0].flags & kPexaRasterGouraud, kPexaRasterGouraud);
    shape.polygons.clear();
}

// A corner index beyond its list (in the shape or in a shorter replacement list) leaves its
// polygon undrawn instead of reading past the list.
TEST_F(ShapeFixture, CornerIndicesOutsideTheirListsAreNotDrawn)
{
    Pexa3DPolygon& bad = AddTriangle(opaque.get(), 0);
    // Only positions 0 to 5 exist. This is written before the next AddTriangle, which may move the
    // polygon.
    bad.corners[2].position = 99;
    AddTriangle(opaque.get(), 0);
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    EXPECT_EQ(Queue().size(), 1u);

    // With a single position, corners 1 and 2 of the good triangle are out of range too, so
    // neither polygon is drawn.
    const std::vector<PexaVector4> shorter = {{0, 0, 0, 1}};
    const std::vector<PexaVector4>* replacements[3] = {&shorter, nullptr, nullptr};
    pipeline.Reset(0);
    pipeline.DrawShape(&shape, &pass, replacements);
    EXPECT_EQ(Queue().size(), 0u);
}

TEST_F(ShapeFixture, FillModeLockTextureAndPickIds)
{
    auto canvas = MakeCanvas(4, 4);
    auto textured = Material(kPexaColourDiffuse, 1);
    textured->SetTexture(canvas.get());
    textured->textureMode = kPexaTextureReplace;
    AddTriangle(textured.get(), 0);
    pipeline.LockFillMode(1);
    // Set after the lock and still in force at the draw: the lock keeps DrawShape from changing
    // the fill mode, not the caller.
    pipeline.SetFillMode(kPexaFillWireframe);
    uint8_t pass = 0;
    pipeline.DrawShape(&shape, &pass, nullptr);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].flags & kPexaRasterWireframe, kPexaRasterWireframe);
    ASSERT_NE(queue[0].texture, nullptr);
    EXPECT_EQ(static_cast<PexaPipelineTile*>(queue[0].texture)->Width(), 4);
    // The diffuse green is 0.5, so a value of 1 shows that the replace mode overrode the
    // material's colour.
    EXPECT_EQ(queue[0].vertices[0].green, 1.0f);  // decal draws white

    AddTriangle(opaque.get(), 0);
    pipeline.LockFillMode(0);
    pipeline.Reset(0);
    pipeline.BeginPick(0);
    // No pick id is set here; DrawShape numbers the polygons itself by their place in the shape,
    // which gives ids 0 and 1.
    pipeline.DrawShape(&shape, &pass, nullptr);
    const auto* picks = pipeline.EndPick();
    ASSERT_EQ(picks->size(), 2u);
    EXPECT_EQ((*picks)[0].id, 0);
    EXPECT_EQ((*picks)[1].id, 1);
    EXPECT_EQ(Queue().size(), 0u);
    shape.polygons.clear();
    textured->SetTexture(nullptr);
}

}  // namespace
