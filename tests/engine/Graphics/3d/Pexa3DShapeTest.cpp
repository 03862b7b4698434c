/*
 * Checks the geometry operations of Pexa3DShape on shapes of a few points, small enough to work
 * out the results by hand. The tests fill the shape's public lists directly, mostly through P and
 * AddPolygon, run an operation and read the lists back. Polygon corners refer to positions and
 * normals by index, so tests that drop or split entries check the indices as well as the lists.
 * The notification and alignment tables run on one shared shape, where each case starts from what
 * the previous one left; the rotation and two-sided tables build a new shape for each case.
 */
#include "ShapeTestSupport.h"

#include "engine/Engines/PexaEngine.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shapetest;

namespace {

// Two triangles in the z = 0 plane sharing positions 1 and 2, and a fifth position no one uses.
void TwoTriangles(Pexa3DShape& s)
{
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 0), P(5, 5, 5)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 2});
    // Starting at position 2 keeps the winding of the first triangle, so both face normals come
    // out as (0, 0, -1).
    AddPolygon(s, {2, 1, 3});
}

// Counts the changes its master reports.
class CountingImplementation : public PexaEngineImplementation {
public:
    using PexaEngineImplementation::PexaEngineImplementation;
    void MasterChanged() override { ++changes; }
    // Running total; the notification test sets it back to 0 before each case.
    int changes = 0;
};

}  // namespace

TEST(Pexa3DShape, NewShapeIsEmptyWithLevel6)
{
    Pexa3DShape s;
    EXPECT_EQ(s.GetClassID(), kPexa3DShapeClassID);
    EXPECT_EQ(s.GetCompressionLevel(), 6);
    EXPECT_EQ(s.boundingSphere.centre.w, 1.0f);
    EXPECT_EQ(s.outerSphere.radius, 0.0f);
    EXPECT_EQ(s.GetMemorySize(), 208);
    // Filled with ones so that the zeros below must have been written by GetBounds and are not
    // left over.
    float b[6] = {1, 1, 1, 1, 1, 1};
    s.GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (float v : b)
        EXPECT_EQ(v, 0.0f);

    TwoTriangles(s);
    s.normals.resize(2);
    s.colours.resize(1);
    s.spheres.resize(3);
    // 16 bytes for each of 5 positions, 2 normals and 1 colour, 52 for each of the 2 triangles and
    // 20 for each of the 3 spheres: 208 + 128 + 104 + 60 = 500.
    EXPECT_EQ(s.GetMemorySize(), 208 + 16 * 8 + 52 * 2 + 20 * 3);
}

TEST(Pexa3DShape, FindPositionMatchesOnXYZ)
{
    Pexa3DShape s;
    // A position that is not in the list is appended, and the index of the new entry is returned.
    EXPECT_EQ(s.FindPosition(P(1, 2, 3)), 0u);
    EXPECT_EQ(s.FindPosition(P(4, 5, 6)), 1u);
    EXPECT_EQ(s.FindPosition(PexaVector4(1, 2, 3, 0.0f)), 0u);  // the fourth word does not count
    EXPECT_EQ(s.positions.size(), 2u);
    EXPECT_EQ(s.FindPosition(PexaVector4(1, 2, 4, 7.0f)), 2u);
    EXPECT_EQ(s.positions[2].w, 7.0f);  // appended whole
}

