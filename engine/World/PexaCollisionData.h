// The collision data an element class can supply (in element coordinates) and the result of a
// collision test.
#pragma once

#include "engine/Graphics/Core/PexaVector3.h"

#include <cstdint>
#include <vector>

struct PexaCollisionSphere {
    PexaVector3 centre;
    float radius = 0.0f;
};

// A triangle mesh as strips of vertex indices: strip (i0, i1, i2, i3 ...) holds the triangles
// (i0, i1, i2), (i1, i2, i3) ... Triangles naming a vertex the mesh lacks are ignored.
struct PexaCollisionMesh {
    std::vector<PexaVector3> positions;
    std::vector<std::vector<int32_t>> strips;
};

// The first colliding triangles in world coordinates: triangles[0] of the element that was
// asked, triangles[1] of the other one; a side without a mesh is left as it was.
struct PexaCollisionResult {
    PexaVector3 triangles[2][3];
};
