/*
 * Turns messages from the wardrobe and shelves into changes of the dress engine that belongs to
 * the model's sprite. A change to what is worn follows one path: set values in the engine, call
 * Redraw to show them, then call UpdateDressed to tell the others about the dress. Saving an
 * outfit or a portrait disables its button, and the matching voice-done message enables it again.
 * The portrait count is kept here and has to stay in step with the stored portraits.
 */
#include "game/tower/CTowerCtrlModel.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/Stopwatch.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/tower/CTowerModUserDress.h"
#include "game/tower/TowerFunctions.h"
#include "game/tower/TowerMessage.h"
#include "game/tower/WardrobeCategoryLayers.h"

#include <vector>

CTowerCtrlModel::CTowerCtrlModel(CTowerViewSecretTower& view, CTrn2Database& database, LxPXTDatabase& resources)
    : fDatabase(database),
      fResources(resources),
      fModel(new CTowerModViewModel(view, database, resources)),
      fRandom(PexaGetMilliseconds()),
      fOutfitVoice(*this, TowerMessage::kOutfitVoiceDone),
      fPictureVoice(*this, TowerMessage::kPictureVoiceDone)
{
    AddListener(fModel.Get());
    fModel->AddListener(this);
    // The portraits are read just to count them. After this, TakePicture adds one and
    // kPortraitDeleted subtracts one, without asking the database again.
    std::vector<PortraitRecord> portraits;
    database.GetUserPortraits(portraits);
    fPortraitCount = int32_t(portraits.size());
}

CTowerCtrlModel::~CTowerCtrlModel() = default;

void CTowerCtrlModel::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    // The dress check goes out before kBuilt is passed on, so listeners learn of a dress worn from
    // the start ahead of kBuilt.
    case TowerMessage::kBuilt:
        CheckDressedAtStart();
        BroadcastMessage(id, data);
        break;
    case TowerMessage::kMirror:
        BroadcastMessage(TowerMessage::kGoToMirror, this);
        break;
    case TowerMessage::kTryOn: {
        const LxAutoPtr<const CTowerItem> item(static_cast<const CTowerItem*>(data));
        TryOn(item);
        break;
    }
    case TowerMessage::kTakeOffDrawer:
        RemoveCategory(int32_t(reinterpret_cast<intptr_t>(data)));
        break;
    case TowerMessage::kTurnRight:
        fModel->Turn(false);
        break;
    case TowerMessage::kTurnLeft:
        fModel->Turn(true);
        break;
    case TowerMessage::kSaveOutfit:
        SaveOutfit();
        break;
    // Arrives in the middle of SaveOutfit's broadcast; SaveOutfit reads the flag as soon as that
    // broadcast returns.
    case TowerMessage::kWardrobeFull:
        fWardrobeFull = true;
        break;
    case TowerMessage::kSavePicture:
        TakePicture();
        break;
    case TowerMessage::kLeaving:
        fModel->SaveModel();
        break;
    case TowerMessage::kPictureVoiceDone:
        fPictureVoice.Done();
        fModel->SetSavePictureDisabled(false);
        fPictureBusy = false;
        break;
    case TowerMessage::kOutfitVoiceDone:
        fOutfitVoice.Done();
        fModel->SetSaveOutfitDisabled(false);
        break;
    case TowerMessage::kPortraitDeleted:
        fPortraitCount -= 1;
        break;
    default:
        BroadcastMessage(id, data);
        break;
    }
}

// Engine changes have to be followed by this call, which redresses the sprite for the view the
// model is turned to.
void CTowerCtrlModel::Redraw()
{
    CTrn2DolSprite* sprite = fModel->GetModelSprite();
    sprite->Redress(0, fModel->GetView(), fResources.GetDatabase(0));
}

void CTowerCtrlModel::CheckDressedAtStart()
{
    OutfitRecord outfit;
    fModel->GetModelSprite()->Engine().GetOutfit(outfit);
    if (!outfit.Dresse.Ref.empty()) {
        fDressed = true;
        BroadcastMessage(TowerMessage::kDressOn, this);
    }
}

