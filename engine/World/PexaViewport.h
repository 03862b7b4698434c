// A camera description attached to a world: projection, clip distances, clears, depth state and
// the list of top-level elements it draws. A layer calls Draw once per frame (and once per pick
// pass) with its rectangle and camera matrix.
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/World/PexaElementViewport.h"

#include <cstdint>
#include <list>
#include <optional>

class PexaLayer;
class PexaRenderPipeline;
class PexaWorld;
struct PexaRenderBatch;
struct PexaVector3;

// Bits of the first- and second-pass flags.
enum : uint32_t {
    kPexaViewClearZ = 0x1,
    kPexaViewClearColour = 0x2,
    kPexaViewEnabled = 0x4,
    kPexaViewZWrite = 0x8,
    kPexaViewZTest = 0x10,
    kPexaViewBatch = 0x20,       // collect into a batch and sort by depth; also the sort's reverse flag
    kPexaViewBatchToo = 0x40,
    kPexaViewNoPick = 0x80,      // not drawn in pick passes
    kPexaViewIdentity = 0x100,   // identity view
    kPexaViewOwnView = 0x200,    // the viewport's own view matrix
    kPexaViewSortByZ = 0x400,    // sort by the element's own z
};

enum PexaProjectionMode : int32_t {
    kPexaProjectionIdentity = 0,
    kPexaProjectionOrthographic = 1,
    kPexaProjectionPixelPerspective = 2,
    kPexaProjectionFieldOfView = 3,
};

class PexaViewport : public PexaElementViewport {
public:
    PexaViewport();
    // Its elements leave it; it leaves its world.
    ~PexaViewport() override;

    // Leaves a former world and joins the end of this one's viewport list.
    virtual void LinkToWorld(PexaWorld* world);
    virtual void Unlink();
    // The projection of the mode for a width x height rectangle, depth 0..1 or -1..1.
    virtual void GetProjection(bool depthRange01, PexaMatrix& out, float width, float height);
    // Draws its elements into the pipeline for the layer's rectangle and camera matrix (in a
    // pick pass narrowed to the pointer, without clears).
    virtual void Draw(PexaRenderPipeline* pipeline, const PexaRect& rect, const PexaMatrix& view);
    // The point on the layer's rectangle, relative to its centre; false outside the view.
    virtual bool ProjectPoint(PexaLayer* layer, const PexaVector3& point, float& outX, float& outY);
    // Sorts the batch by depth and draws each record.
    virtual void DrawBatch(PexaRenderPipeline* pipeline, PexaRenderBatch* batch, const PexaMatrix& view,
                           int32_t pass, bool reverse);

    PexaWorld* GetWorld() const { return mWorld; }

    uint32_t firstPassFlags = kPexaViewEnabled;
    uint32_t secondPassFlags = 0x34;
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t secondMask = 0xFFFFFFFFu;
    bool fillModeLocked = false;
    int32_t fillMode = 2;
    int32_t projectionMode = kPexaProjectionFieldOfView;
    PexaMatrix projection;
    PexaMatrix viewMatrix;
    int32_t fieldOfView = 2730;
    float farZ = 3200.0f;
    float nearZ = 20.0f;
    std::optional<PexaRect> zClearRect;
    int32_t zFunc = 2;
    std::optional<PexaRect> colourClearRect;
    PexaFloatColor clearColour{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor ambient{0.2f, 0.2f, 0.2f, 1.0f};

    // Frames drawn by all viewports, and the second mask of the viewport drawing now.
    static uint32_t GetFrameCounter();
    static uint32_t GetCurrentMask();

private:
    PexaWorld* mWorld = nullptr;
    std::list<PexaViewport*>::iterator mWorldPosition;
};
