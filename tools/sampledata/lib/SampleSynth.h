// Sounds of the sample data: tones, chords, rows of notes and filtered noise with attack and
// release, spoken lines, mixed into one mono 16-bit track at 22050 Hz, and written as a whole
// RIFF/WAVE file (PCM), the form of the engine's 'Wave' resources. Noise comes from a fixed
// generator seeded by the sound's name, so every build makes the same samples.
//
// A looping sound (ambience) is made a little longer than its loop and its tail is
// cross-faded into its start, so that the end runs on into the start without a click.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <cstdint>
#include <string>
#include <vector>

class SampleSynth {
public:
    static constexpr int32_t kRate = 22050;

    static std::vector<int16_t> Render(const SampleSound& sound);
    // One part at full length, samples of -1 to 1 (scaled by its volume).
    static std::vector<float> RenderPart(const SampleSoundPart& part, const std::string& seed);
    // A RIFF/WAVE file image: 'fmt ' PCM, one channel, 16 bits, then 'data'.
    static std::string WaveFile(const std::vector<int16_t>& samples, int32_t rate = kRate);
};
