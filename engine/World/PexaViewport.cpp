/*
 * Draws a world's elements through a camera description. Draw builds the projection, applies
 * clears and depth state, then renders the elements in a first pass; those that leave render marks
 * can get a second pass. Elements whose drawing is deferred go into a batch, which DrawBatch sorts
 * and draws at the end of its pass. DrawBatch reads the projection member that Draw has just
 * filled, so it belongs inside a Draw call. The frame counter and current mask are shared by all
 * viewports.
 */
#include "engine/World/PexaViewport.h"

#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaLayer.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaRenderBatch.h"
#include "engine/World/PexaWorld.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

uint32_t gFrameCounter = 0;
uint32_t gCurrentMask = 0xFFFFFFFFu;

float Clamp1(float v)
{
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace

PexaViewport::PexaViewport() = default;

PexaViewport::~PexaViewport()
{
    while (!GetElements().empty())
        GetElements().front()->LeaveViewport();
    Unlink();
}

uint32_t PexaViewport::GetFrameCounter()
{
    return gFrameCounter;
}

uint32_t PexaViewport::GetCurrentMask()
{
    return gCurrentMask;
}

void PexaViewport::LinkToWorld(PexaWorld* world)
{
    Unlink();
    if (!world)
        return;
    world->mViewports.push_back(this);
    // A list iterator stays valid while other viewports come and go, so Unlink can erase without a
    // search. It has meaning only while mWorld is set.
    mWorldPosition = std::prev(world->mViewports.end());
    mWorld = world;
}

void PexaViewport::Unlink()
{
    if (!mWorld)
        return;
    mWorld->mViewports.erase(mWorldPosition);
    mWorld = nullptr;
}

void PexaViewport::GetProjection(bool depthRange01, PexaMatrix& out, float width, float height)
{
    const float n = nearZ, f = farZ;
    // Mode 0 and unknown modes return this identity.
    out.SetIdentity();
    switch (projectionMode) {
    case kPexaProjectionOrthographic:
        out.m[0] = 2.0f / width;
        out.m[5] = 2.0f / height;
        if (depthRange01) {
            // Depth maps nearZ to 0 and farZ to 1: with 20 and 220 the scale is 0.005 and the
            // offset -0.1, so 20 gives 0 and 220 gives 1. The two distances must differ.
            out.m[10] = 1.0f / (f - n);
            out.m[14] = -n / (f - n);
        } else {
            out.m[10] = 2.0f / (f - n);
            out.m[14] = -(f + n) / (f - n);
        }
        out.m[15] = 1.0f;
        out.kind = kPexaMatrixScaleTranslation;
        break;
    case kPexaProjectionPixelPerspective:
        if (depthRange01) {
            // All entries are cleared so that w becomes z alone. At z = nearZ one unit then covers
            // one pixel: x = width / 2 lands on 1.
            for (float& v : out.m)
                v = 0.0f;
            out.m[11] = 1.0f;
            out.m[0] = 2.0f * n / width;
            out.m[5] = 2.0f * n / height;
            out.m[10] = f / (f - n);
            out.m[14] = -n * out.m[10];
            out.kind = kPexaMatrixPerspective;
        } else {
            out.SetPerspectiveSize(width, height, 1.0f, n, f);
        }
        break;
    case kPexaProjectionFieldOfView:
        if (depthRange01)
            out.SetPerspectiveFov01(fieldOfView, height / width, n, f);
        else
            out.SetPerspectiveFov(fieldOfView, height / width, n, f);
        break;
    default:
        break;
    }
}

bool PexaViewport::ProjectPoint(PexaLayer* layer, const PexaVector3& point, float& outX, float& outY)
{
    if (!layer)
        return false;
    PexaMatrix camera;
    const PexaVector3 p = layer->GetPosition();
    PexaLayer::CameraMatrix(p.x, p.y, p.z, layer->GetPitch(), layer->GetYaw(), layer->GetRoll(), camera);
    const PexaRect& rect = layer->GetRectangle();
    const float width = float(rect.Width()), height = float(rect.Height());
    if (!(width > 0.0f && height > 0.0f))
        return false;  // no rectangle to project onto
    PexaMatrix proj;
    // The -1..1 depth range fits the test of z against -w and w below.
    GetProjection(false, proj, width, height);
    float x = point.x, y = point.y, z = point.z, w = 1.0f;
    camera.Transform(x, y, z, w);
    proj.Transform(x, y, z, w);
    // Testing before the division also rejects points with a negative w, for which no x can lie
    // between -w and w.
    if (x < -w || x > w || y < -w || y > w || z < -w || z > w)
        return false;
    outX = Clamp1(x / w) * width / 2.0f;
    outY = Clamp1(y / w) * height / 2.0f;
    return true;
}

void PexaViewport::Draw(PexaRenderPipeline* pipeline, const PexaRect& rect, const PexaMatrix& view)
{
    if (!pipeline || !(firstPassFlags & kPexaViewEnabled))
        return;
    const float width = float(rect.right - rect.left);
    const float height = float(rect.bottom - rect.top);
    PexaPickRecord* pick = pipeline->GetPickMode();
    if (pick && (firstPassFlags & kPexaViewNoPick))
        return;

    const PexaMatrix identity;
    const PexaMatrix& camera = (firstPassFlags & kPexaViewOwnView) ? viewMatrix
                               : (firstPassFlags & kPexaViewIdentity) ? identity
                                                                      : view;

    // Kept in the member for DrawBatch; in a pick pass the elements still receive this full
    // projection, while the pipeline gets the narrowed one.
    GetProjection((pipeline->GetKind() & 2) != 0, projection, width, height);
    if (pick) {
        // Narrow the projection to the pick window around the pointer (y downward).
        const float x = pick->x, y = pick->y;
        const float pw = pick->pickWidth, ph = pick->pickHeight;
        PexaMatrix narrow;
        // The pointer moves to the centre and the pick window fills the view. Width 800, x 600 and
        // pickWidth 0.5 give a scale of 1600 and an offset of -800, so a projected x of 0.5
        // becomes 0.
        narrow.m[0] = width / pw;
        narrow.m[5] = height / ph;
        narrow.m[12] = (width - 2.0f * x) / pw;
        narrow.m[13] = (2.0f * y - height) / ph;
        narrow.kind = kPexaMatrixScaleTranslation;
        PexaMatrix narrowed;
        narrow.Multiply(projection, narrowed);  // the projection first, then the narrowing
        pipeline->SetProjectionMatrix(&narrowed);
        pick->normalX = (x - width / 2.0f) / (width / 2.0f);
        pick->normalY = -(y - height / 2.0f) / (height / 2.0f);
    } else {
        pipeline->SetProjectionMatrix(&projection);
        const bool clearZ = (firstPassFlags & kPexaViewClearZ) != 0;
        const bool clearColourBuffer = (firstPassFlags & kPexaViewClearColour) != 0;
        // One call clears both buffers only when neither is limited to a rectangle; otherwise each
        // is cleared by itself. Z writing is switched on before either depth clear, and the pass's
        // own setting follows below.
        if (clearZ && clearColourBuffer && !zClearRect && !colourClearRect) {
            pipeline->SetZWrite(1);
            pipeline->Clear(&clearColour);
        } else {
            if (clearColourBuffer)
                pipeline->ClearColour(&clearColour, colourClearRect ? &*colourClearRect : nullptr);
            if (clearZ) {
                pipeline->SetZWrite(1);
                pipeline->ClearZBuffer(zClearRect ? &*zClearRect : nullptr);
            }
        }
    }

    pipeline->SetZWrite((firstPassFlags & kPexaViewZWrite) ? 1 : 0);
    pipeline->SetZTest((firstPassFlags & kPexaViewZTest) ? 1 : 0);
    pipeline->SetZFunc(zFunc);
    if (fillModeLocked) {
        pipeline->SetFillMode(fillMode);
        pipeline->LockFillMode(1);
    } else {
        // Releases a lock that an earlier viewport left on the pipeline, since Draw does not
        // unlock at its end.
        pipeline->LockFillMode(0);
    }

    ++gFrameCounter;
    gCurrentMask = secondMask;
    pipeline->SetAmbientLight(&ambient);

    // Both passes take the sort direction from the second-pass flags.
    const bool reverse = (secondPassFlags & kPexaViewBatch) != 0;
    // Elements may leave the list while they draw: walk a copy.
    const std::vector<PexaElement*> elements(GetElements().begin(), GetElements().end());
    bool secondPass = false;
    {
        std::unique_ptr<PexaRenderBatch> batch;
        if (firstPassFlags & (kPexaViewBatch | kPexaViewBatchToo))
            batch = std::make_unique<PexaRenderBatch>();
        for (PexaElement* element : elements) {
            // Cleared first, so that marks found after Render come from this draw; they select the
            // element for the second pass.
            element->SetRenderMarks(0);
            PexaMatrix m;
            element->ApplyLocalTransform(identity, m);
            element->Render(pipeline, m, camera, projection, nullptr, batch.get(), 0);
            if (element->GetRenderMarks() != 0)
                secondPass = true;
        }
        if (batch)
            DrawBatch(pipeline, batch.get(), camera, 0, reverse);
    }
    if (secondPass && (secondPassFlags & kPexaViewEnabled)) {
        pipeline->SetZWrite((secondPassFlags & kPexaViewZWrite) ? 1 : 0);
        pipeline->SetZTest((secondPassFlags & kPexaViewZTest) ? 1 : 0);
        std::unique_ptr<PexaRenderBatch> batch;
        if (secondPassFlags & (kPexaViewBatch | kPexaViewBatchToo))
            batch = std::make_unique<PexaRenderBatch>();
        for (PexaElement* element : elements) {
            if (element->GetRenderMarks() == 0)
                continue;
            PexaMatrix m;
            element->ApplyLocalTransform(identity, m);
            element->Render(pipeline, m, camera, projection, nullptr, batch.get(), 1);
        }
        if (batch)
            DrawBatch(pipeline, batch.get(), camera, 1, reverse);
    }
    pipeline->Flush();
}

void PexaViewport::DrawBatch(PexaRenderPipeline* pipeline, PexaRenderBatch* batch, const PexaMatrix& view,
                             int32_t pass, bool reverse)
{
    if (!batch)
        return;
    const bool byElementZ = (firstPassFlags & kPexaViewSortByZ) != 0;
    struct Keyed {
        float key;
        PexaRenderBatchRecord* record;
    };
    // Only keys and pointers are sorted, not matrices. The pointers stay valid as long as no draw
    // adds to batch->records.
    std::vector<Keyed> order;
    order.reserve(batch->records.size());
    for (PexaRenderBatchRecord& r : batch->records) {
        float key = byElementZ ? r.element->GetPosition().z : r.matrix.m[14];
        if (key != key)
            key = 0.0f;  // a position that is not a number would leave the order undefined
        // Negating the key reverses the order: z values 10 and 50 become -10 and -50, so 50 draws
        // first.
        order.push_back(Keyed{reverse ? -key : key, &r});
    }
    // std::sort keeps no order among equal keys, so elements at the same depth may draw in either
    // order.
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (const Keyed& k : order)
        k.record->element->Draw(pipeline, k.record->matrix, view, projection, nullptr, pass);
}
