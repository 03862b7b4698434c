// Watches for the end of the voices a button waits for. The delayed voice-over player reports
// the end of a voice it played, but a voice it drops (the queue emptied, or a voice that may
// not be cut still playing) ends without a word; once none of the watched names is queued or
// playing any more, the watch sends its message to its listener, so the button comes back.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaMessages.h"

#include <string>
#include <vector>

class PexaMessagePort;

class CTowerVoiceWait : public PexaPeriodical {
public:
    CTowerVoiceWait(PexaMessagePort& listener, PexaMessageID message);

    // Watches these voice names (as the player holds them, princess code put in).
    void Watch(const std::vector<std::string>& names);
    // The awaited end came by itself.
    void Done();
    bool IsWatching() const { return !IsStopped(); }

    void DoPeriodical() override;

private:
    PexaMessagePort& fListener;
    PexaMessageID fMessage;
    std::vector<std::string> fNames;
};
