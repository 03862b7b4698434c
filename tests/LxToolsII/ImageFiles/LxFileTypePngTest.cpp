/*
 * Tests of reading and writing PNG files through LxFileTypePng, each in a scratch folder of its
 * own. For reading, MakePicture invents samples, WritePicture turns them into a file with libpng,
 * and Expected works out from the same samples, without the reader, the canvas bytes that must
 * arrive. Failure cases start from a good file or hand-built chunks and damage one thing, then
 * compare the status and what is left of a canvas filled beforehand. For writing, the output is
 * taken apart chunk by chunk and also read back, and failed writes must leave the old file and no
 * extra entries in the folder.
 */
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "tests/LxToolsII/SyncRecorder.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "platform/win32/Kernel32Paths.h"
#include "tests/engine/Graphics/Canvas/CanvasTestUtil.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using canvastest::Bytes;
using canvastest::PixelsOf;
using canvastest::SetPixels;
using canvastest::RandomBytes;

// A file that cannot be opened gives an empty result and no error, so a comparison with the
// expected bytes is what reveals a missing file.
Bytes Load(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file of the same name. The stream closes on return, so the bytes can be read by the
// next statement of the test.
void Save(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch folder of its own for every test.
class PngFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/trn2-pngXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        Kernel32AddFolderRoot(dir.string());  // its POSIX paths are taken beneath it
    }
    void TearDown() override { fs::remove_all(dir); }

    // Names of files and folders directly in the scratch folder. They are sorted because a
    // directory iterator gives them in no fixed order, and the tests compare whole lists.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// --- Fixtures written with libpng --------------------------------------------------------

struct Form {
    // The number as the PNG header stores it: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    int colourType;
    int depth;
    bool transparency;  // a tRNS chunk
};

// A picture as sample values (one vector a pixel) with what the file needs around them.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    Form form{};
    // Row after row from the top, at the file's own depth: a 16-bit sample is kept as 0 to 65535,
    // and a palette pixel is its index.
    std::vector<std::vector<int>> samples;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    png_color_16 transparentColour{};
};

// Samples per pixel in the file. A palette pixel counts as one, its index; the default branch
// serves RGBA.
int Channels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 4;
    }
}

// The same seed gives the same picture, so a failing case can be repeated. The form must be one
// PNG allows, since it goes to libpng unchanged.
Picture MakePicture(Form form, uint32_t width, uint32_t height, uint32_t seed)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.form = form;
    std::mt19937 random(seed);
    const int top = form.colourType == PNG_COLOR_TYPE_PALETTE ? (1 << form.depth) - 1 : (1 << form.depth) - 1;
    for (uint32_t i = 0; i < width * height; ++i) {
        std::vector<int> pixel;
        for (int c = 0; c < Channels(form.colourType); ++c)
            pixel.push_back(int(random() % uint32_t(top + 1)));
        p.samples.push_back(pixel);
    }
    if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
        // The casts keep the low byte, so the ramps wrap: entry 7 has red 7 * 37 + 3 = 262, stored
        // as 6. As 37 is odd, the red values of up to 256 entries all differ, and a wrong index
        // shows up as a wrong colour.
        for (int i = 0; i <= top; ++i)
            p.palette.push_back(png_color{uint8_t(i * 37 + 3), uint8_t(255 - i), uint8_t(i * 11 + 5)});
        // Half the entries, rounded up: at depth 4 top is 15, giving 17 / 2 = 8 alpha values for
        // 16 entries; at depth 1 it is 3 / 2 = 1 for 2 entries.
        if (form.transparency)  // fewer alpha values than entries: the rest are opaque
            for (int i = 0; i < (top + 1 + 1) / 2; ++i)
                p.paletteAlpha.push_back(uint8_t(i * 53 + 1));
    } else if (form.transparency) {
        // The colour of the first pixel, so that some pixels match it.
        const auto& first = p.samples[0];
        if (form.colourType == PNG_COLOR_TYPE_GRAY)
            p.transparentColour.gray = png_uint_16(first[0]);
        else {
            p.transparentColour.red = png_uint_16(first[0]);
            p.transparentColour.green = png_uint_16(first[1]);
            p.transparentColour.blue = png_uint_16(first[2]);
        }
    }
    return p;
}

