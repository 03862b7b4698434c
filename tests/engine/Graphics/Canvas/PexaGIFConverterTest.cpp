/*
 * Encodes small GIF pictures with GifFile, reads them through ReadCanvas and compares the pixels
 * with a palette lookup done in the test. Broken streams are put together code by code with
 * GifBits and wrapped by GifFileWithData, since an encoder fed with pixels would not produce them.
 * A successful read gives -1, and a failing one gives an error code and must leave the canvas
 * unlocked.
 */
#include "engine/Graphics/Canvas/PexaGIFConverter.h"

#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"
#include "tests/engine/Graphics/Canvas/GifTestEncoder.h"

using namespace canvastest;

namespace {

// Three bytes per entry, in the order red, green, blue that Expected reads them in.
std::vector<uint8_t> Palette(int entries, uint32_t seed)
{
    return RandomBytes(size_t(entries) * 3, seed);
}

// The pixels a palette lookup of the indices gives, all opaque.
Bytes Expected(const std::vector<uint8_t>& table, const std::vector<uint8_t>& indices)
{
    Bytes out;
    for (uint8_t i : indices)
        out.insert(out.end(), {table[i * 3], table[i * 3 + 1], table[i * 3 + 2], 255});
    return out;
}

}  // namespace

TEST(PexaGIFConverter, DecodesImagesOfEveryCodeSize)
{
    // From 2-colour images to 256 colours, large enough that the code width reaches 12 bits
    // and the table is cleared and rebuilt.
    for (int bits : {1, 2, 4, 8}) {
        // The small picture ends while codes are still short. The large one has 19200 pixels,
        // enough to fill the code table.
        for (auto [w, h] : {std::pair{5, 4}, std::pair{160, 120}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(w) + "x" + std::to_string(h));
            GifPicture picture;
            picture.width = uint16_t(w);
            picture.height = uint16_t(h);
            picture.globalTable = Palette(1 << bits, uint32_t(bits));
            // GIF does not allow a minimum code size below 2, so two-colour pictures use 2 as
            // well.
            picture.minimumCodeSize = std::max(2, bits);
            picture.comment = true;
            std::vector<uint8_t> indices = RandomBytes(size_t(w) * h, uint32_t(w + bits));
            // Three of every seven indexes are random and the others change slowly, so the data
            // has both new and repeated strings. For i = 10, 10 % 7 is 3, so the index is 10 / 5 =
            // 2 before the mask keeps it inside the table.
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint8_t((i % 7 < 3 ? indices[i] : i / 5) & ((1 << bits) - 1));
            PexaCanvas canvas;
            ASSERT_EQ(ReadCanvas(GifFile(picture, indices), canvas), -1);
            ASSERT_EQ(canvas.GetWidth(), w);
            ASSERT_EQ(canvas.GetHeight(), h);
            EXPECT_EQ(PixelsOf(canvas), Expected(picture.globalTable, indices));
        }
    }
}

TEST(PexaGIFConverter, TransparentBackgroundShowsWhereNoPixelWasDecoded)
{
    GifPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.globalTable = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    // Background and transparent index are the same, so pixels that no code reaches must come out
    // with alpha 0.
    picture.background = 1;
    picture.transparent = 1;
    picture.minimumCodeSize = 2;
    // Only the first two pixels are coded; the rest keep the transparent background.
    PexaCanvas canvas;
    ASSERT_EQ(ReadCanvas(GifFile(picture, {2, 1}), canvas), -1);
    // Index 2 is opaque. Index 1 is transparent whether it was decoded, as in the second pixel, or
    // left over from the background, as in the last four.
    EXPECT_EQ(PixelsOf(canvas), (Bytes{70, 80, 90, 255, 40, 50, 60, 0, 40, 50, 60, 0,  //
                                       40, 50, 60, 0, 40, 50, 60, 0, 40, 50, 60, 0}));
}

TEST(PexaGIFConverter, InterlacedRowsArriveInPassOrder)
{
    GifPicture picture;
    picture.width = 2;
    // Five rows are the fewest that give all four passes something to do: row 0, row 4, row 2,
    // then rows 1 and 3.
    picture.height = 5;
    picture.globalTable = Palette(8, 3);
    picture.interlaced = true;
    picture.minimumCodeSize = 3;
    // The coded rows carry indexes 0 to 4; they land on rows 0, 4, 2, 1, 3.
    std::vector<uint8_t> indices = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    PexaCanvas canvas;
    ASSERT_EQ(ReadCanvas(GifFile(picture, indices), canvas), -1);
    // Read from top to bottom, the rows hold the coded rows 0, 3, 2, 4 and 1.
    EXPECT_EQ(PixelsOf(canvas), Expected(picture.globalTable, {0, 0, 3, 3, 2, 2, 4, 4, 1, 1}));
}

