/*
 * Builds small shapes with known points and checks what the shape's build, mapping and editing
 * methods do to them. A test fills the positions, adds polygons that index them, runs an edit and
 * reads back rings, indices and coordinates. Positions and normals are separate lists reached
 * through the indices in each corner, so an edit that shortens or extends a list has to keep those
 * indices in step.
 */
#include "ShapeTestSupport.h"

#include "engine/Graphics/3d/Pexa3DShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace shapetest;

namespace {

// Lists the position indices in corner order, so a comparison also checks the winding and the
// starting corner.
std::vector<uint32_t> Ring(const Pexa3DPolygon& p)
{
    std::vector<uint32_t> r;
    for (const Pexa3DPolygonVertex& c : p.corners)
        r.push_back(c.position);
    return r;
}

// The mean of a polygon's corner positions.
PexaVector4 Middle(const Pexa3DShape& s, const Pexa3DPolygon& p)
{
    // The coordinates are added up and not divided by the corner count; the callers use just the
    // sign of a dot product, which a positive scale does not change.
    PexaVector4 m;
    for (const Pexa3DPolygonVertex& c : p.corners) {
        m.x += s.positions[c.position].x;
        m.y += s.positions[c.position].y;
        m.z += s.positions[c.position].z;
    }
    return m;
}

}  // namespace

TEST(Pexa3DShapeBuild, CubeOutwardAndInsideOut)
{
    for (bool insideOut : {false, true}) {
        Pexa3DShape s;
        // Size 2 is the edge length: the corners lie at plus and minus 1 about the origin, which
        // gives the bounding radius of the square root of 3 at the end.
        s.BuildCube(2.0f, insideOut);
        ASSERT_EQ(s.positions.size(), 8u);
        ASSERT_EQ(s.polygons.size(), 6u);
        EXPECT_EQ(s.positions[0].x, 1.0f);
        EXPECT_EQ(s.positions[0].y, -1.0f);
        EXPECT_EQ(s.positions[6].z, 1.0f);
        const float sign = insideOut ? -1.0f : 1.0f;
        for (const Pexa3DPolygon& p : s.polygons) {
            ASSERT_EQ(p.corners.size(), 4u);
            const PexaVector4 m = Middle(s, p);
            const PexaVector4& n = p.faceNormal;
            EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f);
            // With the cube centred on the origin, a normal that points the same way as the corner
            // sum faces outward; the sign turns the test round for the inside-out cube.
            EXPECT_GT(sign * (n.x * m.x + n.y * m.y + n.z * m.z), 0.0f) << "faces the wrong way";
            EXPECT_EQ(p.GetMaterial(), nullptr);
            EXPECT_EQ(p.flags, 0);
        }
        EXPECT_EQ(s.polygons[4].faceNormal.x, sign * 1.0f);
        EXPECT_EQ(s.polygons[insideOut ? 0 : 0].corners[0].position, 7u);
        // Sharp edges everywhere: each corner of each face carries that face's normal.
        EXPECT_EQ(s.normals.size(), 24u);
        for (const Pexa3DPolygon& p : s.polygons)
            for (const Pexa3DPolygonVertex& c : p.corners) {
                EXPECT_FLOAT_EQ(s.normals[c.normal].x, p.faceNormal.x);
                EXPECT_FLOAT_EQ(s.normals[c.normal].y, p.faceNormal.y);
                EXPECT_FLOAT_EQ(s.normals[c.normal].z, p.faceNormal.z);
            }
        // Box mapping spans each face over the whole texture.
        for (const Pexa3DPolygon& p : s.polygons) {
            std::set<std::pair<float, float>> uv;
            for (const Pexa3DPolygonVertex& c : p.corners)
                uv.insert({c.u, c.v});
            EXPECT_EQ(uv, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
        }
        EXPECT_FLOAT_EQ(s.boundingSphere.radius, std::sqrt(3.0f));
    }
}

