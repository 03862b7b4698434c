#include "platform/directx/SoundMixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> gManual{false};
std::atomic<bool> gAvailable{true};

constexpr uint32_t kBlock = 256;  // frames mixed per pass over the voices

template <int Bits, int Channels>
inline float Sample(const uint8_t* data, uint32_t frame, int channel)
{
    const uint32_t i = frame * Channels + channel;
    if constexpr (Bits == 8) {
        return (float(data[i]) - 128.0f) * 256.0f;
    } else {
        const uint8_t* p = data + i * 2;
        return float(int16_t(uint16_t(p[0] | (p[1] << 8))));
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
    for (uint32_t i = 0; i < frames && pos < end; ++i) {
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
    static SoundMixer mixer;
    return mixer;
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
    if (!gAvailable.load())
        return false;
    if (!sdlAudio_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        sdlAudio_ = true;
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
    if (!gManual.load())
        SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundMixer::CloseDevice()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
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
        for (uint32_t i = 0; i < count * outChannels; ++i) {
            const long s = std::lrintf(acc[i]);
            out[i] = int16_t(std::clamp<long>(s, -32768, 32767));
        }
        out += count * outChannels;
        frames -= count;
    }
}

void SoundMixer::Callback(void* self, uint8_t* stream, int len)
{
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

}  // namespace SoundMixerTest
