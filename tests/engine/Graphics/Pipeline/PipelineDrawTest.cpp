/*
 * Draws small vertex arrays and canvases through a PexaPipeline and compares the primitives it
 * queues, and the errors it throws, with values worked out by hand. A test sets pipeline or
 * rasterizer state, calls DrawVertices or DrawCanvas, then copies the queue out and inspects
 * flags, factors, textures and screen vertices. In pick mode the results come from EndPick instead
 * and the queue stays empty. Primitives and vertices live in pools reached through global getters,
 * so Reset(0) has to come before a draw whose queue is to be counted from zero. Reset empties the
 * queue but keeps settings such as culling, lighting and matrices, which several tests rely on.
 */
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only position, red and the texture coordinates vary; red often serves as a label telling which
// input vertex ended up where. The normal's z is -1, facing the viewer, so a light shining along
// +z lights the vertex fully unless a test changes it.
PexaPipelineVertex V(float x, float y, float z = 0.0f, float red = 1.0f, float u = 0.0f, float v = 0.0f)
{
    PexaPipelineVertex p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = red;
    p.green = 0.5f;
    p.blue = 0.25f;
    p.alpha = 1.0f;
    p.u = u;
    p.v = v;
    p.nz = -1.0f;
    return p;
}

// Copies the queued primitives in the order the pool visits them, which the tests take as drawing
// order. The result is a snapshot: a later draw or Reset does not change its length, so tests call
// this again after each.
std::vector<PexaRasterPrimitive> Queue()
{
    std::vector<PexaRasterPrimitive> out;
    PexaGetPrimitivePool()->ForEach([&](PexaRasterPrimitive& p) { out.push_back(p); });
    return out;
}

// The members depend on each other in declaration order: the rasterizer is built on the chain's
// target and the pipeline on the rasterizer. Reordering them would hand over an object that is not
// yet constructed.
struct DrawFixture : ::testing::Test {
    SoftwareChain chain;
    TestRasterizer rasterizer{chain.target};
    PexaPipeline pipeline{&rasterizer};
    void SetUp() override { pipeline.Reset(0); }
};

TEST_F(DrawFixture, PrimitiveKindsMakeTheirPrimitives)
{
    // One row of the table: how many vertices go in and how they are split into queued primitives.
    // Empty counts mean that nothing may be queued.
    struct Case {
        int32_t kind;
        int32_t vertices;
        std::vector<int32_t> counts;  // vertex count of each queued primitive
        uint16_t flags;               // of every primitive
    };
    // Left-over vertices are dropped: 5 line vertices make two pairs, 7 triangle vertices make two
    // triangles. Strips are split into separate primitives (4 vertices give 3 segments or 2
    // triangles), while loops, fans, polygons and points stay one primitive holding all their
    // vertices. Kinds 9 and -1 check that an unknown kind queues nothing instead of failing.
    const Case cases[] = {
        {kPexaPrimitivePoints, 3, {3}, kPexaRasterPoints},
        {kPexaPrimitiveLines, 5, {2, 2}, kPexaRasterWireframe},
        {kPexaPrimitiveLines, 1, {}, 0},
        {kPexaPrimitiveLineStrip, 4, {2, 2, 2}, kPexaRasterWireframe},
        {kPexaPrimitiveLineLoop, 4, {4}, kPexaRasterWireframe},
        {kPexaPrimitiveTriangles, 7, {3, 3}, 0},
        {kPexaPrimitiveTriangleStrip, 4, {3, 3}, 0},
        {kPexaPrimitiveTriangleStrip, 2, {}, 0},
        {kPexaPrimitiveTriangleFan, 5, {5}, 0},
        {kPexaPrimitivePolygon, 6, {6}, 0},
        {9, 6, {}, 0},
        {-1, 6, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " with " << c.vertices);
        // The pool outlives the iteration, so without this the primitives of earlier rows would be
        // counted again.
        pipeline.Reset(0);
        std::vector<PexaPipelineVertex> v;
        // The index is used as an angle in radians; the largest, 6, is still below a full turn of
        // about 6.28, so the points never wrap around.
        for (int32_t i = 0; i < c.vertices; ++i)  // a convex counter-clockwise fan inside the view
            v.push_back(V(0.5f * std::cos(float(i)), 0.5f * std::sin(float(i)), 0.0f, float(i) / 10.0f));
        pipeline.DrawVertices(&v, c.kind);
        const auto queue = Queue();
        // This has to be an ASSERT, since the loop below indexes counts by the queue's size.
        ASSERT_EQ(queue.size(), c.counts.size());
        for (size_t i = 0; i < queue.size(); ++i) {
            EXPECT_EQ(queue[i].count, c.counts[i]);
            EXPECT_EQ(queue[i].flags, c.flags);
            EXPECT_EQ(queue[i].texture, nullptr);
        }
    }

    // The second triangle of a strip has its last two vertices exchanged.
    pipeline.Reset(0);
    // Red numbers the vertices 0 to 3. Taken in order, vertices 1, 2, 3 would run clockwise;
    // exchanging the last two gives 1, 3, 2, which runs counter-clockwise like the first triangle,
    // hence the expected reds 0.1, 0.3, 0.2.
    std::vector<PexaPipelineVertex> strip = {V(0, 0, 0, 0.0f), V(0.5f, 0, 0, 0.1f), V(0, 0.5f, 0, 0.2f),
                                             V(0.5f, 0.5f, 0, 0.3f)};
    pipeline.DrawVertices(&strip, kPexaPrimitiveTriangleStrip);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_FLOAT_EQ(queue[1].vertices[0].red, 0.1f);
    EXPECT_FLOAT_EQ(queue[1].vertices[1].red, 0.3f);
    EXPECT_FLOAT_EQ(queue[1].vertices[2].red, 0.2f);
}

