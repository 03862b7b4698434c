// Intersection tests for element collision and ray picking.
#pragma once

#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Core/PexaVector3.h"

#include <cstdint>
#include <vector>

constexpr float kPexaIntersectEpsilon = 1e-6f;

// True when the triangles (t0, t1, t2) and (u0, u1, u2) intersect.
bool PexaTriangleTriangle(const PexaVector3& t0, const PexaVector3& t1, const PexaVector3& t2,
                          const PexaVector3& u0, const PexaVector3& u1, const PexaVector3& u2);

// True when the triangle touches the sphere.
bool PexaTriangleSphere(const PexaVector3& t0, const PexaVector3& t1, const PexaVector3& t2,
                        const PexaVector3& centre, float radius);

// Ray origin + t * direction against a triangle: on a hit, t >= 0 and the barycentric u, v.
bool PexaSegmentTriangle(const PexaVector3& origin, const PexaVector3& direction,
                         const PexaVector3& t0, const PexaVector3& t1, const PexaVector3& t2,
                         float& outT, float& outU, float& outV);

// Ray against a sphere. Kind 2: the ray enters at outT[0] and leaves at outT[1]; kind 1: one
// distance in outT[0] (the origin is inside, or the ray touches the sphere).
bool PexaSegmentSphere(const PexaVector3& origin, const PexaVector3& direction,
                       const PexaVector3& centre, float radius, int32_t& outKind, float outT[2]);

// True when the sphere lies wholly outside the view volume of the projection.
bool PexaSphereOutsideView(const PexaVector3& centre, float radius, const PexaMatrix& projection);

// Triangle bounding box: min x, max x, min y, max y, min z, max z.
struct PexaTriangleBox {
    float v[6];
};

// Appends one box per triangle of the strip (indices[i], indices[i+1], indices[i+2]) into boxes.
void PexaAppendStripBoxes(const PexaVector3* positions, const int32_t* indices, int32_t count,
                          std::vector<PexaTriangleBox>& boxes);

bool PexaBoxesOverlap(const PexaTriangleBox& a, const PexaTriangleBox& b);
