#include "WorldTestSupport.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaPickRecord.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using streamtest::Bytes;
using streamtest::ReadInto;
using streamtest::Written;

void PutFloat(Bytes& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Element data of an empty element with flags 0x400, then a canvas element's own data.
Bytes CanvasElementBytes(float alpha, float width, int16_t source, int16_t destination, int16_t horizontal,
                         uint16_t fixed)
{
    Bytes b(8, 0);           // container: reserved, no children
    b.resize(b.size() + 12); // x, y, z
    b.resize(b.size() + 6);  // angles
    b.resize(b.size() + 8);  // hide counter, id
    b.insert(b.end(), {0, 0, 4, 0});  // flags
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});  // no viewport
    Put16(b, 0);  // no canvas
    PutFloat(b, alpha);
    PutFloat(b, 0.25f);
    PutFloat(b, 0.5f);
    PutFloat(b, 0.75f);
    PutFloat(b, -3.0f);  // offsets and depth
    PutFloat(b, -4.0f);
    PutFloat(b, 7.0f);
    PutFloat(b, width);
    PutFloat(b, 20.0f);
    Put16(b, uint16_t(source));
    Put16(b, uint16_t(destination));
    Put16(b, uint16_t(horizontal));
    Put16(b, 3);
    Put16(b, fixed);
    return b;
}

class CanvasElement : public ::testing::Test {
protected:
    std::unique_ptr<PexaCanvas> canvas{MakeCanvas(100, 40)};
};

}  // namespace

TEST_F(CanvasElement, NewElementDefaults)
{
    PexaCanvasElement e;
    EXPECT_EQ(e.GetFlags(), 0x400u);
    EXPECT_EQ(e.GetElementClassID(), PexaFourCC("Ecan"));
    EXPECT_EQ(e.GetWidth(), 64.0f);
    EXPECT_EQ(e.GetColour().alpha, 1.0f);
    EXPECT_EQ(e.GetBlendSource(), 1);
    EXPECT_EQ(e.GetBlendDestination(), 0);
    float w = -1, h = -1;
    e.GetSize(w, h);
    EXPECT_EQ(w, 0.0f);  // without a canvas the size is 0 until fixed
    EXPECT_EQ(h, 0.0f);
}

TEST_F(CanvasElement, AlignmentTable)
{
    struct Case {
        int32_t horizontal, vertical;
        bool fixed;
        float x, y;
    } cases[] = {
        {1, 1, false, 0.0f, 0.0f},
        {2, 2, false, -100.0f, -40.0f},
        {3, 3, false, -50.0f, -20.0f},
        {0, 0, false, 5.0f, 6.0f},     // keeps what was stored
        {3, 2, true, -32.0f, -64.0f},  // a fixed size aligns by the fixed size
        {7, -1, false, 5.0f, 6.0f},    // unknown modes keep the offset too
    };
    for (const Case& c : cases) {
        PexaCanvasElement e;
        e.SetOffset(5.0f, 6.0f);
        e.SetAlignment(c.horizontal, c.vertical);
        e.SetFixedSize(c.fixed);
        e.SetCanvas(canvas.get());
        EXPECT_EQ(e.GetOffsetX(), c.x) << c.horizontal << " " << c.vertical;
        EXPECT_EQ(e.GetOffsetY(), c.y) << c.horizontal << " " << c.vertical;
        e.SetCanvas(nullptr);
    }
    // A size change shows after the next step.
    PexaCanvasElement e;
    e.SetAlignment(3, 3);
    e.SetCanvas(canvas.get());
    canvas->SetSize(10, 30, nullptr);
    EXPECT_EQ(e.GetOffsetX(), -50.0f);
    e.Step(40.0f);
    EXPECT_EQ(e.GetOffsetX(), -5.0f);
    EXPECT_EQ(e.GetOffsetY(), -15.0f);
    e.SetCanvas(nullptr);
}

TEST_F(CanvasElement, CanvasLocksAndSize)
{
    {
        PexaCanvasElement e;
        e.SetCanvas(canvas.get());
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 1);
        EXPECT_EQ(e.GetWidth(), 100.0f);
        EXPECT_EQ(e.GetHeight(), 40.0f);
        e.SetCanvas(canvas.get());
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 1) << "the same canvas twice keeps one lock";
        e.SetCanvas(nullptr);
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 0);
        EXPECT_EQ(e.GetWidth(), 0.0f);
        EXPECT_EQ(e.GetHeight(), 0.0f);

        e.SetFixedSize(true);
        e.SetSize(64.0f, 64.0f);
        e.SetCanvas(canvas.get());
        EXPECT_EQ(e.GetWidth(), 64.0f) << "a fixed size stays";
        e.Clear();
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 0);
        EXPECT_FALSE(e.IsFixedSize());
        EXPECT_EQ(e.GetFlags(), 0x400u);
        e.SetCanvas(canvas.get());
    }
    EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 0) << "released with the element";
}

