// Base of the image readers that fill a canvas from picture data other than the canvas's own
// chunk form, and the factory that picks a reader by the data's first four bytes:
//   "GIF8"            GIF (PexaGIFConverter)
//   0x89 "PNG"        PNG (PexaPNGConverter)
//   "PxCv" or "PxMC"  the engine's native packed canvas data (PexaNativeCanvasConverter)
//
// A reader fills the canvas with 32-bit pixels in canvas order (red, green, blue, alpha).
// Damaged data fails with PexaError code 4 ("Bad format"); a picture too large to hold fails
// with code 1 ("Out of memory"); read errors of the stream pass on as they are.
#pragma once

#include <cstdint>

class PexaCanvas;
class PexaStream;

class PexaCanvasConverter {
public:
    // Both stay the caller's.
    PexaCanvasConverter(PexaStream& stream, PexaCanvas& canvas);
    PexaCanvasConverter(const PexaCanvasConverter&) = delete;
    PexaCanvasConverter& operator=(const PexaCanvasConverter&) = delete;
    virtual ~PexaCanvasConverter();

    // Reads the rest of the image data and fills the canvas.
    virtual void Convert() = 0;

    // Reads four bytes and returns a new reader for them, bound to (stream, canvas), or null
    // when no reader takes them. The four bytes stay consumed either way.
    static PexaCanvasConverter* Create(PexaStream& stream, PexaCanvas& canvas);

    // Images above this many pixels are refused with code 1. Everything a 32-bit block can
    // hold is allowed unless a host lowers the limit.
    static int64_t GetPixelLimit();

protected:
    // Reads exactly length bytes, or throws code 3 ("Out of range").
    void ReadBytes(void* buffer, int32_t length);
    uint8_t ReadByte();
    // Reads and drops length bytes.
    void SkipBytes(int64_t length);
    // Throws code 1 when a width x height canvas could not be held.
    static void CheckImageSize(int64_t width, int64_t height);

    PexaStream& fStream;
    PexaCanvas& fCanvas;
};
