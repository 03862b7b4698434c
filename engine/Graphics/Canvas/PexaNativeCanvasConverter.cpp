/*
 * Decodes a tagged, run-length packed picture from a stream into a canvas of four bytes per pixel.
 * Convert reads the big-endian header fields in stream order, loads the palette tables if a block
 * is present, and checks the sizes before it allocates row buffers. Each row is then unpacked and
 * byte-swapped, so that BuildCanvas can read pixels as little-endian values and write red, green,
 * blue and alpha. The palette must be loaded before the transparent colour is resolved, because
 * for indexed depths that colour is looked up in the 16-bit table while pixels are drawn from the
 * 8-bit one.
 */
#include "engine/Graphics/Canvas/PexaNativeCanvasConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaColorConversion.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Stream/PexaStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kPictureTag = PexaFourCC("PxGW");
constexpr uint32_t kPaletteTag = PexaFourCC("PxPa");
constexpr uint32_t kPalette2Tag = PexaFourCC("PPa2");
constexpr int32_t kPalette2Extra = 4096;
// The most elements one run (a header element and one element) can yield: a count of -127
// for bytes, one of -32768 read from the low 16 bits of a wider element.
constexpr int64_t kLongestByteRun = 128;
constexpr int64_t kLongestWordRun = 32769;

inline uint32_t ReadElement(const uint8_t* p, int32_t size)
{
    switch (size) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    default: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
}

}  // namespace

bool PexaUnpackBits(const uint8_t*& input, uint8_t*& output, int32_t inputBytes, int32_t outputBytes,
                    int32_t elementSize)
{
    int32_t inLeft = inputBytes / elementSize;
    // Both divisions drop a remainder, so output bytes beyond the last whole element are left
    // untouched. Zero output elements succeed at once without reading input.
    int32_t outLeft = outputBytes / elementSize;
    while (outLeft > 0) {
        if (inLeft < 1)
            return false;
        const uint32_t header = ReadElement(input, elementSize);
        input += elementSize;
        --inLeft;
        // The signed cast makes the high bit of the count select a repeat. A byte header of 0xFE
        // is -2 and gives three copies; a 4-byte element FE FF 00 00 reads as 0x0000FFFE, whose
        // low 16 bits also give -2.
        const int32_t n = elementSize == 1 ? int32_t(int8_t(header)) : int32_t(int16_t(header & 0xFFFF));
        // A skipped header fills no output but has already lowered inLeft, so a stream of nothing
        // but skips still ends with false.
        if (n == -128)
            continue;
        if (n < 0) {
            const int32_t count = 1 - n;
            // Space is checked before anything is copied, so a run may not cross the end of the
            // row: the caller relies on rows starting on a run boundary.
            if (inLeft < 1 || count > outLeft)
                return false;
            for (int32_t i = 0; i < count; ++i, output += elementSize)
                std::memcpy(output, input, size_t(elementSize));
            input += elementSize;
            --inLeft;
            outLeft -= count;
        } else {
            const int32_t count = n + 1;
            if (count > inLeft || count > outLeft)
                return false;
            std::memcpy(output, input, size_t(count) * size_t(elementSize));
            input += count * elementSize;
            output += count * elementSize;
            inLeft -= count;
            outLeft -= count;
        }
    }
    return true;
}

PexaNativeCanvasConverter::PexaNativeCanvasConverter(PexaStream& stream, PexaCanvas& canvas)
    : PexaCanvasConverter(stream, canvas)
{
    // Indexes that no palette block fills stay opaque black, so every index up to 255 has a
    // defined colour.
    for (int32_t i = 0; i < 256; ++i) {
        fPalette16[i] = Color16{0, 0, 0};
        fPalette[i] = PexaPackPixel(0, 0, 0, 255);
    }
}

