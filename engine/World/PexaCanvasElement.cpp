/*
 * Shows a canvas as a flat rectangle and works out which point of it lies under the pointer.
 * SetCanvas takes the database lock, sizes the rectangle and aligns it; Step repeats the
 * alignment, and Draw asks GetSize afresh and hands the rectangle to the pipeline. In a pick pass
 * Draw also brackets the call with BeginPick and EndPick and passes the outcome to RecordPickHit,
 * which in locate mode has LocatePointer fill in the u and v that HitPixel takes. ReadClassData
 * and WriteClassData must keep the same field order.
 */
#include "engine/World/PexaCanvasElement.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaStream.h"
#include "engine/World/PexaPickRecord.h"

#include <cmath>

namespace {

constexpr int32_t kBlendFactorCount = 11;  // 0 zero ... 10 source alpha saturate

bool IsBlendFactor(int32_t factor)
{
    return factor >= 0 && factor < kBlendFactorCount;
}

bool IsAlignment(int32_t alignment)
{
    return alignment >= kPexaAlignKeep && alignment <= kPexaAlignCentre;
}

// A stored float that is not a number or infinite gives way to the default.
float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A corner of the rectangle on its way through the matrices.
struct Corner {
    float x, y, z, w;
    float u, v, q;  // texture coordinates and the perspective term, divided by w
};

// Column or row of a pixel for a position 0-1 across a size, wrapped into the size.
int32_t Wrap(float position, int32_t size)
{
    // The size must be above zero, which HitPixel checks first. With size 64, position 0.5 gives
    // 32, 1.0 gives 64 and wraps to 0, and -0.25 gives -16, which fmod leaves negative and the
    // added size turns into 48.
    const double scaled = std::trunc(double(size) * double(position));
    // A position that is NaN or infinite has no pixel; -1 tells the caller so, and the cast to an
    // integer below is never reached with such a value.
    if (!std::isfinite(scaled))
        return -1;
    double r = std::fmod(scaled, double(size));
    if (r < 0.0)
        r += double(size);
    const int32_t i = static_cast<int32_t>(r);
    return i >= 0 && i < size ? i : -1;
}

}  // namespace

PexaCanvasElement::PexaCanvasElement()
{
    mFlags = kPexaElementSnapToPixels;
}

PexaCanvasElement::~PexaCanvasElement()
{
    try {
        // Saved here while the canvas is still held; by the time the base destructor runs, this
        // class's fields are gone.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    if (mCanvas)
        mCanvas->PexaDBObject::Unlock();
    mCanvas = nullptr;
}

PexaDBObject* PexaCanvasElement::Create()
{
    return new PexaCanvasElement;
}

void PexaCanvasElement::SetDefaults()
{
    mColour = PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    mOffsetX = mOffsetY = 0.0f;
    mDepth = 0.0f;
    mWidth = mHeight = 64.0f;
    mBlendSource = 1;
    mBlendDestination = 0;
    mHorizontalAlignment = kPexaAlignKeep;
    mVerticalAlignment = kPexaAlignKeep;
    mFixedSize = 0;
}

void PexaCanvasElement::Clear()
{
    PexaElement::Clear();
    // The base Clear sets the flags to zero, so the snap flag has to be put back after it.
    mFlags = kPexaElementSnapToPixels;
    SetDefaults();
    SetCanvas(nullptr);
}

uint32_t PexaCanvasElement::GetElementClassID() const
{
    return kPexaCanvasElementClassID;
}

void PexaCanvasElement::Step(float)
{
    Align();
}

bool PexaCanvasElement::IsCulled(const PexaMatrix&, const PexaMatrix&, PexaRenderPipeline* pipeline)
{
    // Render lets a hidden element through when it has the render-hidden flag, but this test still
    // stops its own rectangle, so only its children can appear.
    if (mHide != 0)
        return true;
    // A canvas with a zero side counts as nothing to draw. Otherwise the element is left out only
    // when a pick pass is running and the no-pick flag is set.
    if (mCanvas && mCanvas->GetWidth() != 0 && mCanvas->GetHeight() != 0)
        return (pipeline && pipeline->GetPickMode()) && (mFlags & kPexaCanvasElementNoPick);
    return true;
}

void PexaCanvasElement::Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix&,
                             const PexaMatrix& projection, void*, int32_t)
{
    if (!pipeline)
        return;
    float width = 0.0f, height = 0.0f;
    GetSize(width, height);
    // A non-null record means a pick pass: the same drawing then happens between BeginPick and
    // EndPick, so what can be picked is exactly the rectangle that would be shown.
    PexaPickRecord* pick = pipeline->GetPickMode();
    if (pick) {
        pipeline->BeginPick(1);
        pipeline->SetPickId(1);
    }
    pipeline->SetModelMatrix(&renderMatrix);
    pipeline->DisableLighting();
    // Source factor one with destination factor zero just replaces what is there, so blending is
    // switched off for that pair. The else branch is needed because the pipeline may still have
    // blending on from an earlier draw.
    if (mBlendSource != 1 || mBlendDestination != 0) {
        pipeline->EnableBlending(1);
        pipeline->SetBlendFactors(mBlendSource, mBlendDestination);
    } else {
        pipeline->EnableBlending(0);
    }
    pipeline->SetShadeMode(kPexaShadeFlat);
    pipeline->SetFillMode(kPexaFillSolid);
    pipeline->DisableCulling();
    pipeline->DrawCanvas(mCanvas, mOffsetX, mOffsetY, mDepth, width, height, &mColour);
    if (pick) {
        const std::vector<PexaPipelinePick>* ids = pipeline->EndPick();
        RecordPickHit(pick, ids, renderMatrix, projection);
    }
}

