// Reads the first image of a GIF file (87a or 89a) into a canvas: the global and local colour
// tables, transparency from a graphic control extension, LZW-coded pixels, interlaced or not.
// The canvas takes the image's own size and is first filled with the background colour.
#pragma once

#include "engine/Graphics/Canvas/PexaCanvasConverter.h"
#include "engine/Graphics/Core/PexaColor.h"

#include <cstdint>

class PexaGIFConverter : public PexaCanvasConverter {
public:
    // Entries of the LZW table and the longest string it can give.
    static constexpr int32_t kTableSize = 4100;

    PexaGIFConverter(PexaStream& stream, PexaCanvas& canvas);

    // A minimum code size above 11, a code the table does not hold yet, a table that would grow
    // past kTableSize entries or a string longer than kTableSize bytes throws code 4. Pixels
    // past the image's last row are dropped. The canvas lock is released on every error.
    void Convert() override;

private:
    struct Entry {
        bool used;
        uint8_t last;     // last byte of the string
        uint8_t first;    // first byte of the string
        int16_t prefix;   // code of the string without its last byte; -1 for a root
    };

    uint16_t ReadLE16();
    void ReadColorTable(int32_t count);
    void Decode();
    // The next code of fCodeWidth bits, or -1 when the data sub-blocks have ended.
    int32_t ReadCode();
    void Output(int32_t code);
    void PutPixel(uint8_t index);

    PexaRGBColor fPalette[256];
    uint32_t fPixelWords[256];
    int32_t fLeft = 0;
    int32_t fTop = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    bool fInterlaced = false;

    Entry fTable[kTableSize];
    uint8_t fStack[kTableSize];

    // Bit reader over the data sub-blocks.
    uint32_t fBits = 0;
    int32_t fBitCount = 0;
    int32_t fBlockLeft = 0;
    int32_t fBlockPos = 0;
    bool fDataEnded = false;
    uint8_t fBlock[256];
    int32_t fCodeWidth = 0;

    // Output position.
    uint8_t* fPixels = nullptr;
    int32_t fColumn = 0;
    int32_t fRow = 0;
    int32_t fPass = 0;
    int32_t fRowStep = 1;
};
