// The worlds' navigation panel, in front of the scene: the exit, which leaves for the garden
// through the transition 1500 ms after the dragonfly sound, and the magic pouch, which opens
// and leads to the pouch screen, highlights under the pointer and shows each found item
// arriving. It tells its listeners (the module and the scene) when the pointer enters or
// leaves either.
//
// Pouch sequences: 0 rest, 1 highlighted, 2 opening, 3 closing, 4 receiving.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>

class LxAnimation;

class CWorldsPanelDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    static constexpr uint32_t kLeaveDelayMs = 1500;
    static constexpr const char* kPouchName = "GLOB_MAGICPOUCH_ANI";

    CWorldsPanelDlg() = default;
    ~CWorldsPanelDlg() override = default;

    void SetPouchOpaquePick();
    void SetPouchSequence(int32_t sequence, bool force);
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    bool IsPouchTripRequested() const { return fPouchTrip; }
    bool IsLeaving() const { return fLeaving; }
    bool HasLeft() const { return fLeft; }
    bool GetPendingHighlight() const { return fPendingHighlight; }
    LxAnimation* Pouch() const;

private:
    void StartLeaving();
    void LeaveToGarden();
    void GoToPouch();

    bool fPouchTrip = false;
    bool fLeaving = false;
    Stopwatch fLeaveStopwatch;
    bool fPendingHighlight = false;
    bool fLeft = false;  // the next module has been asked for: the panel leaves only once
};
