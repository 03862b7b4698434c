// The enchanted wardrobe's drawers: seven of owned garments and one of saved outfits, the
// current drawer and the position shown in each. A position is an item index; the index one
// past the last item is the drawer's empty slot (its take-off picture).
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "game/tower/CTowerCategory.h"
#include "game/tower/LxPtrCount.h"
#include "game/tower/WardrobeCategoryLayers.h"

#include <cstdint>
#include <vector>

class CTrn2Database;
class LxPXTDatabase;
struct DolRefRecord;
struct OutfitRecord;

class CTowerModEnchantedWardrobe : public PexaBroadcaster, public LxPtrCount {
public:
    static constexpr int32_t kFirstDrawer = 0;
    static constexpr int32_t kLastDrawer = 7;
    static constexpr int32_t kOutfitDrawer = 7;
    static constexpr int32_t kMaxOutfits = 20;

    CTowerModEnchantedWardrobe(CTrn2Database& database, LxPXTDatabase& resources);
    ~CTowerModEnchantedWardrobe() override;

    void SelectCategory(int32_t drawer);
    void SelectDefaultCategory();
    void Previous();
    void Next();
    // The item at the position; empty at the empty slot or before any selection.
    LxAutoPtr<const CTowerItem> GetCurrentItem() const;
    void AddOutfit(const OutfitRecord& outfit);
    // Only for a saved outfit shown in drawer 7.
    void DeleteCurrent();

    // Items of a drawer plus its empty slot.
    int32_t Choices(int32_t drawer) const;
    int32_t GetPosition() const { return fPosition; }
    int32_t GetSavedPosition(int32_t drawer) const { return fSaved[drawer]; }

    std::vector<CTowerCategory> fDrawers;
    int32_t fCurrent = -1;

    // Clears the new mark of the garment's row in the game database, found by its number.
    static void ClearNewMark(CTrn2Database& database, const DolRefRecord& row);

private:
    void Init();
    void FillCategory(int32_t drawer);
    bool AtEmptySlot() const;

    CTrn2Database& fDatabase;
    LxPXTDatabase& fResources;
    const TowerDrawerLayers& fLayers;
    int32_t fPosition = 0;
    std::vector<int32_t> fSaved;
};