TEST(Pexa3DShape, ChangingOperationsNotifyImplementationsOnce)
{
    PexaEngine engine(kPexaEngineWindows, nullptr);
    Pexa3DShape s;
    TwoTriangles(s);
    // The shape owns the implementation once it is attached, so the test never deletes it, and
    // impl must not be used after Clear.
    auto* impl = new CountingImplementation(&engine, &s);
    const struct {
        const char* name;
        std::function<void()> call;
        int changes;
    } cases[] = {
        {"GetBounds", [&] { float a, b, c, d, e, f; s.GetBounds(a, b, c, d, e, f); }, 0},
        {"GetMemorySize", [&] { s.GetMemorySize(); }, 0},
        {"WriteClassData", [&] { Written(s); }, 0},
        {"Translate", [&] { s.Translate(1, 0, 0); }, 1},
        {"Update with every flag", [&] { s.Update(0x3F); }, 1},
        {"AlignMinY", [&] { s.AlignMinY(); }, 1},
        {"SmoothNormals", [&] { s.SmoothNormals(0.5f, false); }, 1},
    };
    for (const auto& c : cases) {
        impl->changes = 0;
        c.call();
        EXPECT_EQ(impl->changes, c.changes) << c.name;
        // Operations that lock the master while they work must have released it again on return.
        EXPECT_EQ(s.PexaEngineImplementationMaster::GetLockCount(), 0) << c.name;
    }
    s.Clear();  // deletes the implementations
    EXPECT_EQ(s.CountImplementations(), 0);
}

