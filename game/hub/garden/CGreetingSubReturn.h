// The returning greeting: one welcome voice; the greeting ends with it.
#pragma once

#include "game/hub/garden/CGreeting.h"

#include <string>

class CGreetingSubReturn : public CGreeting {
public:
    explicit CGreetingSubReturn(const std::string& voiceKey);
    ~CGreetingSubReturn() override = default;

    void Next() override;
    void Finish() override;
    bool IsAwaitingVoice() const override { return fRunning && fPlayed; }

private:
    std::string fVoiceKey;
    bool fPlayed = false;
};