TEST_F(CanvasElement, DrawsThroughThePipelineInOrder)
{
    PexaCanvasElement e;
    e.SetFixedSize(true);
    e.SetSize(64.0f, 64.0f);
    e.SetCanvas(MakeCanvas(10, 10));
    std::unique_ptr<PexaCanvas> small(e.GetCanvas());
    e.SetDepth(2.0f);
    e.SetAlignment(3, 1);
    e.Align();
    PexaMatrix m;
    m.SetTranslation(10.0f, 20.0f, 0.0f);
    LogPipeline p;
    ASSERT_FALSE(e.IsCulled(m, m, &p));
    e.Draw(&p, m, PexaMatrix(), PexaMatrix(), nullptr, 0);
    EXPECT_EQ(p.Calls(), "SetModelMatrix, DisableLighting, EnableBlending 0, SetShadeMode 0, SetFillMode 2, "
                         "DisableCulling, DrawCanvas");
    ASSERT_EQ(p.canvases.size(), 1u);
    const CanvasCall& c = p.canvases[0];
    EXPECT_EQ(c.canvas, small.get());
    EXPECT_EQ(c.x, -32.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 2.0f);
    EXPECT_EQ(c.width, 64.0f) << "a 10 x 10 canvas stretched to the fixed size";
    EXPECT_EQ(c.height, 64.0f);
    EXPECT_EQ(c.model.m[12], 10.0f);

    p.calls.clear();
    e.SetBlendFactors(6, 7);
    e.Draw(&p, m, PexaMatrix(), PexaMatrix(), nullptr, 0);
    EXPECT_EQ(p.calls[2], "EnableBlending 1");
    EXPECT_EQ(p.calls[3], "SetBlendFactors 6 7");
    e.SetCanvas(nullptr);
}

TEST_F(CanvasElement, CullingByHideCanvasAndPickFlag)
{
    PexaCanvasElement e;
    LogPipeline p;
    PexaPickRecord record;
    const PexaMatrix m;
    EXPECT_TRUE(e.IsCulled(m, m, &p)) << "no canvas";
    std::unique_ptr<PexaCanvas> empty(new PexaCanvas);
    e.SetCanvas(empty.get());
    EXPECT_TRUE(e.IsCulled(m, m, &p)) << "a zero-sized canvas";
    e.SetCanvas(canvas.get());
    EXPECT_FALSE(e.IsCulled(m, m, &p));
    e.Hide(true);
    EXPECT_TRUE(e.IsCulled(m, m, &p));
    e.Hide(false);
    p.pick = &record;
    EXPECT_FALSE(e.IsCulled(m, m, &p));
    e.SetFlags(e.GetFlags() | kPexaCanvasElementNoPick);
    EXPECT_TRUE(e.IsCulled(m, m, &p)) << "left out of pick passes";
    p.pick = nullptr;
    EXPECT_FALSE(e.IsCulled(m, m, &p));
    e.SetCanvas(nullptr);
}