TEST_F(DrawFixture, TransformAndPerspectiveDivide)
{
    // The model matrix moves x by 1 before the projection applies, so both matrices leave a mark
    // on the result.
    PexaMatrix model;
    model.SetTranslation(1, 0, 0);
    PexaMatrix projection;  // w = z
    projection.m[11] = 1;
    projection.m[15] = 0;
    // Writing m directly does not touch kind, so it is set by hand to match a matrix that changes
    // w.
    projection.kind = kPexaMatrixGeneral;
    pipeline.SetModelMatrix(&model);
    pipeline.SetProjectionMatrix(&projection);
    // After the model matrix the first vertex is (1, 2, 4) with w = 4, which divides to (0.25,
    // 0.5, 1). Here z equals w, the far limit of the view, and the triangle is still queued.
    std::vector<PexaPipelineVertex> v = {V(0, 2, 4, 1, 0.25f, 0.75f), V(1, 2, 4), V(0, 3, 4)};
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    const PexaScreenVertex& s = queue[0].vertices[0];
    EXPECT_FLOAT_EQ(s.x, 0.25f);  // (0 + 1) / 4
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    EXPECT_FLOAT_EQ(s.z, 1.0f);
    EXPECT_FLOAT_EQ(s.w, 4.0f);
    EXPECT_FLOAT_EQ(s.oneOverW, 0.25f);
    // The texture coordinates arrive undivided; only the position is divided by w.
    EXPECT_FLOAT_EQ(s.u, 0.25f);
    EXPECT_FLOAT_EQ(s.v, 0.75f);
    EXPECT_EQ(s.red, 1.0f);
    EXPECT_EQ(s.green, 0.5f);
    EXPECT_EQ(s.specRed, 0.0f);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(queue[0].flags, 0);  // flat, solid, no z

    // With w exactly 1 the divide is skipped and 1 / w is 1.
    pipeline.Reset(0);
    PexaMatrix identity;
    pipeline.SetModelMatrix(&identity);
    pipeline.SetProjectionMatrix(&identity);
    std::vector<PexaPipelineVertex> flat = {V(0.1f, 0.2f, 0.3f), V(0.5f, 0.2f), V(0.1f, 0.6f)};
    pipeline.DrawVertices(&flat, kPexaPrimitiveTriangles);
    queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    // These compare exactly, not within the few units of rounding that EXPECT_FLOAT_EQ allows,
    // because the coordinates must pass through unaltered.
    EXPECT_EQ(queue[0].vertices[0].x, 0.1f);
    EXPECT_EQ(queue[0].vertices[0].z, 0.3f);
    EXPECT_EQ(queue[0].vertices[0].oneOverW, 1.0f);
}

TEST_F(DrawFixture, PrimitiveFlagsFromZStateShadingAndBlending)
{
    // The depth state is read from the rasterizer, while shading and blending are set on the
    // pipeline; a queued primitive combines both.
    rasterizer.zTest = 1;
    rasterizer.zWrite = 1;
    rasterizer.zFunc = 3;
    pipeline.SetShadeMode(kPexaShadeGouraud);
    pipeline.SetBlendFactors(6, 7);
    pipeline.EnableBlending(1);
    std::vector<PexaPipelineVertex> v = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    // Decal (a texture in replace mode) is never gouraud and draws white.
    auto canvas = MakeCanvas(2, 2);
    pipeline.SetTexture(canvas.get());
    pipeline.SetTextureModulate(kPexaTextureReplace);
    // Same vertices and same gouraud setting as the first draw, so any difference between the two
    // queued primitives comes from the texture and its mode.
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    // The first primitive keeps the state it was drawn with although the texture was set before
    // the queue was read, so state is recorded at the draw.
    EXPECT_EQ(queue[0].flags, kPexaRasterGouraud | kPexaRasterZTest | kPexaRasterZWrite);
    EXPECT_EQ(queue[0].zfunc, 3);
    EXPECT_EQ(queue[0].srcFactor, 6);
    EXPECT_EQ(queue[0].dstFactor, 7);
    EXPECT_EQ(queue[1].flags, kPexaRasterZTest | kPexaRasterZWrite);
    EXPECT_EQ(queue[1].texture, pipeline.GetTexture());
    EXPECT_EQ(queue[1].vertices[0].red, 1.0f);
    // Blue is the telling channel: the vertices carry 0.25 there, whereas their red is already 1.
    EXPECT_EQ(queue[1].vertices[0].blue, 1.0f);
}

