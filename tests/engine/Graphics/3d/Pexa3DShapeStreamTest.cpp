/*
 * Checks how a shape is written to a stream, read back, and loaded from a database with its
 * material and canvas. Fill makes a shape with its lists in use, which the tests write out and
 * then compare, damage at computed offsets or save as a database object. Offsets and sizes are
 * added up from the version 5 layout, so a change to that layout or to Fill means reworking them
 * here. Older versions and model text come from streams made by hand.
 */
#include "ShapeTestSupport.h"

#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"

#include <gtest/gtest.h>

using namespace shapetest;

namespace {

// A shape that uses every part of the stored form except references.
void Fill(Pexa3DShape& s)
{
    s.boundingSphere = {P(1, 2, 3), 4};
    s.outerSphere = {P(-1, -2, -3), 5};
    // Appends to the lists, so the shape passed in has to be empty.
    for (const PexaVector4& p : {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)})
        s.positions.push_back(p);
    Pexa3DPolygon poly;
    poly.MakeTriangle();
    for (uint16_t i = 0; i < 3; ++i) {
        poly.SetCorner(i, i, true);
        poly.SetCornerColour(i, 1);
        poly.corners[i].u = float(i);
    }
    poly.corners[1].extra = {{0.5f, 0.25f}};
    poly.flags = 3;
    poly.layerList = 0;
    poly.faceNormal = {0, 0, -1, 0};
    s.polygons.push_back(poly);
    s.spheres.push_back({P(7, 8, 9), 10});
    s.normals = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    s.colours = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}};
    s.shapeFlags = kPexaShapeBatched;
    s.layerLists.resize(1);
    s.layerLists[0].resize(2);
    s.layerLists[0][1].wrap = 1;
    s.layerLists[0][1].modulate = 0;
}

// Compares counts and flags; contents are checked by the tests themselves, field by field or
// through the written bytes.
void ExpectSame(const Pexa3DShape& a, const Pexa3DShape& b)
{
    EXPECT_EQ(a.positions.size(), b.positions.size());
    EXPECT_EQ(a.polygons.size(), b.polygons.size());
    EXPECT_EQ(a.normals.size(), b.normals.size());
    EXPECT_EQ(a.colours.size(), b.colours.size());
    EXPECT_EQ(a.spheres.size(), b.spheres.size());
    EXPECT_EQ(a.layerLists.size(), b.layerLists.size());
    EXPECT_EQ(a.shapeFlags, b.shapeFlags);
}

// A version 0-2 stream by hand: one triangle, no normals.
Bytes OldStream(uint32_t version)
{
    Bytes b;
    Put32(b, Pexa3DShape::kStreamTag);
    Put32(b, version);
    PutFloats(b, {0, 0, 0, 1, 0, 0, 0, 2});
    // Versions 1 and 2 have a float and a 16-bit value after the two spheres; version 0 goes
    // straight on to the position count.
    if (version == 1 || version == 2) {
        PutFloat(b, 3.0f);
        Put16(b, 1);
    }
    Put32(b, 3);
    PutFloats(b, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    Put32(b, 1);
    Put16(b, 1);  // two-sided
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    if (version >= 1)
        PutFloats(b, {0, 0});
    Put16(b, 0);
    Put16(b, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        Put32(b, i);
        PutFloats(b, {0, 0});
        // Of these versions, just 2 stores a normal index for a corner. It is 0 here, so the test
        // can tell it from versions 0 and 1, where the normal takes the position's index.
        if (version == 2)
            Put32(b, 0);
    }
    PutFloats(b, {0, 0, 1});
    Put16(b, 0);
    Put32(b, 0);  // spheres
    Put32(b, 3);  // normals, one for each position
    PutFloats(b, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    return b;
}

}  // namespace

TEST(Pexa3DShapeStream, Version5BytesAndRoundTrip)
{
    Pexa3DShape s;
    Fill(s);
    const Bytes bytes = Written(s);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{'3', 'D', 'S', 'P', 0, 0, 0, 5}));
    // The parts in order are tag and version, two spheres, positions, polygons, spheres, normals,
    // colours, flags and layer lists, with a 4-byte count before each list. The polygon takes 108
    // bytes and the whole shape 310.
    const size_t polygonBytes = 2 + 4 + 4 + 3 * 24 + 8 + 12 + 2 + 4;
    const size_t expected = 8 + 32 + 4 + 36 + 4 + polygonBytes + 4 + 16 + 4 + 36 + 4 + 32 + 2 + 4 + 4 + 2 * (2 + 4);
    EXPECT_EQ(bytes.size(), expected);

    Pexa3DShape back;
    back.positions.resize(9);  // reading clears first
    ReadInto(back, bytes);
    ExpectSame(s, back);
    // The stream holds three floats for a position, normal or centre, so the reader fills in w: 1
    // for points, 0 for normals.
    EXPECT_EQ(back.positions[1].w, 1.0f);
    EXPECT_EQ(back.normals[2].w, 0.0f);
    EXPECT_EQ(back.spheres[0].centre.w, 1.0f);
    EXPECT_EQ(back.outerSphere.radius, 5.0f);
    EXPECT_EQ(back.colours[1].w, 0.5f);
    EXPECT_EQ(back.layerLists[0][1].wrap, 1);
    EXPECT_EQ(back.layerLists[0][1].modulate, 0);
    EXPECT_EQ(back.layerLists[0][0].modulate, 1);
    EXPECT_EQ(back.polygons[0].corners[1].extra.size(), 1u);
    EXPECT_EQ(Written(back), bytes);
}

