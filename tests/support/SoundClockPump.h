// Keeps the paused test sound device mixing in step with the game's (virtual) clock, so that
// sounds end when they would on a real device. Created inside a running game, it is one more
// periodical of the main-loop pass.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "platform/directx/SoundMixer.h"

#include <cstdint>

class SoundClockPump : public PexaPeriodical {
public:
    void DoPeriodical() override { Pump(); }

protected:
    void Pump()
    {
        const uint32_t now = PexaGetMilliseconds();
        if (fLast != 0 && now > fLast && SoundMixerTest::IsOpen())
            SoundMixerTest::Pull((now - fLast) * 22050u / 1000u);
        fLast = now;
    }

private:
    uint32_t fLast = 0;
};