// One row in the layout libpng expects from its caller: 16-bit samples high byte first, samples
// below 8 bits packed from the high end of each byte. Three 2-bit samples 1, 2, 3 make 01 10 11,
// padded to 01101100, or 0x6C.
Bytes PackedRow(const Picture& p, uint32_t y)
{
    const int d = p.form.depth;
    Bytes row;
    uint32_t bits = 0;
    int filled = 0;
    for (uint32_t x = 0; x < p.width; ++x)
        for (int v : p.samples[y * p.width + x]) {
            if (d == 16) {
                row.push_back(uint8_t(v >> 8));
                row.push_back(uint8_t(v));
            } else if (d == 8) {
                row.push_back(uint8_t(v));
            } else {
                // Depths 1, 2 and 4 all divide 8, so the count lands exactly on 8 and a sample
                // never straddles two bytes.
                bits = (bits << d) | uint32_t(v);
                filled += d;
                if (filled == 8) {
                    row.push_back(uint8_t(bits));
                    bits = 0;
                    filled = 0;
                }
            }
        }
    // Every row starts on a new byte, so a partly filled last byte is shifted up, leaving its
    // unused low bits zero.
    if (filled > 0)
        row.push_back(uint8_t(bits << (8 - filled)));
    return row;
}

// Returns void because ASSERT_NE needs that. A failure there ends this function but not the test
// that called it. Compression 0 stores the data uncompressed, which the size and truncation tests
// rely on.
void WritePicture(const fs::path& path, const Picture& p, bool interlaced, int compression = 6)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, compression);
    png_set_IHDR(png, info, p.width, p.height, p.form.depth, p.form.colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (!p.palette.empty())
        png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
    if (p.form.transparency) {
        // The chunk has two meanings: for a palette, a list of alpha values by entry; for grey and
        // RGB, the one colour that is transparent.
        if (p.form.colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, p.paletteAlpha.data(), int(p.paletteAlpha.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &p.transparentColour);
    }
    png_write_info(png, info);
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    for (uint32_t y = 0; y < p.height; ++y)
        rows.push_back(PackedRow(p, y));
    // png_write_image takes the whole picture at once because an interlaced file goes over the
    // rows in several passes.
    for (auto& r : rows)
        pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The canvas bytes a picture must arrive as: 8-bit RGBA, 16-bit samples by their high byte,
// low depths scaled to 8 bits, palettes looked up, tRNS as alpha, opaque without alpha.
Bytes Expected(const Picture& p)
{
    const int d = p.form.depth;
    const int top = (1 << d) - 1;
    // Below 8 bits the scaling is exact, as 255 divides by 1, 3 and 15: a 2-bit 2 becomes 2 * 255
    // / 3 = 170. A 16-bit sample is cut, not rounded: 0x12FF becomes 0x12.
    auto to8 = [&](int v) { return d == 16 ? v >> 8 : d < 8 ? v * 255 / top : v; };
    Bytes out;
    for (const auto& s : p.samples) {
        int r = 0, g = 0, b = 0, a = 255;
        switch (p.form.colourType) {
        case PNG_COLOR_TYPE_GRAY:
            r = g = b = to8(s[0]);
            // Compared at the file's depth, before scaling. 16-bit samples 0x1234 and 0x12FF both
            // arrive as 0x12, yet just the one equal to the transparent grey gets alpha 0.
            if (p.form.transparency && s[0] == p.transparentColour.gray)
                a = 0;
            break;
        case PNG_COLOR_TYPE_RGB:
            r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
            if (p.form.transparency && s[0] == p.transparentColour.red && s[1] == p.transparentColour.green &&
                s[2] == p.transparentColour.blue)
                a = 0;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            r = p.palette[size_t(s[0])].red, g = p.palette[size_t(s[0])].green, b = p.palette[size_t(s[0])].blue;
            // An index past the end of the alpha list keeps the 255 set above.
            if (size_t(s[0]) < p.paletteAlpha.size())
                a = p.paletteAlpha[size_t(s[0])];
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            r = g = b = to8(s[0]);
            a = to8(s[1]);
            break;
        default:
            r = to8(s[0]), g = to8(s[1]), b = to8(s[2]), a = to8(s[3]);
        }
        out.insert(out.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
    }
    return out;
}

// Read takes the address of a canvas pointer, so a local pointer stands in for the caller's. Each
// call uses a new LxFileTypePng, so nothing carries over from an earlier read.
int32_t ReadInto(const std::string& path, PexaCanvas& canvas)
{
    LxFileTypePng type;
    PexaCanvas* place = &canvas;
    return type.Read(path, &place);
}

// Goes through the 15 pairs of colour type and depth that PNG allows, then 8 forms with a tRNS
// chunk, each at three sizes, plain and interlaced: 23 * 3 * 2 = 138 files.
TEST_F(PngFiles, EveryColourTypeAndDepthArrivesAsRgba)
{
    const Form forms[] = {
        {0, 1, false},  {0, 2, false}, {0, 4, false},  {0, 8, false}, {0, 16, false}, {2, 8, false},
        {2, 16, false}, {3, 1, false}, {3, 2, false},  {3, 4, false}, {3, 8, false},  {4, 8, false},
        {4, 16, false}, {6, 8, false}, {6, 16, false}, {0, 2, true},  {0, 8, true},   {0, 16, true},
        {2, 8, true},   {2, 16, true}, {3, 1, true},   {3, 4, true},  {3, 8, true},
    };
    // Widths 7 and 33 leave a partly filled last byte at low depths: 33 one-bit pixels take 5
    // bytes with 7 bits to spare. At 1 x 1, the interlaced file has pixels in its first pass
    // alone.
    const struct {
        uint32_t width, height;
    } sizes[] = {{7, 5}, {1, 1}, {33, 2}};
    uint32_t seed = 10;
    for (const Form& form : forms)
        for (const auto& size : sizes)
            for (bool interlaced : {false, true}) {
                const Picture picture = MakePicture(form, size.width, size.height, seed++);
                const fs::path path = dir / "picture.png";
                WritePicture(path, picture, interlaced);
                PexaCanvas canvas;
                SCOPED_TRACE(testing::Message() << "type " << form.colourType << " depth " << form.depth
                                                << (form.transparency ? " tRNS" : "") << " " << size.width << "x"
                                                << size.height << (interlaced ? " interlaced" : ""));
                ASSERT_EQ(ReadInto(path.string(), canvas), kLxPngOK);
                ASSERT_EQ(canvas.GetWidth(), int32_t(size.width));
                ASSERT_EQ(canvas.GetHeight(), int32_t(size.height));
                EXPECT_EQ(PixelsOf(canvas), Expected(picture));
                // A lock still held here would mean that the reader did not give back the pixels
                // it wrote to.
                EXPECT_EQ(canvas.GetLockCount(), 0);
            }
}

TEST_F(PngFiles, NamesItsExtensions)
{
    LxFileTypePng type;
    // Vectors are compared element by element, so the order counts as well as the names.
    EXPECT_EQ(type.GetExtensions(), (std::vector<std::string>{"png", "PNG"}));
}

// --- Hand-made files for the failures -----------------------------------------------------

Bytes Chunk(const char* type, const Bytes& data)
{
    Bytes out;
    out.reserve(4 + 4 + data.size() + 4);  // length, type, data, check
    // PNG numbers are stored with the high byte first.
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (i * 8)));
    };
    be32(uint32_t(data.size()));
    // The check covers the type and the data but not the length, so its start is noted after the
    // length has been written.
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(uint32_t(crc32(0, out.data() + at, uInt(data.size() + 4))));
    return out;
}