void CTowerCtrlModel::UpdateDressed(bool dressItem)
{
    // A ref on layer 3 counts as wearing a dress. Swapping one dress for another by a dress item
    // sends kDressOn again, while adding some other garment to a worn dress sends nothing.
    const bool wearsDress = !fModel->GetModelSprite()->Engine().GetValue(3, kDolKindRef).empty();
    if (wearsDress) {
        if (dressItem || !fDressed)
            BroadcastMessage(TowerMessage::kDressOn, this);
        fDressed = true;
    } else if (fDressed) {
        fDressed = false;
        BroadcastMessage(TowerMessage::kDressOff, this);
    }
}

// Puts an item on the model if the pointer is over it. An outfit replaces the whole set of values;
// colours and patterns go to the layer under the pointer; garments and effects go to the item's
// own layer. The early returns leave the picture, the dress state and the comment counter as they
// were.
void CTowerCtrlModel::TryOn(const LxAutoPtr<const CTowerItem>& item)
{
    TowerPlayVoice("STOW_STUCK_SFX");
    CTrn2DolSprite* sprite = fModel->GetModelSprite();
    if (!item || !sprite->IsPointerInModel())
        return;
    CTrn2DolEngine& rules = sprite->Engine();
    const TowerItemKind kind = item->fKind;
    bool dressItem = false;
    if (kind == kTowerKindOutfit) {
        auto* dress = dynamic_cast<const CTowerModUserDress*>(item.Get());
        if (!dress)
            return;
        rules.SetOutfit(dress->fOutfitRecord);
        dressItem = !rules.GetValue(3, kDolKindRef).empty();
    } else {
        // The range test depends on the order of TowerItemKind: a kind inserted between colour and
        // effect would also need a layer under the pointer. An effect needs the layer only as a
        // hit test and is applied further down.
        if (kind >= kTowerKindColour && kind <= kTowerKindEffect) {
            const int32_t layer = sprite->LayerUnderPointer();
            if (layer == kDolNoLayer)
                return;
            // Sent before CanColour and CanTexture are asked, so the shelves keep the swatch stuck
            // even when the layer refuses it.
            BroadcastMessage(TowerMessage::kLandedOnModel, this);
            if (kind == kTowerKindColour) {
                if (!rules.CanColour(layer)) {
                    TowerPlayVoice("STOW_??NOMODIFA_VOF");
                    return;
                }
                rules.SetColour(layer, item->fRef);
            } else if (kind == kTowerKindPattern || kind == kTowerKindSpecialPattern) {
                if (!rules.CanTexture(layer)) {
                    TowerPlayVoice("STOW_??NOMODIFA_VOF");
                    return;
                }
                rules.SetTexture(layer, item->fRef);
            }
        }
        if (kind <= kTowerKindJewel || kind == kTowerKindEffect) {
            dressItem = kind == kTowerKindSpecialDress;
            // The old effect is cleared before the new ref is set. In the reverse order, an item
            // whose fLayer is kDolEffect would be erased at once.
            rules.SetRef(kDolEffect, std::string());
            rules.SetRef(item->fLayer, item->fRef);
            rules.SetFrameCount(item->fLayer, item->fFrameCount);
        }
    }
    Redraw();
    UpdateDressed(dressItem);
    // Counts completed try-ons only: the first two pass without a comment, the third gets one and
    // sets the counter back to 0.
    if (++fTryOnCount >= kTryOnsBetweenComments) {
        CommentChoice(kind);
        fTryOnCount = 0;
    }
}

