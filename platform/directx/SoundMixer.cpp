#include "platform/directx/SoundMixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOUND_MIXER_SSE2 1
#endif

namespace {

std::atomic<bool> gManual{false};
std::atomic<bool> gAvailable{true};
// What the audio thread does, for the test interface: how often it has called the mixer, and
// whether it may call it now (the device is open and running).
std::atomic<uint64_t> gCallbacks{0};
std::atomic<bool> gRunning{false};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "16-bit samples are read as native words");

constexpr uint32_t kBlock = 256;  // frames mixed per pass over the voices

template <int Bits, int Channels>
inline float Sample(const uint8_t* data, uint32_t frame, int channel)
{
    const uint32_t i = frame * Channels + channel;
    if constexpr (Bits == 8) {
        return (float(data[i]) - 128.0f) * 256.0f;
    } else {
        int16_t v;  // little-endian data on a little-endian machine: a plain load
        std::memcpy(&v, data + size_t(i) * 2, 2);
        return float(v);
    }
}

#ifdef SOUND_MIXER_SSE2

// Four frames of one channel of samples as floats, converted as Sample converts one.
template <int Bits>
inline __m128 ToFloats(__m128i values)
{
    const __m128 f = _mm_cvtepi32_ps(values);
    if constexpr (Bits == 8)
        return _mm_mul_ps(_mm_sub_ps(f, _mm_set1_ps(128.0f)), _mm_set1_ps(256.0f));
    else
        return f;
}

template <int Bits>
inline int32_t RawSample(const uint8_t* data, uint32_t i)
{
    if constexpr (Bits == 8) {
        return data[i];
    } else {
        int16_t v;  // little-endian data on a little-endian machine: a plain load
        std::memcpy(&v, data + size_t(i) * 2, 2);
        return v;
    }
}

// The samples of four consecutive frames, as 32-bit integers per channel.
template <int Bits, int Channels>
inline void LoadFour(const uint8_t* data, uint32_t frame, __m128i* left, __m128i* right)
{
    if constexpr (Bits == 16 && Channels == 1) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size_t(frame) * 2));
        *left = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
    } else if constexpr (Bits == 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size_t(frame) * 4));
        *left = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
        *right = _mm_srai_epi32(x, 16);
    } else if constexpr (Channels == 1) {
        int32_t word;
        std::memcpy(&word, data + frame, 4);
        const __m128i zero = _mm_setzero_si128();
        *left = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    } else {
        const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size_t(frame) * 2)),
                                            _mm_setzero_si128());
        *left = _mm_and_si128(x, _mm_set1_epi32(0xFFFF));
        *right = _mm_srli_epi32(x, 16);
    }
}

// Adds four frames of left and right values into acc, as the frame-by-frame code does.
template <int OutChannels>
inline void Accumulate4(float* acc, __m128 l, __m128 r, __m128 gl, __m128 gr)
{
    if constexpr (OutChannels == 2) {
        const __m128 left = _mm_mul_ps(l, gl);
        const __m128 right = _mm_mul_ps(r, gr);
        _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), _mm_unpacklo_ps(left, right)));
        _mm_storeu_ps(acc + 4, _mm_add_ps(_mm_loadu_ps(acc + 4), _mm_unpackhi_ps(left, right)));
    } else {
        const __m128 sum = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(l, gl), _mm_mul_ps(r, gr)), _mm_set1_ps(0.5f));
        _mm_storeu_ps(acc, _mm_add_ps(_mm_loadu_ps(acc), sum));
    }
}

#endif

