/*
 * Checks the trig tables, vector length, matrices and intersection helpers against small
 * hand-worked inputs. Angles are integers with 16384 units to a full turn, so 4096 is 90 degrees.
 * Points are row vectors: elements 0 to 3 are the first matrix row and 12 to 14 the translation. A
 * matrix carries a kind that decides which elements Transform uses, so a test that writes elements
 * by hand has to set the kind as well.
 */
#include "engine/Graphics/Core/PexaIntersection.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Core/PexaTrigTables.h"
#include "engine/Graphics/Core/PexaVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(PexaAngles, TableEntriesAndLookups)
{
    const PexaTrigTables& t = gPexaTrigTables;
    EXPECT_EQ(PexaSin(4096), 1.0f);
    EXPECT_EQ(PexaCos(8192), -1.0f);
    EXPECT_EQ(PexaSin(12288), -1.0f);
    EXPECT_EQ(PexaCos(4096), 0.0f);
    EXPECT_EQ(PexaSin(8192), 0.0f);
    // 16384 is a full turn, which the lookup masks back to entry 0; the raw tables still have an
    // entry of their own at that index.
    EXPECT_EQ(PexaSin(16384), PexaSin(0));
    EXPECT_EQ(PexaSin(-4096), -1.0f);  // masked to 12288
    EXPECT_EQ(t.sine[16384], 0.0f);
    EXPECT_EQ(t.cosine[16384], 1.0f);
    EXPECT_FLOAT_EQ(PexaSin(2048), std::sqrt(0.5f));
    // The index stands for a cosine from -1 to 1, as (cosine + 1) * 8192. Index 8192 is cosine 0,
    // so arcCos gives 4096 and halfAngle half of that, 2048.
    EXPECT_EQ(t.halfAngle[0], 4096);
    EXPECT_EQ(t.halfAngle[8192], 2048);
    EXPECT_EQ(t.halfAngle[16384], 0);
    EXPECT_EQ(t.arcCos[0], 8192);
    EXPECT_EQ(t.arcCos[8192], 4096);
    EXPECT_EQ(t.arcCos[16384], 0);
    // Here the index covers 0 to 1, as sine * 16384, so the sign of a negative sine has to be
    // handled outside the table.
    EXPECT_EQ(t.arcSin[0], 0);
    EXPECT_EQ(t.arcSin[8192], 1365);  // asin(0.5) = 30 degrees, 1365.33 units
    EXPECT_EQ(t.arcSin[16384], 4096);
}

TEST(PexaAngles, ArcSinAndArcTan2)
{
    // Input beyond 1 in size gives 0 instead of being clamped to a quarter turn.
    const struct { float x; int32_t angle; } asinCases[] = {
        {1.0f, 4096}, {1.5f, 0}, {-1.5f, 0}, {0.5f, 1365}, {-0.5f, -1365}, {0.0f, 0},
        {-1.0f, -4096}, {kNaN, 0}, {kInf, 0}, {-kInf, 0},
    };
    for (const auto& c : asinCases) EXPECT_EQ(PexaArcSin(c.x), c.angle) << c.x;

    // The first argument acts as the sine part and the second as the cosine part. Results are not
    // negative: (-1, 1) lies at 315 degrees and gives 14336, not -2048.
    const struct { float a, b; int32_t angle; } atanCases[] = {
        {0, 0, 0}, {1, 0, 4096}, {0, -1, 8192}, {0, 1, 0}, {-1, 0, 12288}, {1, 1, 2048},
        {1, -1, 6144}, {-1, -1, 10240}, {-1, 1, 14336},
        // Components whose float squares would overflow or vanish.
        {1e30f, 0, 4096}, {1e-30f, 0, 4096}, {0, -1e-30f, 8192},
        // Not numbers and infinities: no table is read out of range.
        {kNaN, 1, 0}, {1, kNaN, 0}, {kInf, 0, 4096}, {0, -kInf, 8192}, {kInf, kInf, 2048},
        {-kInf, 5, 12288},
        // Just off the b axis on the negative side: a full turn is 0.
        {-1e-30f, 1, 0},
    };
    for (const auto& c : atanCases) EXPECT_EQ(PexaArcTan2(c.a, c.b), c.angle) << c.a << "," << c.b;
}

