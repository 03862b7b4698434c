// An element of the scene: a position and three angles relative to its parent (or to its
// world), hide and pause counters, an id for lookups, flags that steer rendering, and
// optional collision data. An element holds child elements and is stored as 'Elem'.
//
// Stream form: the container data, then f32 x, y, z; i16 pitch, yaw, roll; i32 hide counter;
// i32 element id; u32 flags; i32 viewport index (position of its viewport in its world's
// viewport list, -1 without a viewport or a world).
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Core/PexaVector3.h"
#include "engine/World/PexaCollisionData.h"
#include "engine/World/PexaElementContainer.h"

#include <cstdint>
#include <list>
#include <vector>

class PexaElementViewport;
class PexaElementWorld;
class PexaRenderPipeline;
struct PexaPickRecord;
struct PexaRenderBatch;

constexpr uint32_t kPexaElementClassID = PexaFourCC("Elem");

enum PexaElementFlags : uint32_t {
    kPexaElementRenderHidden = 0x1,       // render the subtree while hidden (the element stays undrawn)
    kPexaElementDeleteAfterStep = 0x2,    // the world deletes the element after its next step
    kPexaElementSecondPass = 0x8,         // drawn in the second render pass
    kPexaElementNoRotation = 0x40,        // the rotation of its matrix is dropped
    kPexaElementNoTranslation = 0x80,     // the translation of its matrix is dropped
    kPexaElementNoView = 0x100,           // fixed to the screen: the view matrix is not applied
    kPexaElementViewPositionOnly = 0x200, // placed by its camera-space position, drawn unrotated
    kPexaElementSnapToPixels = 0x400,     // whole pixels under an orthographic projection
    kPexaElementDrawBeforeChildren = 0x800,
};

enum PexaCollisionMode : int32_t {
    kPexaCollisionNone = 0,
    kPexaCollisionBoundingSphere = 1,
    kPexaCollisionSphereSet = 2,
    kPexaCollisionMesh = 3,
};

// Render marks: bit 0 the element waits for the second pass, bit 1 one of its descendants does.
constexpr uint16_t kPexaMarkSecondPass = 0x1;
constexpr uint16_t kPexaMarkChildSecondPass = 0x2;

class PexaElement : public PexaElementContainer, public PexaListener {
public:
    // Unlinked: no world, no parent, no viewport; everything 0.
    PexaElement();
    // Clears its collision cache records, saves itself if modified, unlinks, leaves every
    // broadcaster and deletes its children.
    ~PexaElement() override;

    static PexaDBObject* Create();
    // Counts the changes made to elements in the process through their setters: position,
    // angles, visibility, flags, collision mode, canvas and its placing, linking and unlinking
    // (deleted elements included), and a layer leaving its window. With the frames drawn, it
    // tells a pick whether what it finds may have moved: a changed frame shows most changes,
    // this count also those no frame shows (a collision mode, a layer that no longer answers).
    static uint64_t GetSceneChanges() { return sSceneChanges; }
    static void CountSceneChange() { ++sSceneChanges; }