// A stretch of output frames whose source frames all have their following frame inside the
// data: no end, no wrap, no test per frame. Interpolates and accumulates exactly as the frame-
// by-frame path does: the same operations on each sample in the same order, four frames side
// by side in vector lanes, so every output sample keeps its bits.
template <int Bits, int Channels, int OutChannels>
void MixRun(const uint8_t* data, uint64_t pos, uint64_t step, uint32_t count, float* acc, float gl, float gr)
{
    uint32_t i = 0;
    const bool whole = step == (uint64_t(1) << 32) && uint32_t(pos) == 0;
#ifdef SOUND_MIXER_SSE2
    const __m128 vgl = _mm_set1_ps(gl);
    const __m128 vgr = _mm_set1_ps(gr);
    if (whole) {
        // Played at the output rate from a whole frame: every fraction is 0, and l0 + (l1 -
        // l0) * 0 is l0 itself (samples are never -0), so the neighbour need not be read.
        const uint32_t first = uint32_t(pos >> 32);
        for (; i + 4 <= count; i += 4) {
            __m128i li, ri;
            LoadFour<Bits, Channels>(data, first + i, &li, &ri);
            const __m128 l = ToFloats<Bits>(li);
            const __m128 r = Channels == 2 ? ToFloats<Bits>(ri) : l;
            Accumulate4<OutChannels>(acc + OutChannels * i, l, r, vgl, vgr);
        }
    } else {
        const __m128 scale = _mm_set1_ps(1.0f / 4294967296.0f);
        for (; i + 4 <= count; i += 4) {
            alignas(16) int32_t i0[2][4];  // [channel][lane]: this frame and the next
            alignas(16) int32_t i1[2][4];
            alignas(16) float frac[4];
            uint64_t p = pos + uint64_t(i) * step;
            for (int lane = 0; lane < 4; ++lane, p += step) {
                const uint32_t idx = uint32_t(p >> 32);
                frac[lane] = float(uint32_t(p));
                for (int c = 0; c < Channels; ++c) {
                    i0[c][lane] = RawSample<Bits>(data, idx * Channels + c);
                    i1[c][lane] = RawSample<Bits>(data, (idx + 1) * Channels + c);
                }
            }
            const __m128 vfrac = _mm_mul_ps(_mm_load_ps(frac), scale);
            const __m128 l0 = ToFloats<Bits>(_mm_load_si128(reinterpret_cast<const __m128i*>(i0[0])));
            const __m128 l1 = ToFloats<Bits>(_mm_load_si128(reinterpret_cast<const __m128i*>(i1[0])));
            const __m128 l = _mm_add_ps(l0, _mm_mul_ps(_mm_sub_ps(l1, l0), vfrac));
            __m128 r = l;
            if constexpr (Channels == 2) {
                const __m128 r0 = ToFloats<Bits>(_mm_load_si128(reinterpret_cast<const __m128i*>(i0[1])));
                const __m128 r1 = ToFloats<Bits>(_mm_load_si128(reinterpret_cast<const __m128i*>(i1[1])));
                r = _mm_add_ps(r0, _mm_mul_ps(_mm_sub_ps(r1, r0), vfrac));
            }
            Accumulate4<OutChannels>(acc + OutChannels * i, l, r, vgl, vgr);
        }
    }
    pos += uint64_t(i) * step;
#endif
    for (; i < count; ++i, pos += step) {
        const uint32_t idx = uint32_t(pos >> 32);
        float l, r;
        if (whole) {
            l = Sample<Bits, Channels>(data, idx, 0);
            r = Channels == 2 ? Sample<Bits, Channels>(data, idx, 1) : l;
        } else {
            const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
            const float l0 = Sample<Bits, Channels>(data, idx, 0);
            l = l0 + (Sample<Bits, Channels>(data, idx + 1, 0) - l0) * frac;
            r = l;
            if constexpr (Channels == 2) {
                const float r0 = Sample<Bits, Channels>(data, idx, 1);
                r = r0 + (Sample<Bits, Channels>(data, idx + 1, 1) - r0) * frac;
            }
        }
        if constexpr (OutChannels == 2) {
            acc[2 * i] += l * gl;
            acc[2 * i + 1] += r * gr;
        } else {
            acc[i] += (l * gl + r * gr) * 0.5f;
        }
    }
}