bool PexaCanvasElement::HitPixel(float u, float v)
{
    PexaPickHit hit;
    hit.canvas = mCanvas;
    hit.u = u;
    hit.v = v;
    return HitPixel(hit);
}

bool PexaCanvasElement::HitPixel(const PexaPickHit& hit)
{
    // Without the pixel flag the whole rectangle counts as a hit, whatever the canvas holds.
    if (!(mFlags & kPexaCanvasElementPixelHit))
        return true;
    PexaCanvas* canvas = hit.canvas;
    if (!canvas)
        return false;
    const int32_t w = canvas->GetWidth(), h = canvas->GetHeight();
    if (w <= 0 || h <= 0)
        return false;  // no pixel to test
    const int32_t column = Wrap(hit.u, w);
    const int32_t row = Wrap(hit.v, h);
    if (column < 0 || row < 0)
        return false;
    // This unqualified Lock and its Unlock bracket the access to the pixels; the database lock is
    // the one reached through the qualified PexaDBObject calls.
    canvas->Lock(1);
    const uint8_t* pixels = canvas->GetPixels();
    // Pixels take four bytes, and the fourth is the one tested. In a canvas 64 wide, row 2 and
    // column 3 give (2 * 64 + 3) * 4 + 3 = byte 527. Null pixels count as a miss.
    const bool opaque = pixels && pixels[(size_t(row) * size_t(w) + size_t(column)) * 4 + 3] != 0;
    canvas->Unlock();
    return opaque;
}

void PexaCanvasElement::SetCanvas(PexaCanvas* canvas)
{
    // The new lock is taken first: letting go of the last lock on a canvas its database has
    // given up deletes it, which must not happen to the canvas being set again.
    if (canvas)
        canvas->PexaDBObject::Lock();
    // Setting the same canvas again is not counted as a scene change, though its size and
    // alignment are still refreshed below.
    if (canvas != mCanvas)
        CountSceneChange();
    PexaCanvas* previous = mCanvas;
    mCanvas = canvas;
    if (previous)
        previous->PexaDBObject::Unlock();
    if (!IsFixedSize()) {
        mWidth = mCanvas ? static_cast<float>(mCanvas->GetWidth()) : 0.0f;
        mHeight = mCanvas ? static_cast<float>(mCanvas->GetHeight()) : 0.0f;
    }
    // The end and centre offsets depend on the size, so this must follow the size update.
    Align();
}

void PexaCanvasElement::GetSize(float& width, float& height)
{
    if (IsFixedSize()) {
        width = mWidth;
        height = mHeight;
    } else if (mCanvas) {
        // Asked of the canvas each time rather than taken from mWidth and mHeight, so a canvas
        // that changes size is followed without another SetCanvas.
        width = static_cast<float>(mCanvas->GetWidth());
        height = static_cast<float>(mCanvas->GetHeight());
    } else {
        width = height = 0.0f;
    }
}

