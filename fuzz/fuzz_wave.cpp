// Reads arbitrary bytes as the content of a 'Wave' chunk: a whole RIFF/WAVE file.
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Sound/PexaWinSoundData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    PexaWinSoundData sound;
    std::memcpy(sound.Allocate(static_cast<uint32_t>(size)), data, size);
    try {
        sound.LocateChunks();
    } catch (const PexaError&) {
        return 0;
    }
    // Everything found lies inside the image: touch every sample byte and the format record.
    const uint8_t* image = sound.GetFileImage();
    if (sound.GetFormat() < image || sound.GetFormat() + 16 > image + sound.GetFileSize())
        __builtin_trap();
    if (sound.GetSamples() < image || sound.GetSamples() + sound.GetSampleBytes() > image + sound.GetFileSize())
        __builtin_trap();
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < sound.GetSampleBytes(); ++i)
        sum = sum + sound.GetSamples()[i];
    volatile double duration = double(sound.GetSampleBytes()) / sound.GetSamplesPerSec() /
                               (sound.GetBitsPerSample() * 0.125 * sound.GetChannels());
    (void)duration;
    return 0;
}
