/*
 * Checks a polygon's corner ring, its hold on a material and its stored form in versions 1, 2 and
 * 5. The tests start from a filled triangle or hand-made stream bytes, then compare fields, lock
 * counts or error codes with worked values. Written and ReadInto carry a polygon to and from a
 * byte vector, and comparing two such vectors shows whether anything in the stored form changed.
 */
#include "ShapeTestSupport.h"

#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DPolygon.h"

#include <gtest/gtest.h>

using namespace shapetest;

namespace {

// Each corner gets different values: corner 1 has position and normal 11, colour 21, u 0.5 and v
// -1. A mixed-up corner or field therefore shows, and the coordinates are exact in binary, so
// plain equality works on them.
Pexa3DPolygon Triangle()
{
    Pexa3DPolygon p;
    p.MakeTriangle();
    for (uint16_t i = 0; i < 3; ++i) {
        p.SetCorner(i, 10u + i, true);
        p.SetCornerColour(i, 20u + i);
        p.corners[i].u = 0.25f * float(i + 1);
        p.corners[i].v = -0.5f * float(i + 1);
    }
    return p;
}

}  // namespace

TEST(Pexa3DPolygon, DefaultPolygonAndResizing)
{
    Pexa3DPolygon p;
    EXPECT_EQ(p.GetMaterial(), nullptr);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.layerList, -1);
    EXPECT_EQ(p.userValue, 0u);
    EXPECT_EQ(p.faceNormal.w, 0.0f);
    EXPECT_TRUE(p.corners.empty());

    Pexa3DPolygon t = Triangle();
    // Growing keeps the three existing corners and appends a zeroed one. The reference taken below
    // is last used before the next resize, which may invalidate it.
    t.MakeQuad();
    ASSERT_EQ(t.corners.size(), 4u);
    const Pexa3DPolygonVertex& added = t.corners[3];
    EXPECT_EQ(added.position, 0u);
    EXPECT_EQ(added.normal, 0u);
    EXPECT_EQ(added.colour, 0u);
    EXPECT_EQ(added.u, 0.0f);
    EXPECT_EQ(added.v, 0.0f);
    EXPECT_EQ(t.corners[2].position, 12u);

    t.corners[3].position = 99;
    t.MakeTriangle();  // the last corner goes
    ASSERT_EQ(t.corners.size(), 3u);
    EXPECT_EQ(t.corners[2].position, 12u);
}

TEST(Pexa3DPolygon, CornerSettersRejectIndicesBeyondTheRing)
{
    const struct {
        const char* name;
        std::function<void(Pexa3DPolygon&)> call;
    } cases[] = {
        {"SetCorner", [](Pexa3DPolygon& p) { p.SetCorner(3, 7, true); }},
        {"SetCornerNormal", [](Pexa3DPolygon& p) { p.SetCornerNormal(3, 7); }},
        {"SetCornerColour", [](Pexa3DPolygon& p) { p.SetCornerColour(65535, 7); }},
    };
    Pexa3DPolygon original = Triangle();
    const Bytes before = Written(original);
    for (const auto& c : cases) {
        // A fresh triangle for each call, so a change made by one setter cannot carry over to the
        // next.
        Pexa3DPolygon p = Triangle();
        EXPECT_EQ(ErrorCode([&] { c.call(p); }), kPexaErrOutOfRange) << c.name;
        EXPECT_EQ(Written(p), before) << c.name << " changed the polygon";
    }
    Pexa3DPolygon p = Triangle();
    // The last argument decides whether the normal follows the position: false leaves corner 2
    // with normal 12, true sets both to 6.
    p.SetCorner(2, 5, false);
    EXPECT_EQ(p.corners[2].position, 5u);
    EXPECT_EQ(p.corners[2].normal, 12u);
    p.SetCorner(1, 6, true);
    EXPECT_EQ(p.corners[1].normal, 6u);
}

TEST(Pexa3DPolygon, CopiesAndSetterMoveMaterialLocks)
{
    // Declared outside the polygons' block, so the materials outlive them and their counts can
    // still be read after the destructors.
    Pexa3DMaterial a, b;
    {
        Pexa3DPolygon p;
        p.SetMaterial(&a);
        EXPECT_EQ(a.GetLockCount(), 1);
        {
            Pexa3DPolygon copy(p);
            EXPECT_EQ(a.GetLockCount(), 2);
            copy.SetMaterial(&b);
            EXPECT_EQ(a.GetLockCount(), 1);
            EXPECT_EQ(b.GetLockCount(), 1);
            // Assignment has to let go of b as well as lock a, or b would stay at 1.
            copy = p;
            EXPECT_EQ(a.GetLockCount(), 2);
            EXPECT_EQ(b.GetLockCount(), 0);
            // The move hands the lock over: p and moved account for the 2, and a source that kept
            // its own would make it 3.
            Pexa3DPolygon moved(std::move(copy));
            EXPECT_EQ(a.GetLockCount(), 2);
        }
        EXPECT_EQ(a.GetLockCount(), 1);
    }
    EXPECT_EQ(a.GetLockCount(), 0);
}

