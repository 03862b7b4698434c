// Sounds for the engine tests, read from RIFF/WAVE images built in memory.
#pragma once

#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace wavetest {

inline void ReadInto(PexaSound& sound, const std::string& file)
{
    PexaMemoryStream in;
    in.Write(file.data(), int32_t(file.size()));
    in.Seek(0, kPexaSeekStart);
    sound.ReadClassData(in);
}

inline std::unique_ptr<PexaSound> MakeSound(const std::vector<int16_t>& samples, uint32_t rate = 22050)
{
    auto sound = std::make_unique<PexaSound>();
    ReadInto(*sound, Wave16(samples, rate));
    return sound;
}

}  // namespace wavetest
