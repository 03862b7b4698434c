/*
 * Implements the node of the scene tree: its links, transforms, two-pass rendering, collision
 * tests and streaming. An element sits in at most one child list, and only one without a parent
 * can join a viewport's list; both link methods start with Unlink to keep this so. Render passes
 * matrices down from parent to child, while ComputeWorldMatrix climbs to the root to build an
 * element's matrix on demand. Collide and HitByRay draw their world-space data from the current
 * PexaCollisionContext, or from a temporary one when none is live.
 */
#include "engine/World/PexaElement.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Core/PexaIntersection.h"
#include "engine/Graphics/Core/PexaTrigTables.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Stream/PexaStream.h"
#include "engine/World/PexaCollisionContext.h"
#include "engine/World/PexaElementViewport.h"
#include "engine/World/PexaElementWorld.h"
#include "engine/World/PexaRenderBatch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

float ClampUnit(float v)
{
    // Rounding can leave a matrix element just outside the range of a sine, such as 1.0000001; it
    // is brought back to 1 before the arc-sine.
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;  // NaN stays NaN; the arc-sine answers 0 for it
}

PexaVector3 Minus(const PexaVector3& a, const PexaVector3& b)
{
    return PexaVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

PexaElement::PexaElement() = default;

PexaElement::~PexaElement()
{
    // Live collision contexts hold plain pointers to elements, so this one is taken out of them
    // before it goes away.
    PexaCollisionContext::ForgetEverywhere(this);
    try {
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    // Comes after Save because WriteClassData finds the viewport index through mWorld and
    // mViewport, both of which Unlink clears.
    PexaElement::Unlink();
    DetachAll();
    PexaElementContainer::DeleteChildren();
}

PexaDBObject* PexaElement::Create()
{
    return new PexaElement;
}

void PexaElement::Clear()
{
    // Clearing drops the children and resets the element's own values, but does not unlink it from
    // its parent, world or viewport.
    DeleteChildren();
    mX = mY = mZ = 0.0f;
    mPitch = mYaw = mRoll = 0;
    mHide = 0;
    mPause = 0;
    mElementID = 0;
    mFlags = 0;
}

uint32_t PexaElement::GetElementClassID() const
{
    return kPexaElementClassID;
}

void PexaElement::AddElement(PexaElement* child)
{
    CountSceneChange();
    if (child)
        child->LinkUnder(this);
}

void PexaElement::LinkToWorld(PexaElementContainer* world)
{
    if (world)
        world->AddElement(this);
}

uint64_t PexaElement::sSceneChanges = 0;

void PexaElement::Unlink()
{
    CountSceneChange();
    LeaveViewport();
    if (mListOwner)
        RemoveFromList(mListOwner);
    // Passes down to the whole subtree: the children stay linked under this element but no longer
    // belong to a world.
    SetWorld(nullptr);
    mParent = nullptr;
}

void PexaElement::JoinViewport(PexaElementViewport* viewport)
{
    // An element with a parent is reached through that parent, so it takes no place in a
    // viewport's own list.
    if (mParent)
        return;
    LeaveViewport();
    if (!viewport)
        return;
    viewport->mElements.push_back(this);
    // Remembering the position lets LeaveViewport erase the entry without searching the list.
    mViewportPosition = std::prev(viewport->mElements.end());
    mViewport = viewport;
}

void PexaElement::LeaveViewport()
{
    if (!mViewport)
        return;
    mViewport->mElements.erase(mViewportPosition);
    mViewport = nullptr;
}

void PexaElement::Step(float) {}

void PexaElement::Render(PexaRenderPipeline* pipeline, PexaMatrix& matrix, const PexaMatrix& view,
                         const PexaMatrix& projection, void* userData, PexaRenderBatch* batch, int32_t passFlags)
{
    // Returning here skips the children too, so hiding an element hides everything below it. The
    // render-hidden flag lets the walk go on.
    if (mHide != 0 && !(mFlags & kPexaElementRenderHidden))
        return;

    bool draws;
    // Bit 0 of passFlags selects the second pass. In the first, an element with the second-pass
    // flag only marks itself; in the second, just the marked ones draw. The second pass therefore
    // depends on a first pass having set the marks.
    if (!(passFlags & 1)) {
        draws = !(mFlags & kPexaElementSecondPass);
        if (!draws)
            mRenderMarks |= kPexaMarkSecondPass;
    } else {
        draws = (mRenderMarks & kPexaMarkSecondPass) != 0;
    }

    if (!(mFlags & kPexaElementDrawBeforeChildren))
        RenderChildren(pipeline, matrix, view, projection, userData, batch, passFlags);

    if (draws) {
        // The snap holds for this draw only.
        struct Restore {
            PexaMatrix& m;
            float x, y;
            // The matrix belongs to the caller and is also what the children are placed by, so the
            // unsnapped translation is put back when the block ends, even if Draw throws.
            ~Restore() { m.m[12] = x; m.m[13] = y; }
        } restore{matrix, matrix.m[12], matrix.m[13]};

        // Snapping needs a projection that only scales and moves, where one unit can match one
        // pixel. A position of 10.3 is raised to 11, and then becomes 10.5 if the half-pixel shift
        // below applies, as with Direct3D on a port 640 wide.
        if ((mFlags & kPexaElementSnapToPixels) && projection.kind == kPexaMatrixScaleTranslation) {
            matrix.m[12] = std::ceil(matrix.m[12]);
            matrix.m[13] = std::ceil(matrix.m[13]);
            if (pipeline) {
                // Pixel centres: Direct3D puts them on whole coordinates of an even-sized
                // port, the software rasterizer on those of an odd-sized one.
                PexaRect rect;
                pipeline->GetViewportRect(&rect);
                const bool oddW = (rect.Width() & 1) != 0;
                const bool oddH = (rect.Height() & 1) != 0;
                const bool direct3D = (pipeline->GetKind() & 2) != 0;
                if (direct3D ? !oddW : oddW)
                    matrix.m[12] -= 0.5f;
                if (direct3D ? !oddH : oddH)
                    matrix.m[13] -= 0.5f;
            }
        }
        PexaMatrix renderMatrix;
        ComputeRenderMatrix(matrix, view, renderMatrix);
        if (!IsCulled(renderMatrix, projection, pipeline)) {
            // With a batch, the element and its matrix are only recorded and Draw is not called
            // here. The culling test has already been made, so a batch holds only what passed it.
            if (batch)
                batch->records.push_back(PexaRenderBatchRecord{this, renderMatrix});
            else
                Draw(pipeline, renderMatrix, view, projection, userData, passFlags);
        }
    }

    if (mFlags & kPexaElementDrawBeforeChildren)
        RenderChildren(pipeline, matrix, view, projection, userData, batch, passFlags);
}

void PexaElement::RenderChildren(PexaRenderPipeline* pipeline, PexaMatrix& matrix, const PexaMatrix& view,
                                 const PexaMatrix& projection, void* userData, PexaRenderBatch* batch,
                                 int32_t passFlags)
{
    const bool second = (passFlags & 1) != 0;
    // Nothing below asked for the second pass, so the whole subtree can be skipped.
    if (second && !(mRenderMarks & kPexaMarkChildSecondPass))
        return;
    for (auto it = mChildren.begin(); it != mChildren.end();) {
        // The iterator moves on before the child renders, so the loop does not depend on the
        // child's own entry afterwards.
        PexaElement* child = *it++;
        // Marks are wiped in the first pass and set again by the child's Render just below; in the
        // second pass a child without marks has nothing left to draw.
        if (!second)
            child->mRenderMarks = 0;
        else if (child->mRenderMarks == 0)
            continue;
        PexaMatrix childMatrix;
        child->ApplyLocalTransform(matrix, childMatrix);
        child->Render(pipeline, childMatrix, view, projection, userData, batch, passFlags);
        // A child marked for itself or for one of its own descendants brings this element
        // back in the second pass, so marked elements are reached at any depth.
        if (!second && child->mRenderMarks != 0)
            mRenderMarks |= kPexaMarkChildSecondPass;
    }
}

bool PexaElement::IsCulled(const PexaMatrix&, const PexaMatrix&, PexaRenderPipeline* pipeline)
{
    // A plain element has nothing of its own to pick, so pick passes skip it; its children are
    // still visited by Render.
    return (pipeline && pipeline->GetPickMode()) || mHide != 0;
}

void PexaElement::Draw(PexaRenderPipeline*, const PexaMatrix&, const PexaMatrix&, const PexaMatrix&, void*, int32_t) {}

void PexaElement::GetWorldPosition(float& x, float& y, float& z, int16_t& pitch, int16_t& yaw, int16_t& roll)
{
    PexaMatrix w;
    ComputeWorldMatrix(w);
    const float* m = w.m;
    x = m[12];
    y = m[13];
    z = m[14];
    // Reads the angles back from the rotation part of the world matrix, using the project's
    // integer angle units.
    const int32_t p = -PexaArcSin(-ClampUnit(m[9]));
    pitch = static_cast<int16_t>(p);
    // With pitch straight up or down, yaw and roll turn about the same axis and cannot be told
    // apart, so roll is set to 0 and yaw takes the whole turn.
    if (PexaCos(p) == 0.0f) {
        yaw = static_cast<int16_t>(PexaArcTan2(m[2], m[0]));
        roll = 0;
    } else {
        yaw = static_cast<int16_t>(-PexaArcTan2(m[8], m[10]));
        roll = static_cast<int16_t>(PexaArcTan2(-m[1], m[5]));
    }
}

void PexaElement::TransformToWorld(PexaVector3& point, const PexaMatrix* view)
{
    PexaMatrix m;
    GetWorldMatrix(m, view);
    point = m.Transform(point);
}

void PexaElement::GetWorldMatrix(PexaMatrix& out, const PexaMatrix* view)
{
    PexaMatrix world;
    ComputeWorldMatrix(world);
    const PexaMatrix identity;
    // Going through ComputeRenderMatrix means the element's no-rotation, no-translation and view
    // flags apply here as they do when drawing. Without a view, the identity stands in for the
    // camera.
    ComputeRenderMatrix(world, view ? *view : identity, out);
}

void PexaElement::Hide(bool hide)
{
    CountSceneChange();
    // A counter, not a switch: two calls to hide need two to show. Any value other than 0 counts
    // as hidden, so calls must be balanced.
    mHide += hide ? 1 : -1;
}

bool PexaElement::IsVisible() const
{
    // One hidden ancestor is enough. The render-hidden flag is not considered.
    for (const PexaElement* e = this; e; e = e->mParent)
        if (e->mHide != 0)
            return false;
    return true;
}

void PexaElement::Pause(bool pause)
{
    mPause += pause ? 1 : -1;
}

void PexaElement::ApplyLocalTransform(const PexaMatrix& parent, PexaMatrix& out)
{
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    GetPivot(px, py, pz);
    // The pivot and the position add up to one offset in the parent's axes. Under an unturned
    // parent at x = 10, a pivot of 0 and mX = 5 put the element at 15.
    const float x = px + mX, y = py + mY, z = pz + mZ;
    const float* a = parent.m;
    const float tx = a[12] + x * a[0] + y * a[4] + z * a[8];
    const float ty = a[13] + x * a[1] + y * a[5] + z * a[9];
    const float tz = a[14] + x * a[2] + y * a[6] + z * a[10];
    out = parent;
    out.m[12] = tx;
    out.m[13] = ty;
    out.m[14] = tz;
    // The order is yaw, pitch, roll. RotationOf and GetWorldPosition take the angles apart on the
    // same convention, so a change of order or sign here must be made there too.
    out.RotateAboutAxis(1, -int32_t(mYaw));
    out.RotateAboutAxis(0, -int32_t(mPitch));
    out.RotateAboutAxis(2, -int32_t(mRoll));

    // Keep the kind true to what the matrix now holds, so that its short cuts stay right.
    const bool moved = x != 0.0f || y != 0.0f || z != 0.0f;
    const bool turned = mYaw != 0 || mPitch != 0 || mRoll != 0;
    // The kind may only become more general. From an identity parent, a move alone gives a
    // translation, a turn alone a rotation, and both give an affine matrix; too narrow a kind
    // would make later products leave out terms.
    switch (out.kind) {
    case kPexaMatrixIdentity:
        out.kind = moved && turned ? kPexaMatrixAffine
                   : moved         ? kPexaMatrixTranslation
                   : turned        ? kPexaMatrixRotation
                                   : kPexaMatrixIdentity;
        break;
    case kPexaMatrixTranslation:
        if (turned)
            out.kind = kPexaMatrixAffine;
        break;
    case kPexaMatrixRotation:
        if (moved)
            out.kind = kPexaMatrixAffine;
        break;
    case kPexaMatrixScaleTranslation:
        if (turned)
            out.kind = kPexaMatrixAffine;
        break;
    case kPexaMatrixPerspective:
        if (turned || moved)
            out.kind = kPexaMatrixGeneral;
        break;
    default:
        break;
    }
}

void PexaElement::ComputeWorldMatrix(PexaMatrix& out)
{
    PexaMatrix parent;
    // Recurses to the top of the tree and caches nothing, so the cost grows with depth; the
    // collision context keeps the result for repeated tests.
    if (mParent)
        mParent->ComputeWorldMatrix(parent);
    ApplyLocalTransform(parent, out);
}

void PexaElement::RotationOf(const PexaMatrix& matrix, PexaMatrix& out) const
{
    const float* m = matrix.m;
    // Pitch and yaw have the opposite sign here to those in GetWorldPosition and are negated again
    // when the rotations are built. Rebuilding from angles alone also drops any scaling in the
    // matrix.
    const int32_t pitch = PexaArcSin(-ClampUnit(m[9]));
    int32_t roll, yaw;
    if (PexaCos(pitch) != 0.0f) {
        roll = PexaArcTan2(-m[1], m[5]);
        yaw = PexaArcTan2(m[8], m[10]);
    } else {
        roll = 0;
        yaw = -PexaArcTan2(m[2], m[0]);
    }
    PexaMatrix rz, rx, ry, zx;
    rz.SetRotationZ(roll);
    rx.SetRotationX(-pitch);
    ry.SetRotationY(-yaw);
    rx.Multiply(rz, zx);   // roll first, then pitch
    ry.Multiply(zx, out);  // then yaw
}

void PexaElement::NormalizeMatrix(const PexaMatrix& matrix, PexaMatrix& out)
{
    PexaMatrix r;
    if (!(mFlags & kPexaElementNoRotation))
        RotationOf(matrix, r);
    // A part switched off by its flag keeps its default: no turn, or the origin.
    const PexaVector3 t = (mFlags & kPexaElementNoTranslation) ? PexaVector3() : PexaVector3(matrix.m[12], matrix.m[13], matrix.m[14]);
    out = r;
    out.m[12] = t.x;
    out.m[13] = t.y;
    out.m[14] = t.z;
    out.kind = kPexaMatrixAffine;
}

void PexaElement::ComputeRenderMatrix(const PexaMatrix& matrix, const PexaMatrix& view, PexaMatrix& out)
{
    PexaMatrix rt;
    if (!(mFlags & kPexaElementNoRotation))
        RotationOf(matrix, rt);
    PexaVector3 t;
    if (!(mFlags & kPexaElementNoTranslation)) {
        t = PexaVector3(matrix.m[12], matrix.m[13], matrix.m[14]);
        // Only the position is carried into camera space; the rotation ignores the camera, so the
        // element keeps its facing to the viewer however the camera turns.
        if (mFlags & kPexaElementViewPositionOnly)
            t = view.Transform(t);
    }
    rt.m[12] = t.x;
    rt.m[13] = t.y;
    rt.m[14] = t.z;
    // The view is left out when it changes nothing, when the flag says to ignore it, or when it
    // has already been applied to the position above.
    if (view.kind == kPexaMatrixIdentity || (mFlags & (kPexaElementNoView | kPexaElementViewPositionOnly)))
        out = rt;
    else
        view.Multiply(rt, out);  // the element's own transform first, then the camera
    // Set outright, since the product may have given the matrix some other kind.
    out.kind = kPexaMatrixAffine;
}

void PexaElement::Picked(PexaPickRecord*, bool) {}

bool PexaElement::HitPixel(float, float)
{
    return true;
}

void PexaElement::GetPivot(float& x, float& y, float& z)
{
    x = y = z = 0.0f;
}

bool PexaElement::Collide(PexaElement* other, PexaCollisionResult* result)
{
    if (!other || mCollisionMode == kPexaCollisionNone || other->mCollisionMode == kPexaCollisionNone)
        return false;

    // Holds a temporary context for this call only; the optional destroys it on every return path,
    // which also takes it off the chain.
    std::optional<PexaCollisionContext> local;
    PexaCollisionContext* context = PexaCollisionContext::Current();
    if (!context)
        context = &local.emplace();

    PexaCollisionContext::Record* rec[2] = {&context->Get(this), &context->Get(other)};
    const int32_t mode[2] = {mCollisionMode, other->mCollisionMode};
    bool sphere[2];
    for (int i = 0; i < 2; ++i) {
        context->World(*rec[i]);
        sphere[i] = context->BoundingSphere(*rec[i]);
    }
    if (sphere[0] && sphere[1]) {
        // A cheap rejection before the finer tests: radii 2 and 3 at distance 6 cannot meet. It is
        // skipped when either side has no bounding sphere.
        const float distance = Minus(rec[0]->sphere.centre, rec[1]->sphere.centre).FastLength();
        if (distance > rec[0]->sphere.radius + rec[1]->sphere.radius)
            return false;
    }
    if (mode[0] == kPexaCollisionBoundingSphere && mode[1] == kPexaCollisionBoundingSphere)
        return sphere[0] && sphere[1];

    // Each side as a mesh or as a set of spheres (its bounding sphere alone when it has no
    // set of its own).
    bool mesh[2] = {false, false};
    std::vector<PexaCollisionSphere> set[2];
    for (int i = 0; i < 2; ++i) {
        if (mode[i] == kPexaCollisionMesh) {
            // A mesh-mode element that supplies no mesh ends up with neither mesh nor spheres, so
            // it collides with nothing.
            mesh[i] = context->Mesh(*rec[i]);
        } else if (mode[i] == kPexaCollisionSphereSet && context->Spheres(*rec[i])) {
            set[i] = rec[i]->spheres;
        } else if ((mode[i] == kPexaCollisionSphereSet || mode[i] == kPexaCollisionBoundingSphere) && sphere[i]) {
            set[i].push_back(rec[i]->sphere);
        }
    }

    if (mesh[0] && mesh[1]) {
        const auto& ta = rec[0]->triangles;
        const auto& tb = rec[1]->triangles;
        for (size_t i = 0; i < rec[0]->boxes.size(); ++i) {
            for (size_t j = 0; j < rec[1]->boxes.size(); ++j) {
                // The box test spares most pairs the costlier triangle test; both arrays are
                // walked in step, three corners to a box.
                if (!PexaBoxesOverlap(rec[0]->boxes[i], rec[1]->boxes[j]))
                    continue;
                if (PexaTriangleTriangle(ta[3 * i], ta[3 * i + 1], ta[3 * i + 2], tb[3 * j], tb[3 * j + 1], tb[3 * j + 2])) {
                    if (result) {
                        for (int k = 0; k < 3; ++k) {
                            result->triangles[0][k] = ta[3 * i + k];
                            result->triangles[1][k] = tb[3 * j + k];
                        }
                    }
                    return true;
                }
            }
        }
        return false;
    }
    // At most one side is a mesh by now, and it is tested against the other side's spheres. Only
    // the mesh side's triangle is written to the result.
    for (int m = 0; m < 2; ++m) {
        if (!mesh[m])
            continue;
        const auto& t = rec[m]->triangles;
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            for (const PexaCollisionSphere& s : set[1 - m])
                if (PexaTriangleSphere(t[i], t[i + 1], t[i + 2], s.centre, s.radius)) {
                    if (result)
                        for (int k = 0; k < 3; ++k)
                            result->triangles[m][k] = t[i + k];
                    return true;
                }
        return false;
    }
    // Two sets of spheres: no triangle is involved, so the result is left untouched.
    for (const PexaCollisionSphere& a : set[0])
        for (const PexaCollisionSphere& b : set[1])
            if (Minus(a.centre, b.centre).FastLength() < a.radius + b.radius)
                return true;
    return false;
}

bool PexaElement::HitByRay(const PexaVector3& from, const PexaVector3& to, int32_t& outHitKind, float& outDistance)
{
    if (mCollisionMode == kPexaCollisionNone)
        return false;

    std::optional<PexaCollisionContext> local;
    PexaCollisionContext* context = PexaCollisionContext::Current();
    if (!context)
        context = &local.emplace();
    PexaCollisionContext::Record& rec = context->Get(this);
    // The test covers the segment between the two points, not an endless ray. The outputs are
    // written only when the method returns true.
    const PexaVector3 direction = Minus(to, from);

    int32_t kind = 0;
    float t[2] = {0.0f, 0.0f};
    const bool sphere = context->BoundingSphere(rec);
    // Missing the bounding sphere settles the matter for all modes; an element without one goes
    // straight on to its own test.
    if (sphere && !PexaSegmentSphere(from, direction, rec.sphere.centre, rec.sphere.radius, kind, t))
        return false;

    switch (mCollisionMode) {
    case kPexaCollisionBoundingSphere:
        if (!sphere)
            return false;
        outHitKind = kind;
        outDistance = t[0];  // the entry, or the one distance when the segment starts inside
        return true;
    case kPexaCollisionSphereSet:
        if (!context->Spheres(rec))
            return false;
        // The first sphere hit in stored order gives the answer, without comparing distances; the
        // triangles below are treated the same way.
        for (const PexaCollisionSphere& s : rec.spheres)
            if (PexaSegmentSphere(from, direction, s.centre, s.radius, kind, t)) {
                outHitKind = kind;
                outDistance = t[0];
                return true;
            }
        return false;
    case kPexaCollisionMesh:
        if (!context->Mesh(rec))
            return false;
        for (size_t i = 0; i + 2 < rec.triangles.size(); i += 3) {
            float d = 0.0f, u = 0.0f, v = 0.0f;
            if (PexaSegmentTriangle(from, direction, rec.triangles[i], rec.triangles[i + 1], rec.triangles[i + 2], d, u, v)) {
                outHitKind = 0;
                outDistance = d;
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

void PexaElement::LinkAsTopLevel(PexaElementWorld* world)
{
    // Clears mParent as well, without which JoinViewport would refuse the element.
    Unlink();
    if (!world)
        return;
    AddToList(world);
    SetWorld(world);
    const int32_t viewports = world->CountViewports();
    // A new top-level element goes to the last viewport: with three, the one at index 2.
    if (viewports > 0)
        JoinViewport(world->GetViewport(viewports - 1));
}

void PexaElement::LinkUnder(PexaElement* parent)
{
    // Runs even for a null parent, so LinkUnder(nullptr) simply detaches. The parent must not lie
    // in this element's own subtree, because SetWorld and ComputeWorldMatrix follow the links
    // until they end.
    Unlink();
    if (!parent)
        return;
    AddToList(parent);
    mParent = parent;
    SetWorld(parent->mWorld);
}

void PexaElement::SetWorld(PexaElementWorld* world)
{
    mWorld = world;
    // Children always share their parent's world, so a change has to reach every descendant.
    for (PexaElement* child : mChildren)
        child->SetWorld(world);
}

void PexaElement::AddToList(PexaElementContainer* container)
{
    if (!container)
        return;
    // Leaving the old list first keeps the rule of one list per element; mListPosition can
    // describe only one.
    if (mListOwner)
        RemoveFromList(mListOwner);
    container->mChildren.push_back(this);
    mListPosition = std::prev(container->mChildren.end());
    mListOwner = container;
}

void PexaElement::RemoveFromList(PexaElementContainer* container)
{
    // The stored position is valid only in the owner's list, so a call with another container does
    // nothing.
    if (!container || mListOwner != container)
        return;
    container->mChildren.erase(mListPosition);
    mListOwner = nullptr;
}

bool PexaElement::GetCollisionSpheres(std::vector<PexaCollisionSphere>&)
{
    // The base class supplies no spheres or mesh. Until a derived class overrides the getter that
    // matches its collision mode, its tests report no hit.
    return false;
}

bool PexaElement::GetCollisionMesh(PexaCollisionMesh&)
{
    return false;
}

bool PexaElement::GetBoundingSphere(PexaCollisionSphere&)
{
    return false;
}

void PexaElement::ReadClassData(PexaStream& stream)
{
    BeginRead(stream);
    ReadContainerData(stream);
    try {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int16_t pitch = 0, yaw = 0, roll = 0;
        int32_t hide = 0, id = 0, viewport = -1;
        uint32_t flags = 0;
        stream >> x >> y >> z >> pitch >> yaw >> roll >> hide >> id >> flags >> viewport;
        mX = x;
        mY = y;
        mZ = z;
        mPitch = pitch;
        mYaw = yaw;
        mRoll = roll;
        mHide = hide;
        mElementID = id;
        mFlags = flags;
        LeaveViewport();
        // The viewport is stored as an index and can be resolved only when the element already has
        // a world with that many viewports; otherwise it stays without one. JoinViewport also
        // ignores it for an element with a parent.
        if (viewport != -1 && mWorld && viewport >= 0 && viewport < mWorld->CountViewports())
            JoinViewport(mWorld->GetViewport(viewport));
    } catch (...) {
        // The children were read before these fields, so a failure here removes them instead of
        // leaving a half-read subtree.
        DeleteChildren();
        throw;
    }
}

void PexaElement::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    WriteContainerData(stream);
    // An index is written because a pointer means nothing once stored; -1 stands for no viewport.
    // The order of the fields must match ReadClassData.
    const int32_t viewport = (mWorld && mViewport) ? mWorld->IndexOfViewport(mViewport) : -1;
    stream << mX << mY << mZ << mPitch << mYaw << mRoll << mHide << mElementID << mFlags << viewport;
}

void PexaElement::ListenToMessage(PexaMessageID, void*) {}

bool PexaElement::QueryMessage(PexaMessageID, void*, int32_t)
{
    return false;
}
