/*
 * Shows the wardrobe's drawer buttons, arrows, delete button and the picture of the item on offer,
 * and passes clicks on as tower messages. It chooses no items: the caller hands finished pictures
 * to ShowItemPicture and ShowItemOverlay, and each is deleted when the next one comes. A picture
 * stuck to the pointer is a separate copy, moved on the world's pick results and let go by the
 * next click. Drawer numbers index the name table and the button list alike.
 */
#include "game/tower/CTowerViewEnchantedWardrobe.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaWorld.h"
#include "game/common/CCmnCtrlFlashButtons.h"
#include "game/common/CCmnCtrlVORollOver.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "game/tower/TowerMessage.h"

#include <set>
#include <typeinfo>

namespace {

// Element names of one drawer, placed by drawer number; dust is null where the drawer has no
// animation.
struct Drawer {
    const char* button;
    const char* voice;
    const char* takeOff;
    const char* dust;
};

const Drawer kDrawers[8] = {
    {"STOW_SKIRT", "STOW_??SKIRTBTN_VOF", "STOW_THSKIRTREMOVE_IMG", nullptr},
    {"STOW_TOP", "STOW_??TOPBTN_VOF", "STOW_THTOPREMOVE_IMG", nullptr},
    {"STOW_SLEEVES", "STOW_??SLEEVBTN_VOF", "STOW_THSLEEVREMOVE_IMG", nullptr},
    {"STOW_SPECDRESS", "STOW_??SPECDBTN_VOF", "STOW_THSPECDREMOVE_IMG", "GLOB_MAGICDUSTSPD_ANI"},
    {"STOW_ACCESSORIE", "STOW_??ACCESBTN_VOF", "STOW_THACCREMOVE_IMG", "GLOB_MAGICDUSTACC_ANI"},
    {"STOW_HAIRDO", "STOW_??HAIRBTN_VOF", "STOW_THHAIRREMOVE_IMG", "GLOB_MAGICDUSTHAIR_ANI"},
    {"STOW_JEWEL", "STOW_??JEWELBTN_VOF", "STOW_THJEWELREMOVE_IMG", "GLOB_MAGICDUSTJEW_ANI"},
    {"STOW_SAVEDDRESS", "STOW_??SAVEDBTN_VOF", "STOW_THSAVEDREMOVE_IMG", nullptr},
};
const char kPixie[] = "GLOB_BIGPIXIE1_ANI";

// Puts an animation out of sight and out of picking until it is played. Null is accepted, because
// a lookup by name may find nothing.
void HideAndPauseForMagic(LxAnimation* a)
{
    if (!a)
        return;
    TowerHideAndPause(a);
    a->SetPosition(a->GetPosition().x, a->GetPosition().y, -2000.0f);
    a->SetFlags(a->GetFlags() | kPexaCanvasElementNoPick);
}

}  // namespace

CTowerViewEnchantedWardrobe::CTowerViewEnchantedWardrobe(CTowerViewSecretTower& screen, LxDBInterface& builder)
    : fScreen(screen), fBuilder(builder),
      fRollOver(std::make_unique<CCmnCtrlVORollOver>(CCmnCtrlVORollOver::kRollOverDelay))
{
    // Only its position is used here, as the spot for item pictures and their overlays.
    fPlaceholder = screen.FindImage("STOW_WARDTHUMB_IMG");
    if (fPlaceholder) {
        fPlaceX = fPlaceholder->GetPosition().x;
        fPlaceY = fPlaceholder->GetPosition().y;
    }
    for (const Drawer& d : kDrawers)
        if (d.dust)
            HideAndPauseForMagic(screen.FindAnimation(d.dust));
    if (LxAnimation* pixie = screen.FindAnimation(kPixie)) {
        HideAndPauseForMagic(pixie);
        // Set once here, since PlayAnimation does not touch the rewind setting.
        pixie->SetRewindAtEnd(true);
    }
    TowerNamePair drawers[8];
    for (int32_t i = 0; i < 8; ++i)
        drawers[i] = {kDrawers[i].button, kDrawers[i].voice};
    AddNamedButtons(&screen, fDrawers, fRollOver.get(), drawers, 8);
    for (LxButton* b : fDrawers)
        if (b)
            b->SetFlags(b->GetFlags() | kPexaCanvasElementPixelHit);
    std::vector<LxButton*> others;
    const TowerNamePair buttons[] = {{"STOW_DELETE", "STOW_??DELBTN_VOF"}, {"STOW_NEXTITEML", ""}, {"STOW_NEXTITEMR", ""}};
    AddNamedButtons(&screen, others, fRollOver.get(), buttons, 3);
    // These indexes count on one entry for each name, null where the button is missing.
    fDelete = others[0];
    fLeft = others[1];
    fRight = others[2];
    const PexaMessageID ids[] = {TowerMessage::kWardrobeDelete, TowerMessage::kWardrobeLeft, TowerMessage::kWardrobeRight};
    for (int32_t i = 0; i < 3; ++i) {
        const TowerMessagePair pair{others[i], ids[i]};
        MapElementMessages(fMessages, &pair, 1);
    }
}

