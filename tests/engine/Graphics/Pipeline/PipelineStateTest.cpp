/*
 * Checks the pipeline's stored state and its side effects through getters and through what a
 * recording rasterizer was asked to do. The fixture links a software renderer chain, a rasterizer
 * on the chain's target and a pipeline that calls the rasterizer. Setter tests apply an operation
 * and read it back, while drawing and pool tests look into pools that live outside any pipeline
 * object. Those pools exist as long as some pipeline does, so the pool test must start with no
 * pipeline alive. The matrix test needs neither chain nor pipeline.
 */
#include "engine/Graphics/Pipeline/PexaPipeline.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Pipeline/PexaMatrixInvert.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Compares exactly, without a tolerance, which works because the tests use it on values that are
// stored and read back rather than computed. A tolerance would hide a setter that rounds.
bool SameColour(const PexaFloatColor& a, const PexaFloatColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Includes w, so a position such as {0, 0, 0, 1} and a direction such as {0, 0, 1, 0} cannot pass
// for each other on x, y and z alone.
bool SameVector(const PexaVector4& a, const PexaVector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The order of the members matters. The rasterizer reads chain.target and the pipeline takes the
// rasterizer's address, so each must be built after what it uses. Destruction runs in reverse, so
// the pipeline goes before the rasterizer and the chain. Google Test builds a new fixture for each
// test, so state does not carry over.
struct PipelineFixture : ::testing::Test {
    SoftwareChain chain;
    TestRasterizer rasterizer{chain.target};
    PexaPipeline pipeline{&rasterizer};
};

TEST_F(PipelineFixture, NewPipelineState)
{
    EXPECT_EQ(pipeline.GetKind(), kPexaPipelineSoftware);
    EXPECT_EQ(pipeline.GetMaxLights(), 8);
    EXPECT_EQ(pipeline.ReservedQuery(), 0);
    EXPECT_EQ(pipeline.GetFillMode(), kPexaFillSolid);
    EXPECT_EQ(pipeline.GetShadeMode(), kPexaShadeFlat);
    EXPECT_EQ(pipeline.GetTextureMode(), kPexaTextureModulate);
    // Source factor 1 with destination factor 0 is the opaque pair: the source replaces what the
    // target holds. The reset test expects the same pair on a triangle drawn with blending off.
    EXPECT_EQ(pipeline.GetSrcFactor(), 1);
    EXPECT_EQ(pipeline.GetDstFactor(), 0);
    EXPECT_FALSE(pipeline.IsLighting());
    EXPECT_FALSE(pipeline.IsBlending());
    EXPECT_FALSE(pipeline.IsCulling());
    EXPECT_FALSE(pipeline.IsFillModeLocked());
    EXPECT_FALSE(pipeline.IsPickMode());
    EXPECT_EQ(pipeline.GetTexture(), nullptr);
    EXPECT_EQ(pipeline.GetModelMatrix().kind, kPexaMatrixIdentity);
    EXPECT_EQ(pipeline.GetProjectionMatrix().kind, kPexaMatrixIdentity);
    EXPECT_TRUE(SameColour(pipeline.GetMaterialEmissive(), {0, 0, 0, 1}));
    EXPECT_TRUE(SameColour(pipeline.GetMaterialDiffuse(), {0.8f, 0.8f, 0.8f, 1}));
    EXPECT_TRUE(SameColour(pipeline.GetMaterialSpecular(), {0, 0, 0, 1}));
    EXPECT_TRUE(SameColour(pipeline.GetMaterialAmbient(), {0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(pipeline.GetMaterialPower(), 0.0f);
    // The bound matches the GetMaxLights value checked above. Each light keeps its own copy of the
    // defaults, so checking light 0 alone would not show that the others were set up.
    for (int32_t i = 0; i < 8; ++i) {
        const PexaPipelineLight& l = pipeline.GetLight(i);
        EXPECT_FALSE(l.enabled);
        EXPECT_EQ(l.type, kPexaLightDirectional);
        EXPECT_TRUE(SameVector(l.position, {0, 0, 0, 1}));
        EXPECT_TRUE(SameVector(l.direction, {0, 0, 1, 0}));
        EXPECT_TRUE(SameColour(l.ambient, {0, 0, 0, 1}));
        EXPECT_TRUE(SameColour(l.diffuse, {1, 1, 1, 1}));
        EXPECT_TRUE(SameColour(l.specular, {1, 1, 1, 1}));
        EXPECT_EQ(l.constant, 1.0f);
        EXPECT_EQ(l.linear, 0.0f);
        EXPECT_EQ(l.quadratic, 0.0f);
        // SetLightAttenuation stores the reciprocal of its first value here, 4 giving 0.25, so a
        // starting value of 200 equals what an argument of 0.005 would leave.
        EXPECT_EQ(l.inverseRange, 200.0f);
        EXPECT_EQ(l.spotFalloff, 0.0f);
        EXPECT_EQ(l.spotAngle, 4096);
    }
}

// Every operation that only stores or passes state, with what it leaves behind.
TEST_F(PipelineFixture, SettersStoreTheirArguments)
{
    // One row of the table: apply works on a new pipeline, then check reads the pipeline or the
    // rasterizer behind it. std::function is needed because some of the lambdas capture the local
    // vectors and colours, which a plain function pointer cannot do.
    struct Case {
        const char* name;
        std::function<void(PexaPipeline&)> apply;
        std::function<bool(const PexaPipeline&, const TestRasterizer&)> check;
    };
    // The four colours differ from one another and within their own channels, so a setter that
    // swaps two arguments or two components fails its check.
    const PexaVector4 pos{1, 2, 3, 1}, dir{0, -1, 0, 0};
    const PexaFloatColor c1{0.1f, 0.2f, 0.3f, 0.4f}, c2{0.5f, 0.6f, 0.7f, 0.8f}, c3{0.9f, 1, 0, 0.5f},
        c4{0.25f, 0.5f, 0.75f, 1};
    // Some rows pin conversions. A spot angle is truncated, 4096.9 to 4096, and then kept in
    // sixteen bits, so 65537 becomes 1. EnableBlending(2) leaves a new pipeline without blending,
    // so its argument is not a plain true or false. Lambdas that capture by reference rely on the
    // locals above outliving the table.
    const std::vector<Case> cases = {
        {"EnableLighting", [](PexaPipeline& p) { p.EnableLighting(); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.IsLighting(); }},
        {"DisableLighting", [](PexaPipeline& p) { p.EnableLighting(); p.DisableLighting(); },
         [](const PexaPipeline& p, const TestRasterizer&) { return !p.IsLighting(); }},
        {"EnableLight", [](PexaPipeline& p) { p.EnableLight(7); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetLight(7).enabled && !p.GetLight(6).enabled; }},
        {"DisableLight", [](PexaPipeline& p) { p.EnableLight(2); p.DisableLight(2); },
         [](const PexaPipeline& p, const TestRasterizer&) { return !p.GetLight(2).enabled; }},
        {"LightIndexOutOfRangeIgnored", [](PexaPipeline& p) { p.EnableLight(8); p.SetLightType(-1, 2); },
         [](const PexaPipeline& p, const TestRasterizer&) {
             // Index 8 is one past the last light and -1 one before the first. A write that was
             // not rejected could land in some other slot, so the whole set is searched for a
             // stray enable or type.
             for (int i = 0; i < 8; ++i)
                 if (p.GetLight(i).enabled || p.GetLight(i).type != 0)
                     return false;
             return true;
         }},
        {"SetLightType", [](PexaPipeline& p) { p.SetLightType(1, kPexaLightSpot); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetLight(1).type == kPexaLightSpot; }},
        {"SetLightPosition", [&](PexaPipeline& p) { p.SetLightPosition(3, &pos); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameVector(p.GetLight(3).position, pos); }},
        {"SetLightDirection", [&](PexaPipeline& p) { p.SetLightDirection(3, &dir); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameVector(p.GetLight(3).direction, dir); }},
        {"SetLightAmbient", [&](PexaPipeline& p) { p.SetLightAmbient(4, &c1); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameColour(p.GetLight(4).ambient, c1); }},
        {"SetLightDiffuse", [&](PexaPipeline& p) { p.SetLightDiffuse(4, &c2); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameColour(p.GetLight(4).diffuse, c2); }},
        {"SetLightSpecular", [&](PexaPipeline& p) { p.SetLightSpecular(4, &c3); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameColour(p.GetLight(4).specular, c3); }},
        {"SetLightAttenuation", [](PexaPipeline& p) { p.SetLightAttenuation(5, 4.0f, 0.5f, 2.0f, 3.0f); },
         [](const PexaPipeline& p, const TestRasterizer&) {
             // The first value after the index is stored as its reciprocal, 1 / 4 = 0.25, and the
             // other three go unchanged into constant, linear and quadratic. All four are exact in
             // binary, so == is enough.
             const PexaPipelineLight& l = p.GetLight(5);
             return l.inverseRange == 0.25f && l.constant == 0.5f && l.linear == 2.0f && l.quadratic == 3.0f;
         }},
        {"SetLightSpotAngle", [](PexaPipeline& p) { p.SetLightSpotAngle(6, 4096.9f); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetLight(6).spotAngle == 4096; }},
        {"SetLightSpotAngleSixteenBits", [](PexaPipeline& p) { p.SetLightSpotAngle(6, 65537.0f); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetLight(6).spotAngle == 1; }},
        {"SetLightSpotFalloff", [](PexaPipeline& p) { p.SetLightSpotFalloff(0, 1.5f); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetLight(0).spotFalloff == 1.5f; }},
        {"SetAmbientLight", [&](PexaPipeline& p) { p.SetAmbientLight(&c4); },
         [&](const PexaPipeline& p, const TestRasterizer&) { return SameColour(p.GetAmbientLight(), c4); }},
        {"SetMaterial", [&](PexaPipeline& p) { p.SetMaterial(&c1, &c2, &c3, &c4, 5.0f); },
         [&](const PexaPipeline& p, const TestRasterizer&) {
             // The arguments arrive in the order emissive, diffuse, specular, ambient, then power.
             // Checking the five together catches a value stored in a neighbouring field.
             return SameColour(p.GetMaterialEmissive(), c1) && SameColour(p.GetMaterialDiffuse(), c2) &&
                    SameColour(p.GetMaterialSpecular(), c3) && SameColour(p.GetMaterialAmbient(), c4) &&
                    p.GetMaterialPower() == 5.0f;
         }},
        {"EnableBlending1", [](PexaPipeline& p) { p.EnableBlending(1); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.IsBlending(); }},
        {"EnableBlending2", [](PexaPipeline& p) { p.EnableBlending(2); },
         [](const PexaPipeline& p, const TestRasterizer&) { return !p.IsBlending(); }},
        {"EnableBlending0", [](PexaPipeline& p) { p.EnableBlending(1); p.EnableBlending(0); },
         [](const PexaPipeline& p, const TestRasterizer&) { return !p.IsBlending(); }},
        {"SetBlendFactors", [](PexaPipeline& p) { p.SetBlendFactors(6, 7); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetSrcFactor() == 6 && p.GetDstFactor() == 7; }},
        {"LockFillMode", [](PexaPipeline& p) { p.LockFillMode(1); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.IsFillModeLocked(); }},
        {"SetFillMode", [](PexaPipeline& p) { p.SetFillMode(kPexaFillWireframe); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetFillMode() == kPexaFillWireframe; }},
        {"SetShadeMode", [](PexaPipeline& p) { p.SetShadeMode(kPexaShadeGouraud); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetShadeMode() == kPexaShadeGouraud; }},
        {"EnableCulling", [](PexaPipeline& p) { p.EnableCulling(); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.IsCulling(); }},
        {"DisableCulling", [](PexaPipeline& p) { p.EnableCulling(); p.DisableCulling(); },
         [](const PexaPipeline& p, const TestRasterizer&) { return !p.IsCulling(); }},
        {"SetTextureModulate", [](PexaPipeline& p) { p.SetTextureModulate(kPexaTextureReplace); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetTextureMode() == kPexaTextureReplace; }},
        {"SetTextureWrapIgnored", [](PexaPipeline& p) { p.SetTextureWrap(0); p.SetExtraTextures(nullptr); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetTexture() == nullptr; }},
        {"SetPickId", [](PexaPipeline& p) { p.SetPickId(42); },
         [](const PexaPipeline& p, const TestRasterizer&) { return p.GetPickId() == 42; }},
        {"ZStateGoesToThePort", [](PexaPipeline& p) { p.SetZWrite(1); p.SetZTest(1); p.SetZFunc(4); },
         [](const PexaPipeline&, const TestRasterizer& r) { return r.zWrite == 1 && r.zTest == 1 && r.zFunc == 4; }},
        {"ClearIsColourThenDepth", [&](PexaPipeline& p) { p.Clear(&c2); },
         [&](const PexaPipeline&, const TestRasterizer& r) {
             // The rasterizer appends one entry per call, so the position in clears is the call
             // order: kind 1 is colour and kind 2 is depth. The size is tested first, so the
             // indexing that follows cannot run past the end. hasRect false means that a null
             // rectangle was passed.
             return r.clears.size() == 2 && r.clears[0].kind == 1 && SameColour(r.clears[0].colour, c2) &&
                    !r.clears[0].hasRect && r.clears[1].kind == 2 && !r.clears[1].hasRect;
         }},
        {"ClearColourRect", [&](PexaPipeline& p) { const PexaRect r{1, 2, 3, 4}; p.ClearColour(&c1, &r); },
         [](const PexaPipeline&, const TestRasterizer& r) { return r.clears.size() == 1 && r.clears[0].hasRect; }},
        {"Flush", [](PexaPipeline& p) { p.Flush(); },
         [](const PexaPipeline&, const TestRasterizer& r) { return r.renders == 1; }},
        {"NoOpsChangeNothing", [](PexaPipeline& p) { p.ReservedNoOp(); p.CommitLights(); p.ExtraNoOp(); },
         [](const PexaPipeline& p, const TestRasterizer& r) { return r.renders == 0 && !p.IsLighting(); }},
    };
    // Every row gets its own rasterizer and pipeline, so the counters start at zero and no setting
    // leaks from the row before. The rasterizer is declared first because the pipeline holds its
    // address until it is destroyed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRasterizer r(chain.target);
        PexaPipeline p(&r);
        c.apply(p);
        EXPECT_TRUE(c.check(p, r));
    }
}

TEST_F(PipelineFixture, ViewportRectComesFromThePort)
{
    // The rectangle is changed after the pipeline was built and has a negative left edge. A value
    // cached at construction would still read 640 by 480, and a clamped one would lose the -10.
    rasterizer.rect = PexaRect{-10, 0, 100, 50};
    PexaRect out;
    EXPECT_EQ(pipeline.GetViewportRect(&out), &out);
    EXPECT_EQ(out, (PexaRect{-10, 0, 100, 50}));
}

TEST_F(PipelineFixture, ResetKeepsFactorsButEndsBlendingTextureAndPicking)
{
    // The canvas must outlive its use as the current texture, so it is held here until the test
    // ends.
    auto canvas = MakeCanvas(4, 4);
    pipeline.SetBlendFactors(6, 7);
    pipeline.EnableBlending(1);
    pipeline.SetTexture(canvas.get());
    // Picking is switched on just so that Reset has something to end. The same goes for the
    // blending and the texture set above it.
    pipeline.BeginPick(0);
    // Without a texture really selected at this point, the null check after Reset would pass
    // without showing anything.
    ASSERT_NE(pipeline.GetTexture(), nullptr);
    pipeline.Reset(0);
    EXPECT_FALSE(pipeline.IsBlending());
    EXPECT_EQ(pipeline.GetTexture(), nullptr);
    EXPECT_FALSE(pipeline.IsPickMode());
    // The factors survive although blending is off. A caller that enables blending again after a
    // reset therefore gets the pair it set before.
    EXPECT_EQ(pipeline.GetSrcFactor(), 6);
    EXPECT_EQ(pipeline.GetDstFactor(), 7);
    // An empty pool here means that the single primitive counted below can only come from the
    // triangle drawn in this test.
    EXPECT_EQ(PexaGetPrimitivePool()->Count(), 0);

    // A triangle drawn now gets the opaque pair.
    std::vector<PexaPipelineVertex> v(3);
    // The first vertex keeps its defaults, and the other two move half a unit along x and along y,
    // which gives a small triangle with some area that must arrive as one primitive.
    v[1].x = 0.5f;
    v[2].y = 0.5f;
    pipeline.DrawVertices(&v, kPexaPrimitiveTriangles);
    ASSERT_EQ(PexaGetPrimitivePool()->Count(), 1);
    // The pipeline still holds 6 and 7, yet the primitive carries 1 and 0: with blending off, the
    // draw puts the opaque pair into the primitive instead of the stored factors. The count
    // asserted above matters, since on an empty pool this callback would not run and nothing would
    // be checked.
    PexaGetPrimitivePool()->ForEach([](PexaRasterPrimitive& p) {
        EXPECT_EQ(p.srcFactor, 1);
        EXPECT_EQ(p.dstFactor, 0);
    });
}

TEST_F(PipelineFixture, PickRecordsStartEmpty)
{
    pipeline.BeginPick(0);
    EXPECT_TRUE(pipeline.IsPickMode());
    // EndPick returns a list even when nothing was drawn, so a caller tells "no hits" by an empty
    // list and not by a null pointer. It also leaves pick mode.
    std::vector<PexaPipelinePick>* picks = pipeline.EndPick();
    ASSERT_NE(picks, nullptr);
    EXPECT_TRUE(picks->empty());
    EXPECT_FALSE(pipeline.IsPickMode());
}

TEST_F(PipelineFixture, SetTextureSelectsASingleTileTexture)
{
    // Neither side is a power of two, so the single tile takes the next one up on each axis: 100
    // becomes 128 and 50 becomes 64.
    auto canvas = MakeCanvas(100, 50);
    pipeline.SetTexture(canvas.get());
    PexaPipelineTile* tile = pipeline.GetTexture();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Width(), 128);
    EXPECT_EQ(tile->Height(), 64);
    // Selecting the same canvas again must find the texture already attached to it. An equal tile
    // pointer and a count of one show that nothing was rebuilt or added beside it.
    pipeline.SetTexture(canvas.get());
    EXPECT_EQ(pipeline.GetTexture(), tile);
    EXPECT_EQ(canvas->CountImplementations(), 1);
    pipeline.SetTexture(nullptr);
    EXPECT_EQ(pipeline.GetTexture(), nullptr);
}

// GetPickMode answers the pick request of the renderer the port's target belongs to, which is
// set only while a pick refresh runs.
TEST_F(PipelineFixture, PickModeFollowsTheRenderersRequest)
{
    // A port that asks the pipeline for the pick request in the middle of a frame. Handing the
    // target to the base constructor is the only link made to the renderer, and it is enough for
    // refresh messages to reach RenderFrame.
    struct AskingPort : PexaRenderPort {
        AskingPort(PexaRenderTarget* target, PexaPipeline* pipeline) : PexaRenderPort(target), pipeline(pipeline) {}
        // The answer has to be taken during the call. By the time ListenToMessage has returned the
        // request is gone, as the last check of the test shows.
        void RenderFrame() override { seen.push_back(pipeline->GetPickMode()); }
        PexaPipeline* pipeline;
        std::vector<PexaPickRecord*> seen;
    };
    auto* port = new AskingPort(chain.target, &pipeline);
    // A zeroed, aligned buffer serves as the pick record, because the test compares just its
    // address and the port does not read through it.
    alignas(8) char record[64] = {};
    auto* pick = reinterpret_cast<PexaPickRecord*>(record);
    // An ordinary refresh comes first and a pick refresh second, so seen[0] and seen[1] tell the
    // two apart. Each message must render the port exactly once for the size check to hold.
    chain.renderer->ListenToMessage(PexaMsgRefresh, nullptr);
    chain.renderer->ListenToMessage(PexaMsgRefresh, pick);
    ASSERT_EQ(port->seen.size(), 2u);
    EXPECT_EQ(port->seen[0], nullptr);
    EXPECT_EQ(port->seen[1], pick);
    EXPECT_EQ(pipeline.GetPickMode(), nullptr);
}

TEST(PipelineMatrix, InverseOfAnAffineMatrixAndSingularMatrices)
{
    PexaMatrix rotation, translation, scale, m;
    rotation.SetRotation(1000, 2000, 3000);
    translation.SetTranslation(3, -4, 5);
    scale.SetIdentity();
    // Unequal scales on the three axes make the inverse differ from the transpose, so a shortcut
    // that holds for pure rotations would fail here.
    scale.m[0] = 2;
    scale.m[5] = 0.5f;
    scale.m[10] = 4;
    rotation.Multiply(scale, m);
    // Here m is both operand and result, so Multiply must not overwrite elements that it still has
    // to read.
    translation.Multiply(m, m);
    PexaMatrix inverse;
    ASSERT_TRUE(PexaInvertMatrix(m, inverse));
    // The inverse is marked general although its input was affine, so code that picks a shortcut
    // by kind treats it as a full matrix.
    EXPECT_EQ(inverse.kind, kPexaMatrixGeneral);
    PexaMatrix product;
    inverse.Multiply(m, product);
    // In a 4 x 4 array the diagonal lies at 0, 5, 10 and 15, the indices divisible by five. The
    // tolerance absorbs the rounding of the trigonometry, the inversion and the product.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;

    // A zero row, or two equal columns, cannot be inverted; the output is left alone.
    PexaMatrix singular;
    singular.m[5] = 0;
    PexaMatrix out;
    // A marker: if a failed inversion wrote part of its result, this 7 would most likely be lost.
    out.m[3] = 7;
    EXPECT_FALSE(PexaInvertMatrix(singular, out));
    EXPECT_EQ(out.m[3], 7.0f);
    PexaMatrix twins;
    // Columns 0 and 1 both become 1, 2, 3, 4. No row is zero, so a test for empty rows alone would
    // not find this matrix singular.
    for (int r = 0; r < 4; ++r)
        twins.m[r * 4 + 1] = twins.m[r * 4 + 0] = float(r + 1);
    EXPECT_FALSE(PexaInvertMatrix(twins, out));
}

TEST_F(PipelineFixture, ModelMatrixKeepsItsInverseForNormals)
{
    PexaMatrix m;
    m.SetTranslation(1, 2, 3);
    // Along x the matrix now maps x to 2x + 1. The inverse is 0.5x - 0.5, which gives the 0.5 at
    // m[0] and the -0.5 at m[12] expected below.
    m.m[0] = 2;
    pipeline.SetModelMatrix(&m);
    EXPECT_EQ(pipeline.GetModelMatrix().m[12], 1.0f);
    // The kind is taken over from the caller as it stands. Writing to m[0] directly does not
    // update it, so whoever edits elements by hand is responsible for it.
    EXPECT_EQ(pipeline.GetModelMatrix().kind, m.kind);
    EXPECT_FLOAT_EQ(pipeline.GetNormalMatrix().m[0], 0.5f);
    EXPECT_FLOAT_EQ(pipeline.GetNormalMatrix().m[12], -0.5f);

    PexaMatrix singular;
    singular.m[10] = 0;
    // A matrix without an inverse is still accepted as the model matrix, but the normal matrix
    // keeps the last inverse that could be computed. That is why m[0] still reads 0.5 afterwards.
    pipeline.SetModelMatrix(&singular);
    EXPECT_EQ(pipeline.GetModelMatrix().m[10], 0.0f);
    EXPECT_FLOAT_EQ(pipeline.GetNormalMatrix().m[0], 0.5f);

    PexaMatrix projection;
    // With the translation held in m[12] to m[14], these two elements make the resulting w equal
    // to z, as in a perspective projection. The kind is set by hand because element writes leave
    // it unchanged.
    projection.m[11] = 1;
    projection.m[15] = 0;
    projection.kind = kPexaMatrixGeneral;
    pipeline.SetProjectionMatrix(&projection);
    EXPECT_EQ(pipeline.GetProjectionMatrix().m[11], 1.0f);
    EXPECT_EQ(pipeline.GetProjectionMatrix().kind, kPexaMatrixGeneral);
}

// Uses TEST instead of the fixture, because the fixture's own pipeline would keep the pools alive
// for the whole test.
TEST(PipelinePools, FirstPipelineMakesThePoolsAndTheLastFreesThem)
{
    SoftwareChain chain;
    TestRasterizer r(chain.target);
    EXPECT_EQ(PexaGetVertexPool(), nullptr);
    auto* a = new PexaPipeline(&r);
    auto* b = new PexaPipeline(&r);
    EXPECT_NE(PexaGetVertexPool(), nullptr);
    // Deleting the older pipeline first shows that the pools belong to whichever pipelines remain,
    // not to the one that made them. Only when b goes as well do the getters return null.
    delete a;
    EXPECT_NE(PexaGetPrimitivePool(), nullptr);
    delete b;
    EXPECT_EQ(PexaGetVertexPool(), nullptr);
    EXPECT_EQ(PexaGetClipScratch(), nullptr);
}

}  // namespace
