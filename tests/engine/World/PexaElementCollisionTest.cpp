#include "ElementTestSupport.h"

#include "engine/World/PexaCollisionContext.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// An element with collision data in its own coordinates: a bounding sphere, a set of spheres
// and a mesh of one square (two triangles in one strip) in its x-y plane.
class SolidElement : public LoggingElement {
public:
    explicit SolidElement(int32_t mode) { SetCollisionMode(mode); }
    bool GetBoundingSphere(PexaCollisionSphere& s) override
    {
        ++sphereCalls;
        s = PexaCollisionSphere{PexaVector3(0, 0, 0), bounding};
        return bounding > 0.0f;
    }
    bool GetCollisionSpheres(std::vector<PexaCollisionSphere>& data) override
    {
        data = spheres;
        return !spheres.empty();
    }
    bool GetCollisionMesh(PexaCollisionMesh& mesh) override
    {
        mesh.positions = {PexaVector3(-1, -1, 0), PexaVector3(1, -1, 0), PexaVector3(-1, 1, 0), PexaVector3(1, 1, 0)};
        mesh.strips = {{0, 1, 2, 3}, {0, 1, 99}};  // the second strip names a missing vertex
        return true;
    }
    float bounding = 2.0f;
    std::vector<PexaCollisionSphere> spheres{{PexaVector3(0, 0, 0), 0.5f}};
    int32_t sphereCalls = 0;
};

}  // namespace

TEST(ElementCollision, ModesAndDistances)
{
    struct Case {
        const char* what;
        int32_t modeA, modeB;
        float distance;  // between the two origins along x
        bool collides;
        float firstCorner;  // x of the first corner of a's colliding triangle, when a has a mesh
    };
    const Case cases[] = {
        {"no collision mode", kPexaCollisionNone, kPexaCollisionBoundingSphere, 0.0f, false, 0},
        {"bounding spheres apart", kPexaCollisionBoundingSphere, kPexaCollisionBoundingSphere, 4.5f, false, 0},
        {"bounding spheres overlap", kPexaCollisionBoundingSphere, kPexaCollisionBoundingSphere, 3.5f, true, 0},
        {"inside the bounding spheres, the sphere sets apart", kPexaCollisionSphereSet, kPexaCollisionSphereSet, 1.5f, false, 0},
        {"sphere sets overlap", kPexaCollisionSphereSet, kPexaCollisionSphereSet, 0.9f, true, 0},
        {"mesh against a sphere set that misses it", kPexaCollisionMesh, kPexaCollisionSphereSet, 1.6f, false, 0},
        {"mesh against a sphere set that touches it", kPexaCollisionMesh, kPexaCollisionSphereSet, 1.4f, true, 11.0f},
        {"mesh against a bounding sphere", kPexaCollisionMesh, kPexaCollisionBoundingSphere, 2.5f, true, 9.0f},
        {"coplanar meshes overlapping", kPexaCollisionMesh, kPexaCollisionMesh, 1.0f, true, 9.0f},
        {"coplanar meshes apart", kPexaCollisionMesh, kPexaCollisionMesh, 2.5f, false, 0},
    };
    for (const Case& c : cases) {
        PexaElement root;
        auto* a = new SolidElement(c.modeA);
        auto* b = new SolidElement(c.modeB);
        root.AddElement(a);
        root.AddElement(b);
        root.SetPosition(10, 0, 0);  // world positions come through the parent
        b->SetPosition(c.distance, 0, 0);
        PexaCollisionResult result;
        EXPECT_EQ(a->Collide(b, &result), c.collides) << c.what;
        EXPECT_EQ(b->Collide(a, nullptr), c.collides) << c.what << " (the other way)";
        if (c.collides && c.modeA == kPexaCollisionMesh) {
            EXPECT_EQ(result.triangles[0][0].x, c.firstCorner) << c.what << ": the first triangle hit, in world space";
        }
    }
}

TEST(ElementCollision, RaysAndTheCacheOfAPass)
{
    SolidElement sphere(kPexaCollisionBoundingSphere);
    sphere.SetPosition(10, 0, 0);
    int32_t kind = -1;
    float t = 0.0f;
    ASSERT_TRUE(sphere.HitByRay(PexaVector3(0, 0, 0), PexaVector3(1, 0, 0), kind, t));
    EXPECT_EQ(kind, 2);
    EXPECT_NEAR(t, 8.0f, 1e-5) << "the entry point, in lengths of the segment";
    EXPECT_FALSE(sphere.HitByRay(PexaVector3(0, 5, 0), PexaVector3(1, 5, 0), kind, t));

    SolidElement mesh(kPexaCollisionMesh);
    mesh.bounding = 0.0f;  // no bounding sphere: the mesh alone decides
    mesh.SetPosition(0, 0, 5);
    ASSERT_TRUE(mesh.HitByRay(PexaVector3(0.5f, 0.5f, 0), PexaVector3(0.5f, 0.5f, 1), kind, t));
    EXPECT_NEAR(t, 5.0f, 1e-5);
    EXPECT_FALSE(mesh.HitByRay(PexaVector3(3, 0, 0), PexaVector3(3, 0, 1), kind, t));

    SolidElement other(kPexaCollisionBoundingSphere);
    sphere.sphereCalls = 0;
    {
        PexaCollisionContext pass;
        EXPECT_FALSE(sphere.Collide(&other, nullptr));
        EXPECT_FALSE(other.Collide(&sphere, nullptr));
        EXPECT_EQ(sphere.sphereCalls, 1) << "the data of a pass is asked for once";
        EXPECT_EQ(pass.CountRecords(), 2);
        // An element destroyed in the pass, then a new one built at the very same address.
        alignas(SolidElement) unsigned char storage[sizeof(SolidElement)];
        auto* gone = new (storage) SolidElement(kPexaCollisionBoundingSphere);
        EXPECT_TRUE(gone->Collide(&other, nullptr));
        gone->~SolidElement();
        EXPECT_EQ(pass.CountRecords(), 3);
        // The record of the destroyed element no longer answers for its address.
        auto* next = new (storage) SolidElement(kPexaCollisionBoundingSphere);
        pass.Get(next);
        EXPECT_EQ(pass.CountRecords(), 4);
        next->~SolidElement();
    }
    EXPECT_EQ(PexaCollisionContext::Current(), nullptr);
}
