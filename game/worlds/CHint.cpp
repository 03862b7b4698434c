/*
 * Plays numbered hint movies through the guide, timed by a stopwatch that DoPeriodical checks on
 * each pass while the state is active.
 */
#include "game/worlds/CHint.h"

#include "game/worlds/CWorldsPrincess.h"
#include "game/worlds/WorldsMessages.h"

#include <cstdio>

void CHint::Start()
{
    fStopwatch.Restart(0);
    fState = HintActive;
    if (!PlayNext())
        fStopwatch.Restart(static_cast<int32_t>(kDelayMs));  // due: plays once the guide is free
}

void CHint::Stop()
{
    fState = HintIdle;
    fStopwatch = Stopwatch{};
    fNumber = 0;
}

bool CHint::PlayNext()
{
    if (fGuide->IsPlaying())
        return false;
    // Raised only once the guide is free, so a refused call skips no hint.
    if (fNumber < 3)
        ++fNumber;
    char key[256];
    std::snprintf(key, sizeof key, "%s%d%s", fPrefix.c_str(), static_cast<int>(fNumber), "_AQT");
    fGuide->Play(key);
    return true;
}

void CHint::DoPeriodical()
{
    if (fState == HintActive && fStopwatch.Elapsed() >= kDelayMs && PlayNext())
        fStopwatch.Restart(0);
}
