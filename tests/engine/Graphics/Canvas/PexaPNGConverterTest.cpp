#include "engine/Graphics/Canvas/PexaPNGConverter.h"

#include "engine/Compression/PexaCRC32.h"
#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace canvastest;

namespace {

struct Form {
    int colorType;
    int depth;
};

// Every colour type and depth the reader takes.
const Form kForms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                       {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                        PNG_ALL_FILTERS};

// Smooth gradients with noise, so that every filter has something to predict.
PngImage MakeImage(Form form, uint32_t width, uint32_t height, uint32_t seed)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = form.colorType;
    image.depth = form.depth;
    const size_t rowBytes = RowBytes(image);
    image.rows = RandomBytes(rowBytes * height, seed);
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            if ((i + y) % 3 != 0)
                image.rows[y * rowBytes + i] = uint8_t(i * 7 + y * 3 + (image.rows[y * rowBytes + i] & 7));
    if (form.colorType == 3) {
        // Indexes stay inside the palette.
        const int entries = 1 << form.depth;
        for (int i = 0; i < entries; ++i)
            image.palette.push_back(png_color{uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 5)});
    }
    return image;
}

int32_t Decode(const Bytes& file, PexaCanvas& canvas)
{
    return ReadCanvas(file, canvas);
}

Bytes Chunk(const char* type, const Bytes& data)
{
    Bytes out;
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (i * 8)));
    };
    be32(uint32_t(data.size()));
    size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(PexaCRC32(out.data() + at, int32_t(data.size() + 4)));
    return out;
}

Bytes Header(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0)
{
    Bytes d = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24),
               uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), depth, type, 0, 0, interlace};
    return Chunk("IHDR", d);
}

// A PNG file by hand: signature, IHDR, then the given chunks, then IEND.
Bytes File(const Bytes& header, const std::vector<Bytes>& chunks)
{
    Bytes out;
    out.reserve(8 + header.size());
    for (uint8_t b : {137, 80, 78, 71, 13, 10, 26, 10})
        out.push_back(b);
    out.insert(out.end(), header.begin(), header.end());
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    Bytes end = Chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes Deflate(const Bytes& raw)
{
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 6);
    out.resize(n);
    return out;
}

}  // namespace

// Every form, every row filter (alone and mixed by libpng's choice), the image data split over
// many small IDAT chunks: the reader gives exactly what libpng gives.
TEST(PexaPNGConverter, MatchesLibpngForEveryFormAndFilter)
{
    uint32_t seed = 1;
    for (const Form& form : kForms) {
        for (int filters : kFilters) {
            for (size_t idat : {size_t(8192), size_t(37)}) {
                // Odd widths leave partial bytes at the end of low-depth rows.
                PngImage image = MakeImage(form, 13 + seed % 5, 9, seed);
                ++seed;
                Bytes file = EncodePng(image, filters, idat);
                uint32_t w = 0, h = 0;
                Bytes expected;
                ASSERT_TRUE(DecodePngRGBA(file, w, h, expected));
                PexaCanvas canvas;
                SCOPED_TRACE("type " + std::to_string(form.colorType) + " depth " + std::to_string(form.depth) +
                             " filters " + std::to_string(filters) + " idat " + std::to_string(idat));
                ASSERT_EQ(Decode(file, canvas), -1);
                ASSERT_EQ(uint32_t(canvas.GetWidth()), w);
                ASSERT_EQ(uint32_t(canvas.GetHeight()), h);
                EXPECT_EQ(PixelsOf(canvas), expected);
            }
        }
    }
}

TEST(PexaPNGConverter, SplitDataAcrossManyChunksIncludingEmptyOnes)
{
    PngImage image = MakeImage({6, 8}, 40, 30, 99);
    Bytes raw;
    for (uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(uint8_t(y % 5));  // cycle through the filters on unfiltered data
        raw.insert(raw.end(), image.rows.begin() + y * 160, image.rows.begin() + (y + 1) * 160);
    }
    // The bytes of a row filtered with type t decode to whatever reversing t gives; libpng
    // says what that is.
    Bytes z = Deflate(raw);
    std::vector<Bytes> chunks;
    for (size_t i = 0; i < z.size(); i += 7) {
        chunks.push_back(Chunk("IDAT", Bytes(z.begin() + i, z.begin() + std::min(z.size(), i + 7))));
        if (i % 3 == 0)
            chunks.push_back(Chunk("IDAT", {}));
    }
    Bytes file = File(Header(40, 30, 8, 6), chunks);
    uint32_t w, h;
    Bytes expected;
    ASSERT_TRUE(DecodePngRGBA(file, w, h, expected));
    PexaCanvas canvas;
    ASSERT_EQ(Decode(file, canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), expected);
}