TEST(Pexa3DShapeBuild, SphereCapsBandsAndSharedPoints)
{
    // R rings and S segments give R * S + 2 positions, 2 * S triangles and (R - 1) * S quads: 3
    // and 4 give 14, 8 and 8. Inputs that are too small are raised: 0 or -5 rings count as 1 and 2
    // segments as 3, while radius 0 or -1 gives a sphere of radius 1.
    const struct {
        float radius;
        int16_t rings, segments;
        size_t positions, triangles, quads;
        float r;
    } cases[] = {
        {0.0f, 0, 2, 5, 6, 0, 1.0f},     // R 1, S 3: both caps share one ring
        {2.0f, 3, 4, 14, 8, 8, 2.0f},    // 3 rings of 4 and the poles
        {-1.0f, -5, 8, 10, 16, 0, 1.0f},
    };
    for (const auto& c : cases) {
        Pexa3DShape s;
        s.BuildSphere(c.radius, c.rings, c.segments);
        EXPECT_EQ(s.positions.size(), c.positions) << c.rings << "x" << c.segments;
        size_t triangles = 0, quads = 0;
        for (const Pexa3DPolygon& p : s.polygons) {
            triangles += p.corners.size() == 3;
            quads += p.corners.size() == 4;
            const PexaVector4 m = Middle(s, p);
            const PexaVector4& n = p.faceNormal;
            EXPECT_GT(n.x * m.x + n.y * m.y + n.z * m.z, 0.0f) << "a face points inward";
            for (const Pexa3DPolygonVertex& corner : p.corners)
                EXPECT_EQ(corner.normal, corner.position);
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
        for (const PexaVector4& p : s.positions)
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), c.r, 1e-3f);
        EXPECT_EQ(s.normals.size(), s.positions.size());
        EXPECT_GE(s.boundingSphere.radius, c.r - 1e-3f);  // about the centre of the box
    }
    // Texture coordinates of the first top-cap triangle and the first band quad.
    Pexa3DShape s;
    s.BuildSphere(1.0f, 3, 4);
    // One segment is 1/4 of u, and the three rings divide v into 3 + 1 steps of 0.25. The first
    // ring therefore lies at v 0.25 and the last at 0.75, and triangle 1 spans u 0.25 to 0.5.
    const Pexa3DPolygon& top = s.polygons[1];
    EXPECT_EQ(top.corners[0].u, 0.0f);
    EXPECT_EQ(top.corners[1].u, 0.25f);
    EXPECT_EQ(top.corners[1].v, 0.25f);
    EXPECT_EQ(top.corners[2].u, 0.5f);
    const Pexa3DPolygon& bottom = s.polygons[4];
    EXPECT_EQ(bottom.corners[0].v, 1.0f);
    EXPECT_EQ(bottom.corners[1].v, 0.75f);
    // The 8 cap triangles come before the bands, so the quads start at index 8.
    const Pexa3DPolygon& band = s.polygons[8];
    EXPECT_EQ(band.corners[1].v, 0.5f);
    EXPECT_EQ(band.corners[2].u, 0.25f);
}

