// Builds a canvas font from arbitrary bytes: the glyph picture's size and pixels, the cell
// size and row step, a character map, a character set, a glyph table (given or computed from
// the picture) and a text, then measures and draws the text into a small canvas.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaCanvasFont.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
    uint16_t U16() { return uint16_t(Byte() << 8 | Byte()); }
    int32_t I32() { return int32_t(uint32_t(U16()) << 16 | U16()); }
    size_t Left() const { return fSize - fAt; }
    const uint8_t* Here() const { return fData + fAt; }
    void Skip(size_t n) { fAt += n < Left() ? n : Left(); }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

class FuzzFont : public PexaCanvasFont {
public:
    FuzzFont(bool proportional, int32_t spacing)
    {
        fProportional = proportional;
        fLetterSpacing = spacing;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Reader in(data, size);
    const uint8_t flags = in.Byte();
    const int32_t width = in.Byte() % 65;
    const int32_t height = in.Byte() % 129;
    // Small cells most of the time; full 32-bit values when asked for.
    int32_t cellWidth, cellHeight, rowStep;
    if (flags & 0x10) {
        cellWidth = in.I32();
        cellHeight = in.I32();
        rowStep = in.I32();
    } else {
        cellWidth = int8_t(in.Byte());
        cellHeight = int8_t(in.Byte());
        rowStep = int8_t(in.Byte());
    }
    const int32_t spacing = int8_t(in.Byte());
    const int32_t x = (flags & 0x20) ? in.I32() : int8_t(in.Byte());
    const int32_t y = (flags & 0x40) ? in.I32() : int8_t(in.Byte());

    PexaCanvas picture;
    picture.SetSize(width, height, nullptr);
    // The picture's pixels: from the data while it lasts.
    if (width && height) {
        picture.Lock(kPexaLockWrite);
        uint8_t* pixels = picture.GetPixels();
        const size_t bytes = size_t(width) * size_t(height) * 4;
        const size_t take = in.Left() < bytes ? in.Left() : bytes;
        const size_t pixelBytes = take > 256 ? 256 : take;
        for (size_t i = 0; i < bytes && pixelBytes; ++i)
            pixels[i] = in.Here()[i % pixelBytes];
        in.Skip(pixelBytes);
        picture.Unlock();
    }

    FuzzFont font(flags & 0x01, spacing);
    font.SetCanvas(&picture, cellWidth, cellHeight, rowStep);
    try {
        if (flags & 0x02) {
            // A character set of 16-bit characters (those of 256 or above are refused).
            std::u16string set;
            for (int n = in.Byte(); n > 0; --n) {
                char16_t c = char16_t(in.U16());
                if (!c)
                    break;
                set.push_back(c);
            }
            font.SetCharacterSet(set.c_str());
        }
    } catch (const PexaError& e) {
        if (e.code != kPexaErrOutOfRange)
            __builtin_trap();
    }
    try {
        if (flags & 0x04) {
            const int32_t count = int32_t(in.U16() % 300);
            std::vector<uint16_t> map(size_t(count) + 1);
            for (int32_t i = 0; i < count; ++i)
                map[size_t(i)] = in.U16();
            font.SetCharacterMap(map.data(), count);
            if (count > 256)
                __builtin_trap();
        }
    } catch (const PexaError& e) {
        if (e.code != kPexaErrOutOfRange)
            __builtin_trap();
    }
    if (flags & 0x08) {
        font.ComputeGlyphTable();
        if (font.GetGlyphTable().size() != 256 || font.GetSpaceWidth() < 0)
            __builtin_trap();
        if (font.GetSpaceWidth() > width)
            __builtin_trap();
    } else {
        std::vector<PexaGlyphEntry> table(in.Byte());
        for (auto& e : table) {
            e.left = int16_t(in.U16());
            e.width = int16_t(in.U16());
        }
        font.SetGlyphTable(table.data(), int32_t(table.size()));
    }

    std::string text;
    for (int n = in.Byte(); n > 0 && in.Left(); --n) {
        char c = char(in.Byte());
        if (c)
            text.push_back(c);
    }

    PexaCanvas target;
    target.SetSize(48, 24, nullptr);
    const int32_t measured = font.TextWidth(text.c_str());
    const int32_t end = font.Draw(text.c_str(), &target, x, y, flags & 0x80 ? kPexaBlendSourceAlpha : kPexaBlendOne,
                                  flags & 0x80 ? kPexaBlendInvSourceAlpha : kPexaBlendZero);
    // Without clamping, the pen moves by the measured width; proportional drawing also adds the
    // spacing after the last glyph.
    int64_t expected = int64_t(x) + measured;
    if (font.IsProportional() && !font.GetGlyphTable().empty() && !text.empty()) {
        const uint8_t last = uint8_t(text.back());
        if (last != ' ' && font.GetGlyph(last) < font.GetGlyphTable().size())
            expected += spacing;
    }
    const bool clamped = measured == INT32_MAX || measured == INT32_MIN || end == INT32_MAX || end == INT32_MIN;
    if (!clamped && !(flags & 0x10) && int64_t(end) != expected)
        __builtin_trap();
    font.SetCanvas(nullptr);
    if (picture.PexaDBObject::GetLockCount() != 0)
        __builtin_trap();
    return 0;
}
