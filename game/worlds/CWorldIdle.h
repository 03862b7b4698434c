// The idle prompt: every 100000 ms, as soon as the guide is free, a short movie of the
// princess chosen at random from her idle keys.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>
#include <vector>

class CWorldsPrincess;

class CWorldIdle : public PexaPeriodical {
public:
    static constexpr uint32_t kDelayMs = 100000;

    CWorldIdle(const std::string& code, CWorldsPrincess* guide, uint32_t delay);
    ~CWorldIdle() override;

    void Start();
    void Stop();
    void DoPeriodical() override;

    bool IsArmed() const { return fArmed; }
    const std::vector<std::string>& GetKeys() const { return fKeys; }

private:
    void BuildList();

    bool fArmed = false;
    uint32_t fDelay;
    Stopwatch fStopwatch;
    std::vector<std::string> fKeys;
    std::string fCode;
    CWorldsPrincess* fGuide;
};
