// Base of the sound engines: a numbered set of channels (index = channel number) on which
// sounds play.
#pragma once

#include "engine/Engines/PexaEngine.h"

#include <cstdint>
#include <vector>

class PexaSound;
class PexaSoundChannel;

class PexaSoundEngine : public PexaEngine {
public:
    PexaSoundEngine(int32_t engineID, PexaEngineOwner* owner);
    ~PexaSoundEngine() override;

    // Makes the device output in the sound's format (nothing here).
    virtual void SetOutputFormat(PexaSound* sound);
    // Packs the device's sound memory (nothing here).
    virtual void ReclaimMemory();
    // Channels the engine can have; -1 for no limit.
    virtual int32_t GetMaxChannels();
    // Adds or deletes channels at the end, up to the limit; returns the resulting count.
    virtual int32_t SetChannelCount(int32_t count);
    virtual int32_t GetChannelCount();
    // False for a channel number that does not exist, else the channel's Play.
    virtual bool PlayOnChannel(int32_t channel, PexaSound* sound, bool queue, bool loop);
    virtual PexaSoundChannel* CreateChannel();
    virtual void DeleteChannels();

    // The channel of that number, or none.
    PexaSoundChannel* GetChannel(int32_t channel) const;

protected:
    std::vector<PexaSoundChannel*> fChannels;  // owned, in creation order
};