// Signature, a header of the given size (8-bit RGBA), some image data, end.
Bytes FileOfSize(uint32_t w, uint32_t h)
{
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 13 bytes of IHDR: width, height, depth 8, colour type 6 (RGBA), then zeros for
    // compression, filter and no interlacing.
    const Bytes header = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24),
                          uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 6, 0, 0, 0};
    Bytes file = signature;
    // The image data is a short zlib stream with no rows in it. The chunks themselves are well
    // formed, so a file of an acceptable size gets past its header and fails when its rows are
    // read.
    for (const Bytes& chunk : {Chunk("IHDR", header), Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), Chunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// Each case makes its file, reads it into a canvas that already holds a 3 x 2 picture, and checks
// the status. Failures before the canvas is resized must also leave that picture as it was.
TEST_F(PngFiles, ReadStatusCodes)
{
    // A valid 4 x 3 picture to damage.
    const Picture picture = MakePicture({6, 8, false}, 4, 3, 5);
    WritePicture(dir / "good.png", picture, false);
    // Offsets used below: signature 0 to 7, IHDR length 8 to 11, type 12 to 15, data 16 to 28,
    // check 29 to 32. Byte 29 is therefore the first of the check, and a file cut to 20 bytes ends
    // after the width.
    const Bytes good = Load(dir / "good.png");
    fs::create_directory(dir / "folder");

    // The two oversized headers fail in different places. A width of 2000000 is over libpng's
    // default limit of a million a side. 40000 x 40000 is under it, so libpng accepts the header
    // and it is the canvas that cannot hold 40000 * 40000 * 4 = 6.4 billion bytes.
    const struct {
        const char* name;
        // Called when its case runs, not when the table is built: most cases save to the same name
        // "f", and building them early would leave the last file for all of them.
        std::function<std::string()> make;  // the path to read
        int32_t status;
        bool untouched;  // the canvas keeps its size and pixels
    } cases[] = {
        {"missing file", [&] { return (dir / "absent.png").string(); }, kLxPngCannotOpen, true},
        {"empty path", [&] { return std::string(); }, kLxPngCannotOpen, true},
        {"a folder", [&] { return (dir / "folder").string(); }, kLxPngCannotOpen, true},
        {"empty file", [&] { Save(dir / "f", {}); return (dir / "f").string(); }, kLxPngNotPng, true},
        {"shorter than a signature",
         [&] { Save(dir / "f", Bytes(good.begin(), good.begin() + 7)); return (dir / "f").string(); }, kLxPngNotPng, true},
        {"a GIF",
         [&] { Save(dir / "f", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}); return (dir / "f").string(); },
         kLxPngNotPng, true},
        {"a text file",
         [&] { const std::string t = "not a picture at all\n"; Save(dir / "f", Bytes(t.begin(), t.end())); return (dir / "f").string(); },
         kLxPngNotPng, true},
        {"header checksum wrong",
         [&] { Bytes b = good; b[29] ^= 0xFF; Save(dir / "f", b); return (dir / "f").string(); }, kLxPngReadLibraryError, true},
        {"ends inside the header",
         [&] { Save(dir / "f", Bytes(good.begin(), good.begin() + 20)); return (dir / "f").string(); },
         kLxPngReadLibraryError, true},
        {"wider than libpng takes",
         [&] { Save(dir / "f", FileOfSize(2000000, 1)); return (dir / "f").string(); }, kLxPngReadLibraryError, true},
        {"more pixels than a canvas holds",
         [&] { Save(dir / "f", FileOfSize(40000, 40000)); return (dir / "f").string(); }, kLxPngNoMemory, true},
        {"image data damaged",
         [&] { Save(dir / "f", FileOfSize(5, 5)); return (dir / "f").string(); }, kLxPngReadLibraryError, false},
    };
    // 3 x 2 differs from the sizes in the files, so a canvas resized too early is noticed by its
    // width.
    const Bytes before = RandomBytes(3 * 2 * 4, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PexaCanvas canvas;
        SetPixels(canvas, 3, 2, before);
        EXPECT_EQ(ReadInto(c.make(), canvas), c.status);
        EXPECT_EQ(canvas.GetLockCount(), 0);
        // With damaged image data the header was good, so the canvas may already have the file's
        // size; only the status and the lock count are checked then.
        if (c.untouched) {
            EXPECT_EQ(canvas.GetWidth(), 3);
            EXPECT_EQ(PixelsOf(canvas), before);
        }
    }
}