TEST(PexaGIFConverter, LocalTableReplacesGlobalEntries)
{
    GifPicture picture;
    picture.width = 4;
    picture.height = 1;
    picture.globalTable = Palette(4, 4);
    picture.localTable = Palette(2, 5);
    picture.minimumCodeSize = 2;
    // The local table has only two entries, so indexes 0 and 1 come from it while 2 and 3 still
    // use the global table.
    std::vector<uint8_t> merged = picture.globalTable;
    std::copy(picture.localTable.begin(), picture.localTable.end(), merged.begin());
    PexaCanvas canvas;
    ASSERT_EQ(ReadCanvas(GifFile(picture, {0, 1, 2, 3}), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), Expected(merged, {0, 1, 2, 3}));
}

TEST(PexaGIFConverter, PixelsPastTheLastRowAreDropped)
{
    GifPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.globalTable = Palette(4, 6);
    picture.minimumCodeSize = 2;
    // 40 indexes for 4 pixels. The first differs from the rest, so surplus pixels that wrapped
    // round to the top would overwrite it and be noticed.
    std::vector<uint8_t> indices(40, 3);
    indices[0] = 1;
    PexaCanvas canvas;
    ASSERT_EQ(ReadCanvas(GifFile(picture, indices), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), Expected(picture.globalTable, {1, 3, 3, 3}));
}

TEST(PexaGIFConverter, EmptyImageDecodesToAnEmptyCanvas)
{
    GifPicture picture;
    picture.width = 0;
    picture.height = 7;
    picture.globalTable = Palette(4, 7);
    picture.minimumCodeSize = 2;
    PexaCanvas canvas;
    // Codes are present although there is no pixel to put them in, and the read must still
    // succeed.
    ASSERT_EQ(ReadCanvas(GifFile(picture, {1, 2, 3, 1, 2, 3}), canvas), -1);
    EXPECT_EQ(canvas.GetWidth() * canvas.GetHeight(), 0);
}

TEST(PexaGIFConverter, DamagedCodesFailWithBadFormatAndReleaseTheLock)
{
    GifPicture picture;
    picture.width = 4;
    picture.height = 4;
    picture.globalTable = Palette(4, 8);
    picture.minimumCodeSize = 2;
    // Packs pairs of code and bit width. With a minimum code size of 2, code 4 clears the table, 5
    // ends the data, 6 is the first free entry, and codes start 3 bits wide.
    auto coded = [](std::vector<std::pair<uint32_t, int>> codes) {
        GifBits bits;
        for (auto [code, width] : codes)
            bits.Put(code, width);
        return bits.Finish();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t code;
    };
    GifPicture wide = picture;
    wide.minimumCodeSize = 12;
    // A valid file that loses its last four bytes. The reader runs out of data, which has a
    // different code from data that is wrong.
    std::vector<uint8_t> truncated = GifFile(picture, std::vector<uint8_t>(16, 1));
    truncated.erase(truncated.end() - 4, truncated.end());
    // Codes of a table that is never cleared once full, as some writers make them: the table
    // would grow past its 4100 entries.
    std::vector<std::pair<uint32_t, int>> endless = {{4, 3}};
    {
        // Tracks the entry that the decoder adds next, to switch widths when it does. Once entry 7
        // is made, the last to fit 3 bits, the next code is 4 bits wide. The width stops at 12.
        uint32_t next = 6;
        int width = 3;
        endless.push_back({1, width});
        // The first code after a clear adds no entry and each later one adds one, so 4200 codes
        // starting at entry 6 run past 4100.
        for (int i = 0; i < 4200; ++i) {
            endless.push_back({1, width});
            if (next == (1u << width) - 1 && width < 12)
                ++width;
            ++next;
        }
    }
    // After a clear only the roots 0 to 3 can come first, so 6 is refused. After code 1 the next
    // free entry is 6, which a code may name before it exists, but 7 may not be named.
    const Case cases[] = {
        {"minimum code size 12", GifFile(wide, {1, 2}), kPexaErrBadFormat},
        {"first code not a root", GifFileWithData(picture, coded({{4, 3}, {6, 3}, {5, 3}})), kPexaErrBadFormat},
        {"code beyond the next free one", GifFileWithData(picture, coded({{4, 3}, {1, 3}, {7, 3}, {5, 3}})),
         kPexaErrBadFormat},
        {"table past its entries", GifFileWithData(picture, coded(endless)), kPexaErrBadFormat},
        {"file cut short", truncated, kPexaErrOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        EXPECT_EQ(ReadCanvas(c.file, canvas), c.code);
        // The error leaves the reader in the middle of its work, and the lock it took on the
        // canvas has to be released on that path too.
        EXPECT_EQ(canvas.GetLockCount(), 0);
    }
}

TEST(PexaGIFConverter, OnlyGIF8StartsTheReader)
{
    PexaCanvas canvas;
    EXPECT_EQ(ReadCanvas(Bytes{'G', 'I', 'F', '9', '9', 'a', 0, 0, 0, 0}, canvas), kPexaErrBadFormat);
    EXPECT_EQ(canvas.GetWidth(), 0);
}