CTowerViewEnchantedWardrobe::~CTowerViewEnchantedWardrobe()
{
    // Destroyed with a picture still stuck, the view would otherwise stay registered with the
    // world.
    if (fFollowingPick)
        if (PexaWorld* world = LxCApplication::GetInstance()->GetWorld())
            world->RemoveListener(this);
    fRollOver.reset();
    // The buttons went with the screen; only the remembered picture's lock is given back.
    if (fMarkedPressed)
        fMarkedPressed->PexaDBObject::Unlock();
}

// Takes the picture over and deletes the one before, so the picture already on show must not be
// passed in again. Null just clears the place.
void CTowerViewEnchantedWardrobe::ShowItemPicture(LxImage* picture)
{
    delete fItem;
    fItem = picture;
    if (!picture)
        return;
    const std::string& name = picture->GetElementName();
    // An F as third or fourth letter of the name adds 7 to y: ABF1 and ABCF match, AFBC does not.
    // The length test comes first so that index 3 exists.
    const bool lower = name.size() >= 4 && (name[2] == 'F' || name[3] == 'F');
    picture->SetPosition(fPlaceX, fPlaceY + (lower ? 7.0f : 0.0f), -1000.0f);
    TowerAddInDepthOrder(&fScreen, picture);
}

void CTowerViewEnchantedWardrobe::ShowItemOverlay(LxImage* picture)
{
    delete fOverlay;
    fOverlay = picture;
    if (!picture)
        return;
    // A depth of its own, -800 against the item's -1000, keeps the overlay and the item off the
    // same plane.
    picture->SetPosition(fPlaceX, fPlaceY, -800.0f);
    TowerAddInDepthOrder(&fScreen, picture);
}

// Outside drawers 0 to 7 the new image gets no picture, yet it still replaces the item, and the
// overlay is cleared in either case.
void CTowerViewEnchantedWardrobe::ShowRemovePicture(int32_t drawer)
{
    auto* picture = new LxImage;
    if (drawer >= 0 && drawer < 8)
        fBuilder.SetupImage(picture, kDrawers[drawer].takeOff, -1);
    ShowItemPicture(picture);
    ShowItemOverlay(nullptr);
}

// The shown item stays where it is and a copy goes with the pointer. A repeated call replaces the
// copy; with no item on show the view still counts as stuck, only without a picture.
void CTowerViewEnchantedWardrobe::StickPicture()
{
    fStuck = 1;
    TowerSetCursorShown(false);
    delete fPointer;
    fPointer = nullptr;
    if (fItem) {
        LxSprite* copy = nullptr;
        // typeid of the object itself gives its run-time class, so an item derived from LxImage is
        // copied as that class and not as a plain image.
        CreateElementOfClass(copy, typeid(*fItem), fBuilder, fItem->GetElementName(), -1);
        fPointer = copy;
    }
    if (fPointer) {
        // Without no-pick the copy would be hit by each click instead of what lies under the
        // pointer.
        fPointer->SetFlags(fPointer->GetFlags() | kPexaCanvasElementNoPick);
        fPointer->SetPosition(0.0f, 0.0f, -5000.0f);
        TowerCentreOnPointer(fPointer);
        TowerAddInDepthOrder(&fScreen, fPointer);
    }
    if (!fFollowingPick)
        if (PexaWorld* world = LxCApplication::GetInstance()->GetWorld()) {
            world->AddListener(this);
            // Set only once the world has the listener, so a stick made without a world leaves the
            // next one free to try again.
            fFollowingPick = true;
        }
}

