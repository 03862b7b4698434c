// The inactivity prompt: after 45000 ms without a click in the scene, the princess encourages
// the player to explore (her "explore" movie), as soon as she is free.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>

class CWorldsPrincess;

class CWorldInactivity : public PexaPeriodical {
public:
    static constexpr uint32_t kDelayMs = 45000;

    CWorldInactivity(const std::string& code, CWorldsPrincess* guide, uint32_t delay);
    ~CWorldInactivity() override;

    void Start();
    void Stop();
    void Restart();
    void DoPeriodical() override;

    bool IsArmed() const { return fArmed; }
    const std::string& GetKey() const { return fKey; }

private:
    bool fArmed = false;
    uint32_t fDelay;
    Stopwatch fStopwatch;
    std::string fKey;
    std::string fCode;
    CWorldsPrincess* fGuide;
};