// A triangle reaching past the right edge (x <= w) is cut at x = 1, the colour, u and v
// interpolated at the crossing.
TEST_F(DrawFixture, ClippingAtTheRightPlane)
{
    // The vertex at x = 2 lies outside. Both edges that meet there cross x = 1 halfway, at (1, 0)
    // and (1, 0.5), so red and u become 0.5 at each crossing. One vertex is replaced by two, which
    // turns the triangle into four vertices.
    std::vector<PexaPipelineVertex> v = {V(0, 0, 0, 0.0f, 0.0f), V(2, 0, 0, 1.0f, 1.0f), V(0, 1, 0, 0.0f, 0.0f)};
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(queue[0].count, 4);
    const PexaScreenVertex* s = queue[0].vertices;
    // Each row holds x, y and a third value that stands for both red and u, since the input gives
    // them the same numbers. The order matters too: the polygon starts at the first input vertex
    // and keeps its winding.
    const float want[4][3] = {{0, 0, 0.0f}, {1, 0, 0.5f}, {1, 0.5f, 0.5f}, {0, 1, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(s[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(s[i].red, want[i][2]) << i;
        EXPECT_FLOAT_EQ(s[i].u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(s[i].w, 1.0f) << i;
    }
}

TEST_F(DrawFixture, WhatLiesOutsideIsDroppedAndItsVerticesGivenBack)
{
    PexaVertexPool* pool = PexaGetVertexPool();
    // Behind the viewer (z < -w) and wholly left of the view.
    std::vector<PexaPipelineVertex> behind = {V(0, 0, -2), V(0.5f, 0, -3), V(0, 0.5f, -2)};
    // The largest x here is -2, still below -w = -1, so no part of the loop reaches the view.
    std::vector<PexaPipelineVertex> left = {V(-3, 0), V(-2, 0), V(-3, 1)};
    pipeline.DrawVertices(&behind, kPexaPrimitiveTriangles);
    pipeline.DrawVertices(&left, kPexaPrimitiveLineLoop);
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    // A dropped primitive must hand back the vertices taken for it; otherwise drawing things out
    // of view would use up the pool.
    EXPECT_EQ(pool->GetUsed(), 0);

    // Points are only dropped when every one is outside; the outside ones are flagged.
    pipeline.DrawVertices(&left, kPexaPrimitivePoints);
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    // The first point is outside and the second inside. Both stay in the primitive, so whoever
    // reads it has to check the flag of each vertex.
    std::vector<PexaPipelineVertex> some = {V(-3, 0), V(0.5f, 0.5f)};
    pipeline.DrawVertices(&some, kPexaPrimitivePoints);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].count, 2);
    EXPECT_EQ(queue[0].vertices[0].flags & kPexaVertexOutside, kPexaVertexOutside);
    EXPECT_EQ(queue[0].vertices[1].flags & kPexaVertexOutside, 0u);
}

TEST_F(DrawFixture, CullingDropsClockwiseAndDegenerateTriangles)
{
    std::vector<PexaPipelineVertex> ccw = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
    // The same corners as ccw with the last two exchanged. The cross product of the two edges from
    // the first corner is 0.25 for ccw, -0.25 for cw and 0 for flat, and only the positive one
    // survives culling.
    std::vector<PexaPipelineVertex> cw = {V(0, 0), V(0, 0.5f), V(0.5f, 0)};
    std::vector<PexaPipelineVertex> flat = {V(0, 0), V(0.25f, 0.25f), V(0.5f, 0.5f)};
    pipeline.DrawVertices(&cw, kPexaPrimitiveTriangles);
    // Culling is off at the start, so the clockwise triangle is queued. This shows that the zeros
    // below come from culling and not from the data.
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 1);
    // Switched on once, ahead of the loop: the Reset in each round must leave culling on for the
    // counts below to hold.
    pipeline.EnableCulling();
    // Culling has to give the same answer in all four combinations of shading and lighting.
    for (int shade : {kPexaShadeFlat, kPexaShadeGouraud})
        for (bool lit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shade " << shade << " lit " << lit);
            pipeline.Reset(0);
            pipeline.SetShadeMode(shade);
            lit ? pipeline.EnableLighting() : pipeline.DisableLighting();
            pipeline.DrawVertices(&cw, kPexaPrimitiveTriangles);
            pipeline.DrawVertices(&flat, kPexaPrimitiveTriangles);
            EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
            EXPECT_EQ(PexaGetVertexPool()->GetUsed(), 0);
            pipeline.DrawVertices(&ccw, kPexaPrimitiveTriangles);
            EXPECT_EQ(PexaGetPrimitivePool()->Count(), 1);
        }
}

// One directional light shining along +z onto faces whose normal points at the viewer (-z):
// colour = emissive + ambient light x material ambient + diffuse.
TEST_F(DrawFixture, LitFlatTriangleTakesTheColourOfItsFirstVertex)
{
    const PexaFloatColor ambientLight{0.5f, 0.25f, 0.0f, 0.0f};
    // Set before the loop and expected to survive the Reset inside it, as are light 0 and the
    // lighting switch.
    pipeline.SetAmbientLight(&ambientLight);
    pipeline.EnableLight(0);
    pipeline.EnableLighting();
    // The colour must not depend on whether the facing of the triangle is tested as well.
    for (bool cull : {false, true}) {
        SCOPED_TRACE(cull);
        pipeline.Reset(0);
        cull ? pipeline.EnableCulling() : pipeline.DisableCulling();
        std::vector<PexaPipelineVertex> v = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
        // With this normal across the light, a pipeline that mixed the normals of the corners
        // would come out darker than expected.
        v[1].nz = 0;  // only the first normal counts when flat
        pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
        auto queue = Queue();
        ASSERT_EQ(queue.size(), 1u);
        const PexaScreenVertex& s = queue[0].vertices[0];
        // The default material counts with 0.2 for ambient and 0.8 for diffuse: red is 0.5 x 0.2 +
        // 0.8 = 0.9, green 0.25 x 0.2 + 0.8 = 0.85, and blue has no ambient light, which leaves
        // 0.8.
        EXPECT_FLOAT_EQ(s.red, 0.5f * 0.2f + 0.8f);
        EXPECT_FLOAT_EQ(s.green, 0.25f * 0.2f + 0.8f);
        EXPECT_FLOAT_EQ(s.blue, 0.8f);
        EXPECT_FLOAT_EQ(s.alpha, 1.0f);
        EXPECT_EQ(s.specRed, 0.0f);
        EXPECT_FLOAT_EQ(s.nz, -1.0f);
        EXPECT_FLOAT_EQ(s.x, 0.0f);
    }

    // Gouraud lights every vertex: a normal across the light gets only the ambient part.
    pipeline.Reset(0);
    pipeline.SetShadeMode(kPexaShadeGouraud);
    pipeline.EnableCulling();
    std::vector<PexaPipelineVertex> v = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
    // The three normals cover the three cases: vertex 0 faces the light, vertex 1 stands across it
    // and vertex 2 faces away.
    v[1].nz = 0.0f;
    v[1].nx = 1.0f;
    v[2].nz = 1.0f;
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FLOAT_EQ(queue[0].vertices[0].red, 0.9f);
    // The diffuse part is zero here, so only 0.5 x 0.2 = 0.1 is left; blue has no ambient light
    // and drops to 0.
    EXPECT_FLOAT_EQ(queue[0].vertices[1].red, 0.1f);
    EXPECT_FLOAT_EQ(queue[0].vertices[1].blue, 0.0f);
    // Facing away, the intensity is negative (not clamped) and takes the ambient part away.
    EXPECT_FLOAT_EQ(queue[0].vertices[2].red, 0.0f);
}

TEST_F(DrawFixture, PointLightAttenuationAndSpecular)
{
    PexaPipelineLight expected;
    const PexaVector4 at{0, 0, -2, 1};
    pipeline.SetLightType(0, kPexaLightPoint);
    pipeline.SetLightPosition(0, &at);
    pipeline.SetLightAttenuation(0, 10.0f, 1.0f, 0.5f, 0.0f);
    pipeline.EnableLight(0);
    // Ambient and emissive are black and specular is red only, so green shows the attenuated
    // diffuse term by itself and specRed the highlight.
    const PexaFloatColor none{0, 0, 0, 0}, diffuse{1, 1, 1, 1}, specular{1, 0, 0, 0};
    pipeline.SetAmbientLight(&none);
    pipeline.SetMaterial(&none, &diffuse, &specular, &none, 1.0f);
    pipeline.SetShadeMode(kPexaShadeGouraud);
    pipeline.EnableLighting();
    // A vertex at the origin, 2 from the light: factor 1 / (1 + 0.5 * 2) = 0.5.
    std::vector<PexaPipelineVertex> v = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_NEAR(queue[0].vertices[0].green, 0.5f, 0.01f);
    // L = (0, 0, 2) and N = (0, 0, -1): L.N < 0, so the specular term is lit; a vertex at the
    // origin has no direction to the eye, which leaves a sum that is no number: it stays 0.
    EXPECT_EQ(queue[0].vertices[0].specRed, 0.0f);
    // This vertex is off the origin, so it has a direction to the eye and gets a real highlight.
    EXPECT_GT(queue[0].vertices[1].specRed, 0.0f);
    EXPECT_LE(queue[0].vertices[1].specRed, 1.0f);
    EXPECT_EQ(queue[0].vertices[1].specGreen, 0.0f);
}

TEST_F(DrawFixture, TooManyVerticesThrowPointBufferFull)
{
    // One vertex more than the 512 that fit. All of them sit at one point inside the view, so
    // clipping plays no part in the error.
    std::vector<PexaPipelineVertex> v(513, V(0.1f, 0.1f));
    // These kinds keep all their vertices in one primitive and so need room for 513 at once; kinds
    // that are split into pairs or triangles would not show the limit.
    for (int32_t kind : {kPexaPrimitivePoints, kPexaPrimitiveLineLoop, kPexaPrimitiveTriangleFan}) {
        try {
            pipeline.DrawVertices(&v, kind);
            // ADD_FAILURE records the failure and goes on, so the remaining kinds are still tried.
            ADD_FAILURE() << "kind " << kind << " did not throw";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrPointBufferFull);
        }
        EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    }
    v.resize(512);
    // Exactly 512 must be accepted. No Reset comes in between, so this also shows that drawing
    // still works after three errors.
    pipeline.DrawVertices(&v, kPexaPrimitivePoints);
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 1);
}

