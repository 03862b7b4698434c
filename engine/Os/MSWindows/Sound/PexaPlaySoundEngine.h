// The wave-player engine (engine id 1): one channel, played through PlaySoundA.
#pragma once

#include "engine/Engines/PexaSoundEngine.h"

class PexaPlaySoundEngine : public PexaSoundEngine {
public:
    explicit PexaPlaySoundEngine(PexaEngineOwner* owner);
    ~PexaPlaySoundEngine() override;

    int32_t GetMaxChannels() override;
    PexaSoundChannel* CreateChannel() override;
};
