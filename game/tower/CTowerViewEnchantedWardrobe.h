// The screen side of the enchanted wardrobe: its eight drawer buttons, the delete button and
// the two arrows on the tower screen, the picture of the current item (or the drawer's
// take-off picture) at its place, a copy of that picture stuck to the pointer while the
// player carries it, the flashing of buttons and the wardrobe's animations.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "game/tower/LxPtrCount.h"
#include "game/tower/TowerFunctions.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCmnCtrlVORollOver;
class CTowerViewSecretTower;
class LxButton;
class LxDBInterface;
class LxImage;
class PexaCanvas;

class CTowerViewEnchantedWardrobe : public PexaBroadcaster, public PexaListener, public LxPtrCount {
public:
    static constexpr int32_t kArrowFlashes = 3;

    CTowerViewEnchantedWardrobe(CTowerViewSecretTower& screen, LxDBInterface& builder);
    ~CTowerViewEnchantedWardrobe() override;

    void ShowItemPicture(LxImage* picture);
    void ShowItemOverlay(LxImage* picture);
    void ShowRemovePicture(int32_t drawer);
    void StickPicture();
    void DropPicture();
    void CheckCategoryButton(int32_t drawer);
    void UncheckCategoryButtons();
    void SetCategoryEnabled(int32_t drawer, bool enabled);
    void SetArrowsEnabled(bool enabled);
    void SetDeleteEnabled(bool enabled);
    void MarkCategory(int32_t drawer);
    void UnmarkCategory();
    void FlashArrows();
    void StopArrowFlash();
    void FlashCategoryButton(int32_t drawer);
    void PlayCategoryAnimation(int32_t drawer);
    void PlayPixieAnimation();
    void StopCategoryAnimations();
    void StopPixieAnimation();
    void PlayChooseSound();

    void ListenToMessage(PexaMessageID id, void* data) override;

    LxButton* GetDrawerButton(int32_t drawer) const { return drawer >= 0 && drawer < 8 ? fDrawers[drawer] : nullptr; }
    LxButton* GetDeleteButton() const { return fDelete; }
    LxButton* GetLeftButton() const { return fLeft; }
    LxButton* GetRightButton() const { return fRight; }
    LxImage* GetItemPicture() const { return fItem; }
    LxImage* GetOverlayPicture() const { return fOverlay; }
    LxSprite* GetPointerPicture() const { return fPointer; }
    bool IsStuck() const { return fStuck != 0; }
    bool AreArrowsFlashing() const { return fArrowsFlashing != 0; }
    float GetPlaceX() const { return fPlaceX; }
    float GetPlaceY() const { return fPlaceY; }

    int32_t fClicked = -1;

private:
    void HandleClick(LxSprite* element);
    void PlayAnimation(const char* name);

    CTowerViewSecretTower& fScreen;
    LxImage* fPlaceholder = nullptr;
    float fPlaceX = 0.0f, fPlaceY = 0.0f;
    LxDBInterface& fBuilder;
    std::vector<LxButton*> fDrawers;
    LxButton* fDelete = nullptr;
    LxButton* fLeft = nullptr;
    LxButton* fRight = nullptr;
    TowerElementMap fMessages;
    std::unique_ptr<CCmnCtrlVORollOver> fRollOver;
    LxImage* fItem = nullptr;
    LxImage* fOverlay = nullptr;
    int32_t fMarked = -1;
    PexaCanvas* fMarkedPressed = nullptr;
    uint8_t fArrowsFlashing = 0;
    int16_t fStuck = 0;
    LxSprite* fPointer = nullptr;
    bool fFollowingPick = false;
};
