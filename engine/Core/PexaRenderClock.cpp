#include "engine/Core/PexaRenderClock.h"

#include <new>

namespace {
PexaRenderClock* gInstance = nullptr;
PexaPickRecord* gPickPass = nullptr;

// Deletes the clock at program exit.
struct ExitHolder {
    ~ExitHolder() { PexaRenderClock::Replace(nullptr); }
} gExitHolder;
}  // namespace

void PexaRenderClock::DoPeriodical()
{
    if (!gPickPass)
        mStep.BroadcastMessage(PexaMsgStep, nullptr);
    // Read again: a world's step may have run a pick pass of its own.
    mRefresh.BroadcastMessage(PexaMsgRefresh, gPickPass);
}

PexaRenderClock* PexaRenderClock::Get()
{
    if (!gInstance)
        gInstance = new (std::nothrow) PexaRenderClock;
    return gInstance;
}

void PexaRenderClock::Replace(PexaRenderClock* clock)
{
    if (clock == gInstance)
        return;
    PexaRenderClock* const old = gInstance;
    if (old && clock) {
        old->mStep.AddListenersTo(clock->mStep);
        old->mRefresh.AddListenersTo(clock->mRefresh);
    }
    gInstance = clock;
    delete old;
}

PexaPickRecord* PexaRenderClock::GetPickPass()
{
    return gPickPass;
}

void PexaRenderClock::SetPickPass(PexaPickRecord* record)
{
    gPickPass = record;
}
