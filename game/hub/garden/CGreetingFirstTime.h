// The first-visit tour: each of the four voices is followed by the sequence of the same number
// of the greeting animation; a voice's end starts the sequence, a sequence's end the next voice.
#pragma once

#include "game/hub/garden/CGreeting.h"

#include <cstdint>
#include <string>
#include <vector>

class LxAnimation;

class CGreetingFirstTime : public CGreeting {
public:
    CGreetingFirstTime(const std::vector<std::string>& voices, const std::string& animationKey);
    ~CGreetingFirstTime() override = default;

    void DoPeriodical() override;
    void Next() override;
    void Finish() override;
    bool IsAwaitingVoice() const override { return fRunning && fVoiceDone; }

    LxAnimation* GetAnimation() const { return fAnimation; }
    uint16_t GetStep() const { return fStep; }

private:
    void CreateAnimation();
    void ShowSequence();

    std::vector<std::string> fVoices;
    uint16_t fStep = 0;
    LxAnimation* fAnimation = nullptr;  // a child of the dialog
    std::string fAnimationKey;
    bool fAnimationPlaying = false;
    bool fVoiceDone = false;
};
