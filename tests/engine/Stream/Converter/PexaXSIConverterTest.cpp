/*
 * Checks the XSI reader on nested templates. Matrix, Mesh, Frame and Materials each write one
 * template, and a test puts them inside each other behind kHeader: materials and normals go into a
 * mesh, and matrix and mesh into a frame. The points of a mesh pass through the matrices of the
 * frames around it, from the inside out, and then have z negated. The tests on a free shape look
 * at geometry and at damaged texts, and the database tests at the materials, which are named after
 * the mesh.
 */
#include "tests/engine/Stream/Converter/ConverterTestSupport.h"

using namespace converter_test;

namespace {

const std::string kHeader = "xsi 0300txt 0032\n\n";

// The translation stands in the last row. A scale of 0 makes the matrix singular.
std::string Matrix(float x, float y, float z, float scale = 1.0f)
{
    const std::string s = std::to_string(scale);
    return "FrameTransformMatrix {\n " + s + ", 0.0, 0.0, 0.0,\n 0.0, " + s + ", 0.0, 0.0,\n 0.0, 0.0, " + s +
           ", 0.0,\n " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
           ", 1.0;;\n}\n";
}

// A mesh of one triangle on the given first vertex, with optional extra templates.
std::string Mesh(const std::string& name, const std::string& extras = "", float x = 1.0f)
{
    // The counts come before their lists: three points, then one face with three corners. `x`
    // moves the first point, so that two meshes can be told apart; `extras` goes inside the mesh's
    // braces.
    return "Mesh " + name + " {\n 3;\n " + std::to_string(x) +
           "; 2.0; 3.0;,\n 0.0; 0.0; 0.0;,\n 1.0; 0.0; 0.0;;\n 1;\n 3;0,1,2;;\n" + extras + "}\n";
}

std::string Frame(const std::string& body) { return "Frame f {\n" + body + "}\n"; }

// `faces` is the text of the face list, a count and then one material index per face: "2;\n 1,\n
// 0;" gives face 0 the material 1 and face 1 the material 0.
std::string Materials(int count, const std::string& faces)
{
    std::string text = "MeshMaterialList {\n " + std::to_string(count) + ";\n " + faces + "\n";
    for (int i = 0; i < count; ++i)
        text += " SI_Material {\n  0.5;0.25;0.125;1.0;;\n  20.0;\n  0.1;0.2;0.3;;\n  0.0;0.0;0.0;;\n  2;\n"
                "  0.3;0.3;0.3;;\n  SI_Texture2D {\n   \"C:\\maps\\wood.bmp\";\n   1;\n  }\n }\n";
    return text + "}\n";
}

}  // namespace

TEST(PexaXSIConverter, NestedFramesTransformInnermostFirst)
{
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, Fixture("frames.xsi")), 0);
    ASSERT_EQ(shape.positions.size(), 3u);
    // (1, 2, 3) moved by (0, 0, 5), then scaled by 2, then z negated.
    ExpectPoint(shape.positions[0], 2, 4, -16, 1);
    ASSERT_EQ(shape.normals.size(), 1u);
    // The normal is not brought back to length 1: the inverse of the scale by 2 leaves 0.5, and z
    // is negated like that of a position.
    ExpectPoint(shape.normals[0], 0, 0, -0.5f, 0);  // by the inverse of each frame
    const auto& c = shape.polygons.at(0).corners;
    EXPECT_FLOAT_EQ(c[0].u, 0.25f);
    EXPECT_FLOAT_EQ(c[0].v, -0.75f);
    EXPECT_FLOAT_EQ(c[1].v, -1.0f);
    EXPECT_EQ(c[2].u, 0.0f);  // texture coordinate 9 is not in the list
    ExpectIndicesValid(shape);
}

TEST(PexaXSIConverter, FramesAndMeshes)
{
    // A zero scale leaves a matrix without an inverse, which the normals would need, so the frame
    // counts as an identity. A bad corner index drops the points of its mesh too, hence 0
    // positions although two were listed. The cut after 60 characters falls right behind the first
    // point's 3.0, and 70000 corners exceed the 16-bit limit of 65535. All of them still return 0.
    const struct {
        const char* name;
        std::string text;
        size_t positions;
        size_t polygons;
    } cases[] = {
        {"translation", kHeader + Frame(Matrix(0, 0, 5) + Mesh("m")), 3, 1},
        {"mesh outside a frame", kHeader + Mesh("m"), 0, 0},
        {"singular frame is an identity frame", kHeader + Frame(Matrix(0, 0, 5, 0.0f) + Mesh("m")), 3, 1},
        {"two meshes", kHeader + Frame(Mesh("a") + Mesh("b", "", 7.0f)), 6, 2},
        {"corner beyond the positions ends the reading", kHeader + Frame("Mesh m {\n 2;\n 0;0;0;,\n 1;0;0;;\n 1;\n 3;0,1,2;;\n}\n"), 0, 0},
        {"cut in a mesh", (kHeader + Frame(Mesh("m"))).substr(0, 60), 0, 0},
        {"corner count beyond 16 bits", kHeader + Frame("Mesh m {\n 1;\n 0;0;0;;\n 1;\n 70000;0,0;;\n}\n"), 0, 0},
    };
    for (const auto& c : cases) {
        Pexa3DShape shape;
        ASSERT_EQ(Read(shape, c.text), 0) << c.name;
        EXPECT_EQ(shape.positions.size(), c.positions) << c.name;
        EXPECT_EQ(shape.polygons.size(), c.polygons) << c.name;
        ExpectIndicesValid(shape);
    }
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, kHeader + Frame(Matrix(0, 0, 5) + Mesh("m"))), 0);
    // z is 3 + 5 = 8 after the translation and -8 after the negation.
    ExpectPoint(shape.positions[shape.polygons[0].corners[0].position], 1, 2, -8, 1);
    // Without normals in the text the shape gets smoothed ones.
    EXPECT_FALSE(shape.normals.empty());
    Pexa3DShape two;
    ASSERT_EQ(Read(two, kHeader + Frame(Mesh("a") + Mesh("b", "", 7.0f))), 0);
    // Corner 0 of the second mesh must point past the three positions of the first. This frame has
    // no matrix, so just the sign of z changes.
    ExpectPoint(two.positions[two.polygons[1].corners[0].position], 7, 2, -3, 1);
}