// From a descriptor, a file that no picture of its header's size needs is refused before
// anything is decoded, the canvas untouched: one larger than the bound (a whole picture whose
// one data chunk is said to be nearly 2 GB long, the rest of it a hole), and one whose chunk is
// said to be longer than the rest of the file. The largest file a picture of that size comes
// in (16-bit samples, interlaced, stored without compression) is within the bound and reads,
// and so does a picture with bytes after its end that, taken for a chunk, would be too long.
TEST_F(PngFiles, FromADescriptorAFileNoPictureOfItsSizeNeedsIsRefusedUnread)
{
    // 16-bit RGBA takes 8 bytes a pixel, so 240 x 390 is 748800 bytes of samples, twice what the
    // canvas holds. A bound worked out from the canvas size would refuse this file.
    const Picture widest = MakePicture({6, 16, false}, 240, 390, 21);
    WritePicture(dir / "widest.png", widest, true, 0);
    EXPECT_LE(fs::file_size(dir / "widest.png"), LxFileTypePng::LargestFileBytes(240, 390));

    const Picture small = MakePicture({6, 8, false}, 4, 3, 5);
    WritePicture(dir / "good.png", small, false);
    const Bytes good = Load(dir / "good.png");
    Bytes trailing = good;
    // Twelve bytes are the least a chunk occupies, enough for a reader that goes on past IEND to
    // take them for one.
    trailing.insert(trailing.end(), {0x7F, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
    Save(dir / "trailing.png", trailing);
    // The search finds the chunk's type; its length field, where the chunk begins, is four bytes
    // earlier.
    const size_t data = size_t(std::search(good.begin(), good.end(), "IDAT", "IDAT" + 4) - good.begin()) - 4;
    Bytes longChunk = good;
    // 0x7FFFFFF0 is 2147483632, just under the largest length PNG allows, so the number is not
    // refused as malformed in itself.
    const uint8_t length[4] = {0x7F, 0xFF, 0xFF, 0xF0};
    std::copy(length, length + 4, longChunk.begin() + long(data));
    Save(dir / "long.png", longChunk);
    Save(dir / "huge.png", longChunk);
    // Length and type (8), the claimed data and the check (4) now end exactly at the end of the
    // file. The chunk fits, so this case tests the size bound, while long.png, a small file, tests
    // the chunk length.
    fs::resize_file(dir / "huge.png", data + 8 + 0x7FFFFFF0u + 4);

    const struct {
        const char* name;
        const Picture* picture;  // null: refused
    } cases[] = {{"huge.png", nullptr}, {"long.png", nullptr}, {"widest.png", &widest}, {"trailing.png", &small}};
    const Bytes before = RandomBytes(3 * 2 * 4, 1);
    for (const auto& [name, picture] : cases) {
        SCOPED_TRACE(name);
        const bool refused = picture == nullptr;
        // The test opens the descriptor and closes it again after the call.
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        PexaCanvas canvas;
        SetPixels(canvas, 3, 2, before);
        PexaCanvas* place = &canvas;
        LxFileTypePng type;
        EXPECT_EQ(type.ReadDescriptor(fd, &place), refused ? kLxPngReadLibraryError : kLxPngOK);
        ::close(fd);
        if (refused) {
            EXPECT_EQ(canvas.GetWidth(), 3) << "the canvas is untouched";
            EXPECT_EQ(PixelsOf(canvas), before);
        } else {
            EXPECT_EQ(PixelsOf(canvas), Expected(*picture));
        }
    }
}

// Bytes the process has read from files so far, as the system counts them.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t count = 0;
    // The file has one "name: number" pair a line. rchar counts what read calls returned, from
    // disk or from cache, so a file just written is counted too.
    while (io >> key >> count)
        if (key == "rchar:")
            return count;
    // Fails the test outright; otherwise two zeros would look like a read of no bytes and pass the
    // limit.
    ADD_FAILURE() << "the system does not count the bytes read";
    return 0;
}

// The picture's file with its image data made anew: the same rows, then `mebibytes` MiB of
// zeros, in one zlib stream (its check value right) over image-data chunks of 64 KiB. A MiB of
// zeros is compressed once and repeated, so that a megabyte of the file inflates to a gigabyte.
Bytes Flooded(const Bytes& file, uint32_t mebibytes)
{
    Bytes before, data, after;
    // Starts past the 8-byte signature. The 12 bytes are a chunk's length, type and check, so the
    // loop stops where no further chunk can fit.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        const auto chunk = file.begin() + long(at);
        if (std::equal(chunk + 4, chunk + 8, "IDAT")) {
            data.insert(data.end(), chunk + 8, chunk + 8 + length);
        } else {
            // Chunks met before any image data go in front of the new data, later ones behind it,
            // which keeps IHDR first and IEND last.
            Bytes& around = data.empty() ? before : after;
            around.insert(around.end(), chunk, chunk + 12 + length);
        }
        at += 12 + length;
    }
    // Room for 4 MiB of inflated rows, far more than the small pictures here need: 3 x 1024 RGBA
    // without interlacing is 1024 * (1 + 12) = 13312 bytes. uncompress then replaces rowBytes with
    // the real size.
    Bytes rows(1 << 22);
    uLongf rowBytes = uLongf(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &rowBytes, data.data(), uLong(data.size())), Z_OK);
    rows.resize(rowBytes);

    z_stream z{};
    deflateInit(&z, 9);
    // Every call goes on with the same stream z, so the order matters: the rows carry the zlib
    // header, and the call with Z_FINISH closes the stream.
    auto deflated = [&](const Bytes& in, int flush) {
        Bytes out;
        // zlib declares its input pointer without const but does not write through it.
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        std::vector<uint8_t> piece(1 << 16);
        // A completely filled output buffer means that more may be waiting, so deflate is called
        // again with the same flush until it leaves room.
        do {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            out.insert(out.end(), piece.begin(), piece.end() - long(z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    const Bytes zeros(1 << 20, 0);
    // A full flush ends on a byte boundary and forgets the data before it. The compressed zeros
    // therefore begin cleanly after the rows and refer to nothing earlier, which is what allows
    // the piece to be repeated.
    Bytes stream = deflated(rows, Z_FULL_FLUSH);
    const Bytes mebibyte = deflated(zeros, Z_FULL_FLUSH);
    // Ends with the check zlib worked out for the rows and a single MiB. It is wrong once the
    // zeros are repeated, and is overwritten below.
    Bytes end = deflated({}, Z_FINISH);
    deflateEnd(&z);
    // adler32 with a null buffer returns the starting value for a new sum.
    uLong check = adler32(adler32(0, nullptr, 0), rows.data(), uInt(rows.size()));
    const uLong zeroCheck = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
    for (uint32_t i = 0; i < mebibytes; ++i) {
        stream.insert(stream.end(), mebibyte.begin(), mebibyte.end());
        // Gives the check of the joined data from the two checks and the second length, so the
        // gigabyte is never run through.
        check = adler32_combine(check, zeroCheck, z_off_t(zeros.size()));
    }
    // The zlib check is the last four bytes of the stream, high byte first.
    for (int i = 0; i < 4; ++i)
        end[end.size() - 4 + size_t(i)] = uint8_t(check >> (24 - 8 * i));
    stream.insert(stream.end(), end.begin(), end.end());

    Bytes out(file.begin(), file.begin() + 8);
    out.insert(out.end(), before.begin(), before.end());
    for (size_t at = 0; at < stream.size(); at += 65536) {
        const Bytes chunk = Chunk("IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(std::min(at + 65536, stream.size()))));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

// A picture whose image data goes on far past its rows (a gigabyte of zeros in a megabyte of
// the file, within the size bound) is read up to its rows and no further, from its path and
// from a descriptor: less than a quarter of the file is read, and what is not read is not
// inflated. The chunk its rows end in is still checked whole.
TEST_F(PngFiles, APictureIsReadUpToItsRowsHoweverFarItsImageDataGoesOn)
{
    const struct {
        const char* name;
        bool interlaced;
        bool damaged;  // the check value of the chunk the rows end in
        int32_t status;
    } cases[] = {
        {"rows, then zeros", false, false, kLxPngOK},
        {"interlaced rows, then zeros", true, false, kLxPngOK},
        {"the chunk the rows end in damaged", false, true, kLxPngReadLibraryError},
    };
    // Narrow: interlaced, one of its passes has no columns, and so no rows.
    const Picture picture = MakePicture({6, 8, false}, 3, 1024, 31);
    for (const auto& c : cases) {
        WritePicture(dir / "picture.png", picture, c.interlaced);
        Bytes file = Flooded(Load(dir / "picture.png"), 1024);
        // Within the bound, so a failing status cannot come from the file being refused for its
        // size.
        ASSERT_LE(file.size(), LxFileTypePng::LargestFileBytes(3, 1024));
        if (c.damaged) {
            // Points just past the type, at the first data byte. The first chunk holds 65536
            // bytes, so the byte at data + 65536 is the first of its check. The rows, about 12 KB
            // of noise, end inside that chunk.
            const size_t data = size_t(std::search(file.begin(), file.end(), "IDAT", "IDAT" + 4) - file.begin()) + 4;
            file[data + 65536] ^= 0x01;
        }
        Save(dir / "flooded.png", file);
        for (bool descriptor : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (descriptor ? ", from a descriptor" : ", from its path"));
            PexaCanvas canvas;
            PexaCanvas* place = &canvas;
            LxFileTypePng type;
            // Opened in both rounds, though the path round does not use it. It is opened before
            // counting starts.
            const int fd = ::open((dir / "flooded.png").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const uint64_t before = BytesRead();
            const int32_t status = descriptor ? type.ReadDescriptor(fd, &place) : type.Read((dir / "flooded.png").string(), &place);
            const uint64_t read = BytesRead() - before;
            ::close(fd);
            EXPECT_EQ(status, c.status);
            // Holds for the damaged file too: the error must come from checking the first chunk,
            // not from running through the rest.
            EXPECT_LT(read, file.size() / 4) << "bytes read of " << file.size();
            if (c.status == kLxPngOK) {
                EXPECT_EQ(PixelsOf(canvas), Expected(picture));
            }
        }
    }
}

// A pointer to a null canvas and a null pointer give the same status, but a file that cannot be
// opened is reported ahead of either.
TEST_F(PngFiles, NoCanvasToReadInto)
{
    WritePicture(dir / "good.png", MakePicture({2, 8, false}, 2, 2, 3), false);
    LxFileTypePng type;
    PexaCanvas* none = nullptr;
    EXPECT_EQ(type.Read((dir / "good.png").string(), &none), kLxPngNoMemory);
    EXPECT_EQ(type.Read((dir / "good.png").string(), nullptr), kLxPngNoMemory);
    // The file is looked at first.
    EXPECT_EQ(type.Read((dir / "absent.png").string(), &none), kLxPngCannotOpen);
}

TEST_F(PngFiles, TruncatedFileKeepsTheRowsReadSoFar)
{
    // Stored without compression in several image-data chunks, so that the cut falls well
    // inside the rows.
    const Picture picture = MakePicture({6, 8, false}, 64, 64, 8);
    WritePicture(dir / "full.png", picture, false, 0);
    Bytes file = Load(dir / "full.png");
    // Uncompressed, the rows take 64 * (1 + 256) = 16448 bytes. Six tenths leaves roughly 38 rows;
    // the test asks for just the first 16, as the data nearest the cut need not arrive.
    file.resize(file.size() * 6 / 10);
    Save(dir / "cut.png", file);

    PexaCanvas canvas;
    SetPixels(canvas, 3, 2, RandomBytes(24, 2));
    // The status reports the failure, yet the canvas already has the file's size and the rows
    // decoded before the cut.
    EXPECT_EQ(ReadInto((dir / "cut.png").string(), canvas), kLxPngReadLibraryError);
    ASSERT_EQ(canvas.GetWidth(), 64);
    ASSERT_EQ(canvas.GetHeight(), 64);
    const Bytes expected = Expected(picture);
    const Bytes got = PixelsOf(canvas);
    const size_t row = 64 * 4;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16 * row, expected.begin())) << "the first rows arrived";
    // Zero bytes show that the resized canvas was cleared, so rows that never arrived are
    // transparent black and not leftovers.
    EXPECT_TRUE(std::all_of(got.end() - row, got.end(), [](uint8_t b) { return b == 0; })) << "the last did not";
    EXPECT_EQ(canvas.GetLockCount(), 0);
}

// --- Writing --------------------------------------------------------------------------------

// Header fields and the filter byte of every row, read with libpng and zlib.
struct Written {
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    // One value a row. Stays empty when the image data does not inflate to exactly the expected
    // size, so the comparison in the test fails.
    std::vector<int> filters;
};

// Walks the chunks, takes the header fields from IHDR and inflates the image data itself, so a
// mistake shared by the writer and the reader cannot hide here. It does not verify the chunk
// checks.
Written Inspect(const fs::path& path)
{
    Written w;
    const Bytes file = Load(path);
    Bytes idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        const uint8_t* data = file.data() + at + 8;
        if (type == "IHDR") {
            w.width = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
            w.height = uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 | uint32_t(data[6]) << 8 | data[7];
            w.depth = data[8];
            w.colourType = data[9];
            w.interlace = data[12];
        } else if (type == "IDAT") {
            // One zlib stream may be spread over several chunks, so the pieces are joined before
            // inflating.
            idat.insert(idat.end(), data, data + length);
        }
        at += 12 + length;
    }
    // A row is its filter byte and 4 bytes a pixel, 53 bytes at width 13. This holds for 8-bit
    // RGBA without interlacing, which the test checks separately.
    const size_t rowBytes = 1 + size_t(w.width) * 4;
    Bytes raw(rowBytes * w.height);
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) == Z_OK && size == raw.size())
        for (uint32_t y = 0; y < w.height; ++y)
            w.filters.push_back(raw[y * rowBytes]);
    return w;
}

// Random pixels include random alpha, so equality after the round trip also shows that colours are
// not multiplied by alpha or dropped where a pixel is transparent.
TEST_F(PngFiles, WriteThenReadGivesTheSameCanvas)
{
    LxFileTypePng type;
    const fs::path path = dir / "out.png";
    for (auto [width, height, seed] : {std::tuple{13, 7, 1u}, std::tuple{1, 1, 2u}, std::tuple{64, 3, 3u}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const Bytes pixels = RandomBytes(size_t(width) * size_t(height) * 4, seed);
        PexaCanvas canvas;
        SetPixels(canvas, width, height, pixels);
        // Each write replaces the one before.
        ASSERT_EQ(type.Write(&canvas, path.string()), kLxPngOK);
        EXPECT_EQ(canvas.GetLockCount(), 0);

        const Written w = Inspect(path);
        EXPECT_EQ(w.width, uint32_t(width));
        EXPECT_EQ(w.height, uint32_t(height));
        EXPECT_EQ(w.depth, 8);
        EXPECT_EQ(w.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(w.interlace, 0);
        EXPECT_EQ(w.filters, std::vector<int>(size_t(height), 0)) << "rows are not filtered";

        PexaCanvas back;
        ASSERT_EQ(ReadInto(path.string(), back), kLxPngOK);
        EXPECT_EQ(back.GetWidth(), width);
        EXPECT_EQ(back.GetHeight(), height);
        EXPECT_EQ(PixelsOf(back), pixels);
        // The three rounds write to one name; a single entry shows that each write replaced the
        // last and left no working file.
        EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"});
    }
}

// Backslashes separate folders, and letter case is ignored for names that exist: "FACES" finds
// "faces", and "face.PNG" finds "Face.png". A new file keeps the case it was given.
TEST_F(PngFiles, WindowsPathsFindTheirFolders)
{
    fs::create_directory(dir / "faces");
    const Bytes pixels = RandomBytes(2 * 2 * 4, 4);
    PexaCanvas canvas;
    SetPixels(canvas, 2, 2, pixels);
    LxFileTypePng type;
    ASSERT_EQ(type.Write(&canvas, dir.string() + "\\FACES\\Face.png"), kLxPngOK);
    EXPECT_TRUE(fs::exists(dir / "faces" / "Face.png"));
    PexaCanvas back;
    ASSERT_EQ(ReadInto(dir.string() + "\\Faces\\face.PNG", back), kLxPngOK);
    EXPECT_EQ(PixelsOf(back), pixels);
}

// Two of the failing cases aim at old.png itself, the others at paths that cannot be created.
// After each, the old file, the folder and the list of entries must be as before.
TEST_F(PngFiles, WriteStatusCodesLeaveTheOldFile)
{
    const Bytes old = {'o', 'l', 'd'};
    fs::create_directory(dir / "folder");
    PexaCanvas picture;
    SetPixels(picture, 2, 2, RandomBytes(16, 5));
    PexaCanvas empty;

    const struct {
        const char* name;
        PexaCanvas* canvas;
        std::string path;
        int32_t status;
    } cases[] = {
        {"no canvas", nullptr, (dir / "old.png").string(), kLxPngNoMemory},
        {"empty path", &picture, "", kLxPngCannotCreate},
        {"missing folder", &picture, (dir / "absent" / "x.png").string(), kLxPngCannotCreate},
        {"path names a folder", &picture, (dir / "folder").string(), kLxPngCannotCreate},
        {"empty canvas: libpng refuses the header", &empty, (dir / "old.png").string(), kLxPngWriteLibraryError},
    };
    LxFileTypePng type;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for every case, so one that spoils the file does not make the following
        // ones fail.
        Save(dir / "old.png", old);
        EXPECT_EQ(type.Write(c.canvas, c.path), c.status);
        EXPECT_EQ(Load(dir / "old.png"), old);
        EXPECT_TRUE(fs::is_directory(dir / "folder"));
        EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "old.png"})) << "nothing left behind";
        EXPECT_EQ(picture.GetLockCount(), 0);
    }
}