// Whatever float the helpers are given, the result stays in range (and so did the lookup).
TEST(PexaAngles, SpecialFloatsStayInRange)
{
    // The list includes the smallest subnormals, values near the float limit and the two floats
    // next to 1, where scaling to a table index could step past the last entry.
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-45f, -1e-45f, 1e-38f, 3.4e38f, -3.4e38f,
                              0.99999994f, 1.0000001f, kInf, -kInf, kNaN, -kNaN};
    for (float a : specials) {
        const int32_t s = PexaArcSin(a);
        EXPECT_GE(s, -4096) << a;
        EXPECT_LE(s, 4096) << a;
        for (float b : specials) {
            const int32_t t = PexaArcTan2(a, b);
            EXPECT_GE(t, 0) << a << "," << b;
            EXPECT_LT(t, 16384) << a << "," << b;
            // NaN is an accepted length because a NaN component passes through to the result.
            const float l = PexaVector3(a, b, a).FastLength();
            EXPECT_TRUE(std::isnan(l) || l >= 0.0f) << a << "," << b;
        }
    }
}

TEST(PexaVector3, FastLength)
{
    const struct { PexaVector3 v; float length; } cases[] = {
        {{3, 4, 0}, 5}, {{0, 3, 4}, 5}, {{4, 0, -3}, 5}, {{1, 0, 0}, 1}, {{0, 0, -2}, 2},
        {{1, 2, 2}, 3}, {{2, 2, 2}, std::sqrt(12.0f)}, {{0, 0, 0}, 0}, {{1e30f, 1e30f, 0}, 1.41421356e30f},
    };
    for (const auto& c : cases) {
        const float l = c.v.FastLength();
        // The tolerance is 0.1 percent of the expected length, so the zero vector must give
        // exactly 0. In the 1e30 case the sum of squares, about 2e60, is beyond float range, yet
        // the length must come out finite.
        EXPECT_NEAR(l, c.length, c.length * 1e-3f) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
    EXPECT_TRUE(std::isnan(PexaVector3(kNaN, 1, 1).FastLength()));
    EXPECT_EQ(PexaVector3(1, -kInf, 1).FastLength(), kInf);
}

TEST(PexaMatrix, TransformByKind)
{
    PexaMatrix m;
    // The elements all differ, 2 to 17, so using a wrong one changes the result.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 2);

    // Only kind 0 weights the translation by w. Kind 2 gives x = 1 * 2 + 14 = 16, where weighting
    // by w = 4 would give 58. Kind 3 replaces w by z * m[11], 3 * 13 = 39.
    const struct { int32_t kind; float out[4]; } cases[] = {
        // point (1, 2, 3, 4); m[i] = i + 2
        {0, {1 * 2 + 2 * 6 + 3 * 10 + 4 * 14, 1 * 3 + 2 * 7 + 3 * 11 + 4 * 15,
             1 * 4 + 2 * 8 + 3 * 12 + 4 * 16, 1 * 5 + 2 * 9 + 3 * 13 + 4 * 17}},
        {1, {1, 2, 3, 4}},
        {2, {1 * 2 + 14, 2 * 7 + 15, 3 * 12 + 16, 4}},
        {3, {1 * 2, 2 * 7, 3 * 12 + 16, 3 * 13}},
        {4, {1 + 14, 2 + 15, 3 + 16, 4}},
        {5, {1 * 2 + 2 * 6 + 3 * 10, 1 * 3 + 2 * 7 + 3 * 11, 1 * 4 + 2 * 8 + 3 * 12, 4}},
        {6, {1 * 2 + 2 * 6 + 3 * 10 + 14, 1 * 3 + 2 * 7 + 3 * 11 + 15, 1 * 4 + 2 * 8 + 3 * 12 + 16, 4}},
    };
    for (const auto& c : cases) {
        m.kind = c.kind;
        float x = 1, y = 2, z = 3, w = 4;
        m.Transform(x, y, z, w);
        EXPECT_EQ(x, c.out[0]) << "kind " << c.kind;
        EXPECT_EQ(y, c.out[1]) << "kind " << c.kind;
        EXPECT_EQ(z, c.out[2]) << "kind " << c.kind;
        EXPECT_EQ(w, c.out[3]) << "kind " << c.kind;
    }
}

TEST(PexaMatrix, BuildersAndMultiply)
{
    PexaMatrix r;
    // The quarter turns fix the sense of each builder: Z takes +x to -y, X takes +y to -z, and Y
    // takes +x to +z.
    r.SetRotationZ(4096);
    EXPECT_EQ(r.kind, kPexaMatrixRotation);
    PexaVector3 p = r.Transform(PexaVector3(1, 0, 0));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, -1.0f);

    r.SetRotationX(4096);
    p = r.Transform(PexaVector3(0, 1, 0));
    EXPECT_EQ(p.z, -1.0f);
    r.SetRotationY(4096);
    p = r.Transform(PexaVector3(1, 0, 0));
    EXPECT_EQ(p.z, 1.0f);

    // Translation A with rotation B: rotates first, then translates.
    PexaMatrix a, out;
    a.SetTranslation(10, 20, 30);
    EXPECT_EQ(a.kind, kPexaMatrixTranslation);
    r.SetRotationZ(4096);
    a.Multiply(r, out);
    EXPECT_EQ(out.kind, kPexaMatrixGeneral);
    // (1, 0, 0) turns to (0, -1, 0) and then moves to (10, 19, 30).
    p = out.Transform(PexaVector3(1, 0, 0));
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 19.0f);
    EXPECT_EQ(p.z, 30.0f);

    // Multiply may write over its own operand.
    a.Multiply(r, a);
    // out holds the same product written to a separate matrix, so an element of a overwritten
    // before its last use would show up here.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], out.m[i]);

    // SetRotation: yaw first, then pitch, then roll.
    PexaMatrix rot, ry, rx, rz, t1, t2;
    // The arguments come in the order X, Y, Z although the turns are applied Y, X, Z; three
    // different angles make a mix-up visible.
    rot.SetRotation(1000, 2000, 3000);
    ry.SetRotationY(2000);
    rx.SetRotationX(1000);
    rz.SetRotationZ(3000);
    const PexaVector3 q(0.3f, -0.7f, 0.2f);
    const PexaVector3 expect = rz.Transform(rx.Transform(ry.Transform(q)));
    p = rot.Transform(q);
    EXPECT_EQ(rot.kind, kPexaMatrixRotation);
    EXPECT_NEAR(p.x, expect.x, 1e-6f);
    EXPECT_NEAR(p.y, expect.y, 1e-6f);
    EXPECT_NEAR(p.z, expect.z, 1e-6f);
}

