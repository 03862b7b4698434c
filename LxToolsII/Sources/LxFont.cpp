/*
 * Constructs the named font and forwards text drawing to it; without a canvas or a font, x comes
 * back unchanged.
 */
#include "LxToolsII/Sources/LxFont.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"

LxFont::LxFont(std::string name) : fName(std::move(name)) {}

LxFont::~LxFont() = default;

int32_t LxDrawText(PexaCanvas* canvas, const std::string& text, int32_t x, int32_t y, LxFont* font,
                   int32_t srcFactor, int32_t dstFactor)
{
    if (!canvas || !font)
        return x;
    return font->Draw(text.c_str(), canvas, x, y, srcFactor, dstFactor);
}