    // Deletes all children; position, angles, hide and pause counters, id and flags become 0.
    virtual void Clear();
    uint32_t GetElementClassID() const override;
    // Links the child under this element.
    void AddElement(PexaElement* child) override;
    // Asks the container (a world, an element, a plain container) to take this element.
    virtual void LinkToWorld(PexaElementContainer* world);
    // Leaves its viewport and its parent's (or world's) list; the subtree loses its world.
    virtual void Unlink();
    // Top-level elements only: leaves any viewport and joins the end of this one's list.
    virtual void JoinViewport(PexaElementViewport* viewport);
    virtual void LeaveViewport();
    // Per-pass step; nothing in the base.
    virtual void Step(float elapsedMs);
    // Draws the element and its subtree in the pass (bit 0 of passFlags: second pass). matrix
    // is the element's accumulated matrix; it is the same when the call returns.
    virtual void Render(PexaRenderPipeline* pipeline, PexaMatrix& matrix, const PexaMatrix& view,
                        const PexaMatrix& projection, void* userData, PexaRenderBatch* batch, int32_t passFlags);
    // True when the element itself is not drawn now: while hidden or during a pick pass.
    virtual bool IsCulled(const PexaMatrix& renderMatrix, const PexaMatrix& projection, PexaRenderPipeline* pipeline);
    // Draws the element itself; nothing in the base.
    virtual void Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix& view,
                      const PexaMatrix& projection, void* userData, int32_t passFlags);
    virtual void GetWorldPosition(float& x, float& y, float& z, int16_t& pitch, int16_t& yaw, int16_t& roll);
    // Transforms point (in element coordinates) by GetWorldMatrix for the view.
    virtual void TransformToWorld(PexaVector3& point, const PexaMatrix* view);
    // The world matrix made a render matrix for the view (the identity when none is given).
    virtual void GetWorldMatrix(PexaMatrix& out, const PexaMatrix* view);
    virtual void Hide(bool hide);
    // Neither the element nor an ancestor is hidden.
    virtual bool IsVisible() const;
    virtual void Pause(bool pause);
    // out = parent moved to the pivot plus position in the parent's axes, then turned by the
    // element's yaw, pitch and roll.
    virtual void ApplyLocalTransform(const PexaMatrix& parent, PexaMatrix& out);
    virtual void ComputeWorldMatrix(PexaMatrix& out);
    // The matrix without scale: the rotation it encodes (unless flag 0x40) then its
    // translation (unless flag 0x80). Kind 6.
    virtual void NormalizeMatrix(const PexaMatrix& matrix, PexaMatrix& out);
    // As NormalizeMatrix, followed by the view unless the view is the identity or flag 0x100
    // or 0x200 is set; with 0x200 the translation is the view-transformed one. Kind 6.
    virtual void ComputeRenderMatrix(const PexaMatrix& matrix, const PexaMatrix& view, PexaMatrix& out);
    // A layer's mouse button hit the element; nothing in the base.
    virtual void Picked(PexaPickRecord* record, bool buttonDown);
    // Pixel test in element coordinates; true in the base.
    virtual bool HitPixel(float x, float y);
    // Offset added to the position before the rotation; 0 in the base.
    virtual void GetPivot(float& x, float& y, float& z);
    // Collision with another element by both collision modes; the first colliding triangles
    // (when meshes are involved) are written to result, which may be null.
    virtual bool Collide(PexaElement* other, PexaCollisionResult* result);
    // The segment from -> to (world coordinates) against the collision data; outDistance is in
    // units of the segment's length, outHitKind the kind of the sphere hit (0 for a triangle).
    virtual bool HitByRay(const PexaVector3& from, const PexaVector3& to, int32_t& outHitKind, float& outDistance);
    // Unlinks, joins the world's top-level list, sets the world on the subtree and joins the
    // world's last viewport if it has any.
    virtual void LinkAsTopLevel(PexaElementWorld* world);
    // Unlinks, joins the parent's children and takes the parent's world.
    virtual void LinkUnder(PexaElement* parent);
    virtual void SetWorld(PexaElementWorld* world);
    virtual void RenderChildren(PexaRenderPipeline* pipeline, PexaMatrix& matrix, const PexaMatrix& view,
                                const PexaMatrix& projection, void* userData, PexaRenderBatch* batch, int32_t passFlags);
    virtual void AddToList(PexaElementContainer* container);
    virtual void RemoveFromList(PexaElementContainer* container);
    // Collision data in element coordinates; the base has none.
    virtual bool GetCollisionSpheres(std::vector<PexaCollisionSphere>& data);
    virtual bool GetCollisionMesh(PexaCollisionMesh& data);
    virtual bool GetBoundingSphere(PexaCollisionSphere& sphere);

    // Reading replaces children and fields together: a damaged tree throws and leaves the
    // element's fields as they were, without children.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    // Listener part: an element listens to nothing and answers no query.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    void SetPosition(float x, float y, float z)
    {
        if (x != mX || y != mY || z != mZ)
            CountSceneChange();
        mX = x;
        mY = y;
        mZ = z;
    }
    PexaVector3 GetPosition() const { return PexaVector3(mX, mY, mZ); }
    void SetAngles(int16_t pitch, int16_t yaw, int16_t roll)
    {
        if (pitch != mPitch || yaw != mYaw || roll != mRoll)
            CountSceneChange();
        mPitch = pitch;
        mYaw = yaw;
        mRoll = roll;
    }
    int16_t GetPitch() const { return mPitch; }
    int16_t GetYaw() const { return mYaw; }
    int16_t GetRoll() const { return mRoll; }
    PexaElementWorld* GetWorld() const { return mWorld; }
    PexaElement* GetParent() const { return mParent; }
    PexaElementViewport* GetViewport() const { return mViewport; }
    // The container whose list the element is in (its parent, its world or a plain container).
    PexaElementContainer* GetListOwner() const { return mListOwner; }
    int32_t GetHideCounter() const { return mHide; }
    int32_t GetPauseCounter() const { return mPause; }
    int32_t GetElementID() const { return mElementID; }
    void SetElementID(int32_t id) { mElementID = id; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags)
    {
        if (flags != mFlags)
            CountSceneChange();
        mFlags = flags;
    }
    int32_t GetCollisionMode() const { return mCollisionMode; }
    void SetCollisionMode(int32_t mode)
    {
        if (mode != mCollisionMode)
            CountSceneChange();
        mCollisionMode = mode;
    }
    uint16_t GetRenderMarks() const { return mRenderMarks; }
    void SetRenderMarks(uint16_t marks) { mRenderMarks = marks; }

protected:
    float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
    int16_t mPitch = 0, mYaw = 0, mRoll = 0;
    PexaElementWorld* mWorld = nullptr;
    PexaElement* mParent = nullptr;
    PexaElementViewport* mViewport = nullptr;
    std::list<PexaElement*>::iterator mViewportPosition;
    PexaElementContainer* mListOwner = nullptr;
    std::list<PexaElement*>::iterator mListPosition;
    int32_t mHide = 0;
    int32_t mPause = 0;
    int32_t mElementID = 0;
    uint32_t mFlags = 0;
    int32_t mCollisionMode = kPexaCollisionNone;
    uint16_t mRenderMarks = 0;

private:
    // The rotation a matrix encodes, as NormalizeMatrix takes it apart.
    void RotationOf(const PexaMatrix& matrix, PexaMatrix& out) const;
    static uint64_t sSceneChanges;
};
