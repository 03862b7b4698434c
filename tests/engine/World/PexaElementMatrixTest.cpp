/*
 * Checks how an element's position and its three angles become matrices: the step from a parent's
 * matrix to a local one, the rotation cleaned up and read back as angles, the matrix used for
 * drawing, and the world matrix of a child. Matrices are in row form, with the axes in m[0] to
 * m[11] and the translation from m[12] on. The elements stand alone, without a world, a viewport
 * or a pipeline.
 */
#include "ElementTestSupport.h"

#include "engine/Graphics/Core/PexaTrigTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const PexaMatrix& a, const PexaMatrix& b, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " m" << i;
}

int32_t AngleDistance(int32_t a, int32_t b)
{
    // The mask brings a negative difference into one turn, and the smaller way round is taken. For
    // a = -1 and b = 1 the masked difference is a turn less 2, so the distance is 2.
    const int32_t d = (a - b) & kPexaAngleMask;
    return std::min(d, kPexaAngleTurn - d);
}

}  // namespace

TEST(ElementMatrix, LocalTransformMovesInTheParentsAxesThenTurns)
{
    PexaElement e;
    e.SetPosition(1, 2, 3);
    PexaMatrix parent;
    parent.SetRotationZ(4096);  // x axis -> (0, -1, 0) in row form
    parent.m[12] = 100;
    // The translation was written straight into the array, so the kind is set by hand to match.
    // With row 0 = (0, -1, 0) and row 1 = (1, 0, 0), the position (1, 2, 3) should land near (102,
    // -1, 3).
    parent.kind = kPexaMatrixAffine;
    PexaMatrix out;
    e.ApplyLocalTransform(parent, out);
    // translation += 1 * row0 + 2 * row1 + 3 * row2
    EXPECT_NEAR(out.m[12], 100 + 1 * parent.m[0] + 2 * parent.m[4] + 3 * parent.m[8], 1e-5);
    EXPECT_NEAR(out.m[13], 1 * parent.m[1] + 2 * parent.m[5] + 3 * parent.m[9], 1e-5);
    EXPECT_NEAR(out.m[14], 3.0f, 1e-5);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out.m[i], parent.m[i]) << "zero angles leave the axes alone";

    // From the identity, the kind follows what the matrix holds.
    const PexaMatrix identity;
    e.ApplyLocalTransform(identity, out);
    EXPECT_EQ(out.kind, kPexaMatrixTranslation);
    EXPECT_EQ(out.Transform(PexaVector3(0, 0, 0)).y, 2.0f);
    e.SetAngles(0, 1000, 0);
    e.ApplyLocalTransform(identity, out);
    EXPECT_EQ(out.kind, kPexaMatrixAffine);
}

TEST(ElementMatrix, NormalizeRecoversTheRotationOfTheAngles)
{
    // No rotation, each axis alone, then mixed signs. The last triple turns yaw and roll past a
    // quarter turn (4096), and the angles must still come back within 3 units.
    const int16_t angles[][3] = {{0, 0, 0}, {1000, 0, 0}, {0, 2000, 0}, {0, 0, 3000}, {700, -1500, 2500}, {-3000, 5000, -6000}};
    for (const auto& a : angles) {
        PexaElement e;
        e.SetAngles(a[0], a[1], a[2]);
        e.SetPosition(5, 6, 7);
        PexaMatrix local, normal;
        e.ApplyLocalTransform(PexaMatrix(), local);
        e.NormalizeMatrix(local, normal);
        EXPECT_EQ(normal.kind, kPexaMatrixAffine);
        ExpectNear(normal, local, 2e-3f, "normalized");

        float x, y, z;
        int16_t pitch, yaw, roll;
        e.GetWorldPosition(x, y, z, pitch, yaw, roll);
        EXPECT_EQ(x, 5.0f);
        EXPECT_EQ(z, 7.0f);
        EXPECT_LE(AngleDistance(pitch, a[0]), 3) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_LE(AngleDistance(yaw, a[1]), 3);
        EXPECT_LE(AngleDistance(roll, a[2]), 3);
    }
}

TEST(ElementMatrix, RenderMatrixFlags)
{
    PexaMatrix view;
    view.SetTranslation(-100, -200, 0);
    PexaMatrix turn;
    turn.SetRotationZ(4096);
    PexaMatrix camera;
    // The point (110, 220, 5) used below becomes (10, 20, 5) after the translation and about (20,
    // -10, 5) after the quarter turn.
    turn.Multiply(view, camera);  // translate, then turn
    camera.kind = kPexaMatrixAffine;

    PexaMatrix m;
    m.SetRotationY(1000);
    m.m[12] = 110;
    m.m[13] = 220;
    m.m[14] = 5;
    m.kind = kPexaMatrixAffine;

    PexaElement e;
    PexaMatrix out, expected;
    e.ComputeRenderMatrix(m, camera, out);
    camera.Multiply(m, expected);
    ExpectNear(out, expected, 1e-3f, "with the camera");

    e.SetFlags(kPexaElementNoView);
    e.ComputeRenderMatrix(m, camera, out);
    ExpectNear(out, m, 1e-3f, "fixed to the screen");

    e.SetFlags(kPexaElementViewPositionOnly);
    e.ComputeRenderMatrix(m, camera, out);
    const PexaVector3 t = camera.Transform(PexaVector3(110, 220, 5));
    EXPECT_NEAR(out.m[12], t.x, 1e-3);
    EXPECT_NEAR(out.m[13], t.y, 1e-3);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(out.m[i], m.m[i], 1e-3) << "drawn unrotated by the camera: m" << i;

    // The yaw of 1000 makes m[0] differ from 1 and m[2] from 0, so these two values show that the
    // rotation was dropped while the translation stayed.
    e.SetFlags(kPexaElementNoRotation | kPexaElementNoView);
    e.ComputeRenderMatrix(m, camera, out);
    EXPECT_EQ(out.m[0], 1.0f);
    EXPECT_EQ(out.m[2], 0.0f);
    EXPECT_EQ(out.m[12], 110.0f);

    e.SetFlags(kPexaElementNoTranslation | kPexaElementNoView);
    e.ComputeRenderMatrix(m, camera, out);
    EXPECT_EQ(out.m[12], 0.0f);
    EXPECT_EQ(out.m[14], 0.0f);
}

TEST(ElementMatrix, WorldMatrixOfANestedElement)
{
    PexaElement parent;
    parent.SetPosition(10, 0, 0);
    parent.SetAngles(0, 0, 4096);  // a quarter turn of roll
    auto* child = new PexaElement;
    child->SetPosition(1, 0, 0);
    parent.AddElement(child);

    PexaMatrix local, world;
    parent.ApplyLocalTransform(PexaMatrix(), local);
    PexaMatrix expected;
    child->ApplyLocalTransform(local, expected);
    child->ComputeWorldMatrix(world);
    // A tolerance of 0 asks for equal values: the world matrix has to come from the same steps,
    // parent first and then child. The child's origin ends near (10, -1, 0).
    ExpectNear(world, expected, 0.0f, "parent then child");

    PexaVector3 p(0, 0, 0);
    child->TransformToWorld(p, nullptr);
    EXPECT_NEAR(p.x, world.m[12], 1e-5);
    EXPECT_NEAR(p.y, world.m[13], 1e-5);
    EXPECT_NEAR(std::hypot(p.x - 10.0f, p.y), 1.0f, 1e-5) << "one unit from the parent's origin";
}
