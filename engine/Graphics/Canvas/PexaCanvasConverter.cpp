/*
 * Picks an image reader from a stream's first four bytes and gives the readers their shared byte
 * input and size check. Create consumes those bytes, so a reader starts right after them. The
 * input helpers all go through ReadBytes, so a stream that ends early stops a conversion by
 * exception. The pixel limit is a single value shared by all readers.
 */
#include "engine/Graphics/Canvas/PexaCanvasConverter.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter_test.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaGIFConverter.h"
#include "engine/Graphics/Canvas/PexaNativeCanvasConverter.h"
#include "engine/Graphics/Canvas/PexaPNGConverter.h"
#include "engine/Stream/PexaStream.h"

#include <algorithm>
#include <limits>

namespace {

// 536870911 pixels take 2147483644 bytes, which still fits a signed 32-bit size.
constexpr int64_t kBlockPixelLimit = std::numeric_limits<int32_t>::max() / 4;
int64_t gPixelLimit = kBlockPixelLimit;

}  // namespace

void PexaCanvasConverterTest::SetPixelLimit(int64_t pixels)
{
    gPixelLimit = pixels <= 0 ? kBlockPixelLimit : std::min(pixels, kBlockPixelLimit);
}

PexaCanvasConverter::PexaCanvasConverter(PexaStream& stream, PexaCanvas& canvas) : fStream(stream), fCanvas(canvas)
{
}

PexaCanvasConverter::~PexaCanvasConverter() = default;

// The reader is allocated with new and belongs to the caller.
PexaCanvasConverter* PexaCanvasConverter::Create(PexaStream& stream, PexaCanvas& canvas)
{
    uint8_t tag[4];
    if (stream.Read(tag, 4) != 4)
        PEXA_THROW(kPexaErrOutOfRange);
    if (tag[0] == 'G' && tag[1] == 'I' && tag[2] == 'F' && tag[3] == '8')
        return new PexaGIFConverter(stream, canvas);
    if (tag[0] == 0x89 && tag[1] == 'P' && tag[2] == 'N' && tag[3] == 'G')
        return new PexaPNGConverter(stream, canvas);
    if (tag[0] == 'P' && tag[1] == 'x' && ((tag[2] == 'C' && tag[3] == 'v') || (tag[2] == 'M' && tag[3] == 'C')))
        return new PexaNativeCanvasConverter(stream, canvas);
    return nullptr;
}

int64_t PexaCanvasConverter::GetPixelLimit()
{
    return gPixelLimit;
}

void PexaCanvasConverter::ReadBytes(void* buffer, int32_t length)
{
    if (length > 0 && fStream.Read(buffer, length) != length)
        PEXA_THROW(kPexaErrOutOfRange);
}

uint8_t PexaCanvasConverter::ReadByte()
{
    uint8_t byte;
    ReadBytes(&byte, 1);
    return byte;
}

// Reads instead of seeking, so missing data throws; 10000 bytes go as 4096, 4096 and 1808.
void PexaCanvasConverter::SkipBytes(int64_t length)
{
    uint8_t scratch[4096];
    while (length > 0) {
        int32_t n = int32_t(std::min<int64_t>(length, sizeof scratch));
        ReadBytes(scratch, n);
        length -= n;
    }
}

void PexaCanvasConverter::CheckImageSize(int64_t width, int64_t height)
{
    if (width < 0 || height < 0)
        PEXA_THROW(kPexaErrBadFormat);
    // Dividing avoids forming width * height: at the default limit, width 65535 allows 8192 rows
    // but not 8193.
    if (width != 0 && height > gPixelLimit / width)
        PEXA_THROW(kPexaErrOutOfMemory);
}
