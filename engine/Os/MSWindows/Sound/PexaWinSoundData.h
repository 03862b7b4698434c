// The platform record of a sound: one whole RIFF/WAVE file in memory, with where its PCM
// format record and its samples lie.
#pragma once

#include "engine/Core/PexaOSData.h"

#include <cstdint>

constexpr int32_t kPexaOSDataSound = 5;

class PexaWinSoundData : public PexaOSData {
public:
    PexaWinSoundData() : PexaOSData(kPexaOSDataSound) {}
    ~PexaWinSoundData() override;

    // Takes a new file image of size bytes (uninitialised, to be read into), freeing the old one.
    // Throws PexaError 1 when it cannot be allocated.
    uint8_t* Allocate(uint32_t size);
    // Frees the image; every field becomes none or 0.
    void Free();

    // Finds the 'fmt ' and 'data' chunks of the image by walking its chunks by their sizes
    // (word-aligned, in any order) and checks that the format can be timed. Throws PexaError 4
    // ("Bad format") when the image is not RIFF/WAVE, a chunk is missing, the format record
    // is cut short, or its channel count, rate or sample size is 0. A 'data' chunk that
    // claims more bytes than the image holds is cut to what it holds.
    void LocateChunks();

    const uint8_t* GetFileImage() const { return fFileImage; }
    uint8_t* GetFileImage() { return fFileImage; }
    uint32_t GetFileSize() const { return fFileSize; }
    const uint8_t* GetFormat() const { return fFormat; }   // the 16-byte PCM format record
    const uint8_t* GetSamples() const { return fSamples; }
    uint32_t GetSampleBytes() const { return fSampleBytes; }

    // Fields of the format record (little-endian); 0 while no format is found.
    uint16_t GetFormatTag() const;
    uint16_t GetChannels() const;
    uint32_t GetSamplesPerSec() const;
    uint32_t GetAvgBytesPerSec() const;
    uint16_t GetBlockAlign() const;
    uint16_t GetBitsPerSample() const;

private:
    uint8_t* fFileImage = nullptr;  // owned
    uint32_t fFileSize = 0;
    const uint8_t* fFormat = nullptr;
    const uint8_t* fSamples = nullptr;
    uint32_t fSampleBytes = 0;
};
