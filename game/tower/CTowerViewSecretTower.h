// The tower screen: the dialog built from "STOW_DLG" with the princess's dressing room behind
// it and three animated objects, the magic pouch, the dragonfly and the portrait book. It
// passes every event of its elements on to the tower module, turns clicks on the three
// animations into tower messages, lights the pouch and the book under the pointer and plays
// their opening, closing and filling sequences.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "game/tower/TowerFunctions.h"

#include <map>
#include <memory>
#include <vector>

class CCmnCtrlVORollOver;
class LxAnimation;
class LxDBInterface;

class CTowerViewSecretTower : public LxDlgUnknown {
public:
    static constexpr int32_t kPouch = 0;
    static constexpr int32_t kDragonfly = 1;
    static constexpr int32_t kBook = 2;
    // Sequences of the pouch and the book.
    static constexpr int32_t kIdle = 0, kLit = 1, kOpening = 2, kClosing = 3, kFilling = 4;

    explicit CTowerViewSecretTower(LxDBInterface& builder);
    ~CTowerViewSecretTower() override;

    void Open(PexaWorld* world, PexaViewport* viewport, bool pouchEmpty, PexaLayer* layer, PexaWinWindow* window);
    void LinkToWorld(PexaElementContainer* world) override;
    void Unlink() override;

    void OpenPouch();
    void ReturnPouch();
    void OpenBook();
    void CloseBook();
    void FillBook();
    void EndPouchAnimation();
    void EndBookAnimation();
    void BlinkPouch(bool lit);
    void HoverAnimation(LxSprite* element, PexaMessageID id);
    // While the portrait book lies over the screen, nothing of the screen takes the pointer;
    // afterwards every element has its own pick flag back.
    void SetPickable(bool pickable);

    void ListenToMessage(PexaMessageID id, void* data) override;

    LxAnimation* GetAnimation(int32_t index) const { return index < int32_t(fAnimations.size()) ? fAnimations[index] : nullptr; }
    bool IsLinked() const { return fLinked; }
    bool IsBusy() const { return fBusy; }

private:
    void PlaySequence(int32_t index, int32_t sequence);
    void EndAnimation(int32_t index);

    bool fLinked = false;
    LxDBInterface& fBuilder;
    std::vector<LxAnimation*> fAnimations;
    TowerElementMap fClicks;
    std::unique_ptr<CCmnCtrlVORollOver> fRollOver;
    bool fBusy = false;
    bool fPouchHovered = false;
    bool fBookHovered = false;
    std::map<PexaElement*, uint32_t> fPickFlags;  // the flags of the elements made unpickable
};