// Adds up to frames frames of one voice into acc (outChannels floats a frame), resampling
// by linear interpolation. Advances the voice; a voice that runs out stops and rewinds.
template <int Bits, int Channels>
void MixVoice(SoundVoice& v, float* acc, uint32_t frames, int outChannels, uint32_t outRate)
{
    const SoundSamples& s = *v.samples;
    const uint32_t n = s.Frames();
    if (n == 0 || v.frequency == 0) {
        v.playing = false;
        v.position = 0;
        return;
    }
    const uint8_t* data = s.bytes.data();
    const uint64_t end = uint64_t(n) << 32;
    const uint64_t step = (uint64_t(v.frequency) << 32) / outRate;
    const float gl = v.gainLeft;
    const float gr = v.gainRight;
    uint64_t pos = v.position;
    if (pos >= end)
        pos = v.looping ? pos % end : end;
    // Below this position a frame's neighbour is the next frame of the data.
    const uint64_t inner = uint64_t(n - 1) << 32;
    uint32_t i = 0;
    while (i < frames && pos < end) {
        if (pos < inner && step > 0) {
            const uint64_t left = (inner - pos + step - 1) / step;  // frames before `inner`
            const uint32_t count = uint32_t(std::min<uint64_t>(left, frames - i));
            if (outChannels == 2)
                MixRun<Bits, Channels, 2>(data, pos, step, count, acc + 2 * i, gl, gr);
            else
                MixRun<Bits, Channels, 1>(data, pos, step, count, acc + i, gl, gr);
            pos += uint64_t(count) * step;
            i += count;
            if (pos >= end && v.looping)
                pos %= end;
            continue;
        }
        // The last frame of the data: its neighbour is the first (looping) or itself.
        const uint32_t idx = uint32_t(pos >> 32);
        const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        uint32_t next = idx + 1;
        if (next >= n)
            next = v.looping ? 0 : idx;
        const float l0 = Sample<Bits, Channels>(data, idx, 0);
        const float l = l0 + (Sample<Bits, Channels>(data, next, 0) - l0) * frac;
        float r = l;
        if constexpr (Channels == 2) {
            const float r0 = Sample<Bits, Channels>(data, idx, 1);
            r = r0 + (Sample<Bits, Channels>(data, next, 1) - r0) * frac;
        }
        if (outChannels == 2) {
            acc[2 * i] += l * gl;
            acc[2 * i + 1] += r * gr;
        } else {
            acc[i] += (l * gl + r * gr) * 0.5f;
        }
        ++i;
        pos += step;
        if (pos >= end && v.looping)
            pos %= end;
    }
    if (pos >= end) {
        v.playing = false;
        v.position = 0;
    } else {
        v.position = pos;
    }
}

void MixOne(SoundVoice& v, float* acc, uint32_t frames, int outChannels, uint32_t outRate)
{
    const SoundSamples& s = *v.samples;
    if (s.bits == 16) {
        if (s.channels == 2)
            MixVoice<16, 2>(v, acc, frames, outChannels, outRate);
        else
            MixVoice<16, 1>(v, acc, frames, outChannels, outRate);
    } else {
        if (s.channels == 2)
            MixVoice<8, 2>(v, acc, frames, outChannels, outRate);
        else
            MixVoice<8, 1>(v, acc, frames, outChannels, outRate);
    }
}

inline float Attenuation(int32_t hundredthsDb)
{
    if (hundredthsDb <= -10000)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return std::pow(10.0f, float(hundredthsDb) / 2000.0f);
}

}  // namespace

void SoundGains(int32_t volume, int32_t pan, float* left, float* right)
{
    const float g = Attenuation(volume);
    *left = g * Attenuation(pan > 0 ? -pan : 0);
    *right = g * Attenuation(pan < 0 ? pan : 0);
}

SoundMixer& SoundMixer::Instance()
{
    // Never destroyed (see the header): SDL's audio thread and the sound objects' own
    // destructors may still use it while exit tears the program down.
    static SoundMixer* const mixer = new SoundMixer;
    return *mixer;
}

void SoundMixer::StopAtExit()
{
    SoundMixer& m = Instance();
    // The control lock is held only around opening and closing the device, which never end
    // the program; should exit come from inside one all the same, the device plays on to
    // the end of the process, on a mixer that stays whole.
    std::unique_lock<std::mutex> g(m.control_, std::try_to_lock);
    if (!g.owns_lock())
        return;
    m.exiting_ = true;
    m.CloseDevice();
}

bool SoundMixer::Open()
{
    std::lock_guard<std::mutex> g(control_);
    if (clients_ == 0 && !OpenDevice())
        return false;
    ++clients_;
    return true;
}

void SoundMixer::Close()
{
    std::lock_guard<std::mutex> g(control_);
    if (clients_ == 0)
        return;
    if (--clients_ == 0)
        CloseDevice();
}

