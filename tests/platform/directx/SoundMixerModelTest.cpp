// The mixer against a frame-by-frame model of the same arithmetic: every format, output
// layout, rate, gain, start position and loop mode must give the very same samples.
#include "platform/directx/SoundMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

float ModelSample(const SoundSamples& s, uint32_t frame, int channel)
{
    const uint32_t i = frame * s.channels + uint32_t(channel);
    if (s.bits == 8)
        return (float(s.bytes[i]) - 128.0f) * 256.0f;
    return float(int16_t(uint16_t(s.bytes[i * 2] | (s.bytes[i * 2 + 1] << 8))));
}

// One output frame at a time: linear interpolation towards the next frame (the first again
// when looping, the same frame at the end), gains, a mono output taking the mean.
void ModelMix(SoundVoice& v, std::vector<float>& acc, uint32_t frames, int outChannels, uint32_t outRate)
{
    const SoundSamples& s = *v.samples;
    const uint32_t n = s.Frames();
    const uint64_t end = uint64_t(n) << 32;
    const uint64_t step = (uint64_t(v.frequency) << 32) / outRate;
    uint64_t pos = v.position;
    if (pos >= end)
        pos = v.looping ? pos % end : end;
    for (uint32_t i = 0; i < frames && pos < end; ++i) {
        const uint32_t idx = uint32_t(pos >> 32);
        const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        uint32_t next = idx + 1;
        if (next >= n)
            next = v.looping ? 0 : idx;
        const float l0 = ModelSample(s, idx, 0);
        const float l = l0 + (ModelSample(s, next, 0) - l0) * frac;
        float r = l;
        if (s.channels == 2) {
            const float r0 = ModelSample(s, idx, 1);
            r = r0 + (ModelSample(s, next, 1) - r0) * frac;
        }
        if (outChannels == 2) {
            acc[2 * i] += l * v.gainLeft;
            acc[2 * i + 1] += r * v.gainRight;
        } else {
            acc[i] += (l * v.gainLeft + r * v.gainRight) * 0.5f;
        }
        pos += step;
        if (pos >= end && v.looping)
            pos %= end;
    }
    v.playing = pos < end;
    v.position = pos < end ? pos : 0;
}

std::shared_ptr<SoundVoice> RandomVoice(std::mt19937& rng, uint32_t outRate)
{
    auto samples = std::make_shared<SoundSamples>();
    const int pick = int(rng() % 4);
    samples->channels = uint16_t(1 + pick % 2);
    samples->bits = pick < 2 ? 16 : 8;
    const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    samples->rate = rates[rng() % 7];
    const uint32_t frames = 1 + rng() % 3000;
    samples->bytes.resize(size_t(frames) * samples->FrameBytes());
    for (uint8_t& b : samples->bytes)
        b = uint8_t(rng());
    auto v = std::make_shared<SoundVoice>();
    v->samples = samples;
    // Often the output rate exactly (the unresampled path), otherwise anything.
    const uint32_t draw = rng() % 3;
    v->frequency = draw == 0 ? outRate : 100 + rng() % 100000;
    SoundGains(-int32_t(rng() % 3000), int32_t(rng() % 4001) - 2000, &v->gainLeft, &v->gainRight);
    const uint64_t startFrame = rng() % frames;
    const uint64_t startFraction = rng() % 2 == 0 ? 0 : rng();
    v->position = (startFrame << 32) | startFraction;
    v->looping = rng() % 2 == 0;
    v->playing = true;
    return v;
}

}  // namespace

TEST(SoundMixerModel, EveryFormatLayoutAndRateGivesTheModelsSamples)
{
    SoundMixerTest::SetManual(true);
    SoundMixer& mixer = SoundMixer::Instance();
    std::mt19937 rng(2024);
    for (int round = 0; round < 24; ++round) {
        const uint16_t outChannels = uint16_t(1 + round % 2);
        const uint32_t outRate = round % 3 == 0 ? 22050 : 44100;
        ASSERT_TRUE(mixer.SetOutputFormat(outRate, outChannels));
        std::vector<std::shared_ptr<SoundVoice>> voices;
        std::vector<SoundVoice> models;
        for (int i = 0; i < 13; ++i) {
            voices.push_back(RandomVoice(rng, outRate));
            models.push_back(*voices.back());
            mixer.Add(voices.back());
        }
        // Pulls of odd sizes, across blocks, wraps and ends.
        for (uint32_t frames : {1u, 3u, 257u, 1000u, 4096u, 7u}) {
            const std::vector<int16_t> pulled = SoundMixerTest::Pull(frames);
            // The mixer works in blocks of 256 frames: the model does too, so that the sums
            // are added in the same order.
            std::vector<int16_t> expected;
            for (uint32_t done = 0; done < frames; done += 256) {
                const uint32_t count = std::min(256u, frames - done);
                std::vector<float> block(size_t(count) * outChannels, 0.0f);
                for (SoundVoice& m : models)
                    if (m.playing)
                        ModelMix(m, block, count, outChannels, outRate);
                for (float a : block)
                    expected.push_back(int16_t(std::clamp<long>(std::lrintf(a), -32768, 32767)));
            }
            ASSERT_EQ(pulled, expected) << "round " << round << ", " << frames << " frames";
            for (size_t i = 0; i < voices.size(); ++i) {
                EXPECT_EQ(voices[i]->position, models[i].position) << "voice " << i;
                EXPECT_EQ(voices[i]->playing, models[i].playing) << "voice " << i;
            }
        }
        for (const auto& v : voices)
            mixer.Remove(v);
    }
}
