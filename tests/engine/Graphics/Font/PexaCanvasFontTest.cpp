#include "engine/Graphics/Core/PexaCanvasFont.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The toolkit's kind of font: proportional, with a chosen letter spacing.
class ProportionalFont : public PexaCanvasFont {
public:
    explicit ProportionalFont(int32_t spacing = kDefaultLetterSpacing)
    {
        fProportional = true;
        fLetterSpacing = spacing;
    }
};

uint32_t PixelOf(PexaCanvas& c, int32_t x, int32_t y)
{
    c.Lock(kPexaLockRead);
    uint32_t v;
    std::memcpy(&v, c.GetPixels() + (size_t(y) * size_t(c.GetWidth()) + size_t(x)) * 4, 4);
    c.Unlock();
    return v;
}

void SetPixel(PexaCanvas& c, int32_t x, int32_t y, uint32_t v)
{
    c.Lock(kPexaLockWrite);
    std::memcpy(c.GetPixels() + (size_t(y) * size_t(c.GetWidth()) + size_t(x)) * 4, &v, 4);
    c.Unlock();
}

std::vector<uint32_t> AllPixels(PexaCanvas& c)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < c.GetHeight(); ++y)
        for (int32_t x = 0; x < c.GetWidth(); ++x)
            out.push_back(PixelOf(c, x, y));
    return out;
}

// A picture of `glyphs` cells of 4 x 3 pixels, one row apart (row step 4): every pixel of
// glyph n is opaque, its red byte n + 1, its green byte the column, its blue byte the row.
void MakePicture(PexaCanvas& picture, int32_t glyphs)
{
    picture.SetSize(4, glyphs * 4 - 1, nullptr);
    for (int32_t n = 0; n < glyphs; ++n)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                SetPixel(picture, x, n * 4 + y,
                         uint32_t(n + 1) | uint32_t(x) << 8 | uint32_t(y) << 16 | 0xFF000000u);
}

uint32_t GlyphPixel(int32_t glyph, int32_t x, int32_t y)
{
    return uint32_t(glyph + 1) | uint32_t(x) << 8 | uint32_t(y) << 16 | 0xFF000000u;
}

// Characters 'a', 'b', 'c' as glyphs 0, 1, 2.
void MapAbc(PexaCanvasFont& font)
{
    font.SetCharacterSet(u"abc");
}

}  // namespace

TEST(PexaCanvasFont, DefaultCharacterSet)
{
    PexaCanvasFont font;
    struct Case {
        uint8_t character;
        uint16_t glyph;
    } cases[] = {
        {'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52},   {'9', 61},   {'(', 62},   {'#', 77},
        {'@', 78}, {' ', 110}, {0xA9, 80}, {'$', 81}, {'"', 82}, {'/', 83},  {'*', 89},   {0xBA, 90},
        {0xE0, 91}, {0xE9, 93}, {0xF9, 108}, {'_', 109}, {'~', 83}, {0x01, 83}, {0xD2, 82}, {0xD3, 82},
        {0xD5, 86},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.GetGlyph(c.character), c.glyph) << "character " << int(c.character);
    EXPECT_FALSE(font.IsProportional());
    EXPECT_EQ(font.GetLetterSpacing(), 2);
}

TEST(PexaCanvasFont, CharacterSetsAndMapsOutOfRange)
{
    PexaCanvasFont font;
    try {
        font.SetCharacterSet(u"ab/\u0100c");
        FAIL() << "a character above 255 was taken";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOutOfRange);
    }
    EXPECT_EQ(font.GetGlyph('a'), 0);
    EXPECT_EQ(font.GetGlyph('b'), 1);
    EXPECT_EQ(font.GetGlyph('c'), 2);  // not reached: the slash's glyph
    EXPECT_EQ(font.GetGlyph('z'), 2);
    font.SetCharacterSet(u"xy");
    EXPECT_EQ(font.GetGlyph('q'), 0);  // no slash: glyph 0
    EXPECT_EQ(font.GetGlyph('y'), 1);

    std::vector<uint16_t> map(257, 7);
    font.SetCharacterMap(map.data(), 2);
    EXPECT_EQ(font.GetGlyph(0), 7);
    EXPECT_EQ(font.GetGlyph(1), 7);
    EXPECT_EQ(font.GetGlyph('y'), 1);
    for (int32_t bad : {257, -1}) {
        try {
            font.SetCharacterMap(map.data(), bad);
            FAIL() << "map count " << bad;
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrOutOfRange);
        }
    }
}