// A polygon of more than 128 vertices that needs clipping cannot be clipped in one block: the
// error leaves nothing queued and gives the vertices back; a smaller one is clipped.
TEST_F(DrawFixture, ClippingALargePolygonThrowsWithNothingQueued)
{
    // An ellipse 1.5 wide and 0.5 high on each side of the centre, running counter-clockwise. It
    // crosses both x = -1 and x = 1 but stays within y, so it needs clipping on the left and on
    // the right.
    auto circle = [](int32_t n) {
        std::vector<PexaPipelineVertex> v;
        for (int32_t i = 0; i < n; ++i) {
            const float a = 6.2831853f * float(i) / float(n);
            v.push_back(V(1.5f * std::cos(a), 0.5f * std::sin(a)));
        }
        return v;
    };
    // 129 is the first size past the limit, and far below the 512 a primitive may hold; the need
    // to clip is what makes it fail.
    auto big = circle(129);
    try {
        pipeline.DrawVertices(&big, kPexaPrimitivePolygon);
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrPointBufferFull);
    }
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    // Checks the block index as well as the used count, so that the pool is back at its very start
    // and not merely at the start of a later block.
    EXPECT_EQ(PexaGetVertexPool()->GetBlockIndex(), 0);
    EXPECT_EQ(PexaGetVertexPool()->GetUsed(), 0);

    auto small = circle(64);
    // Drawn without a Reset, straight after the error, to show that the pipeline is still usable.
    pipeline.DrawVertices(&small, kPexaPrimitivePolygon);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    for (int32_t i = 0; i < queue[0].count; ++i) {
        // Interpolated crossings may miss the plane by a rounding step, hence the small tolerance.
        EXPECT_LE(queue[0].vertices[i].x, 1.0f + 1e-6f);
        EXPECT_GE(queue[0].vertices[i].x, -1.0f - 1e-6f);
    }
}

