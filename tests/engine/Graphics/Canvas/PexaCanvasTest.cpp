/*
 * Drives a canvas through sizing, locking, drawing, chunk data, picture import, PNG and BMP export
 * and storage in a database, and compares the result with bytes worked out in the test. SetPixels
 * and PixelsOf move raw RGBA bytes in and out, four per pixel, while WriteChunk and ReadCanvas do
 * the same for the stored form. ReadCanvas gives -1 on success and otherwise the error code, and
 * ErrorCode turns a failing call into its code. The drawing tests run the same pixel routine on a
 * plain byte array as a model. The database test relies on the class registry, which is shared
 * state, and on each database being destroyed before the next one opens the same stream.
 */
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include "engine/Engines/PexaCanvasImplementation.h"
#include "engine/Engines/PexaEngine.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"
#include "tests/engine/Graphics/Canvas/GifTestEncoder.h"

#include <zlib.h>

using namespace canvastest;

namespace {

// A texture stand-in: counts what the canvas tells it and reports a memory size.
class CountingTexture : public PexaCanvasImplementation {
public:
    // The tests create this with plain new and hold no owner for it: the canvas it is attached to
    // deletes it, and that is what the counter measures.
    CountingTexture(PexaEngine* engine, PexaCanvas* canvas, int* deleted)
        : PexaCanvasImplementation(engine, canvas), fDeleted(deleted)
    {
    }
    // The count is kept outside the object because the object no longer exists when the test reads
    // it.
    ~CountingTexture() override { ++*fDeleted; }
    void MasterChanged() override { ++changes; }
    int32_t GetMemorySize() override { return 1000; }
    int changes = 0;

private:
    int* fDeleted;
};

// Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not land in
// the sign bit of an int. There is no bounds check: at + 3 must lie inside b. Bytes 0, 0, 0, 3
// give 3.
uint32_t BE32At(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Same precondition as BE32At with the byte order reversed, for the BMP fields: bytes 102, 0, 0, 0
// give 102.
uint32_t LE32At(const Bytes& b, size_t at)
{
    return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

Bytes Pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return {r, g, b, a};
}

// A fresh stream holds nothing but the class data, so offset 0 of the result is the first byte of
// the canvas tag.
Bytes WriteChunk(PexaCanvas& canvas)
{
    PexaMemoryStream stream;
    canvas.WriteClassData(stream);
    return ContentOf(stream);
}

}  // namespace

TEST(PexaCanvas, NewCanvasIsEmpty)
{
    std::unique_ptr<PexaDBObject> object(PexaCanvas::Create());
    // Create hands out the database base type. The unique_ptr keeps ownership and this pointer
    // only borrows the object.
    auto* canvas = dynamic_cast<PexaCanvas*>(object.get());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetClassID(), PexaFourCC("Canv"));
    EXPECT_EQ(canvas->GetWidth(), 0);
    EXPECT_EQ(canvas->GetHeight(), 0);
    EXPECT_EQ(canvas->GetPixels(), nullptr);
    EXPECT_EQ(canvas->GetTextureFormat(), 0xFFFFFFFFu);
    EXPECT_EQ(canvas->GetTextureFilterMode(), 0);
    EXPECT_EQ(canvas->GetCompressionLevel(), 6);
    // 116 is the fixed share of the memory size. The later checks add four bytes per pixel and
    // 1000 for a CountingTexture.
    EXPECT_EQ(canvas->GetMemorySize(), 116);
}

TEST(PexaCanvas, SizingWithoutSourceGivesClearedPixels)
{
    PexaCanvas canvas;
    // Start from a non-zero 3x3 block (36 bytes), so that any old pixel surviving the resize would
    // show up among the zeros.
    SetPixels(canvas, 3, 3, Bytes(36, 0xAB));
    canvas.SetSize(4, 2, nullptr);
    EXPECT_EQ(PixelsOf(canvas), Bytes(32, 0));
    EXPECT_EQ(canvas.GetMemorySize(), 32 + 116);

    // Released pixels keep the size and come back at the next first lock.
    canvas.ReleasePixels();
    EXPECT_TRUE(canvas.ArePixelsReleased());
    EXPECT_EQ(canvas.GetMemorySize(), 116);
    EXPECT_EQ(PixelsOf(canvas).size(), 32u);
    EXPECT_FALSE(canvas.ArePixelsReleased());

    // 65536 * 65536 * 4 is 2^34. In 32 bits the product wraps to 0, which would pass for an empty
    // canvas, so the size has to be judged before it is cut down.
    EXPECT_EQ(ErrorCode([&] { canvas.SetSize(65536, 65536, nullptr); }), kPexaErrOutOfMemory);
    // A negative side is a bad argument and has its own code, apart from a size that is merely too
    // large.
    EXPECT_EQ(ErrorCode([&] { canvas.SetSize(-1, 2, nullptr); }), kPexaErrInvalidParameter);
}

