// The DirectSound engine (engine id 2): one static buffer per sound, one duplicate of it per
// playing channel, any number of channels.
#pragma once

#include "engine/Engines/PexaSoundEngine.h"
#include "platform/directx/DSound.h"

class PexaDXSound;

class PexaDXSoundEngine : public PexaSoundEngine {
public:
    // Creates DirectSound at the priority level for the owner's window and its primary
    // buffer. Throws PexaError 15 when one of these fails.
    explicit PexaDXSoundEngine(PexaEngineOwner* owner);
    // Deletes the channels and the sound buffers, then releases DirectSound.
    ~PexaDXSoundEngine() override;

    // Sets the primary buffer to the sound's format (when the sound has a buffer).
    void SetOutputFormat(PexaSound* sound) override;
    void ReclaimMemory() override;
    int32_t GetMaxChannels() override;
    PexaSoundChannel* CreateChannel() override;

    // The sound's buffer record on this engine, made on first use and rebuilt when dirty.
    PexaDXSound* GetSoundImplementation(PexaSound* sound);

    IDirectSound* GetDirectSound() const { return fDirectSound; }
    IDirectSoundBuffer* GetPrimaryBuffer() const { return fPrimary; }

private:
    void ReleaseDevice();

    IDirectSound* fDirectSound = nullptr;
    IDirectSoundBuffer* fPrimary = nullptr;
};
