// The game's voice-over player: a spoken line with an optional delay before it starts, and a
// listener told when the line ends or is cut. Every player shares one voice channel, one
// pending line and one current end message.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaPeriodical.h"

#include <cstdint>
#include <string>
#include <vector>

class LxPXTDatabase;
class PexaMessagePort;
class PexaSoundChannel;

struct CGenVoiceEntry {
    std::string name;
    LxPXTDatabase* list = nullptr;
    int16_t index = -1;
    uint32_t queuedAt = 0;  // PexaGetMilliseconds at the Play
    uint32_t delay = 0;     // ms
    int32_t message = 0;    // end message; 0 = none
};

class CGenVoiceOver : public PexaPeriodical, public PexaBroadcaster {
public:
    CGenVoiceOver();
    explicit CGenVoiceOver(PexaMessagePort* listener);
    // Cuts the line of every player: no current message, no pending line, the channel stopped.
    ~CGenVoiceOver() override;

    void DoPeriodical() override;

    // Replaces the pending line with this one; it starts now (delay 0) or once the delay has
    // passed. Its end is reported as message (0: never, and the line that played is cut first).
    void Play(const std::string& name, LxPXTDatabase* list, int16_t index, int32_t message, uint32_t delay);
    // Cuts the line and drops the pending one; the listener hears the current message with 0.
    void Stop();

    // True when the voice channel holds a sound of exactly that resource name.
    static bool IsCurrentVoice(const std::string& name);

    static int32_t GetCurrentMessage();
    static const std::vector<CGenVoiceEntry>& GetQueue();
    static int32_t GetInstanceCount();
    static PexaSoundChannel* GetVoiceChannel();

private:
    void PlayEntry(CGenVoiceEntry entry);
    void CheckEnd();
    void PlayDue();
    void Joined();

    PexaMessagePort* fListener = nullptr;
};