TEST(PexaCanvasFont, PictureLockAndMetrics)
{
    PexaCanvas picture, other;
    {
        PexaCanvasFont font;
        font.SetCanvas(&picture, 10, 12, -1);
        int32_t w = 0, h = 0, step = 0;
        font.GetMetrics(w, h, step);
        EXPECT_EQ(w, 10);
        EXPECT_EQ(h, 12);
        EXPECT_EQ(step, 12);
        EXPECT_EQ(font.GetSpaceWidth(), 10);
        font.SetCanvas(&picture, 10, 12, 14);
        font.GetMetrics(w, h, step);
        EXPECT_EQ(step, 14);
        EXPECT_EQ(picture.PexaDBObject::GetLockCount(), 1);
        font.SetCanvas(&other);
        EXPECT_EQ(picture.PexaDBObject::GetLockCount(), 0);
        EXPECT_EQ(other.PexaDBObject::GetLockCount(), 1);
    }
    EXPECT_EQ(other.PexaDBObject::GetLockCount(), 0);
}

TEST(PexaCanvasFont, Widths)
{
    PexaCanvas picture;
    MakePicture(picture, 3);
    PexaCanvasFont fixed;
    fixed.SetCanvas(&picture, 16, 3, 4);
    EXPECT_EQ(fixed.TextWidth("Hello"), 80);
    EXPECT_EQ(fixed.TextWidth(""), 0);

    ProportionalFont font;
    font.SetCanvas(&picture, 4, 3, 4);
    MapAbc(font);
    // Without a glyph table a proportional font measures as a fixed one.
    EXPECT_EQ(font.TextWidth("ab"), 8);
    const PexaGlyphEntry table[] = {{0, 5}, {0, 7}};
    font.SetGlyphTable(table, 2);
    EXPECT_EQ(font.TextWidth("ab"), 14);
    EXPECT_EQ(font.TextWidth("a b"), 5 + 2 + 4 + 7);  // a space is its width, with no spacing after it
    PexaCanvas target;
    target.SetSize(32, 8, nullptr);
    EXPECT_EQ(font.Draw("ab", &target, 3, 0, kPexaBlendOne, kPexaBlendZero), 3 + 16);
    EXPECT_EQ(font.Draw("a b", &target, 0, 0, kPexaBlendOne, kPexaBlendZero), 5 + 2 + 4 + 7 + 2);
}

TEST(PexaCanvasFont, DrawsCellsAndGlyphs)
{
    PexaCanvas picture;
    MakePicture(picture, 3);
    PexaCanvas target;
    target.SetSize(20, 6, nullptr);

    PexaCanvasFont fixed;
    fixed.SetCanvas(&picture, 4, 3, 4);
    MapAbc(fixed);
    EXPECT_EQ(fixed.Draw("cab", &target, 2, 1, kPexaBlendOne, kPexaBlendZero), 14);
    std::vector<uint32_t> expected(20 * 6, 0);
    const int32_t order[] = {2, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                expected[size_t((1 + y) * 20 + 2 + i * 4 + x)] = GlyphPixel(order[i], x, y);
    EXPECT_EQ(AllPixels(target), expected);

    // Proportional: each glyph from its left edge; the target is clipped on the right.
    target.SetSize(20, 6, nullptr);
    ProportionalFont font(1);
    font.SetCanvas(&picture, 4, 3, 4);
    MapAbc(font);
    const PexaGlyphEntry table[] = {{1, 2}, {0, 4}, {3, 1}};
    font.SetGlyphTable(table, 3);
    EXPECT_EQ(font.Draw("abc", &target, 12, 0, kPexaBlendOne, kPexaBlendZero), 12 + 3 + 5 + 2);
    expected.assign(20 * 6, 0);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 2; ++x)
            expected[size_t(y * 20 + 12 + x)] = GlyphPixel(0, 1 + x, y);
        for (int32_t x = 0; x < 4; ++x)
            expected[size_t(y * 20 + 15 + x)] = GlyphPixel(1, x, y);
        // 'c' would start at 20: outside the target.
    }
    EXPECT_EQ(AllPixels(target), expected);
}