void PexaCanvasElement::Align()
{
    float width = 0.0f, height = 0.0f;
    GetSize(width, height);
    // For a width of 64, end gives -64 and centre gives -32, so the element's position marks the
    // right edge or the middle. Keep falls to the default and leaves an offset set by SetOffset
    // alone.
    switch (mHorizontalAlignment) {
    case kPexaAlignStart: mOffsetX = 0.0f; break;
    case kPexaAlignEnd: mOffsetX = -width; break;
    case kPexaAlignCentre: mOffsetX = -width / 2.0f; break;
    default: break;
    }
    switch (mVerticalAlignment) {
    case kPexaAlignStart: mOffsetY = 0.0f; break;
    case kPexaAlignEnd: mOffsetY = -height; break;
    case kPexaAlignCentre: mOffsetY = -height / 2.0f; break;
    default: break;
    }
}

void PexaCanvasElement::RecordPickHit(PexaPickRecord* record, const std::vector<PexaPipelinePick>* ids,
                                      const PexaMatrix& model, const PexaMatrix& projection)
{
    if (!record || !ids || ids->empty())
        return;
    PexaPickHit hit;
    hit.found = 1;
    hit.element = this;
    hit.canvas = mCanvas;
    hit.nearest = ids->front().zMin;
    hit.farthest = ids->front().zMax;
    // LocatePointer may clear the found mark set above, but the hit is appended either way;
    // readers of the record must look at found.
    if (record->mode == kPexaPickLocate)
        LocatePointer(record, hit, model, projection);
    record->hits.push_back(hit);
}

void PexaCanvasElement::LocatePointer(PexaPickRecord* record, PexaPickHit& hit, const PexaMatrix& model,
                                      const PexaMatrix& projection)
{
    float width = 0.0f, height = 0.0f;
    GetSize(width, height);
    // The corners run round the rectangle, so that neighbours in the array share an edge. The edge
    // at mOffsetY has v = 1 and the opposite one v = 0, the canvas's top row.
    Corner c[4] = {
        {mOffsetX, mOffsetY, mDepth, 1.0f, 0.0f, 1.0f, 1.0f},
        {mOffsetX + width, mOffsetY, mDepth, 1.0f, 1.0f, 1.0f, 1.0f},
        {mOffsetX + width, mOffsetY + height, mDepth, 1.0f, 1.0f, 0.0f, 1.0f},
        {mOffsetX, mOffsetY + height, mDepth, 1.0f, 0.0f, 0.0f, 1.0f},
    };
    for (Corner& k : c) {
        model.Transform(k.x, k.y, k.z, k.w);
        projection.Transform(k.x, k.y, k.z, k.w);
        // After the divide by w, u and v no longer vary evenly with the canvas but with the
        // screen, so 1 / w is carried along in q to undo it at the end. With w = 1 the corner is
        // already right and q stays 1.
        if (k.w != 1.0f) {
            const float q = 1.0f / k.w;
            k.x *= q;
            k.y *= q;
            k.u *= q;
            k.v *= q;
            k.q = q;
        }
    }

    const float px = record->normalX, py = record->normalY;
    // The two edges the horizontal line through the pointer crosses.
    Corner cross[2];
    int32_t crossings = 0;
    for (int32_t i = 0; i < 4 && crossings < 2; ++i) {
        const Corner& a = c[i];
        const Corner& b = c[(i + 1) & 3];
        // Each edge takes its lower end and leaves out its upper one. With the pointer at y = 10,
        // an edge from 0 to 10 does not count but one from 10 to 20 does, so a shared corner is
        // not counted twice there. A level edge never counts, which keeps the division below from
        // dividing by zero.
        const bool spans = (a.y <= py && py < b.y) || (b.y <= py && py < a.y);
        if (!spans)
            continue;
        const float t = (py - a.y) / (b.y - a.y);
        Corner& k = cross[crossings++];
        k.x = a.x + (b.x - a.x) * t;
        k.y = py;
        k.z = a.z + (b.z - a.z) * t;
        k.w = 1.0f;
        k.u = a.u + (b.u - a.u) * t;
        k.v = a.v + (b.v - a.v) * t;
        k.q = a.q + (b.q - a.q) * t;
    }
    if (crossings == 2) {
        const Corner& l = cross[0].x <= cross[1].x ? cross[0] : cross[1];
        const Corner& r = cross[0].x <= cross[1].x ? cross[1] : cross[0];
        if (l.x <= px && px <= r.x) {
            // When both crossings fall on the same x the left one is used, avoiding a division by
            // zero.
            const float t = r.x != l.x ? (px - l.x) / (r.x - l.x) : 0.0f;
            const float q = l.q + (r.q - l.q) * t;
            hit.depth = l.z + (r.z - l.z) * t;
            // Dividing by the interpolated q restores perspective. If the left end has u = 0, w =
            // 1 and the right end u = 1, w = 2, then halfway across the screen u / w is 0.25 and q
            // is 0.75, giving u = 1/3 rather than 1/2.
            hit.u = (l.u + (r.u - l.u) * t) / q;
            hit.v = (l.v + (r.v - l.v) * t) / q;
            hit.found = 1;
            return;
        }
    }
    hit.found = 0;
    hit.u = hit.v = 0.0f;
    hit.depth = 1.0f;
}

