// A font drawn from a picture: a canvas holding the glyphs of a character set one below the
// other, glyph n in the cell {0, n * row step, cell width, n * row step + cell height}. A
// 256-entry character map turns each byte of a text into a glyph number. Glyphs are drawn at
// their cell's width (fixed) or, in proportional mode, from a glyph table of left edges and
// widths that ComputeGlyphTable can find from the picture's opaque pixels.
//
// Glyph numbers are checked when drawing: a cell outside the picture draws nothing, and in
// proportional mode a glyph number past the end of the glyph table draws nothing and takes no
// room.
#pragma once

#include "engine/Graphics/Core/PexaFont.h"

#include <array>
#include <cstdint>
#include <vector>

class PexaCanvas;
class PexaDrawSurface;

struct PexaGlyphEntry {
    int16_t left = 0;
    int16_t width = 0;
};

class PexaCanvasFont : public PexaFont {
public:
    static constexpr int32_t kMapSize = 256;
    static constexpr int32_t kDefaultLetterSpacing = 2;

    // No picture, cells of 0 x 0, fixed mode, the default character set.
    PexaCanvasFont();
    // Releases the picture.
    ~PexaCanvasFont() override;

    int32_t Draw(const char* text, PexaDrawSurface* target, int32_t x, int32_t y, int32_t srcFactor,
                 int32_t dstFactor) override;
    int32_t TextWidth(const char* text) override;
    void GetMetrics(int32_t& cellWidth, int32_t& cellHeight, int32_t& rowStep) override;

    // Takes one database lock on the new picture and releases one on the old.
    virtual void SetCanvas(PexaCanvas* canvas);
    // As above, with the cell size; a row step of -1 means the cell height. The space width
    // becomes the cell width.
    virtual void SetCanvas(PexaCanvas* canvas, int32_t cellWidth, int32_t cellHeight, int32_t rowStep);
    // Copies `count` glyph numbers into the start of the map; a count outside 0-256 throws
    // code 3 ("Out of range").
    virtual void SetCharacterMap(const uint16_t* map, int32_t count);
    // Replaces the glyph table by a copy of `count` entries (none for a count of 0 or less).
    virtual void SetGlyphTable(const PexaGlyphEntry* entries, int32_t count);
    // A 256-entry glyph table from the picture's non-transparent pixels, and the space width
    // from the widest glyph.
    virtual void ComputeGlyphTable();
    // Every character maps to the glyph of the first slash of `characters` (ended by a 0),
    // glyph 0 when there is none; then the character at position n maps to glyph n. A
    // character of 256 or above throws code 3, keeping what was mapped before it.
    virtual void SetCharacterSet(const char16_t* characters);
    // The engine's own 111-character set, with the typographic quotes 0xD2, 0xD3 and 0xD5
    // mapped to the straight ones.
    virtual void SetDefaultCharacterSet();

    PexaCanvas* GetCanvas() const { return fCanvas; }
    uint16_t GetGlyph(uint8_t character) const { return fMap[character]; }
    const std::vector<PexaGlyphEntry>& GetGlyphTable() const { return fGlyphs; }
    bool IsProportional() const { return fProportional; }
    int32_t GetSpaceWidth() const { return fSpaceWidth; }
    int32_t GetLetterSpacing() const { return fLetterSpacing; }

    // The default character set, ended by a 0.
    static const char16_t kDefaultCharacterSet[];

protected:
    // The source rectangle {left, top of glyph's cell, left + width, bottom of its cell} drawn
    // with its top-left at (x, y), after cutting it to the picture.
    void DrawGlyph(PexaDrawSurface* target, int32_t left, int32_t width, uint16_t glyph, int64_t x, int32_t y,
                   int32_t srcFactor, int32_t dstFactor);
    bool UsesGlyphTable() const { return fProportional && !fGlyphs.empty(); }

    PexaCanvas* fCanvas = nullptr;
    int32_t fCellWidth = 0;
    int32_t fCellHeight = 0;
    std::array<uint16_t, kMapSize> fMap{};
    bool fProportional = false;
    std::vector<PexaGlyphEntry> fGlyphs;
    int32_t fSpaceWidth = 0;
    int32_t fLetterSpacing = kDefaultLetterSpacing;
    int32_t fRowStep = 0;
};
