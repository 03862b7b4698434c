// The fabric shelves: four shelf screens (colours, patterns, special patterns, special effects)
// built from the tower's screen database, their categories filled from the game database, the
// swatches the player owns shown, and the swatch stuck to the pointer until it is dropped.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "game/tower/CTowerCategory.h"
#include "game/tower/LxPtrCount.h"
#include "game/tower/TowerFunctions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CCmnCtrlVORollOver;
class CTowerViewSecretTower;
class CTrn2Database;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class PexaCanvas;

// A swatch button with its own three pictures, remembered so that they can be put back after the
// disabled one was shown. A picture may be null; the others stay locked until the shelves are
// destroyed.
struct SwatchRecord {
    LxButton* button = nullptr;
    PexaCanvas* up = nullptr;
    PexaCanvas* down = nullptr;
    PexaCanvas* rollOver = nullptr;
};

class CTowerModViewFabricShelves : public PexaBroadcaster, public PexaListener, public LxPtrCount {
public:
    static constexpr int32_t kFirstShelf = 0;
    static constexpr int32_t kLastShelf = 3;

    CTowerModViewFabricShelves(CTowerViewSecretTower& screen, LxDBInterface& builder, CTrn2Database& database);
    ~CTowerModViewFabricShelves() override;

    void Init();
    void ShowCategory(int32_t index);
    void HideCategory();
    void SetSwatchesEnabled(bool enabled);
    LxAutoPtr<const CTowerItem> GetStuckItem() const;
    CTowerItem* FindItem(const std::string& name) const;
    void StickSwatch(LxButton* swatch);
    void DropSwatch();
    void PlayCategoryAnimation(int32_t index);
    void PlayPixieAnimation();
    void StopCategoryAnimations();
    void StopPixieAnimation();

    void ListenToMessage(PexaMessageID id, void* data) override;

    static bool IsEffectSwatch(const LxButton* swatch);
    bool IsStuck() const { return fStuck != 0; }
    LxButton* GetStuckSwatch() const { return fStuckSwatch; }
    LxButton* GetPointerPicture() const { return fPointer; }
    // The index is not checked and must be 0 to 3. Null before Init or when the screen was not
    // found.
    LxDlgUnknown* GetShelfScreen(int32_t index) const { return fScreens[index]; }
    LxButton* GetShelfButton(int32_t index) const { return index < int32_t(fShelfButtons.size()) ? fShelfButtons[index] : nullptr; }
    const std::vector<SwatchRecord>& GetSwatches() const { return fSwatches; }

    // The open shelf, or -1 while none is open.
    int32_t fShown = -1;
    // The shelf button clicked last; listeners read it on kShelfClicked.
    int32_t fClicked = -1;
    // A listener sets this during kClickWhileStuck to hold the swatch through that one click.
    uint8_t fKeepStuck = 0;
    std::vector<CTowerCategory> fCategories;

private:
    void FillCategories();
    const SwatchRecord* FindSwatch(const LxSprite* element) const;
    void PlayAnimation(const char* name);

    // Held by reference, so all three must outlive the shelves.
    CTowerViewSecretTower& fScreen;
    LxDBInterface& fBuilder;
    CTrn2Database& fDatabase;
    std::array<LxDlgUnknown*, 4> fScreens{};
    // Sorted by button address once Init is done.
    std::vector<SwatchRecord> fSwatches;
    std::vector<LxButton*> fShelfButtons;
    std::unique_ptr<CCmnCtrlVORollOver> fRollOver;
    // Nonzero from StickSwatch to DropSwatch, while the button in fStuckSwatch is disabled.
    int16_t fStuck = 0;
    LxButton* fStuckSwatch = nullptr;
    // Owned here: deleted on a drop, a swap or destruction.
    LxButton* fPointer = nullptr;
    // Starts enabled, so the first call of SetSwatchesEnabled with true changes nothing.
    uint8_t fEnabled = 1;
    // Pairs adding the world listener with removing it.
    bool fFollowingPick = false;
};