TEST(PexaCanvas, SizingWithSourceStretchesItOverTheNewSize)
{
    PexaCanvas source;
    // Four distinct pixels make it visible which source pixel each target pixel came from.
    Bytes a = Pixel(1, 2, 3, 4), b = Pixel(5, 6, 7, 8), c = Pixel(9, 10, 11, 12), d = Pixel(13, 14, 15, 16);
    Bytes two;
    for (const Bytes* p : {&a, &b, &c, &d})
        two.insert(two.end(), p->begin(), p->end());
    SetPixels(source, 2, 2, two);
    PexaCanvas canvas;
    canvas.SetSize(4, 4, &source);
    Bytes expected;
    // Each source pixel becomes a 2x2 block without blending: the upper two rows are a a b b, the
    // lower two c c d d. The pointer comparison picks the right-hand pixel that belongs to the
    // row.
    for (const Bytes* row : {&a, &a, &c, &c}) {
        const Bytes& right = row == &a ? b : d;
        for (const Bytes* p : {row, row, &right, &right})
            expected.insert(expected.end(), p->begin(), p->end());
    }
    EXPECT_EQ(PixelsOf(canvas), expected);
}

TEST(PexaCanvas, LocksNotifyTexturesOnceAndChangesDropThem)
{
    PexaEngine engine(1, nullptr);
    PexaCanvas canvas;
    canvas.SetSize(2, 2, nullptr);
    int deleted = 0;
    auto* texture = new CountingTexture(&engine, &canvas, &deleted);
    // 2 * 2 * 4 = 16 pixel bytes, the fixed 116, and the 1000 reported by the texture.
    EXPECT_EQ(canvas.GetMemorySize(), 16 + 116 + 1000);

    canvas.Lock(kPexaLockRead);
    EXPECT_NE(canvas.GetPixels(), nullptr);
    // The write lock is nested in a read lock. The inner Unlock must stay quiet, and the write has
    // to be remembered until the count drops to zero, when the texture hears of it once.
    canvas.Lock(kPexaLockWrite);
    canvas.Unlock();
    EXPECT_EQ(texture->changes, 0);
    canvas.Unlock();
    EXPECT_EQ(texture->changes, 1);
    EXPECT_EQ(canvas.GetPixels(), nullptr);
    // A lock taken only for reading leaves the count of changes at 1.
    canvas.Lock(kPexaLockRead);
    canvas.Unlock();
    EXPECT_EQ(texture->changes, 1);
    // An Unlock without a matching Lock is reported as an error and does not take the count below
    // zero.
    EXPECT_EQ(ErrorCode([&] { canvas.Unlock(); }), kPexaErrCheckStringField);

    // Drawing is a write.
    canvas.FillRect(PexaRGBColor{0xFF00, 0, 0, 0xFF00}, nullptr, 1, 0, kPexaChannelMaskAll);
    EXPECT_EQ(texture->changes, 2);

    // This is the value a new canvas already has, so nothing changes and the texture stays. The
    // next call passes a different value and drops it.
    canvas.SetTextureFormat(0xFFFFFFFF);
    EXPECT_EQ(deleted, 0);
    canvas.SetTextureFormat(16);
    // From here on the texture pointer is dangling and must not be used, which is why new textures
    // are made below.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(canvas.GetTextureFormat(), 16u);

    // Every call under test deletes the attached texture, so each step needs a new one.
    new CountingTexture(&engine, &canvas, &deleted);
    canvas.SetSize(1, 1, nullptr);
    EXPECT_EQ(deleted, 2);
    new CountingTexture(&engine, &canvas, &deleted);
    canvas.Clear();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(canvas.GetWidth(), 0);
    // This texture belongs to the outer canvas and must outlive the inner one: the count goes from
    // 3 to 4, not to 5.
    new CountingTexture(&engine, &canvas, &deleted);
    {
        PexaCanvas doomed;
        new CountingTexture(&engine, &doomed, &deleted);
    }
    EXPECT_EQ(deleted, 4);
}

