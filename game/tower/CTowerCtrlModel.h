// Decides what happens to the player's dressed model in the tower: puts on what the wardrobe
// and the shelves hand it, takes a drawer's garments off, saves the worn outfit, stores
// portraits, turns the model, leads to the mirror and tells the others whether the model wears
// a dress. It owns the model of the dressed model.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "game/tower/CTowerItem.h"
#include "game/tower/CTowerModViewModel.h"
#include "game/tower/CTowerVoiceWait.h"
#include "game/tower/LxAutoPtr.h"
#include "game/tower/LxPtrCount.h"

#include <cstdint>
#include <random>

class CTowerViewSecretTower;
class CTrn2Database;
class LxPXTDatabase;

class CTowerCtrlModel : public PexaListener, public PexaBroadcaster, public LxPtrCount {
public:
    static constexpr int32_t kTryOnsBetweenComments = 3;
    static constexpr int32_t kMaxPortraits = 20;

    CTowerCtrlModel(CTowerViewSecretTower& view, CTrn2Database& database, LxPXTDatabase& resources);
    ~CTowerCtrlModel() override;

    void ListenToMessage(PexaMessageID id, void* data) override;

    void CheckDressedAtStart();
    void TryOn(const LxAutoPtr<const CTowerItem>& item);
    void RemoveCategory(int32_t drawer);
    void SaveOutfit();
    void TakePicture();
    void CommentChoice(TowerItemKind kind);

    CTowerModViewModel& Model() { return *fModel; }
    bool IsDressed() const { return fDressed; }
    int32_t GetPortraitCount() const { return fPortraitCount; }
    int32_t GetTryOnCount() const { return fTryOnCount; }
    bool IsPictureBusy() const { return fPictureBusy; }

private:
    void Redraw();
    // After a change: 7350 when the model wears a dress (always after a dress item), 7351 once
    // a dress that was on is off.
    void UpdateDressed(bool dressItem);

    int32_t fTryOnCount = 0;
    CTrn2Database& fDatabase;
    LxPXTDatabase& fResources;
    bool fDressed = false;
    bool fWardrobeFull = false;
    int32_t fPortraitCount = 0;
    bool fPictureBusy = false;
    LxAutoPtr<CTowerModViewModel> fModel;
    std::minstd_rand fRandom;
    CTowerVoiceWait fOutfitVoice;
    CTowerVoiceWait fPictureVoice;
};