uint16_t PexaNativeCanvasConverter::ReadBE16()
{
    uint8_t b[2];
    ReadBytes(b, 2);
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t PexaNativeCanvasConverter::ReadBE32()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void PexaNativeCanvasConverter::ReadPalette()
{
    const uint32_t tag = ReadBE32();
    if (tag != kPaletteTag && tag != kPalette2Tag)
        PEXA_THROW(kPexaErrBadFormat);
    SkipBytes(ReadByte());  // name
    // A count with its top bit set turns negative in the cast and is refused along with those too
    // large for the tables.
    const int32_t count = int32_t(ReadBE32());
    if (count < 0 || count > 256)
        PEXA_THROW(kPexaErrBadFormat);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t red = ReadBE16();
        const uint16_t green = ReadBE16();
        const uint16_t blue = ReadBE16();
        fPalette16[i] = Color16{red, green, blue};
        // The 8-bit entry takes the low byte of each channel.
        fPalette[i] = PexaPackPixel(uint8_t(red), uint8_t(green), uint8_t(blue), 255);
    }
    fPaletteCount = count;
    // The extra block has to be stepped over, or the caller would read its next field, the packed
    // size, from inside it.
    if (tag == kPalette2Tag)
        SkipBytes(kPalette2Extra);
    // With fewer than three entries, indexes 0 and 1 become white and black whatever the stream
    // held. fPaletteCount keeps the count read, and that count bounds the search for the
    // transparent colour.
    if (count < 3) {
        fPalette16[0] = Color16{0xFFFF, 0xFFFF, 0xFFFF};
        fPalette16[1] = Color16{0, 0, 0};
        fPalette[0] = PexaPackPixel(255, 255, 255, 255);
        fPalette[1] = PexaPackPixel(0, 0, 0, 255);
    }
}

void PexaNativeCanvasConverter::Convert()
{
    ReadBE32();  // not interpreted
    if (ReadBE32() != kPictureTag)
        PEXA_THROW(kPexaErrBadFormat);
    const int32_t width = ReadBE16();
    const int32_t height = ReadBE16();
    const int32_t depth = ReadBE16();
    const uint8_t elementCode = ReadByte();
    const int8_t transparencyMode = int8_t(ReadByte());
    const int32_t rowBytes = ReadBE16();
    const bool hasTransparency = ReadBE16() != 0;
    if (elementCode > 2)
        PEXA_THROW(kPexaErrBadFormat);
    const int32_t elementSize = 1 << elementCode;

    PexaRGBColor transparentColour;
    uint32_t transparentValue = 0;
    // The mode decides how many bytes follow, so this must match the stream exactly: mode 0 has
    // three 16-bit channels even when hasTransparency is false, a positive mode has a 32-bit value
    // only when it is true, and a negative mode has neither.
    if (transparencyMode == 0) {
        transparentColour.red = ReadBE16();
        transparentColour.green = ReadBE16();
        transparentColour.blue = ReadBE16();
    } else if (transparencyMode > 0 && hasTransparency) {
        transparentValue = ReadBE32();
    }
    if (ReadBE16() != 0)
        ReadPalette();

    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 32)
        PEXA_THROW(kPexaErrBadFormat);
    // Every row must hold its width of pixels.
    if (int64_t(rowBytes) * 8 < int64_t(width) * depth)
        PEXA_THROW(kPexaErrBadFormat);

    const int32_t packedSize = int32_t(ReadBE32());
    if (packedSize < 0 || packedSize > fStream.GetSize() - fStream.GetPosition())
        PEXA_THROW(kPexaErrBadFormat);
    // Widened to 64 bits because two 16-bit fields can multiply to 4294836225, beyond int32_t.
    const int64_t unpackedSize = int64_t(rowBytes) * height;
    // Rows the packed data cannot fill are refused before their room is made: every row takes
    // its 2-byte count and at least one run of two elements per longest run it holds.
    const int64_t rowElements = rowBytes / elementSize;
    const int64_t longestRun = elementSize == 1 ? kLongestByteRun : kLongestWordRun;
    // The division rounds up. A 300-byte row of byte elements needs (300 + 127) / 128 = 3 runs, so
    // at least 2 + 2 * 3 = 8 packed bytes; 100 such rows need 800.
    const int64_t leastRowInput = 2 + 2 * elementSize * ((rowElements + longestRun - 1) / longestRun);
    if (int64_t(height) * leastRowInput > packedSize)
        PEXA_THROW(kPexaErrBadFormat);
    CheckImageSize(width, height);

    std::vector<uint8_t> packed;
    std::vector<uint8_t> rows;
    try {
        packed.resize(size_t(packedSize));
        // The resize zero-fills, so bytes that PexaUnpackBits leaves at the end of a row are zero.
        rows.resize(size_t(unpackedSize));
    } catch (const std::bad_alloc&) {
        PEXA_THROW(kPexaErrOutOfMemory);
    }
    ReadBytes(packed.data(), packedSize);

    const uint8_t* in = packed.data();
    const uint8_t* inEnd = packed.data() + packed.size();
    for (int32_t y = 0; y < height; ++y) {
        if (inEnd - in < 2)
            PEXA_THROW(kPexaErrBadFormat);
        in += 2;  // the row's packed byte count; the runs themselves say where the row ends
        uint8_t* out = rows.data() + size_t(y) * size_t(rowBytes);
        // The call advances in to the start of the next row's count. It advances out as well,
        // which is why the row start is computed again below.
        if (!PexaUnpackBits(in, out, int32_t(inEnd - in), rowBytes, elementSize))
            PEXA_THROW(kPexaErrBadFormat);
        uint8_t* row = rows.data() + size_t(y) * size_t(rowBytes);
        // Multi-byte pixels are stored big-endian.
        if (depth == 32) {
            // Swapping follows the pixel depth, not the run element size. Bytes 00 12 34 56 become
            // 56 34 12 00, which ReadElement returns as 0x00123456 with red 0x12.
            for (int32_t i = 0; i + 4 <= rowBytes; i += 4) {
                std::swap(row[i], row[i + 3]);
                std::swap(row[i + 1], row[i + 2]);
            }
        } else if (depth == 16) {
            for (int32_t i = 0; i + 2 <= rowBytes; i += 2)
                std::swap(row[i], row[i + 1]);
        }
    }

    // Held in 64 bits so that -1 can never equal a 32-bit pixel value.
    int64_t transparent = -1;
    if (hasTransparency) {
        if (transparencyMode == 0) {
            if (depth <= 8) {
                // The full 16-bit channels are compared, and the first match wins: a later
                // duplicate of the colour stays opaque.
                for (int32_t i = 0; i < fPaletteCount; ++i) {
                    if (fPalette16[i].red == transparentColour.red && fPalette16[i].green == transparentColour.green &&
                        fPalette16[i].blue == transparentColour.blue) {
                        transparent = i;
                        break;
                    }
                }
            } else if (depth == 16) {
                transparent = PexaColorTo555(transparentColour);
            } else {
                transparent = PexaColorTo888(transparentColour);
            }
        } else if (transparencyMode > 0) {
            transparent = transparentValue;
        }
    }

    BuildCanvas(width, height, depth, rowBytes, rows.data(), transparent);
    if (!hasTransparency)
        fCanvas.SetAlpha(255, nullptr);
}