TEST(PexaCanvas, SurfaceOperationsDrawThroughThePixelRoutines)
{
    PexaCanvas source;
    Bytes srcPixels = RandomBytes(4 * 4 * 4, 11);
    SetPixels(source, 4, 4, srcPixels);
    PexaCanvas canvas;
    const Bytes base = RandomBytes(10 * 10 * 4, 12);
    // Each case pairs a canvas call with the pixel routine expected behind it. Both start from the
    // same base bytes, so any difference comes from the arguments the canvas passes on.
    struct Case {
        const char* name;
        std::function<void(PexaCanvas&)> draw;
        std::function<void(uint8_t*)> model;
    };
    const PexaRect part{1, 1, 3, 4};
    const PexaRect target{2, 2, 9, 7};
    // The rectangle starts left of the canvas and reaches below its ten rows, so the cases that
    // use it cover clipping as well.
    const PexaRect fill{-3, 4, 5, 20};
    // The canvas takes 16 bits per channel and the routines take 8. The models expect the high
    // byte without rounding: 0x1234 becomes 0x12, and 0x80FF becomes 0x80, not 0x81.
    const Case cases[] = {
        {"whole, clipped", [&](PexaCanvas& c) { c.DrawWhole(&source, -2, -3, 6, 7, kPexaChannelMaskAll); },
         [&](uint8_t* d) { PexaPixelDrawCanvas(srcPixels.data(), 4, 4, d, 10, 10, -2, -3, 6, 7, kPexaChannelMaskAll); }},
        {"part", [&](PexaCanvas& c) { c.DrawPart(&source, part, 7, 8, 1, 0, 0xFF00FF00); },
         [&](uint8_t* d) { PexaPixelDrawRect(srcPixels.data(), 4, 4, d, 10, 10, part, 7, 8, 1, 0, 0xFF00FF00); }},
        {"stretched", [&](PexaCanvas& c) { c.DrawStretched(&source, target, 3, 5, kPexaChannelMaskAll); },
         [&](uint8_t* d) { PexaPixelDrawStretchedWhole(srcPixels.data(), 4, 4, d, 10, 10, target, 3, 5, kPexaChannelMaskAll); }},
        {"part stretched", [&](PexaCanvas& c) { c.DrawPartStretched(&source, part, target, 1, 0, kPexaChannelMaskAll); },
         [&](uint8_t* d) { PexaPixelDrawStretched(srcPixels.data(), 4, 4, d, 10, 10, part, target, 1, 0, kPexaChannelMaskAll); }},
        {"fill", [&](PexaCanvas& c) { c.FillRect(PexaRGBColor{0x1234, 0x5678, 0x9ABC, 0x80FF}, &fill, 6, 7, kPexaChannelMaskAll); },
         [&](uint8_t* d) { PexaPixelFillRect(PexaPackPixel(0x12, 0x56, 0x9A, 0x80), d, 10, 10, &fill, 6, 7, kPexaChannelMaskAll); }},
        {"set alpha", [&](PexaCanvas& c) { c.SetAlpha(0x1FF, &fill); },
         [&](uint8_t* d) { PexaPixelSetAlpha(0x1FF, d, 10, 10, &fill); }},
        {"line", [&](PexaCanvas& c) { c.DrawLine(PexaRGBColor{0xFFFF, 0, 0x8000, 0x4000}, -5, 3, 12, 8, 6, 7); },
         [&](uint8_t* d) {
             // The line runs from x = -5 to x = 12 on a canvas ten pixels wide. The routine gets a
             // row length but no height, so the clip rectangle has to carry the bounds of the
             // canvas.
             const PexaRect clip{0, 0, 10, 10};
             PexaPixelDrawLine(d, 10, -5, 3, 12, 8, PexaPackPixel(255, 0, 128, 64), &clip, 6, 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset the pixels for every case, otherwise a case would draw on the result of the one
        // before and no longer match its model.
        SetPixels(canvas, 10, 10, base);
        c.draw(canvas);
        Bytes expected = base;
        c.model(expected.data());
        EXPECT_EQ(PixelsOf(canvas), expected);
        // Drawing locks the surfaces itself, and both counts must be back at zero afterwards.
        EXPECT_EQ(source.GetLockCount(), 0);
        EXPECT_EQ(canvas.GetLockCount(), 0);
    }
}

TEST(PexaCanvas, OutlinesAndBevels)
{
    PexaCanvas canvas;
    canvas.SetSize(1, 1, nullptr);
    // Four one-pixel lines on the same pixel, each adding a quarter.
    canvas.FrameRect(PexaRGBColor{0x3000, 0x3000, 0x3000, 0x3000}, PexaRect{0, 0, 1, 1}, 1, 1);
    EXPECT_EQ(PixelsOf(canvas), Bytes(4, 0x30 * 4));

    canvas.SetSize(4, 3, nullptr);
    const PexaRGBColor light{0xFFFF, 0, 0, 0xFFFF}, dark{0, 0xFFFF, 0, 0xFFFF}, inside{0, 0, 0xFFFF, 0xFFFF};
    // With false the box looks raised. One pixel of border on a 4x3 box leaves two inside pixels
    // in the middle row.
    canvas.DrawBevelBox(PexaRect{0, 0, 4, 3}, false, light, dark, inside, 1, 0);
    const Bytes L = Pixel(255, 0, 0, 255), D = Pixel(0, 255, 0, 255), I = Pixel(0, 0, 255, 255);
    auto rows = [](std::initializer_list<const Bytes*> ps) {
        Bytes out;
        for (const Bytes* p : ps)
            out.insert(out.end(), p->begin(), p->end());
        return out;
    };
    // Top and left light; right and bottom dark (drawn after, so they win the corners).
    EXPECT_EQ(PixelsOf(canvas), rows({&L, &L, &L, &D, &L, &I, &I, &D, &D, &D, &D, &D}));
    // The overload for float colours, with 1.0 giving 255. With true the light and dark sides
    // trade places. The box covers the whole canvas, so nothing has to be cleared in between.
    canvas.DrawBevelBox(PexaRect{0, 0, 4, 3}, true, PexaFloatColor{1, 0, 0, 1}, PexaFloatColor{0, 1, 0, 1},
                        PexaFloatColor{0, 0, 1, 1}, 1, 0);
    EXPECT_EQ(PixelsOf(canvas), rows({&D, &D, &D, &L, &D, &I, &I, &L, &L, &L, &L, &L}));
}

TEST(PexaCanvas, ChunkDataRoundTrips)
{
    PexaCanvas canvas;
    const Bytes pixels = RandomBytes(3 * 2 * 4, 21);
    SetPixels(canvas, 3, 2, pixels);
    canvas.SetTextureFormat(0x01020304);
    canvas.SetTextureFilterMode(3);
    canvas.SetMagnificationFilter(1);
    Bytes chunk = WriteChunk(canvas);
    // 16 header bytes, 3 * 2 * 4 = 24 pixel bytes and 8 trailing bytes: a 32-bit texture format
    // and two 16-bit filter values.
    ASSERT_EQ(chunk.size(), 16 + 24 + 8u);
    EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 4), (Bytes{'p', 'x', 'c', '2'}));
    // The version number, which decides whether the trailing fields follow the pixels.
    EXPECT_EQ(BE32At(chunk, 4), 1u);
    EXPECT_EQ(BE32At(chunk, 8), 3u);
    EXPECT_EQ(BE32At(chunk, 12), 2u);
    EXPECT_EQ(Bytes(chunk.begin() + 16, chunk.begin() + 40), pixels);
    EXPECT_EQ(BE32At(chunk, 40), 0x01020304u);
    // The texture filter mode 3 and the magnification filter 1, each as a big-endian 16-bit value.
    EXPECT_EQ(Bytes(chunk.begin() + 44, chunk.end()), (Bytes{0, 3, 0, 1}));

    PexaCanvas back;
    ASSERT_EQ(ReadCanvas(chunk, back), -1);
    EXPECT_EQ(back.GetWidth(), 3);
    EXPECT_EQ(PixelsOf(back), pixels);
    EXPECT_EQ(back.GetTextureFormat(), 0x01020304u);
    EXPECT_EQ(back.GetTextureFilterMode(), 3);
    EXPECT_EQ(back.GetMagnificationFilter(), 1);

    // An empty canvas: the header and the three trailing fields.
    PexaCanvas empty;
    Bytes small = WriteChunk(empty);
    EXPECT_EQ(small.size(), 24u);
    // The target still holds the 3x2 picture, so this also shows that reading an empty canvas
    // replaces what was there.
    ASSERT_EQ(ReadCanvas(small, back), -1);
    EXPECT_EQ(back.GetWidth(), 0);

    // Version 0 ends after the pixels and leaves the texture fields alone.
    Bytes v0(chunk.begin(), chunk.begin() + 40);
    // The version is big-endian in bytes 4 to 7, so its low byte is the last one.
    v0[7] = 0;
    PexaCanvas old;
    ASSERT_EQ(ReadCanvas(v0, old), -1);
    EXPECT_EQ(PixelsOf(old), pixels);
    // The value of a new canvas, not the 0x01020304 of the canvas the bytes came from.
    EXPECT_EQ(old.GetTextureFormat(), 0xFFFFFFFFu);

    // Released pixels are written as a full block.
    canvas.ReleasePixels();
    EXPECT_EQ(WriteChunk(canvas).size(), chunk.size());
}

TEST(PexaCanvas, ChunkSizesAreCheckedAgainstTheData)
{
    // Builds a version 1 chunk with any size in its header and a separately chosen number of pixel
    // bytes, so the two can contradict each other. The cast to unsigned writes -1 as four 0xFF
    // bytes.
    auto header = [](int32_t w, int32_t h, size_t pixelBytes) {
        Bytes b = {'p', 'x', 'c', '2', 0, 0, 0, 1};
        for (int32_t v : {w, h})
            for (int i = 3; i >= 0; --i)
                b.push_back(uint8_t(uint32_t(v) >> (i * 8)));
        b.resize(b.size() + pixelBytes, 7);
        return b;
    };
    // 0x10000 squared times 4 is 2^34, whose low 32 bits are zero. 0x5C5C5C5C squared times 4 is
    // about 9.6e18, above the signed 64-bit limit of about 9.2e18. 100x100 needs 40000 bytes where
    // 64 are present. The 2x2 case has all 16 pixel bytes and fails only at the fields after them,
    // hence its different code.
    const struct {
        const char* name;
        Bytes data;
        int32_t code;
    } cases[] = {
        {"negative width", header(-1, 2, 64), kPexaErrBadFormat},
        {"negative height", header(2, -4, 64), kPexaErrBadFormat},
        {"block beyond 32 bits", header(0x10000, 0x10000, 64), kPexaErrBadFormat},
        {"width times height times 4 beyond 64 bits", header(0x5C5C5C5C, 0x5C5C5C5C, 64), kPexaErrBadFormat},
        {"more pixels than the chunk holds", header(100, 100, 64), kPexaErrBadFormat},
        {"pixels but no trailing fields", header(2, 2, 16), kPexaErrOutOfRange},
        {"unknown form", Bytes{'B', 'M', 0, 0, 0, 0}, kPexaErrBadFormat},
        {"shorter than a tag", Bytes{'p', 'x'}, kPexaErrOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        EXPECT_EQ(ReadCanvas(c.data, canvas), c.code);
        // 16 bytes is the block of the 2x2 case, the largest that the data can back. A refused
        // size must not leave a bigger block allocated.
        EXPECT_LE(canvas.GetMemorySize(), 116 + 16);
    }
}

TEST(PexaCanvas, PictureFormsAreReadThroughTheirReaders)
{
    GifPicture picture;
    picture.width = 2;
    picture.height = 1;
    // Four entries of three bytes. Indexes 1 and 3 pick 4, 5, 6 and 10, 11, 12, and the reader
    // adds an alpha of 255.
    picture.globalTable = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    picture.minimumCodeSize = 2;
    PexaCanvas canvas;
    // A new canvas already has level 6, so it is moved away first. Only then does the 6 below
    // prove that the import sets it.
    canvas.SetCompressionLevel(0);
    ASSERT_EQ(ReadCanvas(GifFile(picture, {1, 3}), canvas), -1);
    EXPECT_EQ(PixelsOf(canvas), (Bytes{4, 5, 6, 255, 10, 11, 12, 255}));
    EXPECT_EQ(canvas.GetCompressionLevel(), 6);

    // A failed read leaves the canvas empty.
    SetPixels(canvas, 1, 1, Bytes(4, 9));
    // The first three letters are right and only the fourth byte differs, so the whole tag has to
    // be compared.
    ASSERT_EQ(ReadCanvas(Bytes{'G', 'I', 'F', '7', 0, 0}, canvas), kPexaErrBadFormat);
    EXPECT_EQ(canvas.GetWidth(), 0);
}

TEST(PexaCanvas, ExportedPNGDecodesToTheCanvas)
{
    PexaCanvas canvas;
    const Bytes pixels = RandomBytes(3 * 2 * 4, 31);
    SetPixels(canvas, 3, 2, pixels);
    PexaMemoryStream stream;
    canvas.ExportPNG(stream);
    Bytes file = ContentOf(stream);

    uint32_t w, h;
    Bytes decoded;
    ASSERT_TRUE(DecodePngRGBA(file, w, h, decoded));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(decoded, pixels);

    // One IDAT whose data inflates to two rows of a filter byte 0 and 12 pixel bytes.
    ASSERT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{137, 80, 78, 71, 13, 10, 26, 10}));
    // The 8 signature bytes, then the header chunk: length 4, type 4, data 13 and checksum 4.
    // Finding IDAT at offset 33 means no other chunk stands between them.
    const size_t idat = 8 + 4 + 4 + 13 + 4;
    ASSERT_EQ(Bytes(file.begin() + idat + 4, file.begin() + idat + 8), (Bytes{'I', 'D', 'A', 'T'}));
    const uint32_t length = BE32At(file, idat);
    // Larger than the 26 bytes expected, so surplus data would show in rawLength. uncompress takes
    // the room available in that variable and returns the size used.
    Bytes raw(64);
    uLongf rawLength = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawLength, file.data() + idat + 8, length), Z_OK);
    ASSERT_EQ(rawLength, 26u);
    EXPECT_EQ(raw[0], 0);
    // Each row takes 13 bytes, so the filter byte of the second row is at offset 13 and its pixels
    // follow from 14.
    EXPECT_EQ(raw[13], 0);
    EXPECT_EQ(Bytes(raw.begin() + 14, raw.begin() + 26), Bytes(pixels.begin() + 12, pixels.end()));
    // 12 bytes frame the IDAT data and the empty end chunk takes another 12, which leaves no room
    // for further chunks.
    EXPECT_EQ(file.size(), idat + 12 + length + 12);

    // Our own reader takes the file back as well.
    PexaCanvas back;
    ASSERT_EQ(ReadCanvas(file, back), -1);
    EXPECT_EQ(PixelsOf(back), pixels);

    // Incompressible pixels still fit: the room is zlib's bound.
    PexaCanvas noisy;
    // Deflate keeps random data in stored blocks of 5 bytes overhead each: for this size,
    // more than the raw size + 100 bytes.
    SetPixels(noisy, 512, 256, RandomBytes(512 * 256 * 4, 32));
    PexaMemoryStream noisyStream;
    noisy.ExportPNG(noisyStream);
    // 256 rows of 2049 bytes go into the compressor, 524544 in all. The decoder overwrites w, h
    // and decoded from the first picture.
    ASSERT_TRUE(DecodePngRGBA(ContentOf(noisyStream), w, h, decoded));
    EXPECT_EQ(decoded, PixelsOf(noisy));
}

