// Renders a font picture: the 256 glyph cells of a bitmap font, one under the other over the
// picture's whole width, the cell of character code c (Windows Latin-1) covering rows
// c * cell height to c * cell height + cell height - 1. Each glyph is drawn in the font's
// colour on transparent pixels from its cell's left edge, clipped to its cell; codes without
// a printable character (controls, space, the unused codes of the code page) stay empty.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <cstdint>
#include <vector>

class SampleFontPainter {
public:
    // cellWidth x (256 * cellHeight) straight RGBA bytes.
    static std::vector<uint8_t> Paint(const SampleFontPicture& font);
    // The character a code of the Windows Latin-1 code page stands for (0 for none).
    static char32_t CodePoint(uint8_t code);
};
