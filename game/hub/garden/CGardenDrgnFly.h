// The dragonfly that crosses the garden now and then: once started it waits 5000 ms, flies its
// sequence 0 once, and starts each later flight 5000 to 10000 ms after the start of the one
// before. Between flights it rests paused on the first frame.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>

class LxAnimation;

class CGardenDrgnFly : public PexaPeriodical {
public:
    // The animation stays the screen's; its loop flag goes off and it is paused.
    explicit CGardenDrgnFly(LxAnimation* animation);
    ~CGardenDrgnFly() override;

    void Start();
    void Stop();
    void DoPeriodical() override;
    // shortest + ((longest - shortest + 1) * r >> 16), r a 16-bit value from the clock.
    uint16_t RandomDelay() const;

    bool IsActive() const { return fActive; }
    uint32_t GetNextFlightAfter() const { return fNextFlightAfter; }

private:
    uint16_t fShortest = 5000;
    uint16_t fLongest = 10000;
    uint16_t fFirstDelay = 5000;
    uint32_t fNextFlightAfter = 0;
    Stopwatch fStopwatch;
    LxAnimation* fAnimation;
    bool fActive = false;
};