TEST(PexaCanvas, ExportedBMPLayout)
{
    PexaCanvas canvas;
    const Bytes pixels = RandomBytes(5 * 3 * 4, 41);
    SetPixels(canvas, 5, 3, pixels);
    PexaMemoryStream stream;
    canvas.ExportBMP(stream);
    Bytes file = ContentOf(stream);
    // A row of 5 * 3 = 15 bytes is padded to a multiple of four, 16. Three rows and 54 header
    // bytes make 102.
    ASSERT_EQ(file.size(), 102u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(LE32At(file, 2), 102u);
    EXPECT_EQ(LE32At(file, 6), 0u);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(LE32At(file, 10), 54u);
    EXPECT_EQ(LE32At(file, 14), 40u);
    EXPECT_EQ(LE32At(file, 18), 5u);
    // A positive height means that the rows are stored bottom up.
    EXPECT_EQ(LE32At(file, 22), 3u);
    // Two 16-bit fields read at once: one plane in the low half and 24 bits per pixel in the high
    // half.
    EXPECT_EQ(LE32At(file, 26), 1u | (24u << 16));
    EXPECT_EQ(LE32At(file, 30), 0u);
    EXPECT_EQ(LE32At(file, 34), 48u);
    EXPECT_EQ(LE32At(file, 38), 3780u);
    EXPECT_EQ(LE32At(file, 42), 3780u);
    EXPECT_EQ(LE32At(file, 46), 0u);
    EXPECT_EQ(LE32At(file, 50), 0u);
    for (int y = 0; y < 3; ++y) {
        const uint8_t* row = file.data() + 54 + y * 16;
        for (int x = 0; x < 5; ++x) {
            // File row 0 is canvas row 2. The channels are stored as blue, green, red, and alpha
            // is dropped.
            const uint8_t* p = pixels.data() + ((2 - y) * 5 + x) * 4;
            EXPECT_EQ(row[x * 3], p[2]);
            EXPECT_EQ(row[x * 3 + 1], p[1]);
            EXPECT_EQ(row[x * 3 + 2], p[0]);
        }
        EXPECT_EQ(row[15], 0);
    }
}

// Canvases live in resource databases: saved in the 'pxc2' form, found again by name, and a
// chunk imported as a picture file is converted on load and written back in the canvas form.
TEST(PexaCanvas, StoredInAResourceDatabase)
{
    // Registration is global to the process, so the test starts from an empty registry and empties
    // it again at the end.
    PexaDataBase::UnregisterAllClasses();
    PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
    PexaMemoryStream file;
    const Bytes pixels = RandomBytes(6 * 5 * 4, 51);
    GifPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.globalTable = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    picture.minimumCodeSize = 2;
    const Bytes gif = GifFile(picture, {0, 1, 2, 1});
    {
        // Each block has its own database on the same stream. Leaving the block destroys it, so
        // the next one has to find everything in the stream and not in memory.
        PexaDataBase db(&file);
        auto* canvas = dynamic_cast<PexaCanvas*>(db.GetOrCreateByName(kPexaCanvasClassID, "sprite"));
        ASSERT_NE(canvas, nullptr);
        SetPixels(*canvas, 6, 5, pixels);
        canvas->SetModified();
        // The canvas has an Unlock of its own that counts pixel locks and fails when none is held.
        // The cast picks the one of the database object, which matches GetOrCreateByName.
        static_cast<PexaDBObject*>(canvas)->Unlock();

        // The picture file goes into a chunk as it is.
        int32_t id = 0;
        // CreateChunk fills in the id, and the chunk must be selected by it before Write and
        // closed afterwards.
        db.GetStream().CreateChunk(kPexaCanvasClassID, "imported", &id);
        db.GetStream().SelectChunk(kPexaCanvasClassID, id);
        db.GetStream().Write(gif.data(), int32_t(gif.size()));
        db.GetStream().CloseCurrent();
    }
    {
        PexaDataBase db(&file);
        auto* canvas = dynamic_cast<PexaCanvas*>(db.GetOrCreateByName(kPexaCanvasClassID, "sprite"));
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(PixelsOf(*canvas), pixels);
        static_cast<PexaDBObject*>(canvas)->Unlock();

        auto* imported = dynamic_cast<PexaCanvas*>(db.GetOrCreateByName(kPexaCanvasClassID, "imported"));
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(PixelsOf(*imported), (Bytes{9, 8, 7, 255, 6, 5, 4, 255, 3, 2, 1, 255, 6, 5, 4, 255}));
        EXPECT_EQ(imported->GetCompressionLevel(), 6);
        // The pixels are left as they are. Marking the object is what gets it written back, now in
        // the canvas form.
        imported->SetModified();
        static_cast<PexaDBObject*>(imported)->Unlock();
    }
    {
        PexaDataBase db(&file);
        PexaFormattedStream& stream = db.GetStream();
        PexaFormattedStream::Chunk* chunk =
            stream.FindChunkByName(stream.FindClass(kPexaCanvasClassID), "imported");
        ASSERT_NE(chunk, nullptr);
        // The level the import gave the canvas has been carried over to its chunk.
        EXPECT_EQ(chunk->level, 6);
        stream.SelectChunk(kPexaCanvasClassID, chunk->id);
        uint8_t tag[4];
        stream.Read(tag, 4);
        // The chunk started as a GIF file, so finding the canvas tag here proves that it was
        // rewritten.
        EXPECT_EQ(Bytes(tag, tag + 4), (Bytes{'p', 'x', 'c', '2'}));
        stream.CloseCurrent();
    }
    PexaDataBase::UnregisterAllClasses();
}