void CTowerCtrlModel::CommentChoice(TowerItemKind kind)
{
    std::string base = "STOW_??OUTFIT";
    uint32_t n = 5;
    if (kind == kTowerKindAccessory || kind == kTowerKindJewel) {
        base = "STOW_??ACCES";
        n = 3;
    } else if (kind == kTowerKindHairDo) {
        base = "STOW_??HAIRDO";
        n = 3;
    }
    // The remainder plus one gives a voice number from 1 to n. For an outfit n is 5, so a draw of
    // 12 gives 2 + 1 and plays number 3. Raising n requires a voice for each new number.
    TowerPlayVoice(base + std::to_string(fRandom() % n + 1) + "_VOF");
}

void CTowerCtrlModel::RemoveCategory(int32_t drawer)
{
    CTrn2DolEngine& rules = fModel->GetModelSprite()->Engine();
    // Drawer 7 holds the saved outfits, so taking it off clears garments across many layers. Layer
    // 14 is not in the list and keeps its ref.
    if (drawer == 7) {
        for (int32_t layer : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15})
            rules.SetRef(layer, std::string());
    } else {
        // One drawer can cover several layers, and each entry under its number is cleared. A
        // drawer with no entries changes nothing in the engine.
        auto [first, last] = WardrobeCategoryLayers().equal_range(drawer);
        for (auto it = first; it != last; ++it)
            rules.SetRef(it->second, std::string());
    }
    Redraw();
    UpdateDressed(false);
}

void CTowerCtrlModel::SaveOutfit()
{
    fModel->SetSaveOutfitDisabled(true);
    OutfitRecord record;
    CTrn2DolEngine& engine = fModel->GetModelSprite()->Engine();
    engine.GetOutfit(record);
    // Must be reset before the broadcast below, or a full wardrobe from an earlier save would make
    // this one be deleted again.
    fWardrobeFull = false;
    fDatabase.SaveOutfit(record, fResources.GetDatabase(0), &engine);
    // The wardrobe answers 7801 or, when full, 7802 before this broadcast returns.
    BroadcastMessage(TowerMessage::kOutfitSaved, &record);
    CCmnCtrlDelayVO* player = CCmnCtrlDelayVO::Instance();
    // The outfit was stored before the wardrobe was asked, so a refusal has to take it out of the
    // database again. When there is room, the wardrobe controller queues the voice instead.
    if (fWardrobeFull) {
        fDatabase.DeleteOutfit(record, fResources.GetDatabase(0));
        TowerListenToVoicePlayer(this);
        player->Queue("STOW_??WARDRFULL_VOF", -1, TowerMessage::kOutfitVoiceDone, true, 0);
    }
    // The button comes back with 7940, from this voice or the wardrobe's outfit-saved voice.
    fOutfitVoice.Watch({PrincessKey("STOW_??WARDRFULL_VOF"), PrincessKey("STOW_??OUTFSAVED_VOF")});
}

void CTowerCtrlModel::TakePicture()
{
    // After a stored picture, further requests are dropped until kPictureVoiceDone arrives, so
    // quick clicks do not store several portraits.
    if (fPictureBusy)
        return;
    fPictureBusy = true;
    fModel->SetSavePictureDisabled(true);
    TowerListenToVoicePlayer(this);
    CCmnCtrlDelayVO* player = CCmnCtrlDelayVO::Instance();
    // With 19 portraits one more is stored, which makes 20; from then on the player hears the
    // book-full voice and nothing is saved.
    if (fPortraitCount < kMaxPortraits) {
        PortraitRecord portrait;
        fDatabase.SavePortrait(portrait, fResources.GetDatabase(0), fModel->GetModelSprite());
        fPortraitCount += 1;
        player->Queue("STOW_??BEAUPICT_VOF", -1, TowerMessage::kPictureVoiceDone, true, 0);
        fPictureVoice.Watch({PrincessKey("STOW_??BEAUPICT_VOF")});
        BroadcastMessage(TowerMessage::kPictureTaken, nullptr);
    } else {
        player->Queue("STOW_??BOOKFULL_VOF", -1, TowerMessage::kPictureVoiceDone, true, 0);
        fPictureVoice.Watch({PrincessKey("STOW_??BOOKFULL_VOF")});
        fPictureBusy = false;
    }
}
