// The idle prompt a screen keeps: while armed, a voice-over plays each time the player has done
// nothing for the delay, counted from the last Start or the last prompt.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <memory>
#include <string>

class CGenVoiceOver;
class LxDBInterface;

class CCmnCtrlIdle : public PexaPeriodical {
public:
    // Disarmed; the voice is found in the screen builder's resource list and played on the
    // screen's player (neither owned).
    CCmnCtrlIdle(uint32_t delayMs, const std::string& voiceName, CGenVoiceOver* player, LxDBInterface* builder);
    ~CCmnCtrlIdle() override;

    // Arms the prompt and counts from zero.
    void Start();
    // Disarms the prompt.
    void Stop();
    // The next prompt plays this voice.
    void SetVoice(const std::string& name) { fVoice = name; }
    // Plays the prompt now.
    void Play();

    void DoPeriodical() override;

    bool IsArmed() const { return fArmed; }
    const std::string& GetVoice() const { return fVoice; }

private:
    bool fArmed = false;
    std::string fVoice;
    uint32_t fDelay;
    std::unique_ptr<Stopwatch> fWatch;
    LxDBInterface* fBuilder;
    CGenVoiceOver* fPlayer;
};