TEST(Pexa3DShapeEdit, PlanarMapOfAQuadFacingMinusZ)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(-1, -1, 0), P(1, -1, 0), P(1, 1, 0), P(-1, 1, 0)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 2, 3});
    s.ComputeFaceNormals(false);
    // The ring runs anticlockwise seen from +z, yet the normal points to -z: it is the opposite of
    // the right-handed cross product of the edges.
    ASSERT_FLOAT_EQ(s.polygons[0].faceNormal.z, -1.0f);
    // The four numbers after the angles place the result: offset 0.5, 0.25 and size 0.5, 0.5.
    // Corner (-1, -1) lands at u 0.5 and v 0.25 + 0.5 = 0.75, and (1, 1) at u 0.5 + 0.5 = 1 and v
    // 0.25, so v falls as y rises.
    s.PlanarMapTexture(0, 0, 0, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, false, false);
    const Pexa3DPolygon& p = s.polygons[0];
    EXPECT_EQ(p.corners[0].u, 0.5f);
    EXPECT_EQ(p.corners[0].v, 0.75f);
    EXPECT_EQ(p.corners[2].u, 1.0f);
    EXPECT_EQ(p.corners[2].v, 0.25f);

    // Turned half a turn about y it faces +z and is not picked; nothing changes.
    s.OffsetTexture(1.0f, 1.0f, false);
    s.PlanarMapTexture(0, 8192, 0, 0, 0, 1, 1, 0.5f, false, false);
    EXPECT_EQ(p.corners[0].u, 1.5f);
    // The inverse of a quarter turn about x picks a polygon facing -y.
    Pexa3DShape floor;
    for (const PexaVector4& q : {P(-1, 0, -1), P(1, 0, -1), P(1, 0, 1), P(-1, 0, 1)})
        floor.positions.push_back(q);
    AddPolygon(floor, {0, 3, 2, 1});
    floor.ComputeFaceNormals(false);
    ASSERT_FLOAT_EQ(floor.polygons[0].faceNormal.y, -1.0f);
    // Shifted first, because coordinates that already were 0 or 1 would pass the check below even
    // if the polygon was not picked.
    floor.OffsetTexture(5.0f, 5.0f, false);
    floor.PlanarMapTexture(4096, 0, 0, 0, 0, 1, 1, 0.5f, false, true);
    for (const Pexa3DPolygonVertex& c : floor.polygons[0].corners) {
        EXPECT_TRUE(c.u == 0.0f || c.u == 1.0f) << c.u;
        EXPECT_TRUE(c.v == 0.0f || c.v == 1.0f) << c.v;
    }
}

TEST(Pexa3DShapeEdit, TextureCoordinateOperations)
{
    Pexa3DShape s;
    s.positions.push_back(P(0, 0, 0));
    AddPolygon(s, {0, 0}, kPexaPolygonSelected);
    AddPolygon(s, {0});
    for (Pexa3DPolygon& p : s.polygons)
        for (Pexa3DPolygonVertex& c : p.corners) {
            c.u = 1.0f;
            c.v = 0.5f;
            c.extra = {{7.0f, 7.0f}};
        }
    // The last argument limits the change to selected polygons, here the first.
    s.OffsetTexture(0.5f, -0.5f, true);
    EXPECT_EQ(s.polygons[0].corners[1].u, 1.5f);
    EXPECT_EQ(s.polygons[0].corners[1].v, 0.0f);
    EXPECT_EQ(s.polygons[1].corners[0].u, 1.0f);  // not selected
    s.RotateTexture(4096, 0.5f, 0.0f, true);      // (1, 0) from the centre becomes (0, -1)
    EXPECT_NEAR(s.polygons[0].corners[0].u, 0.5f, 1e-6f);
    EXPECT_NEAR(s.polygons[0].corners[0].v, -1.0f, 1e-6f);
    // Applies to both polygons, about (0.5, 0): the first goes from v -1 to -3 and keeps u 0.5,
    // the second goes from u 1 to 0.5 + 0.5 * 2 = 1.5.
    s.ScaleTexture(0.5f, 0.0f, 2.0f, 3.0f, false);
    EXPECT_NEAR(s.polygons[0].corners[0].v, -3.0f, 1e-6f);
    EXPECT_EQ(s.polygons[1].corners[0].u, 1.5f);
    EXPECT_EQ(s.polygons[1].corners[0].extra[0].u, 7.0f);  // extra pairs never move
}