TEST(Pexa3DShapeStream, OlderVersionsLeaveLaterPartsEmpty)
{
    for (uint32_t version : {0u, 1u, 2u}) {
        Pexa3DShape s;
        // Left-over colours, flags and layer lists would show if the reader did not clear the
        // parts an old version does not store.
        s.colours.resize(2);
        s.shapeFlags = 1;
        s.layerLists.resize(1);
        // ErrorCode gives -1 when the call raises no error.
        ASSERT_EQ(ErrorCode([&] { ReadInto(s, OldStream(version)); }), -1) << version;
        EXPECT_EQ(s.positions.size(), 3u) << version;
        ASSERT_EQ(s.polygons.size(), 1u) << version;
        EXPECT_EQ(s.polygons[0].flags, kPexaPolygonTwoSided);
        EXPECT_EQ(s.polygons[0].corners[2].normal, version == 2 ? 0u : 2u);
        EXPECT_EQ(s.normals.size(), 3u);
        EXPECT_TRUE(s.colours.empty()) << version;
        EXPECT_EQ(s.shapeFlags, 0) << version;
        EXPECT_TRUE(s.layerLists.empty()) << version;
        EXPECT_EQ(s.outerSphere.radius, 2.0f);
    }
}

TEST(Pexa3DShapeStream, DamagedDataIsRejectedAndLeavesTheShapeEmpty)
{
    Pexa3DShape good;
    Fill(good);
    const Bytes bytes = Written(good);
    auto set32 = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (24 - 8 * i));
        return b;
    };
    // Tag, version and the two spheres take 8 + 32 bytes, so the position count is at 40. The
    // polygon starts at 84, after the three positions and the polygon count, with its first corner
    // at 94 and its layer index at 188.
    const size_t positionCount = 40, polygon = 40 + 4 + 36 + 4;
    const size_t firstCorner = polygon + 10;
    const size_t layerIndex = polygon + 2 + 4 + 4 + 3 * 24 + 8 + 12 + 2;
    // An index equal to the length of its list is the first bad one: 3 with three positions or
    // normals, 2 with two colours, 1 with one layer list. The position count 0x40000000 times 12
    // bytes would wrap to 0 in 32 bits and look as if it fitted. The short streams fail in
    // different places: 20 bytes end inside the first sphere, while one missing byte leaves 11 for
    // two layers that need 12.
    const struct {
        const char* name;
        Bytes data;
        int32_t code;
    } cases[] = {
        {"version 6", set32(bytes, 4, 6), kPexaErrBadFormat},
        {"position count beyond the data", set32(bytes, positionCount, 0x40000000), kPexaErrBadFormat},
        {"polygon count beyond the data", set32(bytes, polygon - 4, 0xFFFFFFFF), kPexaErrBadFormat},
        {"position index beyond the positions", set32(bytes, firstCorner, 3), kPexaErrBadFormat},
        {"normal index beyond the normals", set32(bytes, firstCorner + 4, 3), kPexaErrBadFormat},
        {"colour index beyond the colours", set32(bytes, firstCorner + 8, 2), kPexaErrBadFormat},
        {"layer list that does not exist", set32(bytes, layerIndex, 1), kPexaErrBadFormat},
        {"layer list below -1", set32(bytes, layerIndex, 0xFFFFFFFE), kPexaErrBadFormat},
        {"truncated", Bytes(bytes.begin(), bytes.begin() + 20), kPexaErrOutOfRange},
        {"one byte short", Bytes(bytes.begin(), bytes.end() - 1), kPexaErrBadFormat},
        // Not a mesh, so model text, read as a drawing since it names no other reader.
        {"neither a mesh nor a drawing", Bytes{'x', 'y', 'z', 'w', 1, 2}, kPexaErrBadDXFFormat},
    };
    for (const auto& c : cases) {
        Pexa3DShape s;
        // Filled beforehand, so the check below shows that a failed read also removes the old
        // contents.
        Fill(s);
        EXPECT_EQ(ErrorCode([&] { ReadInto(s, c.data); }), c.code) << c.name;
        EXPECT_TRUE(s.positions.empty() && s.polygons.empty() && s.normals.empty() && s.colours.empty() &&
                    s.layerLists.empty() && s.spheres.empty())
            << c.name;
    }
    // Corner indices are checked against lists that exist; with no normals or colours a corner's
    // indices into them stay as they were stored.
    Pexa3DShape bare;
    bare.positions.push_back(P(0, 0, 0));
    bare.polygons.emplace_back();
    bare.polygons[0].corners.resize(1);
    bare.polygons[0].corners[0].normal = 9;
    Pexa3DShape back;
    ReadInto(back, Written(bare));
    EXPECT_EQ(back.polygons[0].corners[0].normal, 9u);
}

