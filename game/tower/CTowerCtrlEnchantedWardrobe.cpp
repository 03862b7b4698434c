/*
 * Mediates between the wardrobe's model and its view. Clicks and model changes both arrive in
 * ListenToMessage: a click changes the model, and the model's change message then refreshes the
 * view from fCurrent and the current item. Messages without a case are broadcast onward, which is
 * how the other tower controllers get them. Init has to run after construction, and whoever is to
 * receive kAddFlashButtons must be listening by then.
 */
#include "game/tower/CTowerCtrlEnchantedWardrobe.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/tower/TowerFunctions.h"
#include "game/tower/TowerMessage.h"

#include <cstdint>
#include <set>

CTowerCtrlEnchantedWardrobe::CTowerCtrlEnchantedWardrobe(CTowerViewSecretTower& view, LxDBInterface& builder,
                                                         CTrn2Database& database, LxPXTDatabase& resources)
    : fModel(new CTowerModEnchantedWardrobe(database, resources)),
      fView(new CTowerViewEnchantedWardrobe(view, builder)),
      fBuilder(builder)
{
    // DeleteCurrent takes both click times from this watch, so it must already be running when the
    // first click comes.
    fDeleteWatch.Restart(0);
}

CTowerCtrlEnchantedWardrobe::~CTowerCtrlEnchantedWardrobe() = default;

void CTowerCtrlEnchantedWardrobe::Init()
{
    fView->AddListener(this);
    AddListener(fView.Get());
    // This walk selects every drawer in turn while the controller is not yet listening to the
    // model, so it causes no picture or button updates. SelectDefaultCategory below comes after
    // AddListener for the opposite reason.
    for (int32_t d = kFirstDrawer; d <= kLastDrawer; ++d) {
        fModel->SelectCategory(d);
        UpdateDrawerButton(d);
    }
    fModel->AddListener(this);
    fModel->SelectDefaultCategory();
    std::set<LxButton*> buttons;
    for (int32_t d = kFirstDrawer; d <= kLastDrawer; ++d) {
        const CTowerCategory& c = fModel->fDrawers[d];
        if (c.fNew || c.fWarn) {
            if (LxButton* b = fView->GetDrawerButton(d))
                buttons.insert(b);
            fView->PlayCategoryAnimation(d);
        }
    }
    // The set is a local, so a listener must copy the pointers it wants before the broadcast
    // returns.
    BroadcastMessage(TowerMessage::kAddFlashButtons, &buttons);
}

void CTowerCtrlEnchantedWardrobe::UpdateDrawerButton(int32_t drawer)
{
    fView->SetCategoryEnabled(drawer, fModel->Choices(drawer) != 0);
}

void CTowerCtrlEnchantedWardrobe::UpdateArrows(int32_t drawer)
{
    // A negative drawer means none is open and is tested first, so Choices is not asked about it.
    // One choice leaves the arrows off, two turn them on.
    fView->SetArrowsEnabled(drawer >= 0 && fModel->Choices(drawer) > 1);
}

void CTowerCtrlEnchantedWardrobe::OnCategoryChanged()
{
    // fCurrent already holds the new drawer and the old one is not known here, so all the buttons
    // are unchecked before the new one is checked.
    fView->UncheckCategoryButtons();
    UpdateArrows(fModel->fCurrent);
    fView->CheckCategoryButton(fModel->fCurrent);
}

void CTowerCtrlEnchantedWardrobe::OnItemChanged()
{
    // No current item means the drawer's empty slot is showing: the view then gets the take-off
    // picture, and OnPictureClicked undresses the drawer instead of lifting a picture. Delete is
    // enabled just for items with a nonzero fOutfit.
    LxAutoPtr<const CTowerItem> item = fModel->GetCurrentItem();
    if (item) {
        auto* picture = new LxImage;
        fBuilder.SetupImage(picture, item->fThumbnail, -1);
        fView->ShowItemPicture(picture);
        if (!item->fSupport.empty()) {
            auto* overlay = new LxImage;
            fBuilder.SetupImage(overlay, item->fSupport, -1);
            fView->ShowItemOverlay(overlay);
        } else {
            fView->ShowItemOverlay(nullptr);
        }
        fView->SetDeleteEnabled(item->fOutfit != 0);
    } else {
        fView->ShowRemovePicture(fModel->fCurrent);
        fView->SetDeleteEnabled(false);
    }
}

void CTowerCtrlEnchantedWardrobe::OnPictureClicked()
{
    if (fModel->GetCurrentItem()) {
        fView->StickPicture();
        TowerPlayVoiceDelayed("STOW_??TRYITEM_VOF");
    } else {
        // The drawer number itself travels in the pointer argument. CTowerCtrlModel casts it back
        // to an integer, so a receiver must not dereference it.
        BroadcastMessage(TowerMessage::kTakeOffDrawer, reinterpret_cast<void*>(intptr_t(fModel->fCurrent)));
    }
}

