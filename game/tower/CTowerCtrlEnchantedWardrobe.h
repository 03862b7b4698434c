// Drives the enchanted wardrobe: which drawer and item are shown, the item lifted and dropped
// on the model, a drawer's garments taken off, saved outfits added and deleted after a
// confirming second click, and the wardrobe's part of the introduction.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/Stopwatch.h"
#include "game/tower/CTowerModEnchantedWardrobe.h"
#include "game/tower/CTowerViewEnchantedWardrobe.h"
#include "game/tower/LxAutoPtr.h"
#include "game/tower/LxPtrCount.h"

class CTowerViewSecretTower;
class CTrn2Database;
class LxDBInterface;
class LxPXTDatabase;

class CTowerCtrlEnchantedWardrobe : public PexaListener, public PexaBroadcaster, public LxPtrCount {
public:
    static constexpr int32_t kFirstDrawer = 0;
    static constexpr int32_t kLastDrawer = 7;
    static constexpr uint32_t kConfirmMs = 7000;

    CTowerCtrlEnchantedWardrobe(CTowerViewSecretTower& view, LxDBInterface& builder, CTrn2Database& database,
                                LxPXTDatabase& resources);
    ~CTowerCtrlEnchantedWardrobe() override;

    void Init();
    void ListenToMessage(PexaMessageID id, void* data) override;

    CTowerModEnchantedWardrobe& Model() { return *fModel; }
    CTowerViewEnchantedWardrobe& View() { return *fView; }

private:
    void UpdateDrawerButton(int32_t drawer);
    void UpdateArrows(int32_t drawer);
    void OnCategoryChanged();
    void OnItemChanged();
    void OnPictureClicked();
    void DeleteCurrent();
    void OnOutfitSaved();

    LxAutoPtr<CTowerModEnchantedWardrobe> fModel;
    LxAutoPtr<CTowerViewEnchantedWardrobe> fView;
    LxDBInterface& fBuilder;
    Stopwatch fDeleteWatch;
    uint32_t fFirstDelete = 0;
};
