/*
 * Renders a described sound into 16-bit samples and can wrap samples as a WAVE file. Render works
 * part by part: RenderPart makes each one as floats from its own start, and Render then adds them
 * into one track at their start times, cross-fades a loop and converts to integers. Spoken parts
 * come from SampleSpeaker, and the rest is computed here at kRate. Clipping happens only in the
 * last step, so parts may add up beyond full scale in between.
 */
#include "tools/sampledata/lib/SampleSynth.h"

#include "tools/sampledata/lib/SampleSpeaker.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest sample: 10 ms is 220.5 samples at 22050 Hz and gives 221.
size_t Samples(double ms)
{
    return size_t(std::llround(ms * SampleSynth::kRate / 1000.0));
}

// The phase is in radians and may grow without limit, as only its fraction of a cycle counts.
// Square and saw stay within 0.8, triangle and sine reach 1. An unknown wave name gives a sine.
double Wave(const std::string& wave, double phase)
{
    const double cycle = phase / (2 * M_PI) - std::floor(phase / (2 * M_PI));  // 0 to 1
    if (wave == "square")
        return cycle < 0.5 ? 0.8 : -0.8;
    if (wave == "triangle")
        return cycle < 0.5 ? 4 * cycle - 1 : 3 - 4 * cycle;
    if (wave == "saw")
        return 0.8 * (2 * cycle - 1);
    return std::sin(phase);
}

// Rises over the attack from the start, falls over the release to the end.
double Envelope(size_t i, size_t length, size_t attack, size_t release)
{
    // The lower of the two slopes wins, so an attack and release that overlap in a short part
    // still meet without a jump. With a release of 100 in a length of 1000, sample 950 has level
    // 0.5.
    double level = 1;
    if (attack > 0 && i < attack)
        level = std::min(level, double(i) / double(attack));
    if (release > 0 && i + release >= length)
        level = std::min(level, double(length - i) / double(release));
    return std::max(0.0, level);
}

// FNV-1a of the sound's name: the noise generator's seed.
uint32_t Seed(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    // The xorshift generator fed with this would stay at zero for ever if it started there.
    return h ? h : 1;
}

// Adds to `out` instead of overwriting it, which lets a chord lay its notes over each other; the
// caller must clear the buffer first.
void Tone(const SampleSoundPart& p, double from, double to, size_t length, float* out)
{
    const size_t attack = Samples(p.attackMs), release = Samples(p.releaseMs);
    double phase = 0;
    for (size_t i = 0; i < length; ++i) {
        // A `to` of zero means a steady tone. From 400 to 800 Hz the frequency is 600 at the
        // middle.
        const double f = to > 0 ? from + (to - from) * double(i) / double(length) : from;
        out[i] += float(Wave(p.wave, phase) * Envelope(i, length, attack, release));
        // The phase is summed step by step rather than computed from i, so that a sweep changes
        // pitch without breaks in the wave.
        phase += 2 * M_PI * f / SampleSynth::kRate;
    }
}

}  // namespace

std::vector<float> SampleSynth::RenderPart(const SampleSoundPart& p, const std::string& seed)
{
    std::vector<float> out;
    if (p.kind == "voice") {
        // A spoken part takes its length from what was said, ignores durationMs and tremolo, and
        // returns with volume and envelope already applied.
        const std::vector<int16_t> said = SampleSpeaker::Speak(p.text, p.voice, p.pitch, p.speed, kRate, p.where);
        const size_t attack = Samples(p.attackMs), release = Samples(p.releaseMs);
        out.reserve(said.size());
        for (size_t i = 0; i < said.size(); ++i)
            out.push_back(float(said[i] / 32768.0 * p.volume * Envelope(i, said.size(), attack, release)));
        return out;
    }
    const size_t length = Samples(p.durationMs);
    if (p.kind == "tone") {
        out.assign(length, 0.0f);
        Tone(p, p.frequencies[0], p.sweepTo, length, out.data());
    } else if (p.kind == "chord") {
        out.assign(length, 0.0f);
        for (double f : p.frequencies)
            Tone(p, f, 0, length, out.data());
        // Divided by the number of notes, so a chord is no louder at its peak than a single tone.
        for (float& s : out)
            s /= float(p.frequencies.size());
    } else if (p.kind == "notes") {
        // Each note lasts the full durationMs and has its own attack and release; the notes follow
        // one another without overlap.
        out.assign(length * p.frequencies.size(), 0.0f);
        for (size_t n = 0; n < p.frequencies.size(); ++n)
            Tone(p, p.frequencies[n], 0, length, out.data() + n * length);
    } else {  // noise
        out.assign(length, 0.0f);
        uint32_t state = Seed(seed);
        // Weight of a one-pole low-pass filter. A cutoff of 1000 Hz gives about 0.25, and no
        // cutoff gives 1, which passes the noise unchanged.
        const double alpha = p.cutoff > 0 ? 1 - std::exp(-2 * M_PI * p.cutoff / kRate) : 1;
        double low = 0, peak = 0;
        std::vector<double> raw(length);
        for (size_t i = 0; i < length; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double white = double(state) / 2147483648.0 - 1;
            low += alpha * (white - low);
            raw[i] = low;
            // Filtering makes the noise quieter, so its peak is kept to bring every cutoff to the
            // same 0.9 below.
            peak = std::max(peak, std::fabs(low));
        }
        const size_t attack = Samples(p.attackMs), release = Samples(p.releaseMs);
        for (size_t i = 0; i < length; ++i)
            out[i] = float((peak > 0 ? raw[i] / peak * 0.9 : 0) * Envelope(i, length, attack, release));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        double level = p.volume;
        // The tremolo moves the level between half and the full volume.
        if (p.tremolo > 0)
            level *= 0.75 + 0.25 * std::sin(2 * M_PI * p.tremolo * double(i) / kRate);
        out[i] = float(out[i] * level);
    }
    return out;
}