TEST_F(DrawFixture, PickModeCollectsDepthRangesPerId)
{
    pipeline.EnableLighting();  // not applied while picking
    pipeline.BeginPick(0);
    pipeline.SetPickId(5);
    // The depths within this triangle differ, so a range has to be built from all its vertices and
    // not just the first.
    std::vector<PexaPipelineVertex> near = {V(0, 0, 0.2f), V(0.5f, 0, 0.2f), V(0, 0.5f, 0.3f)};
    std::vector<PexaPipelineVertex> far = {V(0, 0, 0.6f), V(0.5f, 0, 0.6f), V(0, 0.5f, 0.6f)};
    // Both triangles fall under id 5, so their ranges merge: 0.2 to 0.3 and 0.6 become 0.2 to 0.6.
    // The far triangle is drawn again under id 6 and starts a range of its own.
    pipeline.DrawVertices(&near, kPexaPrimitiveTriangles);
    pipeline.DrawVertices(&far, kPexaPrimitiveTriangles);
    pipeline.SetPickId(6);
    pipeline.DrawVertices(&far, kPexaPrimitiveTriangles);
    // Picking replaces drawing: nothing reaches the queue, and the vertices used to find the
    // depths are given back.
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    EXPECT_EQ(PexaGetVertexPool()->GetUsed(), 0);
    const std::vector<PexaPipelinePick>* picks = pipeline.EndPick();
    ASSERT_EQ(picks->size(), 2u);
    EXPECT_EQ((*picks)[0].id, 5);
    EXPECT_FLOAT_EQ((*picks)[0].zMin, 0.2f);
    EXPECT_FLOAT_EQ((*picks)[0].zMax, 0.6f);
    EXPECT_EQ((*picks)[1].id, 6);
    EXPECT_FLOAT_EQ((*picks)[1].zMin, 0.6f);
    EXPECT_FLOAT_EQ((*picks)[1].zMax, 0.6f);
}

