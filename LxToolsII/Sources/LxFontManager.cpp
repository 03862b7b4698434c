/*
 * Turns picture files into registered fonts and owns both until DeleteAll, which the destructor
 * also runs. AddFont chains LoadCanvas, a database lock on the canvas and MakeFont, which puts the
 * new font into the list GetFont searches.
 */
#include "LxToolsII/Sources/LxFontManager.h"

#include "LxToolsII/Sources/LxFont.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"

#include <memory>

LxFontManager::LxFontManager() = default;

LxFontManager::~LxFontManager()
{
    DeleteAll();
}

LxFont* LxFontManager::AddFont(const std::string& picturePath, const std::string& name, int32_t size)
{
    PexaCanvas* canvas = LoadCanvas(picturePath);
    if (canvas)
        canvas->PexaDBObject::Lock();  // the font keeps it
    // MakeFont gives null before creating anything when the canvas is null or size is not
    // positive, so the canvas still belongs to this method and is deleted below.
    LxFont* font = MakeFont(canvas, name, size);
    if (!font)
        delete canvas;
    return font;
}

PexaCanvas* LxFontManager::LoadCanvas(const std::string& picturePath)
{
    PexaWinFileStream stream;
    PexaWinFilePath path(picturePath, 0, 0);
    stream.SetPath(path);
    if (!stream.Exists())
        return nullptr;
    // The smart pointer frees the canvas on each failing return; only a completed Convert hands it
    // to the caller.
    auto canvas = std::make_unique<PexaCanvas>();
    try {
        stream.Open(kPexaFileRead, false, false);
        std::unique_ptr<PexaCanvasConverter> reader(PexaCanvasConverter::Create(stream, *canvas));
        if (!reader)
            return nullptr;
        reader->Convert();
    } catch (const PexaError&) {
        return nullptr;
    }
    return canvas.release();
}

LxFont* LxFontManager::MakeFont(PexaCanvas* canvas, const std::string& name, int32_t size)
{
    if (!canvas || size <= 0)
        return nullptr;
    auto* font = new LxFont(name);
    // With size 16, code 65 is drawn from rows 1040 to 1055.
    font->SetCanvas(canvas, canvas->GetWidth(), size, size);
    // The picture holds one cell per character code, so each code draws its own cell.
    uint16_t map[PexaCanvasFont::kMapSize];
    for (int32_t c = 0; c < PexaCanvasFont::kMapSize; ++c)
        map[c] = static_cast<uint16_t>(c);
    font->SetCharacterMap(map, PexaCanvasFont::kMapSize);
    font->SetProportional(true);
    // Glyphs are measured from the picture, so the canvas must be set first.
    font->ComputeGlyphTable();
    font->SetSpaceWidth(3);
    font->SetLetterSpacing(1);
    fFonts.push_back(font);
    return font;
}

LxFont* LxFontManager::GetFont(const std::string& name) const
{
    for (LxFont* font : fFonts)
        if (font->GetName() == name)
            return font;
    return nullptr;
}

void LxFontManager::DeleteAll()
{
    for (LxFont* font : fFonts) {
        // Taken while the font still exists. Each font needs a canvas of its own, since the loop
        // deletes one per font.
        PexaCanvas* canvas = font->GetCanvas();
        delete font;  // releases the font's own lock on the picture
        delete canvas;
    }
    fFonts.clear();
}
