/*
 * Times a one-shot animation with a stopwatch: each periodical pass compares the elapsed time with
 * the current delay, and a due flight draws the next delay and restarts the watch as it takes off.
 */
#include "game/hub/garden/CGardenDrgnFly.h"

#include "LxToolsII/Sources/LxAnimation.h"

CGardenDrgnFly::CGardenDrgnFly(LxAnimation* animation) : fAnimation(animation)
{
    if (fAnimation) {
        fAnimation->SetLoop(false);
        fAnimation->Pause(true);
    }
}

CGardenDrgnFly::~CGardenDrgnFly()
{
    Stop();
}

void CGardenDrgnFly::Start()
{
    fActive = true;
    fNextFlightAfter = fFirstDelay;
    fStopwatch.Restart();
}

void CGardenDrgnFly::Stop()
{
    fActive = false;
    fStopwatch.Stop();
}

void CGardenDrgnFly::DoPeriodical()
{
    if (!fActive || !fAnimation)
        return;
    if (fStopwatch.Elapsed() >= fNextFlightAfter) {
        fNextFlightAfter = RandomDelay();
        fStopwatch.Restart();
        fAnimation->SetFrameIndex(0, 0);
        fAnimation->Pause(false);
    } else if (fAnimation->IsPaused()) {
        fAnimation->SetFrameIndex(0, 0);
    }
}

uint16_t CGardenDrgnFly::RandomDelay() const
{
    const uint32_t t = PexaGetMilliseconds();
    const uint32_t r = (t * 1664525u + 32767u) >> 16;
    const uint32_t span = uint32_t(fLongest - fShortest) + 1u;
    // With the defaults the span is 5001: r = 0 gives 5000, r = 32768 gives 7500 and r = 65535
    // gives 10000.
    return static_cast<uint16_t>(fShortest + ((span * r) >> 16));
}
