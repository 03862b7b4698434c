// What a picture-showing element tells the engine of its geometry and bounds: the circle
// round its picture, or the shape it carries.
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<PexaCanvas> Canvas(int32_t width, int32_t height)
{
    // The test owns the canvas and elements receive only the raw pointer. The tests therefore
    // declare their canvases before the elements and take them off again at the end.
    auto canvas = std::make_unique<PexaCanvas>();
    canvas->SetSize(width, height, nullptr);
    return canvas;
}

float Radius(LxImage& image)
{
    PexaSphere sphere;
    // No real radius is negative, so a GetBounds that returned true without filling in the sphere
    // would show up.
    sphere.radius = -1.0f;
    EXPECT_TRUE(image.GetBounds(sphere));
    // The circle is given in the element's own coordinates, so its centre is the origin wherever
    // the element stands.
    EXPECT_EQ(sphere.centre.x, 0.0f);
    EXPECT_EQ(sphere.centre.y, 0.0f);
    EXPECT_EQ(sphere.centre.z, 0.0f);
    return sphere.radius;
}

}  // namespace

TEST(ImageShape, BoundsFollowTheShownCanvas)
{
    // Odd sides make the truncation visible: 101 / 2 gives 50 and 91 / 2 gives 45.
    auto wide = Canvas(101, 40);
    auto tall = Canvas(30, 91);
    LxImage image;
    EXPECT_EQ(Radius(image), 0.0f) << "nothing shown: no size";
    image.SetCanvas(wide.get());
    EXPECT_EQ(Radius(image), 50.0f) << "half of 101, truncated";
    image.SetCanvas(tall.get());
    EXPECT_EQ(Radius(image), 45.0f) << "the larger half side: the height's";
    image.SetCanvas(nullptr);
    EXPECT_EQ(Radius(image), 0.0f) << "no canvas: no size";

    // The flag is set before the canvas, which would otherwise bring its own size: 101 x 40 would
    // give 50 instead of 100.
    image.SetFixedSize(true);
    image.SetSize(200, 10);
    image.SetCanvas(wide.get());
    EXPECT_EQ(Radius(image), 100.0f) << "a fixed size is kept whatever the canvas";
    image.SetCanvas(nullptr);

    // The engine's own query gives the same circle, at the element's place in the world.
    image.SetFixedSize(false);
    // With the fixed size off, setting a canvas decides the size again: 91 high gives 45, not the
    // 100 from before.
    image.SetCanvas(tall.get());
    PexaCollisionSphere engineSphere;
    ASSERT_TRUE(image.GetBoundingSphere(engineSphere));
    EXPECT_EQ(engineSphere.radius, 45.0f);
    image.SetCanvas(nullptr);
}

TEST(ImageShape, EveryPictureElementAnswersWithItsPicture)
{
    auto up = Canvas(20, 60);
    auto down = Canvas(80, 10);
    // The two pictures have different larger sides, 60 and 80, so the radius alone tells which one
    // is shown.
    LxButton button;
    button.SetStateCanvas(up.get(), kLxButtonUp);
    button.SetStateCanvas(down.get(), kLxButtonDown);
    EXPECT_EQ(Radius(button), 30.0f);
    button.SetChecked(true);
    EXPECT_EQ(Radius(button), 40.0f) << "the down picture shown";
    button.SetStateCanvas(nullptr, kLxButtonUp);
    button.SetStateCanvas(nullptr, kLxButtonDown);

    LxSurfaceElement surface;
    surface.GetSurface().SetSize(7, 9, nullptr);
    // The element shows the surface it owns, so there is no outside canvas to take off afterwards.
    // Half of 7 x 9 is 3 and 4, and the larger counts.
    surface.SetCanvas(&surface.GetSurface());
    EXPECT_EQ(Radius(surface), 4.0f);

    LxAnimation animation;
    animation.SetCanvas(up.get());
    EXPECT_EQ(Radius(animation), 30.0f);
    animation.SetCanvas(nullptr);
}