TEST(Pexa3DPolygon, Version5RoundTripKeepsFlagsLayerAndExtraPairs)
{
    Pexa3DPolygon p = Triangle();
    p.flags = 6;
    p.layerList = 2;
    p.userValue = 0xDEADBEEF;
    p.faceNormal = {0.0f, 0.6f, -0.8f, 0.0f};
    p.corners[0].extra = {{1.5f, 2.5f}};
    p.corners[2].extra = {{3.0f, 4.0f}, {-5.0f, 6.0f}};
    const Bytes bytes = Written(p);
    // flags, value, count, 3 corners of 24 bytes + 8 per pair, normal, null reference, layer.
    EXPECT_EQ(bytes.size(), 2u + 4 + 4 + 3 * 24 + 3 * 8 + 12 + 2 + 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 6);

    Pexa3DPolygon back;
    back.corners.resize(7);  // reading empties the ring first
    ReadInto(back, bytes);
    EXPECT_EQ(back.flags, 6);
    EXPECT_EQ(back.layerList, 2);
    EXPECT_EQ(back.userValue, 0xDEADBEEF);
    EXPECT_EQ(back.faceNormal.y, 0.6f);
    EXPECT_EQ(back.faceNormal.z, -0.8f);
    ASSERT_EQ(back.corners.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.corners[i].position, p.corners[i].position);
        EXPECT_EQ(back.corners[i].normal, p.corners[i].normal);
        EXPECT_EQ(back.corners[i].colour, p.corners[i].colour);
        EXPECT_EQ(back.corners[i].u, p.corners[i].u);
        EXPECT_EQ(back.corners[i].v, p.corners[i].v);
        EXPECT_EQ(back.corners[i].extra, p.corners[i].extra) << "corner " << i;
    }
    EXPECT_EQ(Written(back), bytes);
}

TEST(Pexa3DPolygon, OlderLayoutsRead)
{
    // Version 1: two-sided, selected, i16, value, 2 floats, i16, u16 count, corners of
    // (position, u, v), face normal, has-material false.
    Bytes v1;
    Put16(v1, 1);
    Put16(v1, 0);
    Put16(v1, 0xFFFF);
    Put32(v1, 77);
    PutFloats(v1, {9.0f, 9.0f});
    Put16(v1, 0);
    Put16(v1, 2);
    Put32(v1, 4);
    PutFloats(v1, {0.5f, 0.75f});
    Put32(v1, 8);
    PutFloats(v1, {1.0f, 0.0f});
    PutFloats(v1, {0.0f, 0.0f, 1.0f});
    Put16(v1, 0);

    Pexa3DPolygon p;
    {
        // Within this block ReadInto uses the version 1 layout; the version 2 case below passes
        // its number to ReadVersion instead.
        Pexa3DPolygon::VersionScope scope{1};
        ReadInto(p, v1);
    }
    EXPECT_EQ(p.flags, kPexaPolygonTwoSided);
    EXPECT_EQ(p.userValue, 77u);
    ASSERT_EQ(p.corners.size(), 2u);
    EXPECT_EQ(p.corners[0].position, 4u);
    // Version 1 has no normal index, so position 4 also serves as normal 4; colour and layer list
    // get their defaults.
    EXPECT_EQ(p.corners[0].normal, 4u);
    EXPECT_EQ(p.corners[1].normal, 8u);
    EXPECT_EQ(p.corners[0].colour, 0u);
    EXPECT_EQ(p.corners[0].v, 0.75f);
    EXPECT_EQ(p.faceNormal.z, 1.0f);
    EXPECT_EQ(p.layerList, -1);

    // Version 2 carries its own normal index; selected alone gives flag 1.
    Bytes v2;
    Put16(v2, 0);
    Put16(v2, 1);
    Put16(v2, 0);
    Put32(v2, 0);
    PutFloats(v2, {0.0f, 0.0f});
    Put16(v2, 0);
    Put16(v2, 1);
    Put32(v2, 3);
    PutFloats(v2, {0.0f, 0.0f});
    Put32(v2, 11);
    PutFloats(v2, {0.0f, 1.0f, 0.0f});
    Put16(v2, 0);
    Pexa3DPolygon q;
    PexaMemoryStream stream;
    stream.Write(v2.data(), int32_t(v2.size()));
    stream.Seek(0, kPexaSeekStart);
    q.ReadVersion(stream, 2);
    EXPECT_EQ(q.flags, kPexaPolygonSelected);
    ASSERT_EQ(q.corners.size(), 1u);
    EXPECT_EQ(q.corners[0].normal, 11u);
}

TEST(Pexa3DPolygon, CountsBeyondTheDataAreRejected)
{
    // The corner count follows 2 bytes of flags and 4 of value, at 6. Corners start at 10, and the
    // first one's pair count comes after 20 bytes of indices and coordinates, at 30. A pair count
    // of 0x10000000 times 8 bytes is 0x80000000, which is negative as a signed 32-bit size.
    Pexa3DPolygon p = Triangle();
    p.corners[0].extra = {{1.0f, 2.0f}};
    const Bytes good = Written(p);
    const struct {
        const char* name;
        size_t offset;  // of the 32-bit count to damage
        uint32_t value;
    } cases[] = {
        {"negative corner count", 6, 0xFFFFFFFF},
        {"corner count beyond the data", 6, 1000},
        {"negative pair count", 10 + 20, 0x80000000},
        {"pair count beyond the data", 10 + 20, 0x10000000},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        for (int i = 0; i < 4; ++i)
            bad[c.offset + i] = uint8_t(c.value >> (24 - 8 * i));
        Pexa3DPolygon back;
        EXPECT_EQ(ErrorCode([&] { ReadInto(back, bad); }), kPexaErrBadFormat) << c.name;
    }
    // Three bytes fewer cut into the layer list index, where no count is wrong, so the error is
    // the one for reading past the end.
    Bytes truncated(good.begin(), good.end() - 3);
    Pexa3DPolygon back;
    EXPECT_EQ(ErrorCode([&] { ReadInto(back, truncated); }), kPexaErrOutOfRange);
}