TEST(Pexa3DShapeEdit, FlipThenRemovingNormalsKeepsEachCornersNormal)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(9, 9, 9)})
        s.positions.push_back(p);
    // Entry 0 is unused once corner 0 points to entry 3, so the removal leaves three entries and
    // the corner indices have to be rewritten.
    s.normals = {{0, 0, 9, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    AddPolygon(s, {0, 1, 2});
    Pexa3DPolygon& p = s.polygons[0];
    p.corners[0].normal = 3;
    p.corners[0].u = 0.25f;
    p.corners[0].colour = 4;
    s.ComputeFaceNormals(false);
    const float z = p.faceNormal.z;
    s.FlipPolygons(false);
    EXPECT_EQ(Ring(p), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(p.corners[2].normal, 3u);
    EXPECT_EQ(p.corners[2].colour, 4u);
    EXPECT_EQ(p.corners[0].u, 0.25f);  // coordinates stay in their slot
    EXPECT_EQ(p.faceNormal.z, -z);
    s.RemoveUnreferencedNormals();
    ASSERT_EQ(s.normals.size(), 3u);
    // The flipped corners used entries 2, 1 and 3, with x 0, 1, 0 and z 0, 0, 1. The values are
    // looked up through the corners, so the order of the remaining normals does not matter.
    const float expectX[3] = {0, 1, 0}, expectZ[3] = {0, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.normals[p.corners[i].normal].x, expectX[i]) << i;
        EXPECT_EQ(s.normals[p.corners[i].normal].z, expectZ[i]) << i;
    }
}

TEST(Pexa3DShapeEdit, WeldingPositionsAndNormals)
{
    Pexa3DShape s;
    // Two triangles along the edge (1,0)-(0,1), each with its own copies of the edge points.
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1.0005f, 0, 0), P(0, 1, 0), P(1, 1, 0)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 2});
    AddPolygon(s, {4, 3, 5});
    // Position 3 is 0.0005 from position 1, and 4 equals 2, so both go to the earlier one; 5 then
    // moves down to index 3. Ring 4, 3, 5 becomes 2, 1, 3.
    s.WeldPositions(0.001f, false);
    EXPECT_EQ(s.positions.size(), 4u);
    EXPECT_EQ(Ring(s.polygons[0]), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Ring(s.polygons[1]), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(s.polygons[1].corners[0].normal, 4u);  // welding leaves normal indices alone

    s.normals = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    s.WeldNormals(false);
    // 0, 1, 3 and 5 are one normal; 2 differs in its fourth word; 4 is its own.
    ASSERT_EQ(s.normals.size(), 3u);
    std::vector<uint32_t> n;
    for (const Pexa3DPolygon& p : s.polygons)
        for (const Pexa3DPolygonVertex& c : p.corners)
            n.push_back(c.normal);
    // The first triangle used normals 0, 1, 2 and the second 4, 3, 5; the kept entries 0, 2 and 4
    // are renumbered 0, 1 and 2.
    EXPECT_EQ(n, (std::vector<uint32_t>{0, 0, 1, 2, 0, 0}));

    // Selected only: an unselected polygon keeps its own copy.
    Pexa3DShape t;
    for (const PexaVector4& p : {P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)})
        t.positions.push_back(p);
    AddPolygon(t, {0}, kPexaPolygonSelected);
    AddPolygon(t, {1}, kPexaPolygonSelected);
    AddPolygon(t, {2});
    // Tolerance 0 still joins equal positions. Position 1 goes into 0, and the unselected
    // polygon's position 2 becomes index 1 although it lies in the same place.
    t.WeldPositions(0.0f, true);
    EXPECT_EQ(t.positions.size(), 2u);
    EXPECT_EQ(t.polygons[1].corners[0].position, 0u);
    EXPECT_EQ(t.polygons[2].corners[0].position, 1u);
}

TEST(Pexa3DShapeEdit, DetachSelectedCopiesSharedPositions)
{
    Pexa3DShape s;
    for (int i = 0; i < 5; ++i)
        s.positions.push_back(P(float(i), 0, 0));
    AddPolygon(s, {0, 1, 2}, kPexaPolygonSelected);
    AddPolygon(s, {2, 1, 3});
    AddPolygon(s, {4});
    // Positions 1 and 2 are also used by the unselected second polygon, so the selected one gets
    // copies, 5 and 6. Position 0 is its own and stays. Appending the copies leaves the other
    // polygons' indices valid.
    s.DetachSelected();
    ASSERT_EQ(s.positions.size(), 7u);
    EXPECT_EQ(s.positions[5].x, 1.0f);
    EXPECT_EQ(s.positions[6].x, 2.0f);
    EXPECT_EQ(Ring(s.polygons[0]), (std::vector<uint32_t>{0, 5, 6}));
    EXPECT_EQ(s.polygons[0].corners[1].normal, 1u);
    EXPECT_EQ(Ring(s.polygons[1]), (std::vector<uint32_t>{2, 1, 3}));
    s.DetachSelected();  // nothing is shared any more
    EXPECT_EQ(s.positions.size(), 7u);
}