TEST_F(PngFiles, WriteFailingHalfwayLeavesTheOldFile)
{
    // The file-size limit makes the writes fail once the file passes 4 KB.
    const Bytes old = {'o', 'l', 'd'};
    Save(dir / "old.png", old);
    PexaCanvas canvas;
    SetPixels(canvas, 64, 64, RandomBytes(64 * 64 * 4, 6));  // noise: about 16 KB compressed

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, so this has to come before the limit is set.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LxFileTypePng type;
    const int32_t status = type.Write(&canvas, (dir / "old.png").string());
    // Put back before the checks, because the limit applies to the whole process, including any
    // log file the test output goes to. The signal setting is restored after the limit for the
    // same reason it was changed first.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(status, kLxPngWriteLibraryError);
    EXPECT_EQ(Load(dir / "old.png"), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.png"});
    EXPECT_EQ(canvas.GetLockCount(), 0);
}

// The finished file reaches the disk before it replaces the old one, and its folder after.
TEST_F(PngFiles, WriteFlushesTheFileBeforeItReplacesTheOldOne)
{
    Save(dir / "old.png", {'o', 'l', 'd'});
    PexaCanvas canvas;
    SetPixels(canvas, 3, 2, RandomBytes(24, 7));
    // Created after the old file is saved and before Write, so it is in place for the flushes and
    // the rename that Write makes.
    SyncRecorder recorder;
    LxFileTypePng type;
    ASSERT_EQ(type.Write(&canvas, (dir / "old.png").string()), kLxPngOK);
    EXPECT_TRUE(recorder.SyncedBeforeRenameTo((dir / "old.png").string()));
    EXPECT_TRUE(recorder.FolderSyncedAfterRenameTo((dir / "old.png").string(), dir.string()));
}

}  // namespace