TEST(PexaPNGConverter, SixteenBitSamplesKeepTheirHighByte)
{
    // One 16-bit RGB pixel 0x1234 0x5678 0x9ABC.
    Bytes raw = {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    Bytes file = File(Header(1, 1, 16, 2), {Chunk("IDAT", Deflate(raw))});
    PexaCanvas canvas;
    ASSERT_EQ(Decode(file, canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{0x12, 0x56, 0x9A, 255}));
}

TEST(PexaPNGConverter, LowDepthGreyIsGreyNotPaletteIndexes)
{
    // 1-bit grey: 0 is black, 1 is white, whatever no PLTE chunk says.
    Bytes raw = {0, 0b01000000};
    Bytes file = File(Header(2, 1, 1, 0), {Chunk("IDAT", Deflate(raw))});
    PexaCanvas canvas;
    ASSERT_EQ(Decode(file, canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(PexaPNGConverter, RefusesWhatItCannotDecodeAndLeavesTheCanvasEmpty)
{
    const Bytes good = Deflate(Bytes{0, 1, 2, 3, 4});
    Bytes truncatedData = Deflate(Bytes(4 * 5, 0));
    truncatedData.resize(truncatedData.size() / 2);
    Bytes corrupt = good;
    corrupt[3] ^= 0x55;
    struct Case {
        const char* name;
        Bytes file;
        int32_t code;
    };
    PngImage image = MakeImage({2, 8}, 8, 8, 5);
    const Case cases[] = {
        {"interlaced", EncodePng(image, PNG_FILTER_NONE, 8192, true), kPexaErrBadFormat},
        {"unknown row filter", File(Header(1, 1, 8, 6), {Chunk("IDAT", Deflate(Bytes{5, 1, 2, 3, 4}))}),
         kPexaErrBadFormat},
        {"too little image data", File(Header(1, 5, 8, 6), {Chunk("IDAT", Deflate(Bytes{0, 1, 2, 3, 4}))}),
         kPexaErrBadFormat},
        {"stream cut short", File(Header(1, 4, 8, 6), {Chunk("IDAT", truncatedData)}), kPexaErrBadFormat},
        {"damaged zlib data", File(Header(1, 1, 8, 6), {Chunk("IDAT", corrupt)}), kPexaErrBadFormat},
        {"depth not allowed for the type", File(Header(1, 1, 4, 2), {Chunk("IDAT", good)}), kPexaErrBadFormat},
        {"unknown colour type", File(Header(1, 1, 8, 5), {Chunk("IDAT", good)}), kPexaErrBadFormat},
        {"zero width", File(Header(0, 1, 8, 6), {}), kPexaErrBadFormat},
        {"IDAT before IHDR", File(Chunk("IDAT", good), {}), kPexaErrBadFormat},
        {"chunk length above 2^31", File(Header(1, 1, 8, 6), {Bytes{0x80, 0, 0, 0, 'I', 'D', 'A', 'T'}}),
         kPexaErrBadFormat},
        {"too many pixels", File(Header(0x7FFFFFFF, 0x7FFFFFFF, 8, 6), {Chunk("IDAT", good)}),
         kPexaErrOutOfMemory},
        {"bad signature tail", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 11}, kPexaErrBadFormat},
        {"no reader for PNH", Bytes{0x89, 'P', 'N', 'H', 13, 10, 26, 10}, kPexaErrBadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        EXPECT_EQ(Decode(c.file, canvas), c.code);
        EXPECT_EQ(canvas.GetWidth(), 0);
        EXPECT_EQ(canvas.GetHeight(), 0);
    }
}

TEST(PexaPNGConverter, NoImageDataLeavesTheCanvasEmptyWithoutError)
{
    PexaCanvas canvas;
    EXPECT_EQ(Decode(File(Header(3, 3, 8, 6), {Chunk("tEXt", Bytes{'a', 0, 'b'})}), canvas), -1);
    EXPECT_EQ(canvas.GetWidth(), 0);
}

TEST(PexaPNGConverter, PaletteImagesAreOpaqueAndShortPalettesAreCut)
{
    // A PLTE of 2 entries and a stray byte; tRNS is skipped.
    Bytes plte = {10, 20, 30, 40, 50, 60, 99};
    Bytes raw = {0, 1, 0};
    Bytes file = File(Header(2, 1, 8, 3), {Chunk("PLTE", plte), Chunk("tRNS", Bytes{0, 0}), Chunk("IDAT", Deflate(raw))});
    PexaCanvas canvas;
    ASSERT_EQ(Decode(file, canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{40, 50, 60, 255, 10, 20, 30, 255}));
}

// Files written by an encoder of our own from the format's description (every filter in turn,
// image data in 9-byte IDAT chunks, 16-bit grey with alpha, 2-bit palette, 1-bit grey).
TEST(PexaPNGConverter, FixtureFilesMatchLibpng)
{
    for (const char* name :
         {"rgba8_all_filters.png", "rgb8_split_idat.png", "grey_alpha16.png", "palette2.png", "grey1.png"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(TRN2_TEST_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in.good());
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t w, h;
        Bytes expected;
        ASSERT_TRUE(DecodePngRGBA(file, w, h, expected));
        PexaCanvas canvas;
        ASSERT_EQ(Decode(file, canvas), -1);
        ASSERT_EQ(uint32_t(canvas.GetWidth()), w);
        EXPECT_EQ(PixelsOf(canvas), expected);
    }
}

// Image data that a whole-buffer inflate cannot take whole still reads exactly as a row-by-row
// inflate reads it: the rows come from the start of the stream and what follows them is never
// looked at.
TEST(PexaPNGConverter, ImageDataReadsUpToItsLastRowWhateverFollows)
{
    const Bytes rows = {0, 10, 20, 30, 40, 0, 50, 60, 70, 80};  // two rows of one RGBA pixel
    // A stream flushed but never finished: the rows, then no end and no checksum.
    Bytes unfinished(64);
    {
        z_stream zs{};
        deflateInit(&zs, 6);
        zs.next_in = const_cast<Bytef*>(rows.data());
        zs.avail_in = uInt(rows.size());
        zs.next_out = unfinished.data();
        zs.avail_out = uInt(unfinished.size());
        deflate(&zs, Z_SYNC_FLUSH);
        unfinished.resize(zs.total_out);
        deflateEnd(&zs);
    }
    Bytes longer = rows;
    longer.insert(longer.end(), {0, 1, 2, 3, 4, 0, 5, 6, 7, 8});
    Bytes trailing = Deflate(rows);
    trailing.insert(trailing.end(), {9, 9, 9});
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"a stream without its end", unfinished},
        {"data going on past the image", Deflate(longer)},
        {"bytes after the stream", trailing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        // Split over two IDAT chunks, as a writer may.
        const size_t half = c.data.size() / 2;
        ASSERT_EQ(Decode(File(Header(1, 2, 8, 6), {Chunk("IDAT", Bytes(c.data.begin(), c.data.begin() + long(half))),
                                                    Chunk("IDAT", Bytes(c.data.begin() + long(half), c.data.end()))}),
                         canvas),
                  -1);  // no error
        ASSERT_EQ(canvas.GetWidth(), 1);
        ASSERT_EQ(canvas.GetHeight(), 2);
        canvas.Lock(kPexaLockRead);
        const uint8_t* p = canvas.GetPixels();
        EXPECT_EQ(Bytes(p, p + 8), (Bytes{10, 20, 30, 40, 50, 60, 70, 80}));
        canvas.Unlock();
    }
    // A file cut short after its image data still fails, as it did when the chunks after the
    // image were read.
    Bytes cut = File(Header(1, 2, 8, 6), {Chunk("IDAT", Deflate(rows))});
    cut.resize(cut.size() - 6);
    PexaCanvas canvas;
    EXPECT_EQ(Decode(cut, canvas), kPexaErrOutOfRange);
}