std::vector<int16_t> SampleSynth::Render(const SampleSound& sound)
{
    // Where a part ends, in milliseconds (a spoken line's length is known only once said).
    auto end = [](const SampleSoundPart& p) {
        return p.kind == "voice" ? 0.0 : p.startMs + p.durationMs * double(p.kind == "notes" ? p.frequencies.size() : 1);
    };
    // A loop without a given length lasts until its latest part ends, not counting spoken parts.
    double loopMs = sound.lengthMs;
    if (sound.loop && loopMs == 0)
        for (const SampleSoundPart& p : sound.parts)
            loopMs = std::max(loopMs, end(p));
    // A quarter of the loop but at most 100 ms: 2000 ms gives 100, 200 ms gives 50.
    const double fadeMs = sound.loop ? std::min(loopMs / 4, 100.0) : 0.0;

    std::vector<std::vector<float>> parts;
    size_t natural = 0;
    for (const SampleSoundPart& part : sound.parts) {
        SampleSoundPart p = part;
        // A part that lasts to the loop's end sounds on through the cross-fade.
        if (sound.loop && p.kind != "voice" && end(p) >= loopMs)
            p.durationMs += fadeMs / double(p.kind == "notes" ? p.frequencies.size() : 1);
        // The part's index goes into the seed, so two noise parts of one sound differ from each
        // other.
        parts.push_back(RenderPart(p, sound.name + "/" + std::to_string(parts.size())));
        natural = std::max(natural, Samples(p.startMs) + parts.back().size());
    }
    // A loop made only of spoken parts has no length until now and takes that of the rendered
    // parts; its fade is then zero.
    size_t loop = loopMs > 0 ? Samples(loopMs) : natural;
    const size_t fade = sound.loop ? std::min(loop / 4, Samples(fadeMs)) : 0;
    const size_t total = sound.loop ? loop + fade : std::max(Samples(sound.lengthMs), natural);
    std::vector<double> mix(total, 0.0);
    for (size_t n = 0; n < parts.size(); ++n) {
        const size_t start = Samples(sound.parts[n].startMs);
        for (size_t i = 0; i < parts[n].size() && start + i < total; ++i)
            mix[start + i] += parts[n][i];
    }
    if (sound.loop) {
        // At i = 0 the start is wholly mix[loop], the sample that follows the loop's last one, so
        // the jump back is seamless. The tail then gives way to the real start.
        for (size_t i = 0; i < fade; ++i) {
            const double t = double(i) / double(fade);
            mix[i] = mix[i] * t + mix[loop + i] * (1 - t);
        }
        mix.resize(loop);
    }
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
    return out;
}

std::string SampleSynth::WaveFile(const std::vector<int16_t>& samples, int32_t rate)
{
    std::string file;
    // WAVE numbers are little-endian; writing them byte by byte keeps that on any machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        file += char(v & 0xFF);
        file += char(v >> 8);
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    file += "RIFF";
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's head, then the samples.
    u32(36 + dataBytes);
    file += "WAVEfmt ";
    u32(16);
    u16(1);                  // PCM
    u16(1);                  // one channel
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2); // bytes per second
    u16(2);                  // block align
    u16(16);                 // bits per sample
    file += "data";
    u32(dataBytes);
    for (int16_t s : samples)
        u16(uint16_t(s));
    return file;
}