// Deletes on the second of two clicks. With the first at 12000 ms, a second up to and including
// 19000 deletes; one at 19001 only plays the prompt again and starts a new wait from there.
// fFirstDelete 0 means no click is pending, so it is cleared after a deletion.
void CTowerCtrlEnchantedWardrobe::DeleteCurrent()
{
    const uint32_t now = fDeleteWatch.Elapsed();
    if (fFirstDelete != 0 && now <= fFirstDelete + kConfirmMs) {
        TowerCancelVoice("STOW_??DELAGAIND_VOF");
        TowerPlayVoice("STOW_DELETE_SFX");
        fModel->DeleteCurrent();
        UpdateArrows(fModel->fCurrent);
        fFirstDelete = 0;
    } else {
        TowerPlayVoice("STOW_??DELAGAIND_VOF");
        // A click at the very start of the watch still arms the confirmation.
        fFirstDelete = now != 0 ? now : 1;
    }
}

void CTowerCtrlEnchantedWardrobe::OnOutfitSaved()
{
    fView->SetCategoryEnabled(7, true);
    // With the saved drawer already open no drawer change came to count its choices again:
    // the new outfit is one more, and the arrows may now have somewhere to go.
    UpdateArrows(fModel->fCurrent);
    TowerListenToVoicePlayer(this);
    // kOutfitVoiceDone has no case in ListenToMessage and so is broadcast onward; CTowerCtrlModel
    // answers that message by enabling the save button again.
    CCmnCtrlDelayVO::Instance()->Queue("STOW_??OUTFSAVED_VOF", -1, TowerMessage::kOutfitVoiceDone, true, 0);
    fView->PlayPixieAnimation();
    fView->FlashCategoryButton(7);
}

void CTowerCtrlEnchantedWardrobe::ListenToMessage(PexaMessageID id, void* data)
{
    // Must come first, so that a click on a disabled button is neither handled nor passed on.
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    case TowerMessage::kDrawerChanged:
        OnCategoryChanged();
        return;
    case TowerMessage::kIntroArrows:
        fView->FlashArrows();
        return;
    case TowerMessage::kItemChanged:
        OnItemChanged();
        return;
    case TowerMessage::kDrawerClicked:
        if (fView->fClicked != fModel->fCurrent)
            fView->PlayChooseSound();
        fModel->SelectCategory(fView->fClicked);
        return;
    case TowerMessage::kWardrobeDelete:
        DeleteCurrent();
        return;
    case TowerMessage::kWardrobeLeft:
        TowerPlayVoice("STOW_ARROW_SFX");
        fModel->Previous();
        return;
    case TowerMessage::kWardrobeRight:
        TowerPlayVoice("STOW_ARROW_SFX");
        fModel->Next();
        return;
    case TowerMessage::kDressOn:
        fView->SetCategoryEnabled(2, false);
        fView->SetCategoryEnabled(4, false);
        return;
    case TowerMessage::kDressOff:
        fView->SetCategoryEnabled(2, true);
        fView->SetCategoryEnabled(4, true);
        return;
    case TowerMessage::kPictureClicked:
        OnPictureClicked();
        return;
    case TowerMessage::kClickWhileStuck: {
        TowerCancelVoice("STOW_??TRYITEM_VOF");
        // The local pointer holds the item while the listeners work with the raw pointer. The cast
        // only drops const for the untyped message argument; CTowerCtrlModel takes it back as
        // const.
        LxAutoPtr<const CTowerItem> item = fModel->GetCurrentItem();
        BroadcastMessage(TowerMessage::kTryOn, const_cast<CTowerItem*>(item.Get()));
        return;
    }
    case TowerMessage::kBuilt:
        fView->MarkCategory(0);
        return;
    case TowerMessage::kBlinkOver:
        fView->UnmarkCategory();
        fView->StopCategoryAnimations();
        return;
    // The model answers with a message of its own. kOutfitAdded is handled below, while
    // kWardrobeFull has no case here and is broadcast onward.
    case TowerMessage::kOutfitSaved:
        fModel->AddOutfit(*static_cast<const OutfitRecord*>(data));
        return;
    case TowerMessage::kOutfitAdded:
        OnOutfitSaved();
        return;
    case TowerMessage::kIntroWardrobe:
        fView->PlayPixieAnimation();
        return;
    case TowerMessage::kIntroDone:
        fView->StopArrowFlash();
        return;
    default:
        break;
    }
    // Other animations end with the same message, so the element name picks out this pixie; the
    // rest are passed on.
    if (id == LxMsgAnimSequenceEnd && data &&
        static_cast<LxSprite*>(data)->GetElementName() == "GLOB_BIGPIXIE1_ANI") {
        fView->StopPixieAnimation();
        return;
    }
    BroadcastMessage(id, data);
}