TEST_F(CanvasElement, PickPassRecordsTheHitWithThePointerInsideTheQuad)
{
    // 100 x 40 canvas centred at (10, 0) under an orthographic projection of a 200 x 100 port.
    PexaCanvasElement e;
    e.SetAlignment(3, 3);
    e.SetCanvas(canvas.get());
    PexaMatrix model;
    model.SetTranslation(10.0f, 0.0f, 0.0f);
    PexaMatrix projection;
    projection.m[0] = 2.0f / 200.0f;
    projection.m[5] = 2.0f / 100.0f;
    projection.kind = kPexaMatrixScaleTranslation;

    struct Case {
        float px, py;  // pointer in element units from the port's centre, y up
        uint8_t found;
        float u, v;
    } cases[] = {
        {10.0f, 0.0f, 1, 0.5f, 0.5f},
        {-35.0f, 15.0f, 1, 0.05f, 0.125f},  // near the left, near the top row
        {55.0f, -10.0f, 1, 0.95f, 0.75f},
        {70.0f, 0.0f, 0, 0.0f, 0.0f},       // right of the quad
        {10.0f, 30.0f, 0, 0.0f, 0.0f},      // above it
    };
    for (const Case& c : cases) {
        LogPipeline p;
        PexaPickRecord record;
        record.mode = kPexaPickLocate;
        record.normalX = c.px / 100.0f;
        record.normalY = c.py / 50.0f;
        p.pick = &record;
        e.Draw(&p, model, PexaMatrix(), projection, nullptr, 0);
        EXPECT_EQ(p.calls.front(), "BeginPick 1");
        EXPECT_EQ(p.calls[1], "SetPickId 1");
        EXPECT_EQ(p.calls.back(), "EndPick");
        ASSERT_EQ(record.hits.size(), 1u);
        const PexaPickHit& hit = record.hits[0];
        EXPECT_EQ(hit.element, &e);
        EXPECT_EQ(hit.canvas, canvas.get());
        EXPECT_EQ(hit.nearest, -0.5f);
        EXPECT_EQ(hit.farthest, 0.5f);
        EXPECT_EQ(hit.found, c.found) << c.px << " " << c.py;
        EXPECT_NEAR(hit.u, c.u, 1e-5f) << c.px << " " << c.py;
        EXPECT_NEAR(hit.v, c.v, 1e-5f) << c.px << " " << c.py;
        EXPECT_EQ(hit.depth, c.found ? 0.0f : 1.0f);
    }

    // Nothing drawn under the pointer: no hit. Outside locate mode: a hit without a position.
    PexaPickRecord record;
    std::vector<PexaPipelinePick> none;
    e.RecordPickHit(&record, &none, model, projection);
    EXPECT_TRUE(record.hits.empty());
    std::vector<PexaPipelinePick> one{{1, 0.1f, 0.2f}};
    e.RecordPickHit(&record, &one, model, projection);
    ASSERT_EQ(record.hits.size(), 1u);
    EXPECT_EQ(record.hits[0].found, 1);
    EXPECT_EQ(record.hits[0].nearest, 0.1f);
    e.SetCanvas(nullptr);
}

// Under a perspective projection the pointer's place on a quad that leans away from the eye: u
// and v come perspective-correct, the depth is the projected z between the crossings, not
// divided by w.
TEST_F(CanvasElement, PointerOnALeaningQuadUnderPerspective)
{
    // A 2 x 2 quad centred on the origin whose z runs from 1 at its left edge to 3 at its right
    // (z = x + 2); the projection keeps x and y, makes z - 1 and divides by z.
    PexaCanvasElement e;
    e.SetFixedSize(true);
    e.SetSize(2.0f, 2.0f);
    e.SetAlignment(3, 3);
    e.SetCanvas(canvas.get());
    PexaMatrix model;
    model.m[2] = 1.0f;
    model.m[14] = 2.0f;
    model.kind = kPexaMatrixAffine;
    PexaMatrix projection;
    projection.m[10] = 1.0f;
    projection.m[11] = 1.0f;
    projection.m[14] = -1.0f;
    projection.kind = kPexaMatrixPerspective;

    // On screen the quad spans x from -1 (w 1) to 1/3 (w 3). The pointer at the screen's centre
    // is three quarters of the way across, on the quad's own middle (u 0.5, where a plain
    // interpolation would give 0.75); the projected z there is 0 + 2 * 0.75.
    PexaPickRecord record;
    record.normalX = 0.0f;
    record.normalY = 0.0f;
    PexaPickHit hit;
    e.LocatePointer(&record, hit, model, projection);
    EXPECT_EQ(hit.found, 1);
    EXPECT_NEAR(hit.u, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.v, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.depth, 1.5f, 1e-5f);
    e.SetCanvas(nullptr);
}

