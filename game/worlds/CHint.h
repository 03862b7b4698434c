// The spoken hints of the special item being searched: hint 1 at once (or as soon as the guide
// is free), then one every 100000 ms; the third hint repeats from then on.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/worlds/WorldsMessages.h"

#include <cstdint>
#include <string>

class CWorldsPrincess;

class CHint : public PexaPeriodical {
public:
    static constexpr uint32_t kDelayMs = 100000;

    explicit CHint(CWorldsPrincess* guide) : fGuide(guide) {}
    ~CHint() override = default;

    // The special item's QTHint: the hint keys are the prefix followed by 1, 2 or 3 and "_AQT".
    void SetPrefix(const std::string& prefix) { fPrefix = prefix; }
    // Active, and the first hint plays now; while the guide is busy it counts as due, so it
    // plays on the first pass at which the guide is free.
    void Start();
    // Idle; the count starts again at hint 1.
    void Stop();
    // Plays the next hint unless the guide is busy; false when it is.
    bool PlayNext();
    void DoPeriodical() override;

    int16_t GetState() const { return fState; }
    uint16_t GetNumber() const { return fNumber; }
    const std::string& GetPrefix() const { return fPrefix; }

private:
    uint16_t fNumber = 0;
    std::string fPrefix;
    Stopwatch fStopwatch;
    CWorldsPrincess* fGuide;
    int16_t fState = HintIdle;
};
