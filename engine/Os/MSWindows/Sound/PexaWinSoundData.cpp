/*
 * Holds a RIFF/WAVE file image and finds the format record and samples inside it. Allocate hands
 * out a buffer for the caller to fill, LocateChunks then walks it, and the getters decode format
 * fields on demand. The format and sample pointers point into the image, so Free clears them along
 * with it.
 */
#include "engine/Os/MSWindows/Sound/PexaWinSoundData.h"

#include "engine/Core/PexaError.h"

#include <cstring>
#include <new>

namespace {

// Reads byte by byte, so p needs no alignment, which chunks in a file image can't promise.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

constexpr uint32_t kFormatRecordSize = 16;

}  // namespace

PexaWinSoundData::~PexaWinSoundData()
{
    Free();
}

uint8_t* PexaWinSoundData::Allocate(uint32_t size)
{
    Free();
    fFileImage = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
    if (!fFileImage)
        PEXA_THROW(kPexaErrOutOfMemory);
    fFileSize = size;
    return fFileImage;
}

void PexaWinSoundData::Free()
{
    delete[] fFileImage;
    fFileImage = nullptr;
    fFileSize = 0;
    fFormat = nullptr;
    fSamples = nullptr;
    fSampleBytes = 0;
}

void PexaWinSoundData::LocateChunks()
{
    fFormat = nullptr;
    fSamples = nullptr;
    fSampleBytes = 0;
    const uint8_t* image = fFileImage;
    const uint64_t size = fFileSize;
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        PEXA_THROW(kPexaErrBadFormat);

    const uint8_t* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;
    // Each chunk: a tag, a 32-bit little-endian body size, the body, a pad byte after an odd body.
    uint64_t pos = 12;
    // A chunk needs its 8 header bytes inside the image. Positions are 64-bit, so a huge body size
    // ends the walk instead of wrapping round.
    while (pos + 8 <= size && !(format && samples)) {
        const uint8_t* chunk = image + pos;
        const uint64_t bodySize = Le32(chunk + 4);
        const uint64_t room = size - pos - 8;
        if (!format && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (bodySize < kFormatRecordSize || room < kFormatRecordSize)
                PEXA_THROW(kPexaErrBadFormat);
            format = chunk + 8;
        } else if (!samples && std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            // A chunk that claims 1000 bytes with 600 left gives 600.
            sampleBytes = static_cast<uint32_t>(bodySize < room ? bodySize : room);
        }
        // From pos 12, a 5-byte body leads to 12 + 8 + 5 + 1 = 26.
        pos += 8 + bodySize + (bodySize & 1);
    }
    if (!format || !samples)
        PEXA_THROW(kPexaErrBadFormat);
    // The play time divides by these.
    if (Le16(format + 2) == 0 || Le32(format + 4) == 0 || Le16(format + 14) == 0)
        PEXA_THROW(kPexaErrBadFormat);
    // Stored only after every check has passed, so a throw leaves all three fields cleared.
    fFormat = format;
    fSamples = samples;
    fSampleBytes = sampleBytes;
}

uint16_t PexaWinSoundData::GetFormatTag() const
{
    return fFormat ? Le16(fFormat) : 0;
}

uint16_t PexaWinSoundData::GetChannels() const
{
    return fFormat ? Le16(fFormat + 2) : 0;
}

uint32_t PexaWinSoundData::GetSamplesPerSec() const
{
    return fFormat ? Le32(fFormat + 4) : 0;
}

uint32_t PexaWinSoundData::GetAvgBytesPerSec() const
{
    return fFormat ? Le32(fFormat + 8) : 0;
}

uint16_t PexaWinSoundData::GetBlockAlign() const
{
    return fFormat ? Le16(fFormat + 12) : 0;
}

uint16_t PexaWinSoundData::GetBitsPerSample() const
{
    return fFormat ? Le16(fFormat + 14) : 0;
}
