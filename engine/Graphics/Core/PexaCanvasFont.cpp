/*
 * Draws and measures text with glyphs cut from a canvas. Each byte goes through the character map
 * to a glyph number, which gives the cell's row in the picture and, in proportional mode, the
 * entry in the glyph table. Draw and TextWidth share the map, table and space width, so both
 * follow the same layout. ComputeGlyphTable works from the current canvas, cell size and row step,
 * so these have to be set before it is called.
 */
#include "engine/Graphics/Core/PexaCanvasFont.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaDrawSurface.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

int32_t Clamp32(int64_t value)
{
    return int32_t(std::clamp(value, kInt32Min, kInt32Max));
}

// Lets DrawGlyph drop a position that does not fit, where clamping it would draw the glyph in the
// wrong place.
bool Fits32(int64_t value)
{
    return value >= kInt32Min && value <= kInt32Max;
}

}  // namespace

const char16_t PexaCanvasFont::kDefaultCharacterSet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    u"abcdefghijklmnopqrstuvwxyz"
    u"0123456789"
    u"().;,!?:{}+-=[]#"
    u"@ \u00A9$\""
    u"/><'&%*"
    u"\u00BA"
    u"\u00E0\u00E8\u00E9\u00F4\u00EA\u00E2\u00EE\u00FB\u00EF\u00F6\u00E4\u00FC\u00FF\u00EB\u00E3\u00F5\u00E7\u00F9"
    u"_ ";

// The extra one is the terminating 0 that ends the loops in SetCharacterSet.
static_assert(sizeof(PexaCanvasFont::kDefaultCharacterSet) / sizeof(char16_t) == 111 + 1);

PexaCanvasFont::PexaCanvasFont()
{
    for (int32_t c = 0; c < kMapSize; ++c)
        fMap[size_t(c)] = uint16_t(c);
    SetDefaultCharacterSet();
}

PexaCanvasFont::~PexaCanvasFont()
{
    SetCanvas(nullptr);
}

// The new canvas is locked before the old one is released, so setting the same canvas again never
// gives up the font's hold on it in between. The qualified calls pick the database lock rather
// than the canvas's own Lock, which takes a mode and guards the pixels.
void PexaCanvasFont::SetCanvas(PexaCanvas* canvas)
{
    if (canvas)
        canvas->PexaDBObject::Lock();
    PexaCanvas* previous = fCanvas;
    fCanvas = canvas;
    if (previous)
        previous->PexaDBObject::Unlock();
}

// The glyph table is left as it was, so a proportional font needs a new one after a change of
// picture.
void PexaCanvasFont::SetCanvas(PexaCanvas* canvas, int32_t cellWidth, int32_t cellHeight, int32_t rowStep)
{
    SetCanvas(canvas);
    fCellWidth = cellWidth;
    fCellHeight = cellHeight;
    fRowStep = rowStep == -1 ? cellHeight : rowStep;
    fSpaceWidth = cellWidth;
}

void PexaCanvasFont::GetMetrics(int32_t& cellWidth, int32_t& cellHeight, int32_t& rowStep)
{
    cellWidth = fCellWidth;
    cellHeight = fCellHeight;
    rowStep = fRowStep;
}

// Entries from `count` on keep their earlier glyphs.
void PexaCanvasFont::SetCharacterMap(const uint16_t* map, int32_t count)
{
    if (count < 0 || count > kMapSize)
        PEXA_THROW(kPexaErrOutOfRange);
    if (count > 0)
        std::memcpy(fMap.data(), map, size_t(count) * sizeof(uint16_t));
}

// An empty table also makes UsesGlyphTable false, which puts drawing and measuring back to fixed
// cells.
void PexaCanvasFont::SetGlyphTable(const PexaGlyphEntry* entries, int32_t count)
{
    if (count <= 0 || !entries) {
        fGlyphs.clear();
        return;
    }
    fGlyphs.assign(entries, entries + count);
}

void PexaCanvasFont::SetCharacterSet(const char16_t* characters)
{
    if (!characters)
        characters = u"";
    uint16_t fallback = 0;
    for (size_t n = 0; characters[n]; ++n) {
        if (characters[n] == u'/') {
            fallback = uint16_t(n);
            break;
        }
    }
    fMap.fill(fallback);
    // A character that occurs twice takes its last position: in the default set the space stands
    // at 79 and 110 and maps to 110.
    for (size_t n = 0; characters[n]; ++n) {
        char16_t c = characters[n];
        if (c >= kMapSize)
            PEXA_THROW(kPexaErrOutOfRange);
        fMap[c] = uint16_t(n);
    }
}

void PexaCanvasFont::SetDefaultCharacterSet()
{
    SetCharacterSet(kDefaultCharacterSet);
    fMap[0xD2] = fMap[uint8_t('"')];
    fMap[0xD3] = fMap[uint8_t('"')];
    fMap[0xD5] = fMap[uint8_t('\'')];
}

