/*
 * Checks the ASE reader on texts built in place and on the quad.ase fixture. Object writes one
 * geometry object, and List, Standard and Ref add the material list and the reference that ties an
 * object to it; the pieces are joined behind kHeader and read. Plain tests read into a shape of
 * their own and look at positions, polygons, normals and colours. The PexaASEMaterials tests
 * mostly load through the database instead, because materials and canvases are found and made
 * there by name.
 */
#include "tests/engine/Stream/Converter/ConverterTestSupport.h"

using namespace converter_test;

namespace {

const std::string kHeader = "*3DSMAX_ASCIIEXPORT\t200\n";

// A geometry object of the given vertices (x y z each) and faces (a b c each).
std::string Object(const std::string& name, const std::vector<float>& v, const std::vector<int>& f,
                   const std::string& extra = "", const std::string& after = "")
{
    // `extra` lands inside the MESH block, after the face list, which is the place for normals and
    // colours. `after` lands behind the mesh but still inside the GEOMOBJECT, where a material
    // reference belongs.
    std::string text = "*GEOMOBJECT {\n *NODE_NAME \"" + name + "\"\n *MESH {\n  *MESH_VERTEX_LIST {\n";
    // Comparing i + 2 with the size drops an incomplete last triple and copes with an empty list,
    // where size() - 2 would wrap around.
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        text += "   *MESH_VERTEX " + std::to_string(i / 3) + "\t" + std::to_string(v[i]) + "\t" +
                std::to_string(v[i + 1]) + "\t" + std::to_string(v[i + 2]) + "\n";
    text += "  }\n  *MESH_FACE_LIST {\n";
    // Each face gets its own number as material id, so face 2 carries id 2. The multi-material
    // test depends on this.
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        text += "   *MESH_FACE " + std::to_string(i / 3) + ":  A: " + std::to_string(f[i]) +
                " B: " + std::to_string(f[i + 1]) + " C: " + std::to_string(f[i + 2]) +
                " AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID " + std::to_string(i / 3) + "\n";
    return text + "  }\n" + extra + " }\n" + after + "}\n";
}

// A unit square in the file's z = 0 plane. The reader swaps y and z, so in the shape it lies in
// the y = 0 plane.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

}  // namespace

TEST(PexaASEConverter, HeaderOnlyGivesAnEmptyFinishedShape)
{
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, kHeader), 0);
    EXPECT_TRUE(shape.positions.empty());
    EXPECT_TRUE(shape.polygons.empty());
    EXPECT_TRUE(shape.IsModified());
}

TEST(PexaASEConverter, PositionsSwapTheirLastTwoCoordinates)
{
    Pexa3DShape shape;
    // The last z is 10 because (7, 8, 9) would lie on one line with the other two points, and the
    // triangle would have no area.
    ASSERT_EQ(Read(shape, kHeader + Object("a", {1, 2, 3, 4, 5, 6, 7, 8, 10}, {0, 1, 2})), 0);
    ASSERT_EQ(shape.positions.size(), 3u);
    ExpectPoint(shape.positions[0], 1, 3, 2, 1);
    // Without texture faces every triangle gets the default coordinates.
    const auto& c = shape.polygons.at(0).corners;
    EXPECT_EQ(c[1].v, 1.0f);
    EXPECT_EQ(c[2].u, 1.0f);
}

TEST(PexaASEConverter, SecondObjectIndexesAfterTheFirst)
{
    Pexa3DShape shape;
    const std::vector<float> moved = {5, 0, 0, 6, 0, 0, 6, 1, 0, 5, 1, 0};
    ASSERT_EQ(Read(shape, kHeader + Object("a", kSquare, {0, 1, 2, 0, 2, 3}) + Object("b", moved, {0, 1, 2, 0, 2, 3})), 0);
    ASSERT_EQ(shape.polygons.size(), 4u);
    EXPECT_EQ(shape.positions.size(), 8u);
    // Face indices in the file start again at 0 for each object. The first object left four
    // positions, so index 0 of the second becomes 4 and index 3 becomes 7.
    EXPECT_EQ(shape.polygons[2].corners[0].position, 4u);
    EXPECT_EQ(shape.polygons[3].corners[2].position, 7u);
}

