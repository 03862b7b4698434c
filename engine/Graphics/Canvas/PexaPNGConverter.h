// Reads a PNG file into a canvas: greyscale (depths 1, 2, 4, 8, 16), RGB (8, 16), palette
// (1, 2, 4, 8), greyscale with alpha (8, 16) and RGBA (8, 16), not interlaced. Rows may use
// any of the five row filters and the image data may be split over any number of IDAT chunks.
// 16-bit samples keep their most significant byte; palette images are opaque (tRNS and every
// other ancillary chunk are skipped). CRCs are not checked.
//
// A file without image data leaves the canvas empty. Anything else the reader cannot decode
// exactly (an interlaced or malformed header, an unknown row filter, damaged or missing image
// data) throws code 4 and leaves the canvas empty; a picture too large to hold throws code 1.
#pragma once

#include "engine/Graphics/Canvas/PexaCanvasConverter.h"

#include <cstdint>
#include <exception>
#include <vector>

class PexaPNGConverter : public PexaCanvasConverter {
public:
    PexaPNGConverter(PexaStream& stream, PexaCanvas& canvas);

    void Convert() override;

private:
    struct Header {
        uint32_t width = 0;
        uint32_t height = 0;
        uint8_t depth = 0;
        uint8_t colorType = 0;
        uint8_t compression = 0;
        uint8_t filter = 0;
        uint8_t interlace = 0;
    };

    uint32_t ReadBE32();
    void ReadHeader(uint32_t length);
    void ReadPalette(uint32_t length);
    // Inflates, unfilters and converts the image whose data starts in an IDAT chunk of
    // `length` bytes, reading on through the IDAT chunks that follow it. Leaves the stream
    // after the header of the first chunk that is not an IDAT (kept in fNext*).
    void DecodeImage(uint32_t length);
    void CollectImageData(uint32_t length);
    bool InflateWhole(uint8_t* rows, size_t size);
    void InflateStreaming(uint8_t* rows, size_t size);
    void ConvertRow(const uint8_t* row, uint8_t* pixels) const;

    Header fHeader;
    uint32_t fPalette[256];
    std::vector<uint8_t> fData;           // the image's zlib data, from all its IDAT chunks
    std::exception_ptr fDataError;        // a read that failed while taking it
    bool fNextHeader = false;
    uint32_t fNextLength = 0;
    uint32_t fNextType = 0;
};
