/*
 * Puts the dressed model's sprite on the tower screen, wires five buttons around it and redraws it
 * from four sides. The constructor does the whole setup, from loading the look into the sprite's
 * engine to the first Redress. Later clicks become tower messages through the element map. Turn
 * and SaveModel work on that same sprite, which by then is an element of the screen.
 */
#include "game/tower/CTowerModViewModel.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/common/CCmnCtrlVORollOver.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "game/tower/TowerMessage.h"

CTowerModViewModel::CTowerModViewModel(CTowerViewSecretTower& screen, CTrn2Database& database, LxPXTDatabase& resources)
    : fScreen(screen), fDatabase(database), fResources(resources)
{
    auto sprite = std::make_unique<CTrn2DolSprite>(database);
    fView = 1;
    fRollOver = std::make_unique<CCmnCtrlVORollOver>(CCmnCtrlVORollOver::kRollOverDelay);

    const TowerNamePair buttons[] = {
        {"STOW_SAVEOUTFIT", "STOW_??SAVEOUTF_VOF"}, {"STOW_RIGHTTURN", ""}, {"STOW_LEFTTURN", ""},
        {"STOW_CHWKBTN", "STOW_??PMIRROR_VOF"},     {"STOW_SAVEPICT", "STOW_??SAVEPICT_VOF"},
    };
    AddNamedButtons(&screen, fButtons, fRollOver.get(), buttons, 5);
    // Same order as the button names above and the Button enum, so entry 3 joins the mirror button
    // to kMirror.
    const PexaMessageID ids[] = {TowerMessage::kSaveOutfit, TowerMessage::kTurnRight, TowerMessage::kTurnLeft,
                                 TowerMessage::kMirror, TowerMessage::kSavePicture};
    for (int32_t i = 0; i < 5; ++i) {
        const TowerMessagePair pair{fButtons[i], ids[i]};
        MapElementMessages(fMessages, &pair, 1);  // a missing button maps nothing
    }
    for (int32_t i : {kTurnRight, kTurnLeft})
        if (fButtons[i])
            fButtons[i]->SetFlags(fButtons[i]->GetFlags() | kPexaCanvasElementPixelHit);

    LxSprite* placeholder = screen.FindChild("STOW_MODEL_IMG");
    // Loaded ahead of the Redress at the end, so the first picture already has the look.
    database.LoadLookIntoRules(sprite->Engine(), true, true);
    if (placeholder) {
        const PexaVector3 at = placeholder->GetPosition();
        sprite->SetPosition(at.x, at.y, kModelDepth);
        delete placeholder;  // deleting an element unlinks it
    } else {
        // Without a placeholder, minus half the width and height centres the model on the origin.
        sprite->SetPosition(-CTrn2DolEngine::kModelWidth * 0.5f, -CTrn2DolEngine::kModelHeight * 0.5f, kModelDepth);
    }
    sprite->SetFlags(sprite->GetFlags() | kPexaCanvasElementPixelHit);
    // The plain pointer is taken before release gives the sprite up to the screen.
    fSprite = sprite.get();
    TowerAddInDepthOrder(&screen, sprite.release());
    fSprite->Redress(0, fView, fResources.GetDatabase(0));
}

CTowerModViewModel::~CTowerModViewModel()
{
    fRollOver.reset();
}

void CTowerModViewModel::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    if (id == LxMsgClick)
        BroadcastMappedClick(*this, fMessages, static_cast<LxSprite*>(data));
}

void CTowerModViewModel::SaveModel()
{
    fDatabase.SaveUserModel(&fSprite->Engine(), fResources.GetDatabase(0), false, true);
}

// Views run from 1 to 4 in a ring. Forward from 4 gives 4 % 4 + 1 = 1; back from 1 gives (1 + 2) %
// 4 + 1 = 4. Adding 2 keeps the remainder from going negative.
void CTowerModViewModel::Turn(bool forward)
{
    fView = forward ? (fView % 4) + 1 : ((fView + 2) % 4) + 1;
    fSprite->Redress(0, fView, fResources.GetDatabase(0));
}

void CTowerModViewModel::SetSaveOutfitDisabled(bool disabled)
{
    if (LxButton* b = fButtons[kSaveOutfit]) {
        b->SetDisabled(disabled);
        b->Refresh();
    }
}

void CTowerModViewModel::SetSavePictureDisabled(bool disabled)
{
    if (LxButton* b = fButtons[kSavePicture])
        b->SetDisabled(disabled);
}
