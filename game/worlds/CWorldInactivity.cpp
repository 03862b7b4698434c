/*
 * Counts time from the last start and, once the delay has passed while armed, plays one fixed
 * movie as soon as the guide is free.
 */
#include "game/worlds/CWorldInactivity.h"

#include "game/worlds/CWorldsPrincess.h"
#include "game/worlds/WorldsSupport.h"

CWorldInactivity::CWorldInactivity(const std::string& code, CWorldsPrincess* guide, uint32_t delay)
    : fDelay(delay), fKey(WorldsKey("EW%s_%sEXPLORE_AQT", code)), fCode(code), fGuide(guide)
{
}

CWorldInactivity::~CWorldInactivity()
{
    Stop();
}

void CWorldInactivity::Start()
{
    fArmed = true;
    fStopwatch.Restart(0);
}

void CWorldInactivity::Stop()
{
    fArmed = false;
    fStopwatch = Stopwatch{};
}

void CWorldInactivity::Restart()
{
    Stop();
    Start();
}

void CWorldInactivity::DoPeriodical()
{
    if (fArmed && fStopwatch.Elapsed() >= fDelay && !fGuide->IsPlaying()) {
        fGuide->Play(fKey);
        // Makes the prompt wait a full delay again; otherwise it would fire on the next free call.
        fStopwatch.Restart(0);
    }
}