TEST(PexaASEConverter, BrokenFacesAndCutText)
{
    // A face with equal corners costs just itself: (0, 0, 2) goes and (0, 2, 3) stays. An index
    // outside the positions ends the mesh, so the good face (1, 2, 3) behind (0, 2, 9) is not read
    // either. The cut after 330 characters falls into the first face line, behind its A, B and C,
    // so that face counts. None of these is an error for the caller, who gets 0.
    const struct {
        const char* name;
        std::string text;
        size_t polygons;
    } cases[] = {
        {"A equals B is dropped", kHeader + Object("a", kSquare, {0, 0, 2, 0, 2, 3}), 1},
        {"corner beyond the positions ends the mesh", kHeader + Object("a", kSquare, {0, 1, 2, 0, 2, 9, 1, 2, 3}), 1},
        {"negative corner ends the mesh", kHeader + Object("a", kSquare, {-1, 1, 2}), 0},
        {"cut in the face list", (kHeader + Object("a", kSquare, {0, 1, 2, 0, 2, 3})).substr(0, 330), 1},
    };
    for (const auto& c : cases) {
        Pexa3DShape shape;
        ASSERT_EQ(Read(shape, c.text), 0) << c.name;
        EXPECT_EQ(shape.polygons.size(), c.polygons) << c.name;
        ExpectIndicesValid(shape);
    }
}

TEST(PexaASEConverter, SplitNormalsFoldBackIntoTheFilePositions)
{
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, Fixture("quad.ase")), 0);
    ASSERT_EQ(shape.polygons.size(), 2u);
    ASSERT_EQ(shape.positions.size(), 4u);
    ExpectPoint(shape.positions[2], 1, 0, 1, 1);
    const auto& first = shape.polygons[0].corners;
    const auto& second = shape.polygons[1].corners;
    // The faces disagree about the normals at vertices 0 and 2, yet they must share the positions
    // there. What the reader duplicates to keep the normals apart has to be gone at the end,
    // leaving the four positions of the file.
    EXPECT_EQ(second[0].position, 0u);
    EXPECT_EQ(second[1].position, 2u);
    // Corners of both faces on vertex 0 and 2 name normals of their own.
    EXPECT_NE(first[0].normal, second[0].normal);
    EXPECT_NE(first[2].normal, second[1].normal);
    ExpectPoint(shape.normals[second[0].normal], 1, 0, 0, 0);
    ExpectPoint(shape.normals[second[1].normal], 0, 0, 1, 0);  // (0, 1, 0) with y and z swapped
    ExpectPoint(shape.normals[first[0].normal], 0, 1, 0, 0);
    // The texture face: (u, -v) of its vertices, (0, 0) for a vertex it does not have; the
    // face without one keeps (0, 0).
    EXPECT_FLOAT_EQ(first[0].u, 0.25f);
    EXPECT_FLOAT_EQ(first[0].v, -0.75f);
    EXPECT_FLOAT_EQ(first[1].v, -1.0f);
    EXPECT_EQ(first[2].u, 0.0f);
    EXPECT_EQ(second[2].v, 0.0f);
    ExpectIndicesValid(shape);
}

TEST(PexaASEConverter, ObjectWithoutNormalsAfterOneWithThem)
{
    std::string quad = Fixture("quad.ase");
    Pexa3DShape shape;
    // The fixture brings its own header, so kHeader is not put in front. The second object follows
    // one whose positions were split and folded back, so its indices must fit the folded list: 4 +
    // 3 = 7 positions.
    ASSERT_EQ(Read(shape, quad + Object("b", {5, 0, 0, 6, 0, 0, 6, 1, 0}, {0, 1, 2})), 0);
    ASSERT_EQ(shape.polygons.size(), 3u);
    EXPECT_EQ(shape.positions.size(), 7u);
    ExpectIndicesValid(shape);
    // Its normal comes from its face.
    const PexaVector4& n = shape.normals[shape.polygons[2].corners[0].normal];
    // The triangle lies in the file's z = 0 plane, which is y = 0 after the swap, so its normal
    // runs along y. The sign is left open.
    EXPECT_FLOAT_EQ(std::abs(n.y), 1.0f);
}