TEST(ImageShape, GeometryAndBatchComeFromTheShapeThroughTheWorldTransform)
{
    Pexa3DMaterial material;
    PexaElement parent;
    parent.SetPosition(100, 0, 0);
    auto* image = new LxImage;
    // The parent takes the element over; the test does not delete it.
    parent.AddElement(image);
    // With the parent at (100, 0, 0) the world offset is (101, 2, 3), which the vertex checks
    // below add to the shape's positions.
    image->SetPosition(1, 2, 3);

    LxImageGeometry geometry;
    // Stale entries go in first, to show that GetGeometry replaces the record's content. It
    // returns true even when the shape has nothing to give.
    geometry.polygons.push_back(nullptr);
    geometry.vertices.emplace_back(9, 9, 9, 9);
    EXPECT_TRUE(image->GetGeometry(geometry));
    EXPECT_TRUE(geometry.polygons.empty()) << "an empty shape: the record is emptied";
    EXPECT_TRUE(geometry.vertices.empty());

    Pexa3DShape& shape = image->GetShape();
    shape.BuildCube(10.0f, false);
    ASSERT_FALSE(shape.positions.empty());
    ASSERT_FALSE(shape.polygons.empty());
    shape.SetMaterialAll(&material);

    EXPECT_TRUE(image->GetGeometry(geometry));
    ASSERT_EQ(geometry.polygons.size(), shape.polygons.size());
    ASSERT_EQ(geometry.vertices.size(), shape.positions.size());
    // The polygons are pointers into the shape, not copies, so the record is good only while the
    // shape's polygon list stays as it is. The vertices are separate, already moved into the
    // world.
    for (size_t i = 0; i < shape.polygons.size(); ++i)
        EXPECT_EQ(geometry.polygons[i], &shape.polygons[i]);
    for (size_t i = 0; i < shape.positions.size(); ++i) {
        EXPECT_FLOAT_EQ(geometry.vertices[i].x, shape.positions[i].x + 101.0f) << i;
        EXPECT_FLOAT_EQ(geometry.vertices[i].y, shape.positions[i].y + 2.0f) << i;
        EXPECT_FLOAT_EQ(geometry.vertices[i].z, shape.positions[i].z + 3.0f) << i;
    }

    // Unlike GetGeometry, PrepareRender keeps what the batch holds. After two calls the last
    // vertex is again the shape's last one, in world coordinates.
    LxImageRenderBatch batch;
    EXPECT_TRUE(image->PrepareRender(batch));
    EXPECT_TRUE(image->PrepareRender(batch));
    ASSERT_EQ(batch.vertices.size(), 2 * shape.positions.size()) << "each call appends";
    EXPECT_FLOAT_EQ(batch.vertices.back().x, shape.positions.back().x + 101.0f);
    EXPECT_EQ(batch.material, &material);

    // Under collision mode 3 the bounds are the shape's own sphere.
    shape.boundingSphere.centre = PexaVector4(1, 2, 3, 1);
    // Set by hand, so that 17 can only come from this field and not from the cube's size.
    shape.boundingSphere.radius = 17.0f;
    image->SetCollisionMode(kPexaCollisionMesh);
    PexaSphere sphere;
    EXPECT_TRUE(image->GetBounds(sphere));
    // The sphere stays in the shape's own coordinates: adding the element's y of 2 would have
    // given 4.
    EXPECT_EQ(sphere.centre.y, 2.0f);
    EXPECT_EQ(sphere.radius, 17.0f);
    image->SetCollisionMode(kPexaCollisionBoundingSphere);
    image->SetFixedSize(true);
    image->SetSize(64, 30);
    EXPECT_EQ(Radius(*image), 32.0f) << "other modes: the picture's circle again";
    // Takes the local material off the polygons before the test's objects go.
    shape.SetMaterialAll(nullptr);
}

TEST(ImageShape, TheEngineCollidesPicturesByTheirCirclesAndShapes)
{
    auto canvas = Canvas(40, 40);  // radius 20
    PexaElement root;
    auto* a = new LxImage;
    auto* b = new LxImage;
    root.AddElement(a);
    root.AddElement(b);
    a->SetCanvas(canvas.get());
    b->SetCanvas(canvas.get());
    a->SetCollisionMode(kPexaCollisionBoundingSphere);
    b->SetCollisionMode(kPexaCollisionBoundingSphere);
    // Two circles of radius 20 touch at a distance of 40: 39 overlaps and 41 does not.
    b->SetPosition(39, 0, 0);
    EXPECT_TRUE(a->Collide(b, nullptr));
    b->SetPosition(41, 0, 0);
    EXPECT_FALSE(a->Collide(b, nullptr));

    // A cube shape (side 10) on a under mesh mode meets b's circle only when b comes close.
    a->GetShape().BuildCube(10.0f, false);
    // A cube of side 10 has its corners about 8.66 from the centre, so 9 encloses it.
    a->GetShape().boundingSphere.radius = 9.0f;
    a->SetCollisionMode(kPexaCollisionMesh);
    // At 30, b's circle reaches down to x = 10 and the cube ends at x = 5. At 24 it reaches x = 4
    // and cuts the cube's face.
    b->SetPosition(30, 0, 0);
    EXPECT_FALSE(a->Collide(b, nullptr)) << "the circles overlap, the cube stays clear";
    b->SetPosition(24, 0, 0);
    // The result record is optional: the calls above pass null.
    PexaCollisionResult result;
    EXPECT_TRUE(a->Collide(b, &result)) << "the cube's face at x = 5 inside b's circle";

    int32_t kind = -1;
    float distance = -1.0f;
    // The distance is a fraction of the ray, not a length. The ray passes through b's centre at x
    // = 24 and meets the circle at y = 20, after 80 of its 200 units.
    EXPECT_TRUE(b->HitByRay(PexaVector3(24, 100, 0), PexaVector3(24, -100, 0), kind, distance));
    EXPECT_NEAR(distance, 0.4f, 1e-4f) << "b's circle (radius 20) entered 80 of 200 units down";
    a->SetCanvas(nullptr);
    b->SetCanvas(nullptr);
}
