// Mixing cost: the game's 13 sound channels playing at once for ten seconds of output,
// through the DirectSound buffers and our mixer, beside SDL's own mixing routine on the
// same channels already converted to the output format (which cannot resample).
// The counter cpu_ms_per_s is the CPU time (milliseconds) spent per second of sound produced.
#include "platform/directx/DSound.h"
#include "platform/directx/SoundMixer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so mixing has to run on the benchmark's
// own thread to be measured. Only differences between two calls are used.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kSeconds = 10;
// Must match the number of entries in kSources: a larger value would leave zeroed entries with
// rate 0, for which Tone returns no bytes.
constexpr int kChannels = 13;

struct Source {
    WORD channels;
    WORD bits;
    DWORD rate;       // the sound's own rate
    DWORD frequency;  // played at (0: own rate)
};

// Ambiences, effects and a voice as the game plays them: mixed rates and formats, several
// of them resampled to the output rate, one with its frequency changed.
const Source kSources[kChannels] = {
    {2, 16, 44100, 0}, {2, 16, 44100, 0}, {1, 16, 22050, 0}, {1, 16, 22050, 0}, {1, 8, 11025, 0},
    {1, 8, 22050, 0},  {2, 16, 22050, 0}, {1, 16, 44100, 0}, {1, 16, 44100, 30000}, {2, 8, 22050, 0},
    {1, 16, 16000, 0}, {1, 16, 44100, 0}, {1, 16, 32000, 0},
};

// Builds a sine at a fifth of full scale in the source's own format, the channels interleaved with
// equal values. Both benchmarks call it with 220 + 40 * i Hz, which gives 330 + 60 * i cycles in
// 1.5 s, a whole number, so the loop joins without a jump.
std::vector<uint8_t> Tone(const Source& s, double hz)
{
    const uint32_t frames = s.rate * 3 / 2;  // 1.5 s, looped
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * M_PI * hz * i / s.rate) * 0.2;
        for (int c = 0; c < s.channels; ++c) {
            if (s.bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so the values run from 103 to 153.
                bytes.push_back(uint8_t(128 + int(v * 127)));
            } else {
                const int16_t x = int16_t(v * 32767);
                // Low byte first, the order the peer declares as AUDIO_S16LSB.
                bytes.push_back(uint8_t(x & 0xFF));
                bytes.push_back(uint8_t(uint16_t(x) >> 8));
            }
        }
    }
    return bytes;
}

void BM_MixThirteenChannels(benchmark::State& state)
{
    // Done before the device is created; the last 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundMixerTest::SetManual(true);
    IDirectSound* ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
        state.SkipWithError("no sound device");
        return;
    }
    // DirectSound wants priority level before the primary buffer's format may be set.
    ds->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_PRIORITY);
    DSBUFFERDESC pd{kDSBufferDescSize, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ds->CreateSoundBuffer(&pd, &primary, nullptr);
    WAVEFORMATEX out{WAVE_FORMAT_PCM, 2, kOutRate, kOutRate * 4, 4, 16, 0};
    primary->SetFormat(&out);

    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < kChannels; ++i) {
        const Source& s = kSources[i];
        const std::vector<uint8_t> bytes = Tone(s, 220.0 + 40.0 * i);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, s.channels, s.rate, 0, WORD(s.channels * s.bits / 8), s.bits, 0};
        // Needs nBlockAlign, so it is filled in afterwards: 22050 Hz mono 16-bit gives 2 bytes a
        // frame and 44100 bytes a second.
        f.nAvgBytesPerSec = s.rate * f.nBlockAlign;
        DSBUFFERDESC d{kDSBufferDescSize, 0xE2, DWORD(bytes.size()), 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        void* p1;
        void* p2;
        DWORD n1, n2;
        // Locking the whole buffer from offset 0 does not wrap, so the first region takes all the
        // bytes and the second is unlocked with 0.
        b->Lock(0, DWORD(bytes.size()), &p1, &n1, &p2, &n2, 0);
        std::memcpy(p1, bytes.data(), n1);
        b->Unlock(p1, n1, p2, 0);
        IDirectSoundBuffer* dup = nullptr;
        ds->DuplicateSoundBuffer(b, &dup);
        b->Release();
        // In hundredths of a decibel: the channels step through 0, -2, -4, -6 and -8 dB.
        dup->SetVolume(-200 * (i % 5));
        if (s.frequency)
            dup->SetFrequency(s.frequency);
        // The sounds last about 1.5 to 2.2 s, so without looping they would end early in the ten
        // seconds.
        dup->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(dup);
    }

    std::vector<int16_t> output(size_t(kOutRate) * 2 * kSeconds);
    const double start = ThreadCpuMs();
    for (auto _ : state) {
        // Mix takes a count of stereo frames, 441000, while output holds 882000 samples.
        SoundMixer::Instance().Mix(output.data(), kOutRate * kSeconds);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["cpu_ms_per_s"] = (ThreadCpuMs() - start) / double(state.iterations() * kSeconds);
    // Counted by hand from kSources: eight entries whose rate is not 44100 and the one played at
    // 30000. Update it with the table.
    state.counters["resampled"] = 9;

    for (IDirectSoundBuffer* b : buffers)
        b->Release();
    primary->Release();
    ds->Release();
}
BENCHMARK(BM_MixThirteenChannels)->Unit(benchmark::kMillisecond);