TEST(PexaMatrix, RotateAboutAxisMatchesRows)
{
    PexaMatrix m;
    // The values are 1, 2, 3 or 5, never zero, so a skipped term changes a sum.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i * i % 7 + 1);
    m.kind = kPexaMatrixAffine;
    const PexaMatrix before = m;
    m.RotateAboutAxis(0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], before.m[i]);

    const int32_t angle = 1234;
    const float c = PexaCos(angle), s = PexaSin(angle);
    // By these formulas a quarter turn about axis 2 makes row 0 of an identity matrix (0, 1, 0),
    // while SetRotationZ(4096) makes it (0, -1, 0): the two turn in opposite senses.
    const struct { int axis, rowA, rowB; float ca, sa, cb, sb; } cases[] = {
        // rowA' = ca*rowA + sa*rowB, rowB' = cb*rowB + sb*rowA
        {0, 1, 2, c, s, c, -s},
        {1, 2, 0, c, s, c, -s},
        {2, 1, 0, c, -s, c, s},
    };
    for (const auto& k : cases) {
        PexaMatrix r = before;
        r.RotateAboutAxis(k.axis, angle);
        EXPECT_EQ(r.kind, kPexaMatrixAffine);
        for (int j = 0; j < 3; ++j) {
            // Both new rows depend on both old rows, so the old values come from the untouched
            // copy.
            const float a = before.m[k.rowA * 4 + j], b = before.m[k.rowB * 4 + j];
            EXPECT_FLOAT_EQ(r.m[k.rowA * 4 + j], k.ca * a + k.sa * b) << "axis " << k.axis;
            EXPECT_FLOAT_EQ(r.m[k.rowB * 4 + j], k.cb * b + k.sb * a) << "axis " << k.axis;
        }
        // The translation row stays put, since the turn acts on points ahead of the rest of the
        // matrix.
        for (int j = 12; j < 16; ++j) EXPECT_EQ(r.m[j], before.m[j]);
    }
}

