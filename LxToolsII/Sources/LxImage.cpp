/*
 * Answers geometry, render and collision queries from the image's shape. Geometry and render
 * vertices pass through the world matrix, while bounds and the collision mesh stay in element
 * coordinates. GetBoundingSphere takes its values from GetBounds, so both follow the collision
 * mode.
 */
#include "LxToolsII/Sources/LxImage.h"

#include "engine/Graphics/3d/Pexa3DPolygon.h"

#include <algorithm>
#include <cmath>

namespace {

PexaVector4 Through(const PexaMatrix& m, const PexaVector4& p)
{
    // The point's own w is ignored; 1 makes the matrix's translation apply.
    float x = p.x, y = p.y, z = p.z, w = 1.0f;
    m.Transform(x, y, z, w);
    return PexaVector4(x, y, z, w);
}

}  // namespace

LxImage::LxImage()
{
    fKind = kLxElementImage;
}

LxImage::~LxImage()
{
    SetCanvas(nullptr);
}

bool LxImage::GetGeometry(LxImageGeometry& record)
{
    record.polygons.clear();
    record.vertices.clear();
    PexaMatrix world;
    ComputeWorldMatrix(world);
    // The record gets pointers into the shape, valid only while its polygon list is left
    // unchanged.
    for (const Pexa3DPolygon& polygon : fShape.polygons)
        record.polygons.push_back(&polygon);
    for (const PexaVector4& p : fShape.positions)
        record.vertices.push_back(Through(world, p));
    return true;
}

bool LxImage::PrepareRender(LxImageRenderBatch& batch)
{
    PexaMatrix world;
    ComputeWorldMatrix(world);
    for (const PexaVector4& p : fShape.positions)
        batch.vertices.push_back(Through(world, p));
    batch.material = fShape.polygons.empty() ? nullptr : fShape.polygons.front().GetMaterial();
    return true;
}

bool LxImage::GetBounds(PexaSphere& sphere)
{
    if (GetCollisionMode() == kPexaCollisionMesh) {
        sphere = fShape.boundingSphere;
        return true;
    }
    float width = 0.0f, height = 0.0f;
    GetSize(width, height);
    sphere.centre = PexaVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // A 101 x 60 picture gives max(30, 50) = 50.
    sphere.radius = std::max(std::trunc(height * 0.5f), std::trunc(width * 0.5f));
    return true;
}

bool LxImage::GetBoundingSphere(PexaCollisionSphere& sphere)
{
    PexaSphere bounds;
    GetBounds(bounds);
    sphere.centre = PexaVector3(bounds.centre.x, bounds.centre.y, bounds.centre.z);
    sphere.radius = bounds.radius;
    return true;
}

bool LxImage::GetCollisionMesh(PexaCollisionMesh& mesh)
{
    mesh.positions.clear();
    mesh.strips.clear();
    for (const PexaVector4& p : fShape.positions)
        mesh.positions.emplace_back(p.x, p.y, p.z);
    for (const Pexa3DPolygon& polygon : fShape.polygons) {
        const auto& c = polygon.corners;
        // Four corners give triangles (0, 1, 2) and (0, 2, 3); fewer than three give none. Writing
        // k + 1 on the left keeps the unsigned size from wrapping for an empty polygon.
        for (size_t k = 1; k + 1 < c.size(); ++k)
            mesh.strips.push_back({int32_t(c[0].position), int32_t(c[k].position), int32_t(c[k + 1].position)});
    }
    return true;
}