TEST(Pexa3DShape, CentresBoundsAndAlignment)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(-1, 2, 3), P(3, 6, -5), P(1, 4, 0)})
        s.positions.push_back(p);
    float x, y, z;
    // The centre is the middle of the bounds, not the average of the positions: z runs from -5 to
    // 3, which gives -1, while the average would be -2/3.
    s.GetCentre(x, y, z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(z, -1.0f);
    AddPolygon(s, {0, 2});
    PexaVector4 c{9, 9, 9, 9};
    // Averages the corners of the polygon, positions 0 and 2: x (-1 + 1) / 2, y (2 + 4) / 2, z (3
    // + 0) / 2. Position 1 has no corner and does not count.
    s.GetPolygonCentre(c, false);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 3.0f);
    EXPECT_EQ(c.z, 1.5f);
    EXPECT_EQ(c.w, 9.0f);  // only x, y, z are written

    const struct {
        void (Pexa3DShape::*align)();
        int axis;
        float expectMin, expectMax;
    } cases[] = {
        {&Pexa3DShape::AlignMaxY, 1, -4.0f, 0.0f}, {&Pexa3DShape::AlignMinY, 1, 0.0f, 4.0f},
        {&Pexa3DShape::AlignMinX, 0, 0.0f, 4.0f},  {&Pexa3DShape::AlignMaxX, 0, -4.0f, 0.0f},
        {&Pexa3DShape::AlignMinZ, 2, 0.0f, 8.0f},  {&Pexa3DShape::AlignMaxZ, 2, -8.0f, 0.0f},
    };
    // An alignment shifts the shape along one axis and keeps its extent of 4, 4 or 8, so the
    // expected bounds hold whatever the earlier cases did.
    for (const auto& k : cases) {
        (s.*k.align)();
        float lo[3], hi[3];
        // The three minima come first, then the three maxima, so the axis number indexes both
        // arrays.
        s.GetBounds(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        EXPECT_EQ(lo[k.axis], k.expectMin) << "axis " << k.axis;
        EXPECT_EQ(hi[k.axis], k.expectMax) << "axis " << k.axis;
    }
    // The last alignments leave the centre at (-2, 2, -4), so all three axes have to move.
    s.CentreOnOrigin();
    s.GetCentre(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
}

TEST(Pexa3DShape, ScaleAndTranslateMoveSpheresNotNormals)
{
    Pexa3DShape s;
    s.positions.push_back(P(1, 2, 3));
    s.normals.push_back({0, 1, 0, 0});
    s.spheres.push_back({P(1, 1, 1), 2.0f});
    s.boundingSphere = {P(1, 0, 0), 3.0f};
    s.outerSphere = {P(0, 1, 0), 4.0f};
    AddPolygon(s, {0});
    s.polygons[0].faceNormal = {0, 0, 1, 0};
    // Radii double although only x is stretched: one radius cannot follow three different factors.
    // Normals are directions and stay as they are.
    s.Scale(2, 1, 1);
    EXPECT_EQ(s.positions[0].x, 2.0f);
    EXPECT_EQ(s.positions[0].y, 2.0f);
    EXPECT_EQ(s.spheres[0].centre.x, 2.0f);
    EXPECT_EQ(s.spheres[0].radius, 4.0f);
    EXPECT_EQ(s.boundingSphere.radius, 6.0f);
    EXPECT_EQ(s.outerSphere.radius, 8.0f);
    EXPECT_EQ(s.normals[0].y, 1.0f);
    EXPECT_EQ(s.polygons[0].faceNormal.z, 1.0f);
    // Starts from the scaled values: position x is 2 + 1 = 3, and the small sphere's centre y is 1
    // - 1 = 0.
    s.Translate(1, -1, 0.5f);
    EXPECT_EQ(s.positions[0].x, 3.0f);
    EXPECT_EQ(s.spheres[0].centre.y, 0.0f);
    EXPECT_EQ(s.boundingSphere.centre.z, 0.5f);
    EXPECT_EQ(s.outerSphere.centre.x, 1.0f);
    EXPECT_EQ(s.normals[0].x, 0.0f);
}

TEST(Pexa3DShape, RotationsTurnEveryVectorInTheirOrder)
{
    // Quarter turns: the order of the three steps decides where (1, 0, 0) ends up.
    const struct {
        // False runs Rotate, which turns about z, then x, then y; true runs RotateReverse.
        bool reverse;
        uint32_t ax, ay, az;
        float x, y, z;
    } cases[] = {
        {false, 0, 0, 4096, 0, -1, 0},   // about z: y1 = y c - x s
        {false, 0, 4096, 0, 0, 0, 1},    // about y: z2 = z1 c + x1 s
        {false, 4096, 0, 4096, 0, 0, 1}, // z, then x
        {true, 4096, 0, 4096, 0, -1, 0}, // x first (nothing), then z
        {false, 4096, 4096, 4096, -1, 0, 0},
        {false, 16384 + 4096, 0, 0, 1, 0, 0},  // only the low 14 bits count
    };
    // With three quarter turns, (1, 0, 0) goes to (0, -1, 0) about z, to (0, 0, 1) about x and to
    // (-1, 0, 0) about y. Taking y before x would end at (0, 0, 1) instead.
    for (const auto& c : cases) {
        Pexa3DShape s;
        // The same vector goes into every place that has to turn, so one expected result serves
        // for all six. Normals and face normals turn too, unlike under Scale and Translate.
        s.positions.push_back(P(1, 0, 0));
        s.normals.push_back({1, 0, 0, 0});
        s.spheres.push_back({P(1, 0, 0), 1});
        s.boundingSphere.centre = P(1, 0, 0);
        s.outerSphere.centre = P(1, 0, 0);
        AddPolygon(s, {0});
        s.polygons[0].faceNormal = {1, 0, 0, 0};
        if (c.reverse)
            s.RotateReverse(c.ax, c.ay, c.az);
        else
            s.Rotate(c.ax, c.ay, c.az);
        for (const PexaVector4* v : {&s.positions[0], &s.normals[0], &s.spheres[0].centre,
                                     &s.boundingSphere.centre, &s.outerSphere.centre, &s.polygons[0].faceNormal}) {
            // Compared with a tolerance because the sine and cosine of a quarter turn need not be
            // exact in float.
            EXPECT_NEAR(v->x, c.x, 1e-6f) << c.ax << " " << c.ay << " " << c.az;
            EXPECT_NEAR(v->y, c.y, 1e-6f) << c.ax << " " << c.ay << " " << c.az;
            EXPECT_NEAR(v->z, c.z, 1e-6f) << c.ax << " " << c.ay << " " << c.az;
        }
    }
}

TEST(Pexa3DShape, UpdateFlags)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(0, 0, 0), P(2, 0, 0), P(0, 4, 0)})
        s.positions.push_back(p);
    s.Update(1);  // positions only: the bounding sphere and nothing else
    EXPECT_EQ(s.boundingSphere.centre.x, 1.0f);
    EXPECT_EQ(s.boundingSphere.centre.y, 2.0f);
    // Half the box is (1, 2, 0), whose length is sqrt(1 + 4).
    EXPECT_FLOAT_EQ(s.boundingSphere.radius, std::sqrt(5.0f));
    EXPECT_TRUE(s.normals.empty());
    EXPECT_TRUE(s.polygons.empty());

    // Five corners on three positions: the ring repeats so that the texture coordinates can be
    // seen starting over at the fifth corner.
    AddPolygon(s, {0, 1, 2, 0, 1});
    s.spheres.push_back({P(1, 0, 0), 1});
    s.spheres.push_back({P(-1, 0, 0), 2});
    s.Update(0x3F);
    // This reference into the list stays valid because no polygon is added after it.
    const Pexa3DPolygon& poly = s.polygons[0];
    // (0, 4, 0) x (2, 0, 0) is (0, 0, -8), which normalises to (0, 0, -1).
    EXPECT_FLOAT_EQ(poly.faceNormal.z, -1.0f);  // (p2 - p0) x (p1 - p0)
    ASSERT_EQ(s.normals.size(), 3u);
    EXPECT_FLOAT_EQ(s.normals[1].z, -1.0f);
    const float uv[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(poly.corners[i].u, uv[i][0]) << i;
        EXPECT_EQ(poly.corners[i].v, uv[i][1]) << i;
    }
    EXPECT_EQ(s.outerSphere.centre.x, 0.0f);
    // The radius reaches the far side of the widest sphere: distance 1 plus radius 2 gives 3,
    // against 1 + 1 for the other.
    EXPECT_FLOAT_EQ(s.outerSphere.radius, 3.0f);
    EXPECT_NEAR(s.boundingSphere.radius, std::sqrt(5.0f), 0.05f);  // fast length
}

