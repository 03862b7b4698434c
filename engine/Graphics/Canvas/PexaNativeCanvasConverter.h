// Reads the engine's native packed canvas data: a 'PxCv' or 'PxMC' form holding a 'PxGW'
// picture of depth 1, 4, 8 (palette indexes), 16 (5-5-5) or 32 (8-8-8) bits per pixel, with
// an optional palette and transparent colour or value, its rows packed as PackBits runs of
// bytes, 16-bit or 32-bit words. Multi-byte fields are big-endian.
#pragma once

#include "engine/Graphics/Canvas/PexaCanvasConverter.h"

#include <cstdint>

// Unpacks PackBits runs of elements of 1, 2 or 4 bytes from input into output. Each run
// starts with a header element (wider elements read little-endian, their low 16 bits
// counting) holding a signed count n: -128 is skipped, n < 0 repeats the next element 1 - n
// times, n >= 0 copies the next n + 1 elements. Returns true once the output is full, false
// when a run needs more input or more output than is left. Both pointers advance past what
// was used.
bool PexaUnpackBits(const uint8_t*& input, uint8_t*& output, int32_t inputBytes, int32_t outputBytes,
                    int32_t elementSize);

class PexaNativeCanvasConverter : public PexaCanvasConverter {
public:
    PexaNativeCanvasConverter(PexaStream& stream, PexaCanvas& canvas);

    // A wrong tag, an unknown depth or run element size, a palette of more than 256 entries,
    // row bytes too short for the width, or rows that cannot be unpacked throw code 4;
    // packed data larger than the stream holds throws code 4 before anything is allocated.
    void Convert() override;

    // Reads a 'PxPa' or 'PPa2' palette block.
    virtual void ReadPalette();
    // Fills the canvas from unpacked rows (rowBytes apart, multi-byte pixels already in
    // native order). The pixel value (or index) equal to transparent gets alpha 0; pass -1
    // for none.
    virtual void BuildCanvas(int32_t width, int32_t height, int32_t depth, int32_t rowBytes, const uint8_t* pixels,
                             int64_t transparent);

private:
    uint16_t ReadBE16();
    uint32_t ReadBE32();

    struct Color16 {
        uint16_t red;
        uint16_t green;
        uint16_t blue;
    };

    Color16 fPalette16[256];
    uint32_t fPalette[256];
    int32_t fPaletteCount = 0;
};