void CTowerViewEnchantedWardrobe::DropPicture()
{
    delete fPointer;
    fPointer = nullptr;
    TowerSetCursorShown(true);
    fStuck = 0;
    if (fFollowingPick) {
        if (PexaWorld* world = LxCApplication::GetInstance()->GetWorld())
            world->RemoveListener(this);
        fFollowingPick = false;
    }
}

// A flash toggles a button's checked state and at its end puts back the state it began with:
// a drawer button checked or unchecked in the middle of a flash would end it in the opposite
// state (the open drawer unlit, or a closed one lit). A flash that already shows the button
// as the drawer wants it, on an even toggle, goes on; any other ends first.
static void SetDrawerChecked(LxButton* b, bool checked)
{
    for (CCmnCtrlFlashButtons* flasher : CCmnCtrlFlashButtons::Flashers())
        if (flasher->GetButtons().contains(b)) {
            // If checked is wanted and shown, a flash after 4 toggles goes on and ends checked;
            // after 3 toggles it would end unchecked, so it is stopped.
            if (b->IsChecked() != checked || flasher->GetToggles() % 2 != 0)
                CCmnCtrlFlashButtons::StopButtons({b});
            // Leaving the loop here also avoids walking on through a list that StopButtons may
            // have changed.
            break;
        }
    b->SetChecked(checked);
}

void CTowerViewEnchantedWardrobe::CheckCategoryButton(int32_t drawer)
{
    if (LxButton* b = GetDrawerButton(drawer))
        if (!b->IsDisabled())
            SetDrawerChecked(b, true);
}

// A disabled drawer button keeps its checked state, as it does in CheckCategoryButton.
void CTowerViewEnchantedWardrobe::UncheckCategoryButtons()
{
    for (LxButton* b : fDrawers)
        if (b && !b->IsDisabled())
            SetDrawerChecked(b, false);
}

void CTowerViewEnchantedWardrobe::SetCategoryEnabled(int32_t drawer, bool enabled)
{
    if (LxButton* b = GetDrawerButton(drawer))
        b->SetDisabled(!enabled);
}

void CTowerViewEnchantedWardrobe::SetArrowsEnabled(bool enabled)
{
    for (LxButton* b : {fLeft, fRight})
        if (b)
            b->SetDisabled(!enabled);
}

void CTowerViewEnchantedWardrobe::SetDeleteEnabled(bool enabled)
{
    if (fDelete)
        fDelete->SetDisabled(!enabled);
}

// Marks a drawer by giving its button the rollover picture for the pressed state, after
// remembering the real pressed one. One drawer at most is marked.
void CTowerViewEnchantedWardrobe::MarkCategory(int32_t drawer)
{
    LxButton* b = GetDrawerButton(drawer);
    if (!b)
        return;
    // Has to come before the pressed picture is read: marking the same drawer twice would
    // otherwise remember the rollover picture as the real one, and the earlier lock would never be
    // given back.
    UnmarkCategory();
    fMarked = drawer;
    fMarkedPressed = b->GetStateCanvas(kLxButtonDown);
    if (fMarkedPressed)
        fMarkedPressed->PexaDBObject::Lock();  // kept loaded until it is given back
    b->SetStateCanvas(b->GetStateCanvas(kLxButtonRollOver), kLxButtonDown);
}

void CTowerViewEnchantedWardrobe::UnmarkCategory()
{
    if (LxButton* b = GetDrawerButton(fMarked))
        b->SetStateCanvas(fMarkedPressed, kLxButtonDown);
    // Unlocked only after the button has its picture back, so it cannot be unloaded in between.
    if (fMarkedPressed)
        fMarkedPressed->PexaDBObject::Unlock();
    fMarked = -1;
    fMarkedPressed = nullptr;
}

// Does nothing while the arrows already flash. For the flash their pressed picture is the rollover
// one; StopArrowFlash later sets it to the up picture.
void CTowerViewEnchantedWardrobe::FlashArrows()
{
    if (fArrowsFlashing)
        return;
    std::set<LxButton*> arrows;
    for (LxButton* b : {fLeft, fRight})
        if (b) {
            b->SetStateCanvas(b->GetStateCanvas(kLxButtonRollOver), kLxButtonDown);
            arrows.insert(b);
        }
    fArrowsFlashing = 1;
    CCmnCtrlFlashButtons::Flash(arrows, this, TowerMessage::kArrowsFlashed, 0, kArrowFlashes,
                                CCmnCtrlFlashButtons::kFlashPeriod);
}