void PexaCanvasElement::ReadClassData(PexaStream& stream)
{
    PexaElement::ReadClassData(stream);
    try {
        PexaDBObjectRef reference;
        reference.ReadClassData(stream);
        // Everything is read into locals first, so a throw partway leaves the canvas and the
        // drawing fields as they were.
        float alpha = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
        float offsetX = 0.0f, offsetY = 0.0f, depth = 0.0f, width = 0.0f, height = 0.0f;
        int16_t source = 0, destination = 0, horizontal = 0, vertical = 0;
        uint16_t fixed = 0;
        stream >> alpha >> red >> green >> blue >> offsetX >> offsetY >> depth >> width >> height;
        stream >> source >> destination >> horizontal >> vertical >> fixed;

        // The reference names its class itself: anything but a canvas is not shown.
        SetCanvas(dynamic_cast<PexaCanvas*>(reference.GetObject()));
        // These follow SetCanvas on purpose: it may set the size from the canvas and the offsets
        // from the old alignment, and the stored values must win.
        mColour = PexaFloatColor{Finite(red, 1.0f), Finite(green, 1.0f), Finite(blue, 1.0f), Finite(alpha, 1.0f)};
        mOffsetX = Finite(offsetX, 0.0f);
        mOffsetY = Finite(offsetY, 0.0f);
        mDepth = Finite(depth, 0.0f);
        mWidth = Finite(width, 64.0f);
        mHeight = Finite(height, 64.0f);
        // Only a pair of known factors reaches the pipeline; anything else draws opaque.
        if (IsBlendFactor(source) && IsBlendFactor(destination)) {
            mBlendSource = source;
            mBlendDestination = destination;
        } else {
            mBlendSource = 1;
            mBlendDestination = 0;
        }
        // An unknown alignment, such as 7, becomes keep, so the stored offset stands.
        mHorizontalAlignment = IsAlignment(horizontal) ? int32_t(horizontal) : int32_t(kPexaAlignKeep);
        mVerticalAlignment = IsAlignment(vertical) ? int32_t(vertical) : int32_t(kPexaAlignKeep);
        // The whole stored value is kept and written back, although IsFixedSize looks at its
        // lowest bit only.
        mFixedSize = fixed;
    } catch (...) {
        // The base class has read the children by now, so a failure in this part has to drop them
        // as well.
        DeleteChildren();
        throw;
    }
}

void PexaCanvasElement::WriteClassData(PexaStream& stream)
{
    PexaElement::WriteClassData(stream);
    PexaDBObjectRef reference;
    reference.SetObject(mCanvas);
    reference.WriteClassData(stream);
    // Alpha goes first, as ReadClassData expects, whatever the order of the colour's own fields.
    stream << mColour.alpha << mColour.red << mColour.green << mColour.blue;
    stream << mOffsetX << mOffsetY << mDepth << mWidth << mHeight;
    stream << int16_t(mBlendSource) << int16_t(mBlendDestination) << int16_t(mHorizontalAlignment)
           << int16_t(mVerticalAlignment) << uint16_t(mFixedSize);
}
