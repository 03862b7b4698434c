/*
 * Checks what the text model readers share: the choice of a reader by header, the scanner, the
 * number conversions and the search for a material's texture. KindOf puts a text into a memory
 * stream, lets the factory pick a converter and reports its type, while Scanner opens the base
 * class's reading functions to a test. The texture tests go through a small ASE text loaded into
 * the database, so they cover the import and the lookup together.
 */
#include "engine/Stream/Converter/PexaASEConverter.h"
#include "engine/Stream/Converter/PexaDXFConverter.h"
#include "engine/Stream/Converter/PexaTextShapeConverter.h"
#include "engine/Stream/Converter/PexaXSIConverter.h"
#include "tests/engine/Stream/Converter/ConverterTestSupport.h"

using namespace converter_test;

namespace {

enum class Kind { kASE, kXSI, kDXF };

// `skip` is the position the factory starts from, so that a header can also be tried away from the
// start of the stream.
Kind KindOf(const std::string& text, int32_t skip = 0)
{
    PexaMemoryStream stream;
    Fill(stream, text);
    stream.Seek(skip, kPexaSeekStart);
    Pexa3DShape shape;
    std::unique_ptr<Pexa3DShapeConverter> converter(Pexa3DShapeConverter::Create(stream, shape));
    // Looking at the header must not move the stream.
    EXPECT_EQ(stream.GetPosition(), skip);
    if (dynamic_cast<PexaASEConverter*>(converter.get()))
        return Kind::kASE;
    if (dynamic_cast<PexaXSIConverter*>(converter.get()))
        return Kind::kXSI;
    // DXF is the answer when neither header matched. A null or unknown converter fails here,
    // although kDXF is still returned.
    EXPECT_NE(dynamic_cast<PexaDXFConverter*>(converter.get()), nullptr);
    return Kind::kDXF;
}

// Exposes the scanner on a text.
class Scanner : public PexaTextShapeConverter {
public:
    // The text has to be loaded before the first Peek or Read, so the constructor does it.
    Scanner(PexaMemoryStream& stream, Pexa3DShape& shape) : PexaTextShapeConverter(stream, shape) { LoadText(); }
    char At() const { return char(Peek()); }
};

}  // namespace

TEST(Pexa3DShapeConverter, ReaderIsChosenByTheExactHeader)
{
    const struct {
        const char* text;
        Kind kind;
    } cases[] = {
        {"*3DSMAX_ASCIIEXPORT 200\n", Kind::kASE},
        {"*3dsmax_asciiexport 200\n", Kind::kDXF},
        {"xsi 0300txt 0032\n", Kind::kXSI},
        {"xsi", Kind::kXSI},  // shorter than the other header
        {"XSI 0300txt\n", Kind::kDXF},
        {"xs", Kind::kDXF},
        {"", Kind::kDXF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOf(c.text), c.kind) << c.text;
    // The size test takes the whole stream; the header must stand at the position.
    EXPECT_EQ(KindOf("  xsi", 2), Kind::kXSI);
    // Position 1 holds the carriage return. The header is not searched for further on, so the
    // later "xsi" does not count.
    EXPECT_EQ(KindOf("0\r\nxsi", 1), Kind::kDXF);
}

TEST(Pexa3DShapeConverter, ScannerReadsNumbersWordsAndQuotes)
{
    PexaMemoryStream stream;
    Fill(stream, "  -12;  1.5e-3 \"a name\" word\tx 7");
    Pexa3DShape shape;
    Scanner s(stream, shape);
    EXPECT_EQ(s.ReadInt(), -12);
    // The number ends before the semicolon, which stays unread; the next read skips it together
    // with the blanks.
    EXPECT_EQ(s.At(), ';');
    EXPECT_FLOAT_EQ(s.ReadFloat(), 1.5f);
    EXPECT_EQ(s.ReadInt(), -3);  // no exponents: the next number starts at the minus sign
    std::string text;
    s.ReadQuoted(text);
    EXPECT_EQ(text, "a name");
    s.ReadWord(text);
    EXPECT_EQ(text, "word");
    EXPECT_EQ(s.At(), '\t');
    s.SkipTo('x');
    EXPECT_EQ(s.At(), 'x');
    // A number that runs to the end of the text, and any scan past it, is the end of the text.
    EXPECT_THROW(s.ReadInt(), PexaEndOfText);
    EXPECT_THROW(s.SkipTo('z'), PexaEndOfText);
}

TEST(Pexa3DShapeConverter, NumberTextsWithoutDigitsOrBeyond32Bits)
{
    // A second sign ends the number, so "--5" has no digits and "5-3" gives 5. Values beyond 32
    // bits stop at the nearest limit instead of wrapping.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"-", 0}, {".", 0}, {"--5", 0}, {"5-3", 5}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(PexaTextToLong(c.text), c.value) << c.text;
    EXPECT_EQ(PexaTextToFloat("-"), 0.0f);
    EXPECT_EQ(PexaTextToFloat("1.5.2"), 1.5f);
}

TEST(Pexa3DShapeConverter, LongToStringSharesOneString)
{
    // Compare `a` before the next call: that call rewrites the string `a` refers to, which then
    // reads "-2147483648" as well.
    const std::string& a = PexaLongToString(-7);
    EXPECT_EQ(a, "-7");
    const std::string& b = PexaLongToString(INT32_MIN);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b, "-2147483648");
}

class Pexa3DShapeConverterTexture : public ModelDataBase {
protected:
    // The name of the canvas a material gets for the path (empty for none).
    std::string TextureName(const std::string& path)
    {
        const std::string text = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n *MATERIAL 0 {\n"
                                 "  *MATERIAL_NAME \"M\"\n  *MATERIAL_CLASS \"Standard\"\n"
                                 "  *MAP_DIFFUSE {\n   *BITMAP \"" + path + "\"\n  }\n }\n}\n";
        Load(text);
        Pexa3DMaterial* material = Material("M");
        EXPECT_NE(material, nullptr);
        PexaCanvas* canvas = material ? material->GetTexture() : nullptr;
        return canvas ? canvas->GetChunk()->name : std::string();
    }
};

TEST_F(Pexa3DShapeConverterTexture, PathThenFileNameThenStem)
{
    // The canvases are added from the least to the most specific name. The earlier ones stay in
    // the database, so each step shows that the new name is preferred to them.
    AddCanvas("wood");
    EXPECT_EQ(TextureName("C:\\maps\\wood.bmp"), "wood");
    AddCanvas("wood.bmp");
    EXPECT_EQ(TextureName("C:\\maps\\wood.bmp"), "wood.bmp");
    AddCanvas("C:\\maps\\wood.bmp");
    EXPECT_EQ(TextureName("C:\\maps\\wood.bmp"), "C:\\maps\\wood.bmp");
}

TEST_F(Pexa3DShapeConverterTexture, MissingTextures)
{
    EXPECT_EQ(TextureName("C:\\maps\\wood.bmp"), "");
    EXPECT_EQ(TextureName("a.b"), "");
    EXPECT_EQ(TextureName(""), "");
    // The failed searches above must not leave an empty canvas behind under the stem.
    EXPECT_FALSE(db->ChunkExistsByName(kPexaCanvasClassID, "wood"));
    // Without an extension the file name is taken, and made when the database lacks it.
    EXPECT_EQ(TextureName("C:\\maps\\wood"), "wood");
    EXPECT_TRUE(db->ChunkExistsByName(kPexaCanvasClassID, "wood"));
    // The file name starts after the last separator, and a colon counts as one.
    EXPECT_EQ(TextureName("dir/sub:stone"), "stone");
}