TEST(PexaCanvasFont, GlyphNumbersAreChecked)
{
    PexaCanvas picture;
    MakePicture(picture, 3);
    PexaCanvas target;
    target.SetSize(16, 16, nullptr);
    std::vector<uint32_t> blank = AllPixels(target);

    // Characters mapped past the picture or past the glyph table draw nothing.
    const uint16_t map[] = {'x', 3, 60000, 2};
    PexaCanvasFont fixed;
    fixed.SetCanvas(&picture, 4, 3, 1 << 30);  // a row step that overflows 32 bits for glyph 2
    fixed.SetCharacterMap(map, 4);
    const char text[] = {1, 2, 3, 0};
    EXPECT_EQ(fixed.Draw(text, &target, 0, 0, kPexaBlendOne, kPexaBlendZero), 12);
    EXPECT_EQ(AllPixels(target), blank);

    ProportionalFont font;
    font.SetCanvas(&picture, 4, 3, 4);
    font.SetCharacterMap(map, 4);
    const PexaGlyphEntry table[] = {{0, 4}, {0, 4}, {0, 4}};
    font.SetGlyphTable(table, 3);
    EXPECT_EQ(font.Draw(text, &target, 0, 0, kPexaBlendOne, kPexaBlendZero), 4 + 2);  // only glyph 2
    EXPECT_EQ(font.TextWidth(text), 4);
    EXPECT_EQ(PixelOf(target, 0, 0), GlyphPixel(2, 0, 0));

    // A left edge before the picture is cut; the part that is there lands where it belongs.
    target.SetSize(16, 16, nullptr);
    const PexaGlyphEntry shifted[] = {{-2, 4}};
    font.SetGlyphTable(shifted, 1);
    font.SetCharacterSet(u"a");
    EXPECT_EQ(font.Draw("a", &target, 5, 0, kPexaBlendOne, kPexaBlendZero), 5 + 4 + 2);
    EXPECT_EQ(PixelOf(target, 6, 0), 0u);
    EXPECT_EQ(PixelOf(target, 7, 0), GlyphPixel(0, 0, 0));
    EXPECT_EQ(PixelOf(target, 8, 2), GlyphPixel(0, 1, 2));
    EXPECT_EQ(PixelOf(target, 9, 0), 0u);

    // Pen positions near the ends of the 32-bit range neither wrap nor draw.
    target.SetSize(16, 16, nullptr);
    const PexaGlyphEntry wide[] = {{0, 32767}};
    font.SetGlyphTable(wide, 1);
    EXPECT_EQ(font.Draw("aaa", &target, INT32_MAX - 40000, 0, kPexaBlendOne, kPexaBlendZero), INT32_MAX);
    EXPECT_EQ(AllPixels(target), blank);
}

TEST(PexaCanvasFont, ComputeGlyphTable)
{
    // Cells 8 wide and 4 high, row step 5, on a picture 6 wide: the scan is 6 columns. Cell 3
    // (rows 15-18) does not fit in 17 rows.
    PexaCanvas picture, empty;
    picture.SetSize(6, 17, nullptr);
    SetPixel(picture, 1, 0, 0xFF000000u);
    SetPixel(picture, 3, 3, 0x01000000u);
    SetPixel(picture, 5, 4, 0xFF000000u);  // the gap row between cells 0 and 1 is not scanned
    SetPixel(picture, 2, 6, 0x00FFFFFFu);  // colour without alpha is transparent
    SetPixel(picture, 5, 13, 0x80000000u);
    SetPixel(picture, 4, 15, 0xFF000000u);
    ProportionalFont font;
    font.SetCanvas(&picture, 8, 4, 5);
    font.ComputeGlyphTable();
    const auto& table = font.GetGlyphTable();
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0].left, 1);
    EXPECT_EQ(table[0].width, 3);
    EXPECT_EQ(table[1].left, 0);  // no opaque pixel: the whole scan
    EXPECT_EQ(table[1].width, 6);
    EXPECT_EQ(table[2].left, 5);
    EXPECT_EQ(table[2].width, 1);
    EXPECT_EQ(font.GetSpaceWidth(), 6);

    // Nothing opaque anywhere: the space width is 0.
    empty.SetSize(6, 17, nullptr);
    font.SetCanvas(&empty, 8, 4, 5);
    font.ComputeGlyphTable();
    EXPECT_EQ(font.GetSpaceWidth(), 0);
    EXPECT_EQ(font.GetGlyphTable()[0].width, 6);

    // Without a picture: a table of 256 entries and nothing else.
    PexaCanvasFont bare;
    bare.ComputeGlyphTable();
    EXPECT_EQ(bare.GetGlyphTable().size(), 256u);
    EXPECT_EQ(bare.GetSpaceWidth(), 0);
}
