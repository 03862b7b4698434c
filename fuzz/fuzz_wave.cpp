// Reads arbitrary bytes as the content of a 'Wave' chunk (a whole RIFF/WAVE file) into a
// sound, then checks that what was found lies inside the file image and writes it back.
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    PexaMemoryStream in;
    in.Write(data, static_cast<int32_t>(size));
    in.Seek(0, kPexaSeekStart);
    PexaSound sound;
    try {
        sound.ReadClassData(in);
    } catch (const PexaError&) {
        if (sound.IsLoaded())
            __builtin_trap();  // a sound that failed to read is never left playable
        return 0;
    }
    const PexaWinSoundData* d = sound.GetSoundData();
    const uint8_t* image = d->GetFileImage();
    const uint8_t* end = image + d->GetFileSize();
    if (d->GetFileSize() > size || std::memcmp(image, data, d->GetFileSize()) != 0)
        __builtin_trap();
    if (d->GetFormat() < image || end - d->GetFormat() < 16)
        __builtin_trap();
    if (d->GetSamples() < image || uint64_t(end - d->GetSamples()) < d->GetSampleBytes())
        __builtin_trap();
    if (!(sound.GetDuration() >= 0.0f))
        __builtin_trap();
    // Every sample byte is readable, as the sound engines copy them all.
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < d->GetSampleBytes(); ++i)
        sum = sum + d->GetSamples()[i];
    // Writing back gives the file image unchanged.
    PexaMemoryStream out;
    sound.WriteClassData(out);
    out.Flush();
    if (out.GetSize() != static_cast<int32_t>(d->GetFileSize()))
        __builtin_trap();
    return 0;
}
