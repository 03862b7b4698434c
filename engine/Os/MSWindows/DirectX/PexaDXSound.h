// What the DirectSound engine keeps for one sound: a static buffer holding its samples,
// made when the sound is first played on the engine and again after its data changed.
#pragma once

#include "engine/Engines/PexaEngineImplementation.h"
#include "platform/directx/DSound.h"

class PexaDXSoundEngine;
class PexaSound;

class PexaDXSound : public PexaEngineImplementation {
public:
    PexaDXSound(PexaDXSoundEngine* engine, PexaSound* sound);
    ~PexaDXSound() override;

    // The sound's data changed: the next play rebuilds the buffer.
    void MasterChanged() override;
    // Rebuilds the buffer from the sound's samples (none while the sound has no samples).
    // Throws PexaError 15 when a DirectSound call fails.
    virtual void Load();
    virtual void ReleaseBuffer();

    IDirectSoundBuffer* GetBuffer() const { return fBuffer; }
    const WAVEFORMATEX& GetFormat() const { return fFormat; }
    bool IsDirty() const { return fDirty != 0; }
    PexaSound* GetSound() const { return fSound; }

private:
    PexaSound* fSound;
    IDirectSoundBuffer* fBuffer = nullptr;
    WAVEFORMATEX fFormat{};
    uint8_t fDirty = 1;
};