void PexaNativeCanvasConverter::BuildCanvas(int32_t width, int32_t height, int32_t depth, int32_t rowBytes,
                                            const uint8_t* pixels, int64_t transparent)
{
    fCanvas.SetSize(width, height, nullptr);
    if (width == 0 || height == 0)
        return;
    fCanvas.Lock(kPexaLockWrite);
    uint8_t* out = fCanvas.GetPixels();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(rowBytes);
        // The output pointer runs on from row to row, so the canvas pixels must be contiguous,
        // with width * 4 bytes per row.
        for (int32_t x = 0; x < width; ++x, out += 4) {
            uint32_t value;
            uint8_t r, g, b;
            switch (depth) {
            case 32:
                value = ReadElement(row + size_t(x) * 4, 4);
                r = uint8_t(value >> 16);
                g = uint8_t(value >> 8);
                b = uint8_t(value);
                break;
            case 16:
                value = ReadElement(row + size_t(x) * 2, 2);
                // Each 5-bit channel is shifted up without filling the low bits, so 31 becomes
                // 248.
                r = uint8_t(((value >> 10) & 31) << 3);
                g = uint8_t(((value >> 5) & 31) << 3);
                b = uint8_t((value & 31) << 3);
                break;
            default: {
                if (depth == 8)
                    value = row[x];
                else if (depth == 4)
                    value = (x & 1) ? (row[x / 2] >> 4) : (row[x / 2] & 15);
                else
                    value = (row[x / 8] >> (7 - x % 8)) & 1;
                const uint32_t word = fPalette[value];
                r = uint8_t(word);
                g = uint8_t(word >> 8);
                b = uint8_t(word >> 16);
                break;
            }
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            // For indexed depths value is still the palette index here, so another index with the
            // same colour stays opaque.
            out[3] = int64_t(value) == transparent ? 0 : 255;
        }
    }
    fCanvas.Unlock();
}
