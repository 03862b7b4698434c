// The fonts of the game, made from font pictures and found by name. The application is the
// font manager; text fields, buttons and the print job look their font up by the name their
// screen rows hold. Fonts live until DeleteAll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LxFont;
class PexaCanvas;

class LxFontManager {
public:
    LxFontManager();
    LxFontManager(const LxFontManager&) = delete;
    LxFontManager& operator=(const LxFontManager&) = delete;
    virtual ~LxFontManager();

    // Reads the picture (a full Windows path) and registers a font of that name whose glyph
    // cells are `size` pixels high. None, and nothing registered, when the picture is missing
    // or unreadable.
    LxFont* AddFont(const std::string& picturePath, const std::string& name, int32_t size);
    // A new canvas holding the picture file, or none when it is missing or unreadable.
    PexaCanvas* LoadCanvas(const std::string& picturePath);
    // A font over the canvas: proportional, glyphs measured from their opaque pixels, space 3
    // pixels, 1 pixel between characters. None without a canvas.
    LxFont* MakeFont(PexaCanvas* canvas, const std::string& name, int32_t size);
    // The first registered font of exactly that name, or none.
    LxFont* GetFont(const std::string& name) const;
    // Deletes every font and its picture.
    void DeleteAll();

    const std::vector<LxFont*>& GetFonts() const { return fFonts; }

private:
    std::vector<LxFont*> fFonts;
};
