// Runs the portrait book while it is open: shows it over the tower, leafs through the
// portraits, prints one, deletes one after a confirming second click and closes the book. It
// deletes itself one pass after the tower has taken the book back.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/tower/CTowerModPortraitBk.h"
#include "game/tower/LxAutoPtr.h"

class CTowerViewPortraitBk;
class CTrn2Database;
class LxDBInterface;
class LxPXTDatabase;

class CTowerCtrlPortraitBk : public PexaListener, public PexaBroadcaster, public PexaPeriodical {
public:
    static constexpr uint32_t kConfirmMs = 7000;
    static constexpr float kBookDepth = -1.0f;

    CTowerCtrlPortraitBk(LxDBInterface& builder, CTrn2Database& database, LxPXTDatabase& resources);
    ~CTowerCtrlPortraitBk() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    // Deletes this controller (started by the tower once the book is closed).
    void DoPeriodical() override;

    CTowerModPortraitBk& Model() { return *fModel; }
    CTowerViewPortraitBk& View() { return *fView; }

private:
    void UpdateButtons();
    void DeleteCurrent();

    LxAutoPtr<CTowerModPortraitBk> fModel;
    CTowerViewPortraitBk* fView;
    Stopwatch fDeleteWatch;
    uint32_t fFirstDelete = 0;
};