TEST(Pexa3DShape, OuterSphereOfAnEmptyListKeepsItsRadius)
{
    Pexa3DShape s;
    s.outerSphere = {P(3, 3, 3), 7.0f};
    // With no spheres the centre is still reset, but the radius from before survives.
    s.ComputeOuterSphere();
    EXPECT_EQ(s.outerSphere.centre.x, 0.0f);
    EXPECT_EQ(s.outerSphere.radius, 7.0f);
}

TEST(Pexa3DShape, FlagOperations)
{
    const struct {
        uint16_t before;
        bool on;
        uint16_t after;
    } cases[] = {{5, false, 5}, {7, false, 5}, {0, true, 2}, {5, true, 7}};
    for (const auto& c : cases) {
        Pexa3DShape s;
        AddPolygon(s, {}, c.before);
        // Only the bit of value 2 may change: 7 becomes 5 when it is cleared, and 5 becomes 7 when
        // it is set.
        s.SetTwoSided(c.on);
        EXPECT_EQ(s.polygons[0].flags, c.after) << c.before << " " << c.on;
    }
    Pexa3DShape s;
    AddPolygon(s, {}, 6);
    AddPolygon(s, {}, 1);
    // Selection is the bit of value 1, so 6 becomes 7 and a polygon that is already selected stays
    // at 1.
    s.SelectAll();
    EXPECT_EQ(s.polygons[0].flags, 7);
    s.DeselectAll();
    EXPECT_EQ(s.polygons[0].flags, 6);
    EXPECT_EQ(s.polygons[1].flags, 0);

    Pexa3DMaterial m;
    // Each of the two polygons holds one lock on the material.
    s.SetMaterialAll(&m);
    EXPECT_EQ(m.GetLockCount(), 2);
    // Gives the locks back while m is alive; m is declared after s and so is destroyed before it.
    s.SetMaterialAll(nullptr);
    EXPECT_EQ(m.GetLockCount(), 0);
}

