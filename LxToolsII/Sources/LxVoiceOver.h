// Plays one spoken line on the voice channel and, when it has played to its end, broadcasts
// the message its caller chose.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaPeriodical.h"

#include <cstdint>
#include <string>

class LxPXTDatabase;
class PexaSoundChannel;

class LxVoiceOver : public PexaPeriodical, public PexaBroadcaster {
public:
    LxVoiceOver();
    // Stops its channel while the sound engine still exists; detaches its listeners.
    ~LxVoiceOver() override;

    void DoPeriodical() override;

    // Cuts the line that plays (reporting its end), then plays the named 'Wave' on the voice
    // group. Nothing without a sound engine; a sound not found leaves the player idle.
    void Play(const std::string& name, LxPXTDatabase* list, int16_t index, int32_t endMessage);
    // Cuts the line: its end message (unless 0) is broadcast with data 0.
    void Finish();

    PexaSoundChannel* GetChannel() const { return fChannel; }
    int32_t GetEndMessage() const { return fEndMessage; }

private:
    PexaSoundChannel* fChannel = nullptr;
    int32_t fEndMessage = 0;
};