void CTowerViewEnchantedWardrobe::StopArrowFlash()
{
    for (LxButton* b : {fLeft, fRight})
        if (b) {
            b->SetStateCanvas(b->GetStateCanvas(kLxButtonUp), kLxButtonDown);
            b->Refresh();
        }
    if (fArrowsFlashing) {
        fArrowsFlashing = 0;
        // This ends the flashes of drawer buttons too, not just those of the arrows.
        CCmnCtrlFlashButtons::StopAll();
    }
}

void CTowerViewEnchantedWardrobe::FlashCategoryButton(int32_t drawer)
{
    LxButton* b = GetDrawerButton(drawer);
    if (!b)
        return;
    // An earlier flash of this button ends first, so the new one begins from the button's own
    // state and not from a toggled one.
    CCmnCtrlFlashButtons::StopButtons({b});
    CCmnCtrlFlashButtons::Flash({b}, nullptr, 0, 0, CCmnCtrlFlashButtons::kFlashCount, CCmnCtrlFlashButtons::kFlashPeriod);
}

void CTowerViewEnchantedWardrobe::PlayAnimation(const char* name)
{
    LxAnimation* a = fScreen.FindAnimation(name);
    if (!a)
        return;
    // Hides are counted; each is undone, so the animation is seen however often it was hidden.
    if (a->GetHideCounter() > 0) {
        while (a->GetHideCounter() > 1)
            a->Hide(false);
        a->Hide(false);
    }
    a->Pause(false);
}

// Drawers 0, 1, 2 and 7 have no dust, so for them nothing plays.
void CTowerViewEnchantedWardrobe::PlayCategoryAnimation(int32_t drawer)
{
    if (drawer >= 0 && drawer < 8 && kDrawers[drawer].dust)
        PlayAnimation(kDrawers[drawer].dust);
}

void CTowerViewEnchantedWardrobe::PlayPixieAnimation()
{
    PlayAnimation(kPixie);
}

void CTowerViewEnchantedWardrobe::StopCategoryAnimations()
{
    for (const Drawer& d : kDrawers)
        if (d.dust)
            TowerHideAndPause(fScreen.FindAnimation(d.dust));
}

void CTowerViewEnchantedWardrobe::StopPixieAnimation()
{
    TowerHideAndPause(fScreen.FindAnimation(kPixie));
}

void CTowerViewEnchantedWardrobe::PlayChooseSound()
{
    TowerPlayVoice("STOW_CHOOSE_SFX");
}

// Tries the drawers, then the item picture, then the mapped buttons, and stops at the first match.
// fClicked is set before its message, which carries only the view. A null element matches nothing.
void CTowerViewEnchantedWardrobe::HandleClick(LxSprite* element)
{
    for (int32_t i = 0; i < int32_t(fDrawers.size()); ++i)
        if (element && fDrawers[i] == element) {
            fClicked = i;
            BroadcastMessage(TowerMessage::kDrawerClicked, this);
            return;
        }
    if (element && element == fItem) {
        TowerPlayVoice("STOW_STUCK_SFX");
        BroadcastMessage(TowerMessage::kPictureClicked, this);
        return;
    }
    if (element)
        BroadcastMappedClick(*this, fMessages, element);
}

void CTowerViewEnchantedWardrobe::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    if (id == LxMsgClick) {
        auto* element = static_cast<LxSprite*>(data);
        // The picture is let go before listeners are told, so they find the view free. The click
        // then also works on the element it hit, except on the item itself, which would at once
        // report another picture click. A null element, as the fabric shelves send, only lets go.
        if (fStuck) {
            DropPicture();
            BroadcastMessage(TowerMessage::kClickWhileStuck, this);
            if (element && element != fItem)
                HandleClick(element);
            return;
        }
        HandleClick(element);
        return;
    }
    if (id == PexaMsgPickResult) {
        TowerCentreOnPointer(fPointer);
        return;
    }
    // The null payload tells the flash's own end message from the one sent on below, which carries
    // this view.
    if (id == TowerMessage::kArrowsFlashed && data == nullptr) {
        // Cleared first, so that StopArrowFlash only resets the pictures and does not stop other
        // flashes on account of one already over.
        fArrowsFlashing = 0;
        StopArrowFlash();
        BroadcastMessage(TowerMessage::kArrowsFlashed, this);
    }
}