TEST(PexaASEConverter, VertexColoursAndColourFaces)
{
    // Two colours, so indices 0 and 1 are valid. The line for face 1 names colour 5, and the last
    // line names face 9 of an object with two faces; neither may leave an index outside its list.
    const std::string colours =
        "  *MESH_CVERTLIST {\n   *MESH_VERTCOL 0\t1.0\t0.0\t0.0\n   *MESH_VERTCOL 1\t0.0\t1.0\t0.0\n  }\n"
        "  *MESH_CFACELIST {\n   *MESH_CFACE 0\t1\t0\t1\n   *MESH_CFACE 1\t0\t0\t5\n   *MESH_CFACE 9\t0\t0\t0\n  }\n";
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, kHeader + Object("a", kSquare, {0, 1, 2, 0, 2, 3}, colours)), 0);
    ASSERT_EQ(shape.colours.size(), 2u);
    ExpectPoint(shape.colours[1], 0, 1, 0, 1);
    EXPECT_EQ(shape.polygons[0].corners[0].colour, 1u);
    // A colour index beyond the list ignores the line.
    EXPECT_EQ(shape.polygons[1].corners[2].colour, 0u);
    ExpectIndicesValid(shape);
}

class PexaASEMaterials : public ModelDataBase {
protected:
    static std::string List(const std::string& materials)
    {
        return "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n" + materials + "}\n";
    }
    // `more` comes after the fixed lines, so a key repeated there is read later and replaces the
    // earlier value. `kind` is the opening keyword and lets the same text serve as a SUBMATERIAL.
    static std::string Standard(const std::string& name, const std::string& more = "", const std::string& kind = "MATERIAL 0")
    {
        return "*" + kind + " {\n *MATERIAL_NAME \"" + name + "\"\n *MATERIAL_CLASS \"Standard\"\n" +
               " *MATERIAL_AMBIENT 0.3000\t0.6000\t0.9000\n *MATERIAL_DIFFUSE 0.5\t0.25\t0.125\n"
               " *MATERIAL_SPECULAR 0.1\t0.2\t0.3\n *MATERIAL_SHADING Blinn\n *MATERIAL_TRANSPARENCY 0.25\n" +
               more + "}\n";
    }
    // Meant for the `after` argument of Object; `n` is the number of a material in the list.
    static std::string Ref(int n) { return " *MATERIAL_REF " + std::to_string(n) + "\n"; }
};

TEST_F(PexaASEMaterials, NodeNameNamesOnlyAnUnnamedShape)
{
    // Both objects carry a name. The first one names the shape, and the second finds it already
    // named.
    EXPECT_EQ(Load(kHeader + Object("first", kSquare, {0, 1, 2}) + Object("second", kSquare, {0, 1, 2}))->GetChunk()->name,
              "first");
}

