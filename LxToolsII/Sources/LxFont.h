// A named bitmap font drawn from a picture whose 256 glyph cells lie one under the other: the
// cell of character code c covers rows c * size to c * size + size - 1 over the picture's
// whole width.
#pragma once

#include "engine/Graphics/Core/PexaCanvasFont.h"

#include <cstdint>
#include <string>

class PexaCanvas;

class LxFont : public PexaCanvasFont {
public:
    explicit LxFont(std::string name);
    ~LxFont() override;

    const std::string& GetName() const { return fName; }
    void SetProportional(bool proportional) { fProportional = proportional; }
    void SetSpaceWidth(int32_t pixels) { fSpaceWidth = pixels; }
    void SetLetterSpacing(int32_t pixels) { fLetterSpacing = pixels; }

private:
    std::string fName;
};

// Draws the text on the canvas with its top-left at (x, y), blended with the two factors.
// Returns the x where a following text would start; nothing is drawn without a font.
int32_t LxDrawText(PexaCanvas* canvas, const std::string& text, int32_t x, int32_t y, LxFont* font,
                   int32_t srcFactor, int32_t dstFactor);