TEST(PexaMatrix, RotateAboutAxisKeepsTheKindTrue)
{
    PexaMatrix identity;
    PexaMatrix translation;
    translation.SetTranslation(1.0f, 2.0f, 3.0f);
    PexaMatrix rotation;
    rotation.SetRotationX(300);
    PexaMatrix scale;
    scale.m[0] = 2.0f;
    scale.m[5] = 3.0f;
    scale.m[10] = 4.0f;
    scale.m[12] = 5.0f;
    // Writing elements does not update the kind; left at identity, Transform would ignore the
    // scale and offset.
    scale.kind = kPexaMatrixScaleTranslation;
    PexaMatrix perspective;
    perspective.SetPerspectiveFov(4096, 1.0f, 1.0f, 100.0f);
    // A turn can fill elements that the old kind's short cut skips, so the kind has to widen:
    // scale with translation becomes affine, perspective becomes general.
    const struct { const PexaMatrix* start; int32_t kind; } cases[] = {
        {&identity, kPexaMatrixRotation}, {&translation, kPexaMatrixAffine}, {&rotation, kPexaMatrixRotation},
        {&scale, kPexaMatrixAffine},      {&perspective, kPexaMatrixGeneral},
    };
    for (const auto& c : cases) {
        PexaMatrix r = *c.start;
        r.RotateAboutAxis(1, 1234);
        EXPECT_EQ(r.kind, c.kind) << "from kind " << c.start->kind;
        // The kind's short cuts give what the whole matrix gives.
        PexaMatrix full = r;
        full.kind = kPexaMatrixGeneral;
        // w has to be 1, because the short cuts add the translation unweighted while the general
        // path multiplies it by w.
        float x = 0.5f, y = -1.5f, z = 2.0f, w = 1.0f;
        float fx = x, fy = y, fz = z, fw = w;
        r.Transform(x, y, z, w);
        full.Transform(fx, fy, fz, fw);
        EXPECT_FLOAT_EQ(x, fx) << "from kind " << c.start->kind;
        EXPECT_FLOAT_EQ(y, fy) << "from kind " << c.start->kind;
        EXPECT_FLOAT_EQ(z, fz) << "from kind " << c.start->kind;
        EXPECT_FLOAT_EQ(w, fw) << "from kind " << c.start->kind;
    }
    // No turn, no change of kind.
    PexaMatrix still;
    still.RotateAboutAxis(1, 0);
    // 3 is not an axis, so even a nonzero angle must leave the kind alone.
    still.RotateAboutAxis(3, 1234);
    EXPECT_EQ(still.kind, kPexaMatrixIdentity);
}

