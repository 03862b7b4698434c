// A named bitmap font drawn from a picture whose 256 glyph cells lie one under the other: the
// cell of character code c covers rows c * size to c * size + size - 1 over the picture's
// whole width.
#pragma once

#include "engine/Graphics/Core/PexaCanvasFont.h"

#include <string>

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