TEST_F(PexaASEMaterials, NewMaterialIsFilledFromTheFile)
{
    // The two faces have the material ids 0 and 1, but "Wood" has no sub-materials, so both get
    // the referenced material itself.
    Pexa3DShape* s = Load(kHeader + List(Standard("Wood")) + Object("a", kSquare, {0, 1, 2, 0, 2, 3}, "", Ref(0)));
    ASSERT_NE(s, nullptr);
    Pexa3DMaterial* wood = Material("Wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(s->polygons[0].GetMaterial(), wood);
    EXPECT_EQ(s->polygons[1].GetMaterial(), wood);
    EXPECT_FLOAT_EQ(wood->ambient.green, 0.6f);
    EXPECT_FLOAT_EQ(wood->diffuse.red, 0.5f);
    // Transparency is turned into opacity: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(wood->diffuse.alpha, 0.75f);
    EXPECT_FLOAT_EQ(wood->specular.blue, 0.3f);
    EXPECT_EQ(wood->shadeMode, 1);
    EXPECT_EQ(wood->colourMode, kPexaColourLit);
    EXPECT_TRUE(wood->IsModified());
    // Two locks: one per polygon, and the test's own; the converter's is gone.
    EXPECT_EQ(wood->GetLockCount(), 3);
}

TEST_F(PexaASEMaterials, ExistingMaterialIsUsedUnchanged)
{
    Pexa3DMaterial* wood = AddMaterial("Wood");
    wood->diffuse = {0.0f, 0.0f, 1.0f, 1.0f};
    Pexa3DShape* s = Load(kHeader + List(Standard("Wood")) + Object("a", kSquare, {0, 1, 2}, "", Ref(0)));
    EXPECT_EQ(s->polygons[0].GetMaterial(), wood);
    // The file's diffuse blue is 0.125, so a 1 here shows that its values were not copied over the
    // material already in the database.
    EXPECT_EQ(wood->diffuse.blue, 1.0f);
    EXPECT_EQ(wood->colourMode, kPexaColourLit);
}

TEST_F(PexaASEMaterials, VertexColoursMakeNewMaterialsUseTheColourList)
{
    const std::string colours = "  *MESH_CVERTLIST {\n   *MESH_VERTCOL 0\t1.0\t0.0\t0.0\n  }\n";
    // The added shading line follows the "Blinn" that Standard writes, so the later "Constant"
    // decides and the shade mode is 0.
    Load(kHeader + List(Standard("Paint", " *MATERIAL_SHADING Constant\n")) +
         Object("a", kSquare, {0, 1, 2}, colours, Ref(0)));
    Pexa3DMaterial* paint = Material("Paint");
    ASSERT_NE(paint, nullptr);
    // The material stands in the text before the mesh with the colours, so its colour mode depends
    // on something that is read after it.
    EXPECT_EQ(paint->colourMode, kPexaColourList);
    EXPECT_EQ(paint->shadeMode, 0);
}

TEST_F(PexaASEMaterials, MultiMaterialGivesFacesTheirSubMaterials)
{
    // The outer material is a mere container: the object refers to it by number, and the material
    // id of each face picks one of its three children.
    const std::string multi = "*MATERIAL 0 {\n *MATERIAL_NAME \"Multi\"\n *MATERIAL_CLASS \"Multi/Sub-Object\"\n" +
                              Standard("S0", "", "SUBMATERIAL 0") + Standard("S1", "", "SUBMATERIAL 1") +
                              Standard("S2", "", "SUBMATERIAL 2") + "}\n";
    // Faces 0, 1, 2 carry material ids 0, 1, 2; the third face's 5 is set by hand.
    std::string object = Object("a", kSquare, {0, 1, 2, 0, 2, 3, 1, 2, 3}, "", Ref(0));
    // Both texts are 13 characters long. If Object stopped writing this id, find would return npos
    // and replace would throw, so the test could not pass by accident.
    object.replace(object.find("*MESH_MTLID 2"), 13, "*MESH_MTLID 5");
    Pexa3DShape* s = Load(kHeader + List(multi) + object);
    ASSERT_EQ(s->polygons.size(), 3u);
    // The container gets no material of its own in the database.
    EXPECT_FALSE(db->ChunkExistsByName(kPexa3DMaterialClassID, "Multi"));
    EXPECT_EQ(s->polygons[0].GetMaterial(), Material("S0"));
    EXPECT_EQ(s->polygons[1].GetMaterial(), Material("S1"));
    // Id 5 lies beyond the three sub-materials, and the polygon stays without a material instead
    // of taking a neighbour's.
    EXPECT_EQ(s->polygons[2].GetMaterial(), nullptr);
}

TEST_F(PexaASEMaterials, DiffuseMapGreysTheAmbientAndNamesTheTexture)
{
    AddCanvas("wood");
    AddCanvas("grain");
    // "Map #1" names no canvas, so the first load has to fall back on the bitmap path and finds
    // "wood" by its stem.
    const std::string map = " *MAP_DIFFUSE {\n  *MAP_NAME \"Map #1\"\n  *BITMAP \"C:\\maps\\wood.bmp\"\n"
                            "  *UVW_U_OFFSET 0.0\n  *UVW_V_TILING 1.0\n }\n";
    Load(kHeader + List(Standard("Wood", map)));
    Pexa3DMaterial* wood = Material("Wood");
    ASSERT_NE(wood, nullptr);
    // With a diffuse map the ambient colour turns grey, here 0.6, the mean of 0.3, 0.6 and 0.9.
    // The diffuse colour becomes white, while its alpha still comes from the transparency.
    EXPECT_FLOAT_EQ(wood->ambient.red, 0.6f);
    EXPECT_FLOAT_EQ(wood->ambient.blue, 0.6f);
    EXPECT_EQ(wood->diffuse.green, 1.0f);
    EXPECT_FLOAT_EQ(wood->diffuse.alpha, 0.75f);
    ASSERT_NE(wood->GetTexture(), nullptr);
    EXPECT_EQ(wood->GetTexture()->GetChunk()->name, "wood");
    // A map name that names a canvas wins over the path.
    std::string named = map;
    // The path still leads to the existing canvas "wood", so "grain" can only come from the map
    // name.
    named.replace(named.find("Map #1"), 6, "grain");
    Load(kHeader + List(Standard("Oak", named)));
    ASSERT_NE(Material("Oak"), nullptr);
    EXPECT_EQ(Material("Oak")->GetTexture()->GetChunk()->name, "grain");
}

TEST_F(PexaASEMaterials, DoubleSidedTakesItsFirstSubMaterial)
{
    // The material made is called "Leaf" after the outer entry. The names of the two sides must
    // not turn up in the database.
    const std::string twoSided = "*MATERIAL 0 {\n *MATERIAL_NAME \"Leaf\"\n *MATERIAL_CLASS \"Double Sided\"\n" +
                                 Standard("Front", "", "SUBMATERIAL 0") + Standard("Back", "", "SUBMATERIAL 1") +
                                 "}\n";
    Pexa3DShape* s = Load(kHeader + List(twoSided) + Object("a", kSquare, {0, 1, 2}, "", Ref(0)));
    EXPECT_FALSE(db->ChunkExistsByName(kPexa3DMaterialClassID, "Front"));
    EXPECT_FALSE(db->ChunkExistsByName(kPexa3DMaterialClassID, "Back"));
    ASSERT_NE(Material("Leaf"), nullptr);
    EXPECT_EQ(s->polygons[0].GetMaterial(), Material("Leaf"));
}

TEST_F(PexaASEMaterials, ShapeOutsideADataBaseGetsNoMaterials)
{
    // The shape is a local one that belongs to no database. The database of the fixture exists
    // beside it and must stay untouched.
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, kHeader + List(Standard("Wood")) + Object("a", kSquare, {0, 1, 2}, "", Ref(0))), 0);
    ASSERT_EQ(shape.polygons.size(), 1u);
    EXPECT_EQ(shape.polygons[0].GetMaterial(), nullptr);
    EXPECT_FALSE(db->ChunkExistsByName(kPexa3DMaterialClassID, "Wood"));
}

