// The process's one sound output: an SDL audio device fed by our own mixer.
//
// DirectSound buffers and PlaySoundA each own voices; the mixer sums every playing voice
// into 16-bit samples on SDL's audio thread. A voice's fields are shared with that thread:
// whoever changes them (always the main thread) holds the mixer's lock while doing so.
// The sample bytes themselves are written only under the same lock.
//
// The mixer is never destroyed, and the voices it holds live as long as it holds them: the
// program may end through exit() from anywhere (a library that loses its display does), and
// no teardown may pull them from under the audio thread. When exit begins with the device
// open, the device is closed first, so SDL's audio thread is gone before the rest of the
// program is torn down.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// PCM samples shared by a sound buffer and its duplicates.
struct SoundSamples {
    std::vector<uint8_t> bytes;  // interleaved frames
    uint16_t channels = 1;       // 1 or 2
    uint16_t bits = 8;           // 8 (unsigned) or 16 (signed, little-endian)
    uint32_t rate = 22050;       // the data's own frames per second

    uint32_t FrameBytes() const { return uint32_t(channels) * bits / 8; }
    uint32_t Frames() const { return static_cast<uint32_t>(bytes.size() / FrameBytes()); }
};

// One playing source.
struct SoundVoice {
    std::shared_ptr<SoundSamples> samples;
    uint32_t frequency = 22050;  // playback frames per second (resampled to the output rate)
    float gainLeft = 1.0f;       // linear gains after volume and pan
    float gainRight = 1.0f;
    uint64_t position = 0;       // play position in frames, 32.32 fixed point
    bool playing = false;
    bool looping = false;        // wrap at the end; otherwise stop and rewind to 0
};

// Linear gains for a volume in hundredths of a decibel (-10000 silent .. 0) and a pan in
// hundredths of a decibel (-10000 left only .. 0 centre .. 10000 right only).
void SoundGains(int32_t volume, int32_t pan, float* left, float* right);

class SoundMixer {
public:
    static SoundMixer& Instance();

    // Adds a client; the first opens SDL's audio and the device. False when no device opens.
    bool Open();
    // Drops a client; the last closes the device.
    void Close();

    // The device's sample rate and channel count (1 or 2); samples are always 16-bit.
    // Reopens the device when they change. False when the device cannot be reopened.
    bool SetOutputFormat(uint32_t rate, uint16_t channels);
    uint32_t OutputRate() const;
    uint16_t OutputChannels() const;
    bool IsDeviceOpen();
    // How many clients hold the mixer open.
    int ClientCount();

    // Voices are mixed from Add until Remove; Remove returns once the audio thread no
    // longer uses the voice.
    void Add(const std::shared_ptr<SoundVoice>& voice);
    void Remove(const std::shared_ptr<SoundVoice>& voice);

    // Held while changing any voice's fields or sample bytes.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Mixes frames (interleaved, OutputChannels() samples each) into out. Takes the lock.
    void Mix(int16_t* out, uint32_t frames);

private:
    SoundMixer() = default;
    ~SoundMixer() = delete;  // lives as long as the process
    bool OpenDevice();
    void CloseDevice();
    static void Callback(void* self, uint8_t* stream, int len);
    static void StopAtExit();

    std::mutex mutex_;         // voices and their fields, output format as the mixer sees it
    std::mutex control_;       // clients and the device (main thread)
    std::vector<std::shared_ptr<SoundVoice>> voices_;
    int clients_ = 0;
    uint32_t device_ = 0;
    bool sdlAudio_ = false;
    bool stopsAtExit_ = false;  // StopAtExit is registered with atexit
    bool exiting_ = false;      // exit has begun: the device stays closed
    uint32_t rate_ = 22050;
    uint16_t channels_ = 2;
};

// Test interface.
namespace SoundMixerTest {
// Manual mode: the device is opened paused, so only Pull advances the voices. Headless
// tests set it before the first client opens (it is read at each opening of the device).
void SetManual(bool manual);
// Makes the next openings fail as if there were no sound device.
void SetDeviceAvailable(bool available);
// Mixes frames now and returns them interleaved.
std::vector<int16_t> Pull(uint32_t frames);
// True while the device is open.
bool IsOpen();
// How many times SDL's audio thread has called the mixer so far. Readable at any time, also
// while the program ends.
uint64_t CallbackRuns();
// True while SDL's audio thread may call the mixer: the device is open and not in manual
// mode. Readable at any time, also while the program ends.
bool AudioThreadMixes();
// How many clients hold the mixer open (SoundMixer::ClientCount).
int Clients();
}  // namespace SoundMixerTest
