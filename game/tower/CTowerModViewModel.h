// What the tower shows of the player's dressed model: the model sprite, put where the tower
// screen has its placeholder picture, the five buttons of the model area and the side from
// which the model is seen. Clicks on the buttons become tower messages for the controller.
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
class CTrn2Database;
class CTrn2DolSprite;
class LxButton;
class LxPXTDatabase;

class CTowerModViewModel : public PexaBroadcaster, public PexaListener, public LxPtrCount {
public:
    enum Button : int32_t { kSaveOutfit = 0, kTurnRight = 1, kTurnLeft = 2, kMirror = 3, kSavePicture = 4 };
    static constexpr float kModelDepth = -2000.0f;

    CTowerModViewModel(CTowerViewSecretTower& screen, CTrn2Database& database, LxPXTDatabase& resources);
    ~CTowerModViewModel() override;

    void ListenToMessage(PexaMessageID id, void* data) override;

    CTrn2DolSprite* GetModelSprite() const { return fSprite; }
    void SaveModel();
    void Turn(bool forward);
    void SetSaveOutfitDisabled(bool disabled);
    void SetSavePictureDisabled(bool disabled);

    int32_t GetView() const { return fView; }
    LxButton* GetButton(int32_t index) const { return fButtons[index]; }

private:
    CTowerViewSecretTower& fScreen;
    std::vector<LxButton*> fButtons;
    TowerElementMap fMessages;
    CTrn2Database& fDatabase;
    LxPXTDatabase& fResources;
    CTrn2DolSprite* fSprite = nullptr;
    int32_t fView = 1;
    std::unique_ptr<CCmnCtrlVORollOver> fRollOver;
};
