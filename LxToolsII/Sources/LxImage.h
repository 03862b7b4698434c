// The sprite that shows one picture (a canvas, usually from a resource database); element
// kind 0 and the base of every picture-showing toolkit element. Showing a canvas takes one
// database lock on it and lets go of the one on the canvas shown before, so a picture stays
// loaded while an image shows it.
//
// Every image carries a 3D shape, empty unless a screen fills it. The engine's geometry and
// bounds queries are answered from it: the shape's polygons and positions, its material, and
// a bounding sphere that is the shape's own under collision mode 3 and otherwise the circle
// round the picture (centre 0, radius the larger half side, truncated).
#pragma once

#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/3d/PexaSphere.h"
#include "engine/Graphics/3d/PexaVector4.h"

#include <vector>

class Pexa3DMaterial;
class Pexa3DPolygon;

// The shape an image hands over: its polygons, and its positions through the element's
// world transform.
struct LxImageGeometry {
    std::vector<const Pexa3DPolygon*> polygons;
    std::vector<PexaVector4> vertices;
};

// What the image adds to a render batch: the shape's positions through the element's world
// transform, and the material the batch draws them with.
struct LxImageRenderBatch {
    std::vector<PexaVector4> vertices;
    Pexa3DMaterial* material = nullptr;
};

class LxImage : public LxSprite {
public:
    LxImage();
    // Shows no canvas (its lock is released).
    ~LxImage() override;

    // Empties the record, then gives it every polygon of the shape and every position
    // transformed by the element's world matrix. True.
    virtual bool GetGeometry(LxImageGeometry& record);
    // Appends the shape's positions, transformed as above, and points the batch at the
    // material of the shape's first polygon (none for an empty shape). True.
    virtual bool PrepareRender(LxImageRenderBatch& batch);
    // In element coordinates: the shape's bounding sphere under collision mode 3, else centre
    // (0, 0, 0) and radius max(trunc(height / 2), trunc(width / 2)). True.
    virtual bool GetBounds(PexaSphere& sphere);

    // The engine's collision queries, answered from the shape and GetBounds.
    bool GetBoundingSphere(PexaCollisionSphere& sphere) override;
    // The shape's polygons as triangles (fans from each polygon's first corner) over its
    // positions, in element coordinates.
    bool GetCollisionMesh(PexaCollisionMesh& mesh) override;

    Pexa3DShape& GetShape() { return fShape; }
    const Pexa3DShape& GetShape() const { return fShape; }

private:
    Pexa3DShape fShape;
};