TEST_F(PexaASEMaterials, DataBaseWithoutMaterialClassStopsTheReading)
{
    // With just the shape class registered, the material "Wood" cannot be made. The reading stops
    // at the list without an error for the caller: object "a" before it stays, and object "b"
    // after it is missing.
    PexaDataBase::UnregisterAllClasses();
    PexaDataBase::RegisterClass(kPexa3DShapeClassID, Pexa3DShape::Create, 0);
    Pexa3DShape* s = Load(kHeader + Object("a", kSquare, {0, 1, 2}) + List(Standard("Wood")) +
                          Object("b", kSquare, {0, 1, 2}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->polygons.size(), 1u);
}

TEST(PexaASEConverter, SecondNormalBlockSplitsTheSplitPositionsAgain)
{
    // Vertex 0 gets one normal for face 0 and another for face 1, so it is split and face 1 moves
    // to the duplicate, position 4, the first free index after the square's 0 to 3.
    const std::string normals =
        "  *MESH_NORMALS {\n   *MESH_FACENORMAL 0 0 0 1\n   *MESH_VERTEXNORMAL 0 0 0 1\n"
        "   *MESH_FACENORMAL 1 0 0 1\n   *MESH_VERTEXNORMAL 0 1 0 0\n  }\n";
    // The second block sees the first one's duplicate as a vertex of the object.
    const std::string again =
        "  *MESH_NORMALS {\n   *MESH_FACENORMAL 1 0 0 1\n   *MESH_VERTEXNORMAL 4 0 0 1\n"
        "   *MESH_FACENORMAL 1 0 0 1\n   *MESH_VERTEXNORMAL 4 0 1 0\n  }\n";
    Pexa3DShape shape;
    // The second block gives position 4 two different normals in turn. The way back must then lead
    // through the first duplicate to the vertex of the file: four positions remain and the corner
    // is at 0 again.
    ASSERT_EQ(Read(shape, kHeader + Object("a", kSquare, {0, 1, 2, 0, 2, 3}, normals + again)), 0);
    ASSERT_EQ(shape.positions.size(), 4u);
    EXPECT_EQ(shape.polygons.at(1).corners[0].position, 0u);
    ExpectIndicesValid(shape);
}

TEST(PexaASEConverter, GroupsNestedTooDeeplyStopTheReading)
{
    std::string text = kHeader + Object("a", kSquare, {0, 1, 2});
    // The groups are never closed. The depth limit must come before the thousandth level, so that
    // a deeply nested text cannot use up the stack; object "a", read before them, is kept.
    for (int i = 0; i < 1000; ++i)
        text += "*GROUP \"g\" {\n";
    text += Object("b", kSquare, {0, 1, 2});
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, text), 0);
    EXPECT_EQ(shape.polygons.size(), 1u);
}
