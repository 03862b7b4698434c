// The ambient animations of a world: each of the princess's scenery animations waits a
// pseudo-random time between its own minimum and maximum, plays its current sequence once and
// returns to rest. A find holds them all on their first frame until its found sequence ends.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>
#include <vector>

class CWorldsMainDlg;
class LxAnimation;

class CWorldAnimAmb : public PexaPeriodical {
public:
    struct Entry {
        std::string name;
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        uint32_t next = 0;  // ms from the last restart of the stopwatch
        Stopwatch stopwatch;
    };

    CWorldAnimAmb(CWorldsMainDlg* scene, const std::string& code);
    ~CWorldAnimAmb() override;

    void Start();
    // true: every animation back to the first frame of its sequence and held, the waits
    // stopped; false: every wait starts again from 0.
    void Pause(bool pause);
    void Stop();
    void DoPeriodical() override;

    // minimum + ((r * (maximum - minimum + 1)) >> 16) with r the clock random.
    static uint32_t RandomDelay(uint32_t minimum, uint32_t maximum);

    bool IsRunning() const { return fRunning; }
    const std::vector<Entry>& GetEntries() const { return fEntries; }

private:
    void BuildList();
    void Step();
    LxAnimation* Find(const Entry& entry) const;

    std::string fCode;
    CWorldsMainDlg* fScene;
    std::vector<Entry> fEntries;
    bool fRunning = false;
};