// No set-up call: data that is not the shape's own stream is model text, read by the reader
// that its first bytes name.
TEST(Pexa3DShapeStream, ModelTextIsReadByTheReaderItsFirstBytesName)
{
    const std::string ase =
        "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n *MESH {\n  *MESH_VERTEX_LIST {\n"
        "   *MESH_VERTEX 0\t0\t0\t0\n   *MESH_VERTEX 1\t1\t0\t0\n   *MESH_VERTEX 2\t0\t1\t0\n  }\n"
        "  *MESH_FACE_LIST {\n   *MESH_FACE 0:  A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\n  }\n }\n}\n";
    Pexa3DShape s;
    s.SetCompressionLevel(2);
    ReadInto(s, Bytes(ase.begin(), ase.end()));
    EXPECT_EQ(s.positions.size(), 3u);
    EXPECT_EQ(s.polygons.size(), 1u);
    EXPECT_EQ(s.GetCompressionLevel(), 6);
}

// Stores given bytes as its chunk.
class RawChunk : public PexaDBObject {
public:
    explicit RawChunk(Bytes data) : fData(std::move(data)) {}
    void WriteClassData(PexaStream& stream) override
    {
        BeginWrite(stream);
        stream.Write(fData.data(), int32_t(fData.size()));
    }

private:
    Bytes fData;
};

class Pexa3DShapeDataBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Class registration is shared between databases, so classes from earlier tests are
        // dropped first. The database makes an object through the Create function registered for
        // its class id.
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::RegisterClass(kPexa3DShapeClassID, Pexa3DShape::Create, 0);
        PexaDataBase::RegisterClass(kPexa3DMaterialClassID, Pexa3DMaterial::Create, 0);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
    }
    void TearDown() override { PexaDataBase::UnregisterAllClasses(); }
};

TEST_F(Pexa3DShapeDataBase, ShapeWithMaterialAndLayerCanvasRoundTrips)
{
    PexaMemoryStream file;
    {
        PexaDataBase db(&file);
        auto* canvas = new PexaCanvas;
        canvas->SetSize(2, 1, nullptr);
        db.ReplaceObject(canvas, kPexaCanvasClassID, 4);
        auto* material = new Pexa3DMaterial;
        material->colourMode = kPexaColourList;
        material->diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
        material->flags = kPexa3DMaterialTransparent;
        material->SetTexture(canvas);
        db.ReplaceObject(material, kPexa3DMaterialClassID, 2);
        auto* shape = new Pexa3DShape;
        Fill(*shape);
        shape->SetMaterialAll(material);
        shape->layerLists[0][0].SetCanvas(canvas);
        db.ReplaceObject(shape, kPexa3DShapeClassID, 1);
        // The one polygon holds the lock on the material; the two on the canvas come from the
        // material's texture and the first layer.
        EXPECT_EQ(material->GetLockCount(), 1);
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 2);
    }  // everything saved with the database
    {
        PexaDataBase db(&file);
        auto* shape = dynamic_cast<Pexa3DShape*>(db.GetOrCreateById(kPexa3DShapeClassID, 1));
        ASSERT_NE(shape, nullptr);
        Pexa3DShape expected;
        Fill(expected);
        ExpectSame(expected, *shape);
        Pexa3DMaterial* material = shape->polygons[0].GetMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetLockCount(), 1);
        EXPECT_EQ(material->colourMode, kPexaColourList);
        EXPECT_EQ(material->diffuse.green, 0.5f);
        EXPECT_EQ(material->flags, kPexa3DMaterialTransparent);
        PexaCanvas* canvas = shape->layerLists[0][0].GetCanvas();
        ASSERT_NE(canvas, nullptr);
        // Both references lead to id 4, and the database gives out one object for it, not two
        // copies.
        EXPECT_EQ(canvas, material->GetTexture());
        EXPECT_EQ(canvas->GetWidth(), 2);
        EXPECT_EQ(shape->layerLists[0][1].GetCanvas(), nullptr);
        // Gives back the lock that GetOrCreateById took for the caller.
        shape->PexaDBObject::Unlock();
    }
}