// Without a canvas the table still gets 256 entries of zero width, and the space width is left
// alone.
void PexaCanvasFont::ComputeGlyphTable()
{
    fGlyphs.assign(size_t(kMapSize), PexaGlyphEntry{});
    if (!fCanvas)
        return;
    fCanvas->Lock(kPexaLockRead);
    const int32_t width = fCanvas->GetWidth();
    const int32_t height = fCanvas->GetHeight();
    const uint8_t* pixels = fCanvas->GetPixels();
    // Columns beyond the picture's width are not scanned, so a row is never read past its end.
    const int32_t scan = std::max(0, std::min(fCellWidth, width));
    int32_t widest = 0;
    if (fCellHeight <= height) {
        for (int32_t n = 0; n < kMapSize; ++n) {
            const int64_t top = int64_t(n) * fRowStep;
            const int64_t bottom = top + fCellHeight;
            // Cells from the first one outside the picture on keep a width of 0.
            if (top < 0 || bottom > height)
                break;
            int32_t leftmost = scan;
            int32_t rightmost = -1;
            for (int64_t y = top; y < bottom && pixels; ++y) {
                const uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
                for (int32_t x = 0; x < scan; ++x) {
                    // Byte 3 of a pixel is its alpha; any non-zero value counts as part of the
                    // glyph.
                    if (row[size_t(x) * 4 + 3] != 0) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                    }
                }
            }
            PexaGlyphEntry& entry = fGlyphs[size_t(n)];
            if (rightmost >= 0) {
                // Opaque columns 3 to 9 give left 3 and width 7. The widest value is measured from
                // the cell's left edge, so this glyph counts as 10 there.
                entry = {int16_t(leftmost), int16_t(rightmost + 1 - leftmost)};
                widest = std::max(widest, rightmost + 1);
            } else {
                // A fully transparent cell takes the whole scanned width and has no say in the
                // space width.
                entry = {0, int16_t(scan)};
            }
        }
    }
    fSpaceWidth = widest;
    fCanvas->Unlock();
}

void PexaCanvasFont::DrawGlyph(PexaDrawSurface* target, int32_t left, int32_t width, uint16_t glyph, int64_t x,
                               int32_t y, int32_t srcFactor, int32_t dstFactor)
{
    // The glyph's rectangle, cut to the picture in 64 bits; the target clips the rest.
    int64_t l = left;
    int64_t r = int64_t(left) + width;
    int64_t t = int64_t(glyph) * fRowStep;
    int64_t b = t + fCellHeight;
    int64_t dx = x;
    int64_t dy = y;
    if (l < 0) {
        // Moving the destination by the amount cut off keeps the remaining pixels where they would
        // have been.
        dx -= l;
        l = 0;
    }
    if (t < 0) {
        dy -= t;
        t = 0;
    }
    r = std::min<int64_t>(r, fCanvas->GetWidth());
    b = std::min<int64_t>(b, fCanvas->GetHeight());
    if (l >= r || t >= b)
        return;
    if (!Fits32(dx) || !Fits32(dy) || !Fits32(dx + (r - l)) || !Fits32(dy + (b - t)))
        return;
    target->DrawPart(fCanvas, PexaRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)}, int32_t(dx), int32_t(dy),
                     srcFactor, dstFactor, 0xFFFFFFFFu);
}

// Both surfaces stay locked for the whole text, and each failure path releases what was locked
// before the exception goes on. The pen runs in 64 bits, so a long text cannot overflow it; only
// the returned position is clamped.
int32_t PexaCanvasFont::Draw(const char* text, PexaDrawSurface* target, int32_t x, int32_t y, int32_t srcFactor,
                             int32_t dstFactor)
{
    if (!fCanvas || !target || !text)
        return x;
    fCanvas->Lock(kPexaLockRead);
    try {
        target->Lock(kPexaLockWrite);
    } catch (...) {
        fCanvas->Unlock();
        throw;
    }
    int64_t pen = x;
    try {
        const bool proportional = UsesGlyphTable();
        for (const char* p = text; *p; ++p) {
            // Plain char may be signed, so the cast keeps bytes of 0x80 and above from becoming
            // negative indices.
            const uint8_t byte = uint8_t(*p);
            const uint16_t glyph = fMap[byte];
            if (!proportional) {
                DrawGlyph(target, 0, fCellWidth, glyph, pen, y, srcFactor, dstFactor);
                pen += fCellWidth;
            } else if (byte == ' ') {
                // A space only moves the pen, by the space width and without letter spacing. In
                // fixed mode it is drawn like any other glyph.
                pen += fSpaceWidth;
            } else if (glyph < fGlyphs.size()) {
                const PexaGlyphEntry entry = fGlyphs[glyph];
                DrawGlyph(target, entry.left, entry.width, glyph, pen, y, srcFactor, dstFactor);
                pen += int64_t(entry.width) + fLetterSpacing;
            }
        }
    } catch (...) {
        target->Unlock();
        fCanvas->Unlock();
        throw;
    }
    target->Unlock();
    fCanvas->Unlock();
    return Clamp32(pen);
}

// Letter spacing is left out after the last character, whereas Draw adds it after every glyph. Two
// glyphs of widths 5 and 7 with spacing 2 measure 14, but Draw moves the pen by 16.
int32_t PexaCanvasFont::TextWidth(const char* text)
{
    if (!text)
        return 0;
    const size_t length = std::strlen(text);
    if (!UsesGlyphTable())
        return Clamp32(int64_t(fCellWidth) * int64_t(length));
    int64_t width = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = uint8_t(text[i]);
        const uint16_t glyph = fMap[byte];
        if (byte == ' ') {
            width += fSpaceWidth;
        } else if (glyph < fGlyphs.size()) {
            width += fGlyphs[glyph].width;
            if (i + 1 < length)
                width += fLetterSpacing;
        }
    }
    return Clamp32(width);
}