TEST(PexaXSIConverter, NormalTranslationLeavesDirection)
{
    // The second entry is for face 5 of a mesh with one face and must do no harm. The translation
    // by 5 has no effect on the normal; a position would end at z = -6.
    const std::string normals = "SI_MeshNormals {\n 1;\n 0.0; 0.0; 1.0;;\n 2;\n 0;3;0,0,0;,\n 5;3;0,0,0;;\n}\n";
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, kHeader + Frame(Matrix(0, 0, 5) + Mesh("m", normals))), 0);
    ASSERT_EQ(shape.normals.size(), 1u);
    ExpectPoint(shape.normals[0], 0, 0, -1, 0);
}

class PexaXSIMaterials : public ModelDataBase {};

TEST_F(PexaXSIMaterials, MaterialsAreNamedAfterTheMesh)
{
    AddCanvas("wood");
    // The name is the mesh's name, a dot and the place in the list, so this one stands for the
    // first material of "cube".
    Pexa3DMaterial* existing = AddMaterial("cube.0");
    existing->power = 3.0f;
    Pexa3DShape* s = Load(kHeader + Frame("Mesh cube {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 2;\n 3;0,1,2;,\n"
                                          " 3;0,2,1;;\n" + Materials(2, "2;\n 1,\n 0;") + "}\n"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->polygons.size(), 2u);
    Pexa3DMaterial* second = Material("cube.1");
    ASSERT_NE(second, nullptr);
    // The face list reads 1, 0, so polygon 0 gets the second material and polygon 1 the existing
    // first one. That one keeps its power of 3 against the 20 in the file and gets no texture.
    EXPECT_EQ(s->polygons[0].GetMaterial(), second);
    EXPECT_EQ(s->polygons[1].GetMaterial(), existing);
    EXPECT_EQ(existing->power, 3.0f);
    EXPECT_EQ(existing->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(second->diffuse.green, 0.25f);
    EXPECT_FLOAT_EQ(second->specular.blue, 0.3f);
    EXPECT_FLOAT_EQ(second->power, 20.0f);
    EXPECT_EQ(second->colourMode, kPexaColourLit);
    EXPECT_FLOAT_EQ(second->ambient.red, 0.3f);
    ASSERT_NE(second->GetTexture(), nullptr);
    EXPECT_EQ(second->GetTexture()->GetChunk()->name, "wood");
    EXPECT_EQ(second->GetLockCount(), 2);  // the polygon's and the test's
    EXPECT_EQ(s->GetChunk()->name, "cube");
}

TEST_F(PexaXSIMaterials, CutMaterialListStillGivesWhatWasRead)
{
    const std::string text = kHeader + Frame(Mesh("m", Materials(2, "1;\n 0;")));
    // The search for the second SI_Texture2D starts one character behind the first. The cut
    // therefore leaves material 0 complete and material 1 without its texture, and no brace of
    // list, mesh or frame is closed. The face uses material 0 and must still get it.
    Pexa3DShape* s = Load(text.substr(0, text.find("SI_Texture2D", text.find("SI_Texture2D") + 1)));
    ASSERT_EQ(s->polygons.size(), 1u);
    EXPECT_EQ(s->polygons[0].GetMaterial(), Material("m.0"));
    EXPECT_NE(Material("m.0"), nullptr);
}

TEST(PexaXSIConverter, FramesNestedTooDeeplyStopTheReading)
{
    std::string text = kHeader;
    // The depth limit has to stop this before the mesh is reached. The 20 levels below must pass,
    // so the limit lies somewhere between the two.
    for (int i = 0; i < 1000; ++i)
        text += "Frame f {\n";
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, text + Mesh("m")), 0);
    EXPECT_TRUE(shape.polygons.empty());
    Pexa3DShape shallow;
    std::string nested = kHeader;
    for (int i = 0; i < 20; ++i)
        nested += "Frame f {\n";
    // The frames are left open here too, so the end of the text inside them must not cost the mesh
    // already read.
    ASSERT_EQ(Read(shallow, nested + Mesh("m")), 0);
    EXPECT_EQ(shallow.polygons.size(), 1u);
}
