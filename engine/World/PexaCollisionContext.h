// A cache of the world-space collision data of elements, kept for one pass of collision tests
// so that each element's matrix, spheres and mesh are worked out once. Contexts nest: the
// innermost live one is current and is used by Collide and HitByRay (each call makes a
// temporary one when none is live). An element that is destroyed is cleared from every live
// context.
#pragma once

#include "engine/Graphics/Core/PexaIntersection.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/World/PexaCollisionData.h"

#include <memory>
#include <vector>

class PexaElement;

class PexaCollisionContext {
public:
    struct Record {
        PexaElement* element = nullptr;  // cleared when the element is destroyed
        bool worldDone = false;
        PexaMatrix world;
        bool sphereDone = false, hasSphere = false;
        PexaCollisionSphere sphere;  // world space
        bool spheresDone = false, hasSpheres = false;
        std::vector<PexaCollisionSphere> spheres;  // world space
        bool meshDone = false, hasMesh = false;
        std::vector<PexaVector3> triangles;  // world space, three corners a triangle
        std::vector<PexaTriangleBox> boxes;  // one a triangle
    };

    PexaCollisionContext();
    PexaCollisionContext(const PexaCollisionContext&) = delete;
    PexaCollisionContext& operator=(const PexaCollisionContext&) = delete;
    ~PexaCollisionContext();

    static PexaCollisionContext* Current();
    // Clears the element's records in every live context.
    static void ForgetEverywhere(const PexaElement* element);

    // The element's record, made on first use.
    Record& Get(PexaElement* element);
    // Drops every record (a new pass begins).
    void Reset();
    int32_t CountRecords() const { return static_cast<int32_t>(mRecords.size()); }

    // Work out what a record lacks, from its element.
    const PexaMatrix& World(Record& record);
    bool BoundingSphere(Record& record);
    bool Spheres(Record& record);
    bool Mesh(Record& record);

    // p * m with the full affine product, whatever the kind.
    static PexaVector3 ToWorld(const PexaMatrix& m, const PexaVector3& p);

private:
    std::vector<std::unique_ptr<Record>> mRecords;
    PexaCollisionContext* mOuter;
};