// ---- canvases ------------------------------------------------------------------------------

struct CanvasCase {
    const char* name;
    PexaFloatColor colour;
    // Edits a freshly made matrix, which then becomes the model matrix of the case.
    std::function<void(PexaMatrix&)> model;
    int32_t fill;
    float x, width;
    // True when the canvas must be queued as a plain two-corner copy, false when it must go
    // through a texture or is not drawn at all.
    bool blit;
    int32_t primitives;
};

TEST_F(DrawFixture, CanvasBlitOrTexturedQuads)
{
    // A blit takes no colour, so red, green and blue must be exactly 1; 0.999 in a single channel
    // already forces a textured quad. Alpha is free because a blit carries it along.
    const PexaFloatColor white{1, 1, 1, 1}, halfAlpha{1, 1, 1, 0.5f}, tinted{1, 1, 0.999f, 1};
    // A blit needs a white colour, solid fill, overlap with the view, and axes that are neither
    // turned nor flipped. By the names of the turns 16384 units make a full circle, so 100 units
    // is about 2.2 degrees. A half turn keeps the edges straight but reverses both axes, and so is
    // no blit either. The touching case ends at -1.5 + 0.5 = -1, exactly on the edge; the last
    // ends at -4.
    const std::vector<CanvasCase> cases = {
        {"identity", white, [](PexaMatrix&) {}, kPexaFillSolid, -0.5f, 1.0f, true, 1},
        {"alpha may be anything", halfAlpha, [](PexaMatrix&) {}, kPexaFillSolid, -0.5f, 1.0f, true, 1},
        {"translated and scaled", white, [](PexaMatrix& m) { m.SetTranslation(0.25f, 0, 0); m.m[0] = 0.5f; },
         kPexaFillSolid, -0.5f, 1.0f, true, 1},
        {"tinted", tinted, [](PexaMatrix&) {}, kPexaFillSolid, -0.5f, 1.0f, false, 1},
        {"wireframe", white, [](PexaMatrix&) {}, kPexaFillWireframe, -0.5f, 1.0f, false, 1},
        {"quarter turn", white, [](PexaMatrix& m) { m.SetRotationZ(4096); }, kPexaFillSolid, -0.5f, 1.0f, false, 1},
        {"slight turn", white, [](PexaMatrix& m) { m.SetRotationZ(100); }, kPexaFillSolid, -0.5f, 1.0f, false, 1},
        {"half turn", white, [](PexaMatrix& m) { m.SetRotationZ(8192); }, kPexaFillSolid, -0.5f, 1.0f, false, 1},
        {"mirrored", white, [](PexaMatrix& m) { m.m[0] = -1; m.kind = kPexaMatrixScaleTranslation; },
         kPexaFillSolid, -0.5f, 1.0f, false, 1},
        {"upside down", white, [](PexaMatrix& m) { m.m[5] = -1; m.kind = kPexaMatrixScaleTranslation; },
         kPexaFillSolid, -0.5f, 1.0f, false, 1},
        // Its right edge on the view's left edge still overlaps the view.
        {"touching the view's left edge", white, [](PexaMatrix&) {}, kPexaFillSolid, -1.5f, 0.5f, true, 1},
        // Wholly left of the view: no blit; the quad is clipped away.
        {"left of the view", white, [](PexaMatrix&) {}, kPexaFillSolid, -5.0f, 1.0f, false, 0},
    };
    // Small enough for a single tile, so a textured draw gives one primitive per canvas.
    auto canvas = MakeCanvas(64, 32);
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline.Reset(0);
        PexaMatrix m;
        c.model(m);
        pipeline.SetModelMatrix(&m);
        // Set in each round, because a wireframe row would otherwise affect the rows after it.
        pipeline.SetFillMode(c.fill);
        pipeline.DrawCanvas(canvas.get(), c.x, -0.25f, 0.5f, c.width, 0.5f, &c.colour);
        const auto queue = Queue();
        ASSERT_EQ(int32_t(queue.size()), c.primitives);
        // Drawing a canvas must not leave a texture set, or the next DrawVertices would be
        // textured by accident.
        EXPECT_EQ(pipeline.GetTexture(), nullptr);
        if (queue.empty())
            continue;
        if (c.blit) {
            EXPECT_EQ(queue[0].flags, kPexaRasterCanvasBlit);
            EXPECT_EQ(queue[0].texture, canvas.get());
            // Two vertices are enough, as a blit stores only opposite corners of its rectangle.
            EXPECT_EQ(queue[0].count, 2);
            EXPECT_EQ(queue[0].vertices[0].alpha, c.colour.alpha);
        } else {
            EXPECT_EQ(queue[0].flags & kPexaRasterCanvasBlit, 0);
            EXPECT_EQ(queue[0].count >= 4, true);
            EXPECT_NE(queue[0].texture, nullptr);
            // A quad refers to a texture tile made from the canvas, whereas a blit refers to the
            // canvas itself.
            EXPECT_NE(queue[0].texture, canvas.get());
            EXPECT_EQ((queue[0].flags & kPexaRasterWireframe) != 0, c.fill == kPexaFillWireframe);
        }
    }
}