TEST_F(Pexa3DShapeDataBase, ReferenceToAnObjectOfAnotherKindIsRejected)
{
    PexaMemoryStream file;
    PexaDataBase db(&file);
    auto* canvas = new PexaCanvas;
    canvas->SetSize(1, 1, nullptr);
    // The canvas and the material share id 2, so swapping the class id in a reference leads to a
    // real object of the other kind.
    db.ReplaceObject(canvas, kPexaCanvasClassID, 2);
    db.ReplaceObject(new Pexa3DMaterial, kPexa3DMaterialClassID, 2);
    db.SaveAll();

    Pexa3DShape plain;
    Fill(plain);
    const Bytes bytes = Written(plain);
    // The null material reference is at 186, just before the layer index. The first layer's is 12
    // bytes from the end, as two layers of 6 bytes close the stream.
    const size_t materialRef = 40 + 4 + 36 + 4 + 2 + 4 + 4 + 3 * 24 + 8 + 12;
    const size_t firstLayerRef = bytes.size() - 12;
    ASSERT_EQ(bytes[materialRef], 0);
    ASSERT_EQ(bytes[firstLayerRef + 1], 0);
    auto withReference = [&](size_t at, uint32_t classId) {
        // Puts a 16-bit 1, a class id and an object id, 10 bytes, in place of the 2-byte 0 that
        // stands for no reference; the rest follows unchanged.
        Bytes b(bytes.begin(), bytes.begin() + at);
        Put16(b, 1);
        Put32(b, classId);
        Put32(b, 2);
        b.insert(b.end(), bytes.begin() + at + 2, bytes.end());
        return b;
    };
    const struct {
        const char* name;
        Bytes data;
        int32_t code;
    } cases[] = {
        {"material", withReference(materialRef, kPexa3DMaterialClassID), 0},
        {"canvas as material", withReference(materialRef, kPexaCanvasClassID), kPexaErrBadFormat},
        {"layer canvas", withReference(firstLayerRef, kPexaCanvasClassID), 0},
        {"material as layer canvas", withReference(firstLayerRef, kPexa3DMaterialClassID), kPexaErrBadFormat},
        {"shape as material", withReference(materialRef, kPexa3DShapeClassID), kPexaErrBadFormat},
    };
    for (const auto& c : cases) {
        auto* raw = new RawChunk(c.data);
        db.ReplaceObject(raw, kPexa3DShapeClassID, 1);
        raw->Save();
        // Unloading drops the raw object from memory, so the next lookup has to read the stored
        // chunk as a shape.
        db.Unload(raw, true);
        // Stays null when the load fails, and the cast below then skips the unlocking and
        // unloading.
        PexaDBObject* loaded = nullptr;
        const int32_t code = ErrorCode([&] { loaded = db.GetOrCreateById(kPexa3DShapeClassID, 1); });
        EXPECT_EQ(code == -1 ? 0 : code, c.code) << c.name;
        if (auto* shape = dynamic_cast<Pexa3DShape*>(loaded)) {
            EXPECT_EQ(shape->polygons.size(), 1u) << c.name;
            shape->PexaDBObject::Unlock();
            db.Unload(shape, true);
        }
        // The canvas stays in memory throughout, so a reference kept by a failed or finished load
        // would show in its count.
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 0) << c.name << ": every reference let go again";
    }
}

