// A channel of the DirectSound engine: it plays a duplicate of the sound's buffer.
#pragma once

#include "engine/Engines/PexaSoundChannel.h"
#include "platform/directx/DSound.h"

class PexaDXSoundEngine;

class PexaDXSoundChannel : public PexaSoundChannel {
public:
    explicit PexaDXSoundChannel(PexaDXSoundEngine* engine);
    ~PexaDXSoundChannel() override;

    // Starts the oldest queued sound once the current one has finished (never behind a loop).
    void DoPeriodical() override;
    bool Play(PexaSound* sound, bool queue, bool loop) override;
    // Stops and lets go of the playing buffer; the queue stays.
    void Stop() override;
    void SetVolume(int16_t volume) override;
    void SetFrequency(uint32_t frequency) override;

    IDirectSoundBuffer* GetPlayingBuffer() const { return fBuffer; }

    // Volume 0-255 in hundredths of a decibel: 0 silent, 255 full, a straight line from
    // -27 dB to 0 dB in between.
    static LONG VolumeToAttenuation(int16_t volume);

private:
    bool IsBufferPlaying();
    // Duplicates the sound's buffer and plays it with the channel's volume and frequency (held to
    // the device's limits, as SetFrequency holds it on a playing buffer).
    void StartBuffer(IDirectSoundBuffer* source, bool loop);
    void ReleasePlayingBuffer();

    PexaDXSoundEngine* fEngine;
    IDirectSoundBuffer* fBuffer = nullptr;
};
