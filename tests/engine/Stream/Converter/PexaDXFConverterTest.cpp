/*
 * Checks the DXF reader on drawings put together from pairs of lines, a group code and its value.
 * Lines adds the line ends, and Face, Polyline, Vertex and FaceRecord write one entity each, so a
 * test strings them together and closes with kEnd. A polyface mesh needs its order: the polyline
 * first, then its vertices, then the face records that refer to them by number. Most tests read
 * into a free shape and see the error code, while the database tests load through the shape chunk,
 * where an error arrives as an exception.
 */
#include "tests/engine/Stream/Converter/ConverterTestSupport.h"

#include <initializer_list>
#include <vector>

using namespace converter_test;

namespace {

// The carriage return matters: a drawing with bare line feeds is refused as a bad format.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

struct Point {
    float x, y, z;
};

std::string Number(float v)
{
    std::string s = std::to_string(v);
    return s;
}

// The codes of corner k are 1k, 2k and 3k, so corner 2 writes 12, 22 and 32. Four corners are the
// most a 3DFACE has.
std::string Face(std::initializer_list<Point> corners)
{
    std::string text = Lines({"0", "3DFACE", "8", "layer"});
    int k = 0;
    for (const Point& p : corners) {
        const std::string d = std::to_string(k++);
        text += Lines({"1" + d, Number(p.x), "2" + d, Number(p.y), "3" + d, Number(p.z)});
    }
    return text;
}

// In group 70 the value 64 marks a polyface mesh, and 66 announces that vertices follow.
std::string Polyline(const std::string& layer)
{
    return Lines({"0", "POLYLINE", "8", layer, "66", "1", "70", "64"});
}

// The default 192 is 128 + 64, a vertex of a polyface mesh that carries a position.
std::string Vertex(float x, float y, float z, int flags = 192)
{
    return Lines({"0", "VERTEX", "8", "l", "10", Number(x), "20", Number(y), "30", Number(z), "70",
                  std::to_string(flags)});
}

// Flag 128 without 64 makes the vertex a face record: its coordinates are dummies, and groups 71
// to 74 hold vertex numbers counted from 1. A negative number hides the edge, and 0 stands for no
// vertex.
std::string FaceRecord(int a, int b, int c, int d = 0)
{
    return Lines({"0", "VERTEX", "8", "l", "10", "0", "20", "0", "30", "0", "70", "128", "71", std::to_string(a), "72",
                  std::to_string(b), "73", std::to_string(c), "74", std::to_string(d)});
}

// Without the final EOF the reader reports a bad format, so texts that should succeed end with
// this.
const std::string kEnd = Lines({"0", "SEQEND", "0", "EOF"});

std::string Square(const std::string& layer)
{
    return Polyline(layer) + Vertex(0, 0, 0) + Vertex(1, 0, 0) + Vertex(1, 1, 0) + Vertex(0, 1, 0);
}

std::vector<uint32_t> Corners(const Pexa3DPolygon& polygon)
{
    std::vector<uint32_t> out;
    for (const Pexa3DPolygonVertex& c : polygon.corners)
        out.push_back(c.position);
    return out;
}

}  // namespace

TEST(PexaDXFConverter, FaceWithRepeatedLastCornerIsATriangle)
{
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, Fixture("face.dxf")), 0);
    ASSERT_EQ(shape.polygons.size(), 1u);
    ASSERT_EQ(shape.positions.size(), 3u);
    EXPECT_EQ(Corners(shape.polygons[0]), (std::vector<uint32_t>{0, 1, 2}));
    ExpectPoint(shape.positions[0], 0, 0, 0, 1);
    ExpectPoint(shape.positions[1], 1, 0, 0, 1);
    // The y axis is turned round on import: (1, 1, 0) in a drawing arrives as (1, -1, 0).
    ExpectPoint(shape.positions[2], 1, -1, 0, 1);
    // Finished: face normal, smoothed vertex normals, default texture coordinates.
    EXPECT_FLOAT_EQ(std::abs(shape.polygons[0].faceNormal.z), 1.0f);
    EXPECT_FALSE(shape.normals.empty());
    EXPECT_EQ(shape.polygons[0].corners[1].v, 1.0f);
    EXPECT_TRUE(shape.IsModified());
    ExpectIndicesValid(shape);
}

TEST(PexaDXFConverter, FacesShareEqualPositions)
{
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}) +
                              Face({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}}) + kEnd),
              0);
    ASSERT_EQ(shape.polygons.size(), 2u);
    EXPECT_EQ(shape.positions.size(), 4u);
    // The first face made positions 0, 1 and 2. The second finds two of its corners among them and
    // adds just (0, 1, 0) as position 3.
    EXPECT_EQ(Corners(shape.polygons[1]), (std::vector<uint32_t>{0, 2, 3}));
}

