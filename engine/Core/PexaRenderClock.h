// The periodical that turns each main-loop pass into a frame: worlds step (-604), then the
// renderers draw (-605).
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaPeriodical.h"

struct PexaPickRecord;

class PexaRenderClock : public PexaPeriodical {
public:
    PexaRenderClock() = default;
    ~PexaRenderClock() override = default;

    // Broadcasts -604 (no data) on the step broadcaster unless a pick pass runs, then -605 on
    // the refresh broadcaster with the pick record of the running pick pass (none normally).
    void DoPeriodical() override;

    PexaBroadcaster& GetStepBroadcaster() { return mStep; }
    PexaBroadcaster& GetRefreshBroadcaster() { return mRefresh; }

    // The program's one clock, created (and registered as a periodical) on the first call;
    // none when it cannot be allocated.
    static PexaRenderClock* Get();
    // Moves the listeners of the current clock's broadcasters to the new clock's (in their
    // order), deletes the current clock and makes the new one (possibly none) current. At
    // program exit the clock is replaced by none.
    static void Replace(PexaRenderClock* clock);

    // The pick record of the layer running a pick pass, or none.
    static PexaPickRecord* GetPickPass();
    static void SetPickPass(PexaPickRecord* record);

private:
    PexaBroadcaster mStep;
    PexaBroadcaster mRefresh;
};