// The peer: SDL_MixAudioFormat summing the same 13 channels, converted beforehand to
// 44100 Hz stereo 16-bit (SDL's mixer only adds streams of the output format).
void BM_SdlMixAudioFormatPeer(benchmark::State& state)
{
    // No subsystem is started: converting and mixing work on plain memory.
    if (SDL_Init(0) != 0) {
        state.SkipWithError("SDL");
        return;
    }
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < kChannels; ++i) {
        const Source& s = kSources[i];
        std::vector<uint8_t> bytes = Tone(s, 220.0 + 40.0 * i);
        SDL_AudioCVT cvt;
        const DWORD rate = s.frequency ? s.frequency : s.rate;
        SDL_BuildAudioCVT(&cvt, s.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB, uint8_t(s.channels), int(rate), AUDIO_S16SYS,
                          2, int(kOutRate));
        // SDL converts in place, so the buffer needs room for the largest intermediate size, len *
        // len_mult.
        std::vector<uint8_t> conv(bytes.size() * size_t(cvt.len_mult));
        std::memcpy(conv.data(), bytes.data(), bytes.size());
        cvt.buf = conv.data();
        cvt.len = int(bytes.size());
        if (cvt.needed)
            SDL_ConvertAudio(&cvt);
        // Sources already in the output format skip conversion, which leaves len_cvt unusable, so
        // their length is cvt.len.
        conv.resize(size_t(cvt.needed ? cvt.len_cvt : cvt.len));
        streams.push_back(std::move(conv));
    }
    const size_t outBytes = size_t(kOutRate) * 4 * kSeconds;
    std::vector<uint8_t> output(outBytes);
    constexpr size_t kBlock = 4096;
    std::vector<size_t> pos(kChannels, 0);
    const double start = ThreadCpuMs();
    for (auto _ : state) {
        // SDL_MixAudioFormat adds to what the output holds, so each pass must start from silence.
        std::memset(output.data(), 0, outBytes);
        for (size_t at = 0; at < outBytes; at += kBlock) {
            const size_t n = std::min(kBlock, outBytes - at);
            for (int i = 0; i < kChannels; ++i) {
                const std::vector<uint8_t>& st = streams[i];
                size_t done = 0;
                while (done < n) {  // looped
                    // Stops at the stream's end: the first stream has 264600 bytes, so its 65th
                    // block takes 2456 bytes from position 262144, then 1640 from the start.
                    const size_t take = std::min(n - done, st.size() - pos[i]);
                    SDL_MixAudioFormat(output.data() + at + done, st.data() + pos[i], AUDIO_S16SYS, uint32_t(take),
                                       SDL_MIX_MAXVOLUME - 10 * (i % 5));
                    done += take;
                    // Wrapping to 0 at the end keeps the next take above zero, so the loop
                    // finishes. Positions carry over between blocks and iterations.
                    pos[i] = (pos[i] + take) % st.size();
                }
            }
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["cpu_ms_per_s"] = (ThreadCpuMs() - start) / double(state.iterations() * kSeconds);
    SDL_Quit();
}
BENCHMARK(BM_SdlMixAudioFormatPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