TEST(Pexa3DShape, RemovingUnreferencedEntriesRenumbersCorners)
{
    Pexa3DShape s;
    for (int i = 0; i < 6; ++i)
        s.positions.push_back(P(float(i), 0, 0));
    // In both lists x equals the original index, which identifies an entry after renumbering.
    s.normals = s.positions;
    AddPolygon(s, {5, 3, 1});
    s.polygons[0].corners[0].normal = 4;
    // Positions 1, 3 and 5 survive in their old order as 0, 1 and 2, so the corners 5, 3, 1 become
    // 2, 1, 0.
    s.RemoveUnreferencedPositions();
    ASSERT_EQ(s.positions.size(), 3u);
    EXPECT_EQ(s.positions[0].x, 1.0f);
    EXPECT_EQ(s.positions[2].x, 5.0f);
    EXPECT_EQ(s.polygons[0].corners[0].position, 2u);
    EXPECT_EQ(s.polygons[0].corners[1].position, 1u);
    EXPECT_EQ(s.polygons[0].corners[2].position, 0u);
    s.RemoveUnreferencedNormals();
    ASSERT_EQ(s.normals.size(), 3u);
    // Looked up through the corner, so the check holds for any order of the surviving normals.
    EXPECT_EQ(s.normals[s.polygons[0].corners[0].normal].x, 4.0f);
    EXPECT_EQ(s.normals[s.polygons[0].corners[1].normal].x, 3.0f);
    EXPECT_EQ(s.normals[s.polygons[0].corners[2].normal].x, 1.0f);
}

TEST(Pexa3DShape, VertexNormalsOfSelectedPolygonsKeepTheOthers)
{
    Pexa3DShape s;
    TwoTriangles(s);
    s.Update(0x20);
    s.polygons[1].faceNormal = {0, 1, 0, 0};  // so that the averages show
    s.normals.assign(5, {0.5f, 0.5f, 0.5f, 0});
    s.polygons[0].flags = kPexaPolygonSelected;
    s.ComputeVertexNormals(true);
    // The selected triangle's corners get their face normal; the other keeps (0.5, 0.5, 0.5)
    // through copies for the shared positions 1 and 2 and in place for position 3.
    for (const Pexa3DPolygonVertex& c : s.polygons[0].corners) {
        EXPECT_FLOAT_EQ(s.normals[c.normal].z, -1.0f);
    }
    for (const Pexa3DPolygonVertex& c : s.polygons[1].corners) {
        EXPECT_EQ(s.normals[c.normal].x, 0.5f);
        // The other triangle must not point at the entry recomputed for shared position 1.
        EXPECT_NE(c.normal, s.polygons[0].corners[1].normal);
    }
    // Five entries, plus copies for positions 1 and 2, less the unused one.
    EXPECT_EQ(s.normals.size(), 6u);  // unused entries for positions 4 dropped

    s.ComputeVertexNormals(false);  // both: the shared corners average the two faces
    ASSERT_EQ(s.normals.size(), 5u);
    // The plain average of (0, 0, -1) and (0, 1, 0), not brought back to unit length, which would
    // give about 0.707.
    EXPECT_FLOAT_EQ(s.normals[1].y, 0.5f);
    EXPECT_FLOAT_EQ(s.normals[1].z, -0.5f);
    EXPECT_EQ(s.normals[4].z, 1.0f);  // unused position: (0, 0, 1)
}

TEST(Pexa3DShape, FaceNormalsOfDegeneratePolygons)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 2});  // corners in one line: no direction
    AddPolygon(s, {0, 1});     // fewer than three corners: nothing to compute from
    s.polygons[1].faceNormal = {0, 1, 0, 0};
    s.ComputeFaceNormals(false);
    const PexaVector4& n = s.polygons[0].faceNormal;
    // The cross product is zero here, and the result must be a zero vector, not the outcome of
    // dividing by a zero length.
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ(s.polygons[1].faceNormal.y, 1.0f);
}