TEST_F(CanvasElement, PixelHitTable)
{
    std::unique_ptr<PexaCanvas> holes(MakeCanvas(4, 2, {{0, 0}, {3, 1}}));
    PexaCanvasElement e;
    e.SetCanvas(holes.get());
    struct Case {
        bool pixelFlag;
        float u, v;
        bool hit;
    } cases[] = {
        {true, 0.1f, 0.1f, false},   // pixel (0, 0) is transparent
        {false, 0.1f, 0.1f, true},   // without the flag the rectangle counts
        {true, 0.3f, 0.1f, true},    // (1, 0)
        {true, 0.9f, 0.9f, false},   // (3, 1)
        {true, -0.1f, 0.6f, true},   // trunc(-0.4) is column 0; row 1: (0, 1) is opaque
        {true, 1.1f, 1.2f, false},   // wraps to (0, 0)
        {true, -0.3f, 0.9f, false},  // trunc(-1.2) = -1 wraps to column 3, row 1
        {true, -0.3f, 0.1f, true},   // ... and on row 0, where (3, 0) is opaque
        {true, NAN, 0.5f, false},    // no position
    };
    for (const Case& c : cases) {
        e.SetFlags(c.pixelFlag ? 0x420u : 0x400u);
        EXPECT_EQ(e.HitPixel(c.u, c.v), c.hit) << c.u << " " << c.v;
    }
    EXPECT_EQ(holes->GetLockCount(), 0) << "the pixel lock is given back";

    e.SetFlags(0x420u);
    PexaPickHit noCanvas;
    noCanvas.u = noCanvas.v = 0.5f;
    EXPECT_FALSE(e.HitPixel(noCanvas));
    std::unique_ptr<PexaCanvas> empty(new PexaCanvas);
    noCanvas.canvas = empty.get();
    EXPECT_FALSE(e.HitPixel(noCanvas)) << "a canvas without pixels is never hit";
    e.SetCanvas(nullptr);
}

TEST_F(CanvasElement, StreamFormAndBoundedRead)
{
    PexaCanvasElement e;
    const Bytes stored = CanvasElementBytes(0.5f, 30.0f, 6, 7, 2, 1);
    ReadInto(e, stored);
    EXPECT_EQ(e.GetColour().alpha, 0.5f);
    EXPECT_EQ(e.GetColour().red, 0.25f);
    EXPECT_EQ(e.GetColour().blue, 0.75f);
    EXPECT_EQ(e.GetOffsetX(), -3.0f) << "offsets are not recomputed";
    EXPECT_EQ(e.GetDepth(), 7.0f);
    EXPECT_EQ(e.GetWidth(), 30.0f);
    EXPECT_EQ(e.GetBlendSource(), 6);
    EXPECT_EQ(e.GetHorizontalAlignment(), 2);
    EXPECT_EQ(e.GetVerticalAlignment(), 3);
    EXPECT_TRUE(e.IsFixedSize());
    EXPECT_EQ(Written(e), stored);

    // Values no pipeline can take give way to the defaults.
    PexaCanvasElement bad;
    ReadInto(bad, CanvasElementBytes(NAN, INFINITY, 11, -1, 9, 0));
    EXPECT_EQ(bad.GetColour().alpha, 1.0f);
    EXPECT_EQ(bad.GetWidth(), 64.0f);
    EXPECT_EQ(bad.GetBlendSource(), 1);
    EXPECT_EQ(bad.GetBlendDestination(), 0);
    EXPECT_EQ(bad.GetHorizontalAlignment(), 0);

    // Cut short: an error, the fields as they were.
    PexaCanvasElement cut;
    Bytes shortBytes(stored.begin(), stored.end() - 3);
    EXPECT_THROW(ReadInto(cut, shortBytes), PexaError);
    EXPECT_EQ(cut.GetWidth(), 64.0f);
    EXPECT_EQ(cut.GetBlendSource(), 1);
}

TEST_F(CanvasElement, StoredWithItsCanvasInAResourceDatabase)
{
    PexaDataBase::UnregisterAllClasses();
    PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
    PexaDataBase::RegisterClass(kPexaCanvasElementClassID, PexaCanvasElement::Create, 0);
    PexaMemoryStream file;
    {
        PexaDataBase db(&file);
        PexaCanvas* stored = MakeCanvas(12, 8);
        db.ReplaceObject(stored, kPexaCanvasClassID, 5);
        stored->SetModified();
        auto* e = new PexaCanvasElement;
        e->SetAlignment(3, 3);
        e->SetCanvas(stored);
        e->SetBlendFactors(6, 7);
        db.ReplaceObject(e, kPexaCanvasElementClassID, 9);
        e->SetModified();
    }
    {
        PexaDataBase db(&file);
        auto* e = dynamic_cast<PexaCanvasElement*>(db.GetOrCreateById(kPexaCanvasElementClassID, 9));
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->GetCanvas(), nullptr);
        EXPECT_EQ(e->GetCanvas()->GetWidth(), 12);
        EXPECT_EQ(e->GetCanvas()->PexaDBObject::GetLockCount(), 1) << "the element's one lock";
        EXPECT_EQ(e->GetOffsetX(), -6.0f);
        EXPECT_EQ(e->GetBlendDestination(), 7);
        e->Unlock();
    }
    PexaDataBase::UnregisterAllClasses();
}