TEST(PexaDXFConverter, PolyfaceFaceRecords)
{
    const struct {
        const char* name;
        int a, b, c;
        size_t polygons;
    } cases[] = {
        {"hidden edge mark", -1, 2, 3, 1},
        {"fourth index dropped", 1, 3, 4, 1},
        {"index 0", 0, 1, 2, 0},
        {"repeated index", 1, 1, 2, 0},
        {"beyond the vertices", 1, 2, 9, 0},
    };
    for (const auto& c : cases) {
        Pexa3DShape shape;
        // The fourth index, 2, names an existing vertex in each case, yet at most one triangle may
        // come out.
        ASSERT_EQ(Read(shape, Square("mesh") + FaceRecord(c.a, c.b, c.c, 2) + kEnd), 0) << c.name;
        EXPECT_EQ(shape.polygons.size(), c.polygons) << c.name;
        ExpectIndicesValid(shape);
    }
    Pexa3DShape shape;
    ASSERT_EQ(Read(shape, Square("mesh") + FaceRecord(-1, 2, 3) + kEnd), 0);
    ASSERT_EQ(shape.polygons.size(), 1u);
    ExpectPoint(shape.positions[shape.polygons[0].corners[2].position], 1, -1, 0, 1);
    // Distinct indices on two vertices of the file at the same place: the face is dropped.
    Pexa3DShape twin;
    // Vertices 1 and 2 fall together into one position, so the test for repeated corners has to
    // look at the merged positions and not at the numbers in the file.
    ASSERT_EQ(Read(twin, Polyline("mesh") + Vertex(0, 0, 0) + Vertex(0, 0, 0) + Vertex(1, 1, 0) + FaceRecord(1, 2, 3) +
                             kEnd),
              0);
    EXPECT_TRUE(twin.polygons.empty());
}

TEST(PexaDXFConverter, SecondPolylineCountsFromItsOwnFirstVertex)
{
    Pexa3DShape shape;
    // Both face records say 1, 2, 3. The second must count from the vertex (5, 0, 0); counted from
    // the start of the drawing it would repeat the first triangle.
    ASSERT_EQ(Read(shape, Square("first") + FaceRecord(1, 2, 3) + Polyline("second") + Vertex(5, 0, 0) +
                              Vertex(6, 0, 0) + Vertex(5, 1, 0) + FaceRecord(1, 2, 3) +
                              // a flag-32 vertex (3D polyline) adds nothing
                              Vertex(9, 9, 9, 32) + kEnd),
              0);
    ASSERT_EQ(shape.polygons.size(), 2u);
    EXPECT_EQ(shape.positions.size(), 6u);  // the unused fourth vertex of the square is gone
    ExpectPoint(shape.positions[shape.polygons[1].corners[0].position], 5, 0, 0, 1);
    ExpectIndicesValid(shape);
}

// A suite name of its own, because GoogleTest does not allow TEST and TEST_F in the same suite.
class PexaDXFConverterDataBase : public ModelDataBase {};

TEST_F(PexaDXFConverterDataBase, FirstPolylineNamesTheShape)
{
    // The second polyline has vertices but no face records, so it adds no polygon, and its layer
    // does not replace the name.
    Pexa3DShape* shape = Load(Square("first") + FaceRecord(1, 2, 3) + Square("second") + kEnd);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetChunk()->name, "first");
    EXPECT_EQ(shape->polygons.size(), 1u);
}

TEST(PexaDXFConverter, DrawingWithoutEOFIsBad)
{
    // These texts show that the end mark alone decides: an empty drawing with EOF is good, and a
    // complete face without it is bad.
    const struct {
        const char* name;
        std::string text;
        int32_t code;
    } cases[] = {
        {"only EOF", Lines({"0", "EOF"}), 0},
        {"no EOF", Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), kPexaErrBadDXFFormat},
        {"line feeds only", "0\nEOF\n", kPexaErrBadDXFFormat},
        {"empty", "", kPexaErrBadDXFFormat},
        {"cut in a face", Lines({"0", "3DFACE", "8", "l", "10", "1"}), kPexaErrBadDXFFormat},
    };
    for (const auto& c : cases) {
        Pexa3DShape shape;
        EXPECT_EQ(Read(shape, c.text), c.code) << c.name;
    }
    // A bad drawing keeps what was read before the end, unfinished.
    Pexa3DShape shape;
    EXPECT_EQ(Read(shape, Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})), kPexaErrBadDXFFormat);
    EXPECT_EQ(shape.positions.size(), 3u);
    EXPECT_TRUE(shape.normals.empty());
}

TEST_F(PexaDXFConverterDataBase, ThroughTheShapeChunk)
{
    Pexa3DShape* shape = Load(Fixture("face.dxf"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->polygons.size(), 1u);
    EXPECT_EQ(shape->GetCompressionLevel(), 6);
    int32_t code = 0;
    try {
        // The text has proper line ends but no EOF. `code` starts at 0, so a load that does not
        // throw fails the comparison below.
        Load("0\r\nSECTION\r\n");
    } catch (const PexaError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, kPexaErrBadDXFFormat);
}