TEST_F(DrawFixture, CanvasBlitCornersAndState)
{
    rasterizer.zTest = 1;
    rasterizer.zFunc = 2;
    pipeline.SetBlendFactors(6, 7);
    pipeline.EnableBlending(1);
    PexaMatrix projection;  // w = 2 everywhere
    // With w = 2 the corner (-1, -1, 0.5) lands on (-0.5, -0.5, 0.25) and the opposite corner (1,
    // 0) on (0.5, 0), so a blit that skipped the divide would be noticed.
    projection.m[15] = 2;
    projection.kind = kPexaMatrixGeneral;
    pipeline.SetProjectionMatrix(&projection);
    auto canvas = MakeCanvas(10, 10);
    const PexaFloatColor white{1, 1, 1, 0.25f};
    pipeline.DrawCanvas(canvas.get(), -1, -1, 0.5f, 2, 1, &white);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    const PexaRasterPrimitive& p = queue[0];
    EXPECT_EQ(p.flags, kPexaRasterCanvasBlit | kPexaRasterZTest);
    EXPECT_EQ(p.zfunc, 2);
    EXPECT_EQ(p.srcFactor, 6);
    EXPECT_EQ(p.dstFactor, 7);
    EXPECT_FLOAT_EQ(p.vertices[0].x, -0.5f);
    EXPECT_FLOAT_EQ(p.vertices[0].y, -0.5f);
    EXPECT_FLOAT_EQ(p.vertices[0].z, 0.25f);
    EXPECT_FLOAT_EQ(p.vertices[0].w, 2.0f);
    EXPECT_FLOAT_EQ(p.vertices[1].x, 0.5f);
    EXPECT_FLOAT_EQ(p.vertices[1].y, 0.0f);
    EXPECT_EQ(p.vertices[0].alpha, 0.25f);
    // A blit touches no texture.
    EXPECT_EQ(canvas->CountImplementations(), 0);

    // Picking: the range of the blit and of a quad drawn under the same id.
    pipeline.Reset(0);
    pipeline.BeginPick(0);
    pipeline.SetPickId(1);
    pipeline.DrawCanvas(canvas.get(), -1, -1, 0.5f, 2, 1, &white);
    const PexaFloatColor tint{0.5f, 1, 1, 1};
    // The tint sends this one down the quad path. Its depth is 1 / 2 = 0.5 against 0.5 / 2 = 0.25
    // for the blit, since the projection survives the Reset, and both paths must feed the same
    // range.
    pipeline.DrawCanvas(canvas.get(), -1, -1, 1.0f, 2, 1, &tint);
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
    auto* picks = pipeline.EndPick();
    ASSERT_EQ(picks->size(), 1u);
    EXPECT_FLOAT_EQ((*picks)[0].zMin, 0.25f);
    EXPECT_FLOAT_EQ((*picks)[0].zMax, 0.5f);
}