TEST(PexaMatrix, Projections)
{
    PexaMatrix p;
    p.SetPerspectiveFov(4096, 0.75f, 1.0f, 101.0f);  // 90 degrees: f = 1
    EXPECT_EQ(p.kind, kPexaMatrixPerspective);
    EXPECT_FLOAT_EQ(p.m[0], 0.75f);
    EXPECT_FLOAT_EQ(p.m[5], 1.0f);
    // Depth runs from -1 to 1 after division by w = z: near 1 gives 1.02 - 2.02 = -1, and far 101
    // gives (103.02 - 2.02) / 101 = 1.
    EXPECT_FLOAT_EQ(p.m[10], 102.0f / 100.0f);
    EXPECT_FLOAT_EQ(p.m[14], -202.0f / 100.0f);
    EXPECT_EQ(p.m[11], 1.0f);
    EXPECT_EQ(p.m[15], 0.0f);

    p.SetPerspectiveFov01(4096, 1.0f, 1.0f, 101.0f);
    // This variant runs from 0 to 1: near gives 1.01 - 1.01 = 0, far gives (102.01 - 1.01) / 101 =
    // 1.
    EXPECT_FLOAT_EQ(p.m[10], 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(p.m[14], -101.0f / 100.0f);

    p.SetPerspectiveSize(4.0f, 2.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(p.m[0], 1.0f);
    EXPECT_FLOAT_EQ(p.m[5], 1.0f);
    EXPECT_FLOAT_EQ(p.m[10], 2.0f);
    EXPECT_FLOAT_EQ(p.m[14], -3.0f);
}

TEST(PexaIntersection, TriangleTriangle)
{
    const PexaVector3 a0(0, 0, 0), a1(2, 0, 0), a2(0, 2, 0);
    // When one coplanar triangle lies wholly within the other, no edges cross, so those cases need
    // a containment test as well as an edge test.
    const struct { PexaVector3 u0, u1, u2; bool hit; const char* what; } cases[] = {
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {1.5f, 0.5f, 1}, true, "crossing"},
        {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, false, "parallel above"},
        {{5, 5, -1}, {5, 5, 1}, {6, 5, 1}, false, "line misses"},
        {{0.2f, 0.2f, 0}, {0.6f, 0.2f, 0}, {0.2f, 0.6f, 0}, true, "coplanar inside"},
        {{1, -1, 0}, {1, 3, 0}, {3, 1, 0}, true, "coplanar edges cross"},
        {{3, 3, 0}, {4, 3, 0}, {3, 4, 0}, false, "coplanar apart"},
        {{-1, -1, 0}, {5, -1, 0}, {-1, 5, 0}, true, "coplanar containing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PexaTriangleTriangle(a0, a1, a2, c.u0, c.u1, c.u2), c.hit) << c.what;
        // Swapping the triangles must not change the answer; it also reverses which one contains
        // the other.
        EXPECT_EQ(PexaTriangleTriangle(c.u0, c.u1, c.u2, a0, a1, a2), c.hit) << c.what << " swapped";
    }
}

TEST(PexaIntersection, TriangleSphere)
{
    const PexaVector3 a0(0, 0, 0), a1(4, 0, 0), a2(0, 4, 0);
    // Touching counts as a hit. The hypotenuse is 1 / sqrt(2), about 0.707, from (2.5, 2.5), so
    // radius 0.8 hits and 0.6 misses. The corner case is 1 from both edge lines but 1.41 from the
    // corner itself.
    const struct { PexaVector3 c; float r; bool hit; const char* what; } cases[] = {
        {{4.5f, 0, 0}, 0.5f, true, "vertex on the surface"},
        {{1, 1, 0.9f}, 1.0f, true, "face interior"},
        {{1, 1, 1.1f}, 1.0f, false, "above the face"},
        {{2, -0.5f, 0}, 0.6f, true, "near an edge"},
        {{2, -0.7f, 0}, 0.6f, false, "past an edge"},
        {{2.5f, 2.5f, 0}, 0.8f, true, "near the hypotenuse"},
        {{2.5f, 2.5f, 0}, 0.6f, false, "past the hypotenuse"},
        {{-1, -1, 0}, 1.0f, false, "beyond a corner"},
    };
    for (const auto& c : cases) EXPECT_EQ(PexaTriangleSphere(a0, a1, a2, c.c, c.r), c.hit) << c.what;
}

TEST(PexaIntersection, SegmentTriangleAndSphere)
{
    float t = 0, u = 0, v = 0;
    // t counts direction lengths from the start and may exceed 1: -2 + 2 * 1 reaches the plane. u
    // and v are the weights of the second and third corners.
    ASSERT_TRUE(PexaSegmentTriangle({0.25f, 0.5f, -2}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, t, u, v));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // The misses are, in turn, a plane behind the start (t = -2), a point with u + v = 1.6, above
    // 1, and a direction parallel to the plane.
    EXPECT_FALSE(PexaSegmentTriangle({0.25f, 0.5f, 2}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, t, u, v));
    EXPECT_FALSE(PexaSegmentTriangle({0.8f, 0.8f, -2}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, t, u, v));
    EXPECT_FALSE(PexaSegmentTriangle({0, 0, -2}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, t, u, v));

    int32_t kind = 0;
    float ts[2] = {0, 0};
    // kind is the number of hits, and ts lists them nearest first: -5 + 3 = -2 and -5 + 7 = 2.
    ASSERT_TRUE(PexaSegmentSphere({-5, 0, 0}, {1, 0, 0}, {0, 0, 0}, 2, kind, ts));
    EXPECT_EQ(kind, 2);
    EXPECT_FLOAT_EQ(ts[0], 3.0f);
    EXPECT_FLOAT_EQ(ts[1], 7.0f);
    // From inside, the entry at t = -2.5 is dropped and the exit moves into ts[0].
    ASSERT_TRUE(PexaSegmentSphere({0.5f, 0, 0}, {1, 0, 0}, {0, 0, 0}, 2, kind, ts));
    EXPECT_EQ(kind, 1);
    EXPECT_FLOAT_EQ(ts[0], 1.5f);
    EXPECT_FALSE(PexaSegmentSphere({5, 0, 0}, {1, 0, 0}, {0, 0, 0}, 2, kind, ts));
    EXPECT_FALSE(PexaSegmentSphere({-5, 3, 0}, {1, 0, 0}, {0, 0, 0}, 2, kind, ts));
    // A line that just touches the sphere also reports one hit, so kind 1 does not by itself mean
    // that the start was inside.
    ASSERT_TRUE(PexaSegmentSphere({-5, 2, 0}, {1, 0, 0}, {0, 0, 0}, 2, kind, ts));
    EXPECT_EQ(kind, 1);
    EXPECT_FLOAT_EQ(ts[0], 5.0f);
}

TEST(PexaIntersection, SphereOutsideView)
{
    PexaMatrix p;
    p.SetPerspectiveFov(4096, 1.0f, 1.0f, 100.0f);
    // At 90 degrees the view is as wide to each side as it is deep, so the right plane passes x =
    // 10 at z = 10. Centre 10.5 is about 0.35 outside it, less than the radius, and stays visible.
    const struct { PexaVector3 c; float r; bool outside; const char* what; } cases[] = {
        {{0, 0, 10}, 1, false, "ahead"},
        {{30, 0, 10}, 1, true, "far right"},
        {{-30, 0, 10}, 1, true, "far left"},
        {{0, 30, 10}, 1, true, "far up"},
        {{0, -30, 10}, 1, true, "far down"},
        {{0, 0, -10}, 1, true, "behind"},
        {{0, 0, 500}, 1, true, "beyond far"},
        {{10.5f, 0, 10}, 1, false, "straddles the right plane"},
        {{kNaN, 0, 10}, 1, true, "not a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(PexaSphereOutsideView(c.c, c.r, p), c.outside) << c.what;
}

TEST(PexaIntersection, StripBoxes)
{
    const PexaVector3 pos[] = {{0, 0, 0}, {1, 2, -1}, {3, -1, 0}, {2, 5, 4}};
    const int32_t strip[] = {0, 1, 2, 3};
    std::vector<PexaTriangleBox> boxes;
    PexaAppendStripBoxes(pos, strip, 4, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    // A box is stored as min and max of x, then y, then z. The second triangle reuses points 1 and
    // 2 of the strip and adds point 3.
    const float first[6] = {0, 3, -1, 2, -1, 0};
    const float second[6] = {1, 3, -1, 5, -1, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(boxes[0].v[i], first[i]);
        EXPECT_EQ(boxes[1].v[i], second[i]);
    }
    // Two indexes make no triangle, and the call appends, so the earlier boxes stay.
    PexaAppendStripBoxes(pos, strip, 2, boxes);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(PexaBoxesOverlap(boxes[0], boxes[1]));
    // A gap on one axis is enough: x starts at 4, past the first box's 3, although y overlaps.
    EXPECT_FALSE(PexaBoxesOverlap(boxes[0], PexaTriangleBox{{4, 5, 0, 1, 0, 1}}));
}
