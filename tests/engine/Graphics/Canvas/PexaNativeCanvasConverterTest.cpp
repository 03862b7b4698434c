/*
 * Builds native canvas files byte by byte from a Native description, reads them with ReadCanvas
 * and checks the pixels or the error code. Build writes whatever the description says, including
 * counts and sizes that do not match the data, which the tests of bounds depend on. Rows are
 * packed in runs, and PexaUnpackBits is tested on its own first. The numbers of the file are
 * big-endian, but the run headers of 16 and 32 bits are little-endian.
 */
#include "engine/Graphics/Canvas/PexaNativeCanvasConverter.h"

#include "engine/Graphics/Canvas/PexaColorConversion.h"
#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace canvastest;

namespace {

// Only the low 16 bits of v are written. BE32 relies on that when it passes its whole value for
// the second half.
void BE16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void BE32(Bytes& out, uint32_t v)
{
    BE16(out, v >> 16);
    BE16(out, v);
}

// Copies exactly four characters, without the terminating zero, so tag must have at least four.
void Tag(Bytes& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// Describes one file. The defaults give a single 8-bit pixel, and each test changes only what it
// needs. The fields are not checked against each other.
struct Native {
    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t depth = 8;
    uint8_t element = 0;
    // Selects the transparency data: a negative mode writes none, 0 writes the colour tr, tg, tb
    // even when transparent is off, and a positive one writes value, but only when transparent is
    // on.
    int8_t mode = 0;
    uint16_t rowBytes = 1;
    bool transparent = false;
    uint16_t tr = 0, tg = 0, tb = 0;
    uint32_t value = 0;
    std::vector<std::array<uint16_t, 3>> palette;
    bool hasPalette = false;
    bool secondForm = false;
    std::optional<int32_t> paletteCount;  // written count; the number of entries when none
    std::vector<Bytes> rows;    // packed runs of each row
    std::optional<int32_t> packedSize;    // written size; the real size when none
};

Bytes Build(const Native& n)
{
    Bytes out;
    Tag(out, "PxCv");
    BE32(out, 0x12345678);
    Tag(out, "PxGW");
    BE16(out, n.width);
    BE16(out, n.height);
    BE16(out, n.depth);
    out.push_back(n.element);
    out.push_back(uint8_t(n.mode));
    BE16(out, n.rowBytes);
    BE16(out, n.transparent ? 1 : 0);
    if (n.mode == 0) {
        BE16(out, n.tr);
        BE16(out, n.tg);
        BE16(out, n.tb);
    } else if (n.mode > 0 && n.transparent) {
        BE32(out, n.value);
    }
    BE16(out, n.hasPalette ? 1 : 0);
    if (n.hasPalette) {
        Tag(out, n.secondForm ? "PPa2" : "PxPa");
        // A length byte of 3 followed by that many characters, which the reader has to step over
        // to reach the entry count.
        out.insert(out.end(), {3, 'p', 'a', 'l'});
        BE32(out, uint32_t(n.paletteCount.value_or(int32_t(n.palette.size()))));
        for (auto& c : n.palette)
            for (uint16_t v : c)
                BE16(out, v);
        // The second form has 4096 more bytes behind its entries. The filler is not zero, so a
        // reader that did not skip them would go wrong visibly.
        if (n.secondForm)
            out.insert(out.end(), 4096, 0xEE);
    }
    Bytes packed;
    for (const Bytes& row : n.rows) {
        // Each row is preceded by the length of its packed bytes. These two bytes count towards
        // the packed size written below.
        BE16(packed, uint32_t(row.size()));
        packed.insert(packed.end(), row.begin(), row.end());
    }
    BE32(out, uint32_t(n.packedSize.value_or(int32_t(packed.size()))));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// A literal run of the given bytes.
Bytes Literal(const Bytes& bytes)
{
    Bytes run(bytes.size() + 1);
    // A header of n stands for n + 1 bytes, so three bytes get a 2. This works for 1 to 128 bytes;
    // above that the header would read as a repeat.
    run[0] = uint8_t(bytes.size() - 1);
    std::copy(bytes.begin(), bytes.end(), run.begin() + 1);
    return run;
}

}  // namespace

TEST(PexaUnpackBits, RunsOfEveryElementSize)
{
    struct Case {
        const char* name;
        Bytes input;
        int32_t outputBytes;
        int32_t element;
        bool ok;
        Bytes output;
        int32_t used;
    };
    // A header h of zero or more copies h + 1 elements, and a negative one repeats a single
    // element 1 - h times: 0xFE is -2, so three times. -128 is skipped. For wider elements the
    // header grows with them, low byte first, so 0x80, 0xFF is -128 again.
    const Case cases[] = {
        {"literal", {2, 'a', 'b', 'c'}, 3, 1, true, {'a', 'b', 'c'}, 4},
        {"repeat", {0xFE, 'x'}, 3, 1, true, {'x', 'x', 'x'}, 2},
        {"no-op header skipped", {0x80, 0xFF, 'y', 0, 'z'}, 3, 1, true, {'y', 'y', 'z'}, 5},
        {"stops when full", {0, 'a', 0, 'b'}, 1, 1, true, {'a'}, 2},
        {"repeat past the output", {0xFD, 'x'}, 3, 1, false, {}, 0},
        {"literal past the input", {3, 'a', 'b'}, 4, 1, false, {}, 0},
        {"runs out of input", {0, 'a'}, 2, 1, false, {}, 0},
        {"16-bit repeat", {0xFF, 0xFF, 0x12, 0x34}, 4, 2, true, {0x12, 0x34, 0x12, 0x34}, 4},
        {"16-bit literal", {0x01, 0x00, 1, 2, 3, 4}, 4, 2, true, {1, 2, 3, 4}, 6},
        {"16-bit no-op", {0x80, 0xFF, 0x00, 0x00, 9, 8}, 2, 2, true, {9, 8}, 6},
        {"32-bit repeat", {0xFF, 0xFF, 0, 0, 1, 2, 3, 4}, 8, 4, true, {1, 2, 3, 4, 1, 2, 3, 4}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(size_t(c.outputBytes), 0);
        // Both pointers are passed by reference and moved along, so their distance from the start
        // shows how much was read and written. After a failure they are not checked.
        const uint8_t* in = c.input.data();
        uint8_t* o = out.data();
        ASSERT_EQ(PexaUnpackBits(in, o, int32_t(c.input.size()), c.outputBytes, c.element), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.output);
            EXPECT_EQ(in - c.input.data(), c.used);
            EXPECT_EQ(o - out.data(), c.outputBytes);
        }
    }
}

TEST(PexaNativeCanvasConverter, DepthsAndTheirColours)
{
    PexaCanvas canvas;
    {
        // 16 bits: 0x7FFF gives (248, 248, 248); no transparency means opaque.
        Native n;
        n.depth = 16;
        n.rowBytes = 4;
        n.width = 2;
        n.mode = -1;
        // Each 5-bit channel is shifted up by three: 31 gives 248, and 0x0421 has 1 in every
        // channel, which gives 8.
        n.rows = {Literal({0x7F, 0xFF, 0x04, 0x21})};
        ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
        EXPECT_EQ(PixelsOf(canvas), (Bytes{248, 248, 248, 255, 8, 8, 8, 255}));
    }
    {
        // 32 bits, stored big-endian: 0x00RRGGBB.
        Native n;
        n.depth = 32;
        n.rowBytes = 8;
        n.width = 2;
        // The element size is given as a power of two: 0 for bytes, 1 for 16 bits, 2 for 32 bits.
        n.element = 2;
        n.mode = -1;
        // One literal run of two 32-bit elements; the header element is little-endian.
        n.rows = {Bytes{1, 0, 0, 0, 0x00, 0x11, 0x22, 0x33, 0xFF, 0xA0, 0xB0, 0xC0}};
        ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
        // The top byte of the second pixel is 0xFF and that of the first is 0, yet both come out
        // opaque, so this byte is not taken as alpha.
        EXPECT_EQ(PixelsOf(canvas), (Bytes{0x11, 0x22, 0x33, 255, 0xA0, 0xB0, 0xC0, 255}));
    }
    {
        // 8-bit palette entries take the low byte of each 16-bit channel.
        Native n;
        n.width = 3;
        n.rowBytes = 3;
        n.mode = -1;
        n.hasPalette = true;
        n.secondForm = true;
        n.palette = {{0x0102, 0x0304, 0x0506}, {0xFF10, 0xFF20, 0xFF30}, {0, 0, 0x00FF}};
        n.rows = {Literal({2, 1, 0})};
        ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
        EXPECT_EQ(PixelsOf(canvas), (Bytes{0, 0, 255, 255, 0x10, 0x20, 0x30, 255, 2, 4, 6, 255}));
    }
    {
        // Depth 4: the low nibble for even pixels, the high one for odd; depth 1 most
        // significant bit first. A palette of fewer than 3 entries is always white, black.
        Native n;
        n.depth = 4;
        n.width = 3;
        n.rowBytes = 2;
        n.mode = -1;
        n.hasPalette = true;
        // Neither grey may appear in the result. With only two entries index 0 is white and index
        // 1 is black.
        n.palette = {{10, 10, 10}, {20, 20, 20}};
        n.rows = {Literal({0x01, 0x00})};
        ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
        EXPECT_EQ(PixelsOf(canvas), (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
        n.depth = 1;
        n.width = 10;
        // Ten pixels need two bytes. The second bit of the second byte is pixel 9, the last one of
        // the row.
        n.rows = {Literal({0b10100000, 0b01000000})};
        ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
        Bytes expected;
        for (int bit : {1, 0, 1, 0, 0, 0, 0, 0, 0, 1})
            expected.insert(expected.end(), {uint8_t(bit ? 0 : 255), uint8_t(bit ? 0 : 255), uint8_t(bit ? 0 : 255), 255});
        EXPECT_EQ(PixelsOf(canvas), expected);
    }
}

TEST(PexaNativeCanvasConverter, WideRunsFillLongRowsFromFewBytes)
{
    // One run of 16-bit elements repeats a pixel 1000 times: 2000 bytes from 4.
    Native n;
    n.depth = 16;
    n.element = 1;
    n.width = 1000;
    n.rowBytes = 2000;
    n.height = 2;
    n.mode = -1;
    // A repeat header is 1 minus the count: -999, or 0xFC19 in 16 bits, written low byte first as
    // 0x19, 0xFC.
    const uint16_t count = uint16_t(1 - 1000);
    n.rows = {Bytes{uint8_t(count), uint8_t(count >> 8), 0x7C, 0x00}, Bytes{uint8_t(count), uint8_t(count >> 8), 0x00, 0x1F}};
    PexaCanvas canvas;
    ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
    const Bytes pixels = PixelsOf(canvas);
    ASSERT_EQ(pixels.size(), 8000u);
    // Bytes 3996 to 3999 are pixel 999, the end of the first row, so the run must have filled the
    // row completely.
    EXPECT_EQ(Bytes(pixels.begin() + 3996, pixels.begin() + 4000), (Bytes{248, 0, 0, 255}));
    EXPECT_EQ(Bytes(pixels.end() - 4, pixels.end()), (Bytes{0, 0, 248, 255}));
}

TEST(PexaNativeCanvasConverter, TransparentColourOrValue)
{
    PexaCanvas canvas;
    Native n;
    n.width = 3;
    n.rowBytes = 3;
    n.transparent = true;
    n.hasPalette = true;
    // Entries 1 and 3 have the same colour. Only the first match becomes transparent, so index 3
    // stays opaque.
    n.palette = {{1, 1, 1}, {2, 2, 2}, {0x0303, 0x0303, 0x0303}, {2, 2, 2}};
    n.mode = 0;
    n.tr = n.tg = n.tb = 2;  // the first entry of that colour is index 1
    n.rows = {Literal({1, 3, 2})};
    ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{2, 2, 2, 0, 2, 2, 2, 255, 3, 3, 3, 255}));

    n.mode = 1;
    // In this mode the number is a palette index, not a colour, so index 2 turns transparent and
    // index 1 is opaque again.
    n.value = 2;
    ASSERT_EQ(ReadCanvas(Build(n), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{2, 2, 2, 255, 2, 2, 2, 255, 3, 3, 3, 0}));

    // 16 bits: the colour as 5-5-5.
    Native w;
    w.depth = 16;
    w.width = 2;
    w.rowBytes = 4;
    w.transparent = true;
    w.mode = 0;
    // Full red becomes 31 << 10 = 0x7C00, the value of the first pixel.
    w.tr = 0xFFFF;
    w.tg = 0;
    w.tb = 0;
    w.rows = {Literal({0x7C, 0x00, 0x00, 0x1F})};
    ASSERT_EQ(ReadCanvas(Build(w), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{248, 0, 0, 0, 0, 0, 248, 255}));
}

TEST(PexaNativeCanvasConverter, SizesFromTheFileAreBounded)
{
    Native good;
    good.width = 2;
    good.height = 2;
    good.rowBytes = 2;
    good.mode = -1;
    good.rows = {Literal({0, 0}), Literal({0, 0})};
    ASSERT_EQ(ReadCanvas(Build(good), *std::make_unique<PexaCanvas>()), -1);

    struct Case {
        const char* name;
        Native data;
        int32_t code;
    };
    std::vector<Case> cases;
    // Each case starts from a copy of the good file and changes one aspect, so a refusal can be
    // put down to that change.
    auto add = [&](const char* name, auto change, int32_t code = kPexaErrBadFormat) {
        Native n = good;
        change(n);
        cases.push_back({name, n, code});
    };
    add("palette count above 256", [](Native& n) {
        n.hasPalette = true;
        // All 300 entries are really present, so the count itself must be refused and not a lack
        // of data.
        n.palette.assign(300, {1, 2, 3});
    });
    add("negative palette count", [](Native& n) {
        n.hasPalette = true;
        n.paletteCount = -5;
    });
    add("row bytes too short for the width", [](Native& n) { n.rowBytes = 1; });
    add("row bytes too short at depth 32", [](Native& n) {
        n.depth = 32;
        n.rowBytes = 7;
    });
    add("packed size beyond the data", [](Native& n) { n.packedSize = 0x7FFFFFF0; });
    add("negative packed size", [](Native& n) { n.packedSize = -1; });
    // The row length suits the width, so that check passes. What cannot work is the amount: 60000
    // rows need 120000 bytes for their length fields alone, and the file has a handful.
    add("rows the data cannot fill", [](Native& n) {
        n.width = 60000;
        n.height = 60000;
        n.rowBytes = 60000;
    });
    // The header 1 promises two bytes but only one follows in the row.
    add("row that runs out of input", [](Native& n) { n.rows = {Literal({0, 0}), Bytes{1, 7}}; });
    add("run element size 3", [](Native& n) { n.element = 3; });
    add("depth 2", [](Native& n) { n.depth = 2; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        EXPECT_EQ(ReadCanvas(Build(c.data), canvas), c.code);
    }

    Bytes wrongTag = Build(good);
    // Offset 8 is the first letter of the second tag, after the first tag and a 32-bit number.
    wrongTag[8] = 'Q';
    Bytes wrongPalette;
    {
        Native n = good;
        n.hasPalette = true;
        n.palette = {{1, 1, 1}};
        wrongPalette = Build(n);
        wrongPalette[26] = 'X';  // the palette tag follows the 24 header bytes and the flag
    }
    for (const Bytes& bytes : {wrongTag, wrongPalette}) {
        PexaCanvas canvas;
        EXPECT_EQ(ReadCanvas(bytes, canvas), kPexaErrBadFormat);
    }
}

TEST(PexaColorConversion, PackedForms)
{
    const PexaRGBColor c{0xFFFF, 0x8080, 0x0101, 0};
    EXPECT_EQ(PexaColorTo888(c), 0xFF8001u);
    EXPECT_EQ(PexaColorToColorRef(c), 0x0180FFu);
    // Green comes out as 15 although the top five bits of 0x8080 are 16. This fits scaling, since
    // 0x8080 * 31 / 65535 is about 15.6 and is cut down, so a plain shift would not do here.
    EXPECT_EQ(PexaColorTo555(c), uint16_t((31 << 10) | (15 << 5) | 0));
    EXPECT_EQ(PexaColorTo555(PexaRGBColor{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), 0x7FFF);
}