TEST_F(DrawFixture, ExactCanvasIsOneTexturedQuad)
{
    auto canvas = MakeCanvas(64, 32);
    // Any colour other than white will do; it keeps the canvas from being drawn as a blit.
    const PexaFloatColor tint{0.5f, 0.5f, 0.5f, 1};
    pipeline.DrawCanvas(canvas.get(), 0, 0, 0, 0.5f, 0.25f, &tint);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    const PexaScreenVertex* s = queue[0].vertices;
    // Rows are x, y, u, v, starting at the lower left and running counter-clockwise. v is largest
    // at the bottom because texture rows run downwards, and the far edge uses 0.9999 so that it
    // stays within the last texel.
    const float want[4][4] = {{0, 0, 0, 0.9999f}, {0.5f, 0, 0.9999f, 0.9999f}, {0.5f, 0.25f, 0.9999f, 0}, {0, 0.25f, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(s[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(s[i].u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(s[i].v, want[i][3]) << i;
        EXPECT_FLOAT_EQ(s[i].red, 0.5f);
    }
    // The textured draw has attached this object to the canvas; front() relies on that draw having
    // come first.
    auto* texture = static_cast<PexaPipelineTexture*>(canvas->GetImplementations().front());
    EXPECT_EQ(texture->GetMode(), kPexaTextureExact);
    EXPECT_EQ(queue[0].texture, texture->GetTile(0));
}

// A 100 x 50 canvas drawn over 1.0 x 0.5 is four tiles of 64 x 32 texels: each spans
// 0.64 x 0.32, the last column and row are cut at the canvas edge, and the last tiles' texture
// extents are the fractions of their tiles that hold canvas texels.
TEST_F(DrawFixture, TiledCanvasQuadsFollowTheTiles)
{
    auto canvas = MakeCanvas(100, 50);
    const PexaFloatColor tint{1, 1, 1, 0.5f};
    pipeline.DrawCanvas(canvas.get(), -0.5f, -0.25f, 0, 1.0f, 0.5f, &tint);
    // The first draw shows that size alone does not force tiles: the same canvas in white is one
    // copy, whatever its alpha.
    ASSERT_EQ(PexaGetPrimitivePool()->Count(), 1);  // untinted: a blit

    pipeline.Reset(0);
    // Only the colour differs from the draw above, so the split into four quads comes from taking
    // the texture path.
    const PexaFloatColor red{1, 0, 0, 1};
    pipeline.DrawCanvas(canvas.get(), -0.5f, -0.25f, 0, 1.0f, 0.5f, &red);
    auto queue = Queue();
    ASSERT_EQ(queue.size(), 4u);
    auto* texture = static_cast<PexaPipelineTexture*>(canvas->GetImplementations().front());
    ASSERT_EQ(texture->GetMode(), kPexaTextureTiled);
    struct Want {
        float left, right, top, bottom, u, v;
    };
    // Tiles run row by row from the top left. The first column ends at -0.5 + 0.64 = 0.14 and the
    // first row at 0.25 - 0.32 = -0.07. The last column holds 100 - 64 = 36 of 64 texels and the
    // last row 50 - 32 = 18 of 32, both 0.5625, while a full tile stops at 0.9999.
    const Want want[4] = {
        {-0.5f, 0.14f, 0.25f, -0.07f, 0.9999f, 0.9999f},
        {0.14f, 0.5f, 0.25f, -0.07f, 0.5625f, 0.9999f},
        {-0.5f, 0.14f, -0.07f, -0.25f, 0.9999f, 0.5625f},
        {0.14f, 0.5f, -0.07f, -0.25f, 0.5625f, 0.5625f},
    };
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const PexaScreenVertex* s = queue[size_t(t)].vertices;
        // Ties the queue order to the tile order; a quad with the right place but the wrong tile
        // would show a wrong part of the canvas.
        EXPECT_EQ(queue[size_t(t)].texture, texture->GetTile(t));
        // (left, top) (0, 0); (left, bottom) (0, V); (right, bottom) (U, V); (right, top) (U, 0)
        EXPECT_NEAR(s[0].x, want[t].left, 1e-6f);
        EXPECT_NEAR(s[0].y, want[t].top, 1e-6f);
        EXPECT_NEAR(s[1].y, want[t].bottom, 1e-6f);
        EXPECT_NEAR(s[2].x, want[t].right, 1e-6f);
        EXPECT_EQ(s[0].u, 0.0f);
        EXPECT_EQ(s[0].v, 0.0f);
        EXPECT_FLOAT_EQ(s[2].u, want[t].u);
        EXPECT_FLOAT_EQ(s[2].v, want[t].v);
        EXPECT_EQ(s[3].v, 0.0f);
    }
}

TEST_F(DrawFixture, CanvasChangedBetweenFramesIsRebuiltBeforeDrawing)
{
    auto canvas = MakeCanvas(3, 5);
    const PexaFloatColor tint{0.5f, 1, 1, 1};
    pipeline.DrawCanvas(canvas.get(), 0, 0, 0, 0.5f, 0.5f, &tint);
    // Kept across the Reset on purpose, so that the checks below look at the very object made by
    // the first draw.
    auto* texture = static_cast<PexaPipelineTexture*>(canvas->GetImplementations().front());
    canvas->Lock(kPexaLockWrite);
    canvas->GetPixels()[2] = 0x99;  // blue of pixel (0, 0)
    canvas->Unlock();
    // Writing to the canvas only marks the texture; the rebuild waits until the next draw needs
    // it.
    EXPECT_TRUE(texture->IsChanged());
    pipeline.Reset(0);
    pipeline.DrawCanvas(canvas.get(), 0, 0, 0, 0.5f, 0.5f, &tint);
    EXPECT_FALSE(texture->IsChanged());
    // Still one implementation, so the texture was rebuilt in place and not joined by a second
    // one.
    EXPECT_EQ(canvas->CountImplementations(), 1);
    // The changed byte has reached the tile, so the pixels were really converted again and the
    // mark was not just cleared.
    EXPECT_EQ(texture->GetTile(0)->texels[0], 0x99);
}

TEST_F(DrawFixture, EmptyCanvasDrawsNothing)
{
    PexaCanvas empty;
    const PexaFloatColor tint{0.5f, 1, 1, 1};
    pipeline.DrawCanvas(&empty, 0, 0, 0, 0.5f, 0.5f, &tint);
    // With an empty canvas as texture the triangle is dropped altogether; it does not fall back to
    // being drawn untextured.
    pipeline.SetTexture(&empty);
    std::vector<PexaPipelineVertex> v = {V(0, 0), V(0.5f, 0), V(0, 0.5f)};
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);
}

}  // namespace