TEST(Pexa3DShapeEdit, MergeTrianglesIntoQuads)
{
    Pexa3DShape s;
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 0), P(0, 0, 1), P(3, 3, 0)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 2});
    AddPolygon(s, {4, 0, 1});  // shares an edge but is not coplanar
    AddPolygon(s, {2, 1, 3});
    AddPolygon(s, {3, 5, 2});  // coplanar, shares an edge with the third only
    s.polygons[2].corners[2].u = 0.75f;
    s.ComputeFaceNormals(false);
    // The first and third triangles share edge 1-2 in one plane, so the third's corner at position
    // 3 goes between 1 and 2, with its normal and coordinates. The third is then removed and the
    // fourth moves to index 2.
    s.MergeTriangles(0.01f, false);
    ASSERT_EQ(s.polygons.size(), 3u);
    EXPECT_EQ(Ring(s.polygons[0]), (std::vector<uint32_t>{0, 1, 3, 2}));
    EXPECT_EQ(s.polygons[0].corners[2].normal, 3u);
    EXPECT_EQ(s.polygons[0].corners[2].u, 0.75f);
    EXPECT_EQ(Ring(s.polygons[1]), (std::vector<uint32_t>{4, 0, 1}));
    EXPECT_EQ(Ring(s.polygons[2]), (std::vector<uint32_t>{3, 5, 2}));  // its partner was taken
}

TEST(Pexa3DShapeEdit, SmoothNormalsShareGentleEdgesAndSplitCreases)
{
    // A strip of three quads: a flat pair and a third folded at 90 degrees.
    Pexa3DShape s;
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(0, 1, 0), P(1, 1, 0), P(2, 1, 0),
                                 P(2, 0, -1), P(2, 1, -1)})
        s.positions.push_back(p);
    AddPolygon(s, {0, 1, 4, 3});
    AddPolygon(s, {1, 2, 5, 4});
    AddPolygon(s, {2, 6, 7, 5});
    s.ComputeFaceNormals(false);
    s.SmoothNormals(0.3f, false);
    // Positions 2 and 5 lie on the crease: the folded quad gets its own normals there.
    const Pexa3DPolygon& flat = s.polygons[1];
    const Pexa3DPolygon& fold = s.polygons[2];
    EXPECT_NE(flat.corners[1].normal, fold.corners[0].normal);
    EXPECT_FLOAT_EQ(s.normals[fold.corners[0].normal].x, fold.faceNormal.x);
    EXPECT_FLOAT_EQ(s.normals[flat.corners[1].normal].z, flat.faceNormal.z);
    // Position 1 lies between the flat pair: one shared normal.
    EXPECT_EQ(s.polygons[0].corners[1].normal, flat.corners[0].normal);
    // One normal for each of the 8 positions, plus a second one at 2 and at 5.
    EXPECT_EQ(s.normals.size(), 8u + 2u);
    // A threshold above 1 shares even the crease, averaging the two faces.
    s.SmoothNormals(1.5f, false);
    EXPECT_EQ(s.normals.size(), 8u);
    // Taken after the second call, which rebuilds the normals and could leave an earlier reference
    // dangling.
    const PexaVector4& shared = s.normals[fold.corners[0].normal];
    // The average is not brought back to unit length: two perpendicular unit normals give 0.5
    // along each.
    EXPECT_NEAR(shared.x, fold.faceNormal.x * 0.5f, 1e-6f);
}
