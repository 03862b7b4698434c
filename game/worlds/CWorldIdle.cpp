/*
 * Plays a random idle movie of the princess whenever fDelay has passed since the last restart and
 * the guide is free; Start arms it and Stop disarms it.
 */
#include "game/worlds/CWorldIdle.h"

#include "game/worlds/CWorldsPrincess.h"
#include "game/worlds/WorldsSupport.h"

CWorldIdle::CWorldIdle(const std::string& code, CWorldsPrincess* guide, uint32_t delay)
    : fDelay(delay), fCode(code), fGuide(guide)
{
    BuildList();
}

CWorldIdle::~CWorldIdle()
{
    Stop();
}

void CWorldIdle::BuildList()
{
    fKeys.clear();
    if (fCode == "VR")
        fKeys = {"EWVR_VRBLINK_AQT", "EWVR_VRHAIR_AQT", "EWVR_VRLOOK_AQT"};
    else if (fCode == "KS")
        fKeys = {"EWKS_KSBLINK_AQT", "EWKS_KSSIGHS_AQT", "EWKS_KSLOOK_AQT", "EWKS_ORVAHEAD_AQT"};
    else if (fCode == "NY")
        fKeys = {"EWNY_NYCLAMBUBBLE_AQT", "EWNY_NYBLINK_AQT", "EWNY_NYHAIR_AQT", "EWNY_NYLOOK_AQT"};
}

void CWorldIdle::Start()
{
    fArmed = true;
    fStopwatch.Restart(0);
}

void CWorldIdle::Stop()
{
    fArmed = false;
    fStopwatch = Stopwatch{};
}

void CWorldIdle::DoPeriodical()
{
    // A busy guide does not restart the stopwatch, so an overdue prompt plays on the first pass at
    // which the guide is free.
    if (!fArmed || fStopwatch.Elapsed() < fDelay || fGuide->IsPlaying())
        return;
    if (!fKeys.empty())
        fGuide->Play(fKeys[WorldsRandomIndex(fKeys.size())]);
    fStopwatch.Restart(0);
}