bool SoundMixer::OpenDevice()
{
    if (!gAvailable.load() || exiting_)
        return false;
    if (!sdlAudio_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        sdlAudio_ = true;
    }
    if (!stopsAtExit_) {
        // However the program ends through exit(), the device stops (SDL's audio thread no
        // longer calls the mixer) as exit begins, before the rest of the program is torn down.
        stopsAtExit_ = std::atexit(&SoundMixer::StopAtExit) == 0;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = int(rate_);
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(channels_);
    want.samples = 1024;
    want.callback = &SoundMixer::Callback;
    want.userdata = this;
    // No allowed changes: SDL converts our format to the hardware's.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
        return false;
    }
    if (!gManual.load()) {
        gRunning.store(true);
        SDL_PauseAudioDevice(device_, 0);
    }
    return true;
}

void SoundMixer::CloseDevice()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
        gRunning.store(false);
    }
    if (sdlAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
    }
}

bool SoundMixer::SetOutputFormat(uint32_t rate, uint16_t channels)
{
    if (rate == 0 || channels < 1 || channels > 2)
        return false;
    std::lock_guard<std::mutex> g(control_);
    if (rate == rate_ && channels == channels_)
        return true;
    const bool open = device_ != 0;
    if (open) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        gRunning.store(false);
    }
    {
        std::lock_guard<std::mutex> m(mutex_);
        rate_ = rate;
        channels_ = channels;
    }
    // A failed reopening leaves the clients without a device until the last one closes.
    return !open || OpenDevice();
}

uint32_t SoundMixer::OutputRate() const
{
    return rate_;
}

uint16_t SoundMixer::OutputChannels() const
{
    return channels_;
}

bool SoundMixer::IsDeviceOpen()
{
    std::lock_guard<std::mutex> g(control_);
    return device_ != 0;
}

int SoundMixer::ClientCount()
{
    std::lock_guard<std::mutex> g(control_);
    return clients_;
}

void SoundMixer::Add(const std::shared_ptr<SoundVoice>& voice)
{
    std::lock_guard<std::mutex> m(mutex_);
    if (std::find(voices_.begin(), voices_.end(), voice) == voices_.end())
        voices_.push_back(voice);
}

void SoundMixer::Remove(const std::shared_ptr<SoundVoice>& voice)
{
    std::lock_guard<std::mutex> m(mutex_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void SoundMixer::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> m(mutex_);
    const int outChannels = channels_;
    const uint32_t outRate = rate_;
    float acc[kBlock * 2];
    while (frames > 0) {
        const uint32_t count = std::min(frames, kBlock);
        std::fill(acc, acc + count * outChannels, 0.0f);
        for (const auto& v : voices_) {
            if (v->playing && v->samples)
                MixOne(*v, acc, count, outChannels, outRate);
        }
        uint32_t i = 0;
#ifdef SOUND_MIXER_SSE2
        // Clamping before rounding gives what rounding then clamping gives: the conversion
        // rounds to nearest even, as lrintf does, and saturates.
        const __m128 lowest = _mm_set1_ps(-32768.0f);
        const __m128 highest = _mm_set1_ps(32767.0f);
        for (; i + 8 <= count * outChannels; i += 8) {
            const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i), lowest), highest);
            const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i + 4), lowest), highest);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        }
#endif
        for (; i < count * outChannels; ++i) {
            const long s = std::lrintf(acc[i]);
            out[i] = int16_t(std::clamp<long>(s, -32768, 32767));
        }
        out += count * outChannels;
        frames -= count;
    }
}

void SoundMixer::Callback(void* self, uint8_t* stream, int len)
{
    gCallbacks.fetch_add(1);
    auto* mixer = static_cast<SoundMixer*>(self);
    // The device's channel count is fixed while it is open; rate_ and channels_ change only
    // with the device closed.
    const uint32_t frames = uint32_t(len) / (2u * mixer->channels_);
    mixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

namespace SoundMixerTest {

void SetManual(bool manual)
{
    gManual.store(manual);
}

void SetDeviceAvailable(bool available)
{
    gAvailable.store(available);
}

std::vector<int16_t> Pull(uint32_t frames)
{
    SoundMixer& m = SoundMixer::Instance();
    std::vector<int16_t> out(size_t(frames) * m.OutputChannels());
    m.Mix(out.data(), frames);
    return out;
}

bool IsOpen()
{
    return SoundMixer::Instance().IsDeviceOpen();
}

uint64_t CallbackRuns()
{
    return gCallbacks.load();
}

bool AudioThreadMixes()
{
    return gRunning.load();
}

int Clients()
{
    return SoundMixer::Instance().ClientCount();
}

}  // namespace SoundMixerTest
