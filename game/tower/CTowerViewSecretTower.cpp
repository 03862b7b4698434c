/*
 * Runs the tower screen's three animated objects and passes its events outward. Open adds the
 * background and the animations in the order of the index constants, then maps each animation to
 * the message its click sends. PlaySequence starts a sequence and sets fBusy, one flag shared by
 * the pouch and the book; while it is set, hovering is only remembered, and EndAnimation applies
 * it afterwards. Each started sequence therefore needs its EndPouchAnimation or EndBookAnimation
 * call, or neither object lights up again. SetPickable saves and restores the flags of the whole
 * element tree below the dialog.
 */
#include "game/tower/CTowerViewSecretTower.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/common/CCmnCtrlVORollOver.h"
#include "game/tower/TowerMessage.h"

CTowerViewSecretTower::CTowerViewSecretTower(LxDBInterface& builder)
    : fBuilder(builder), fRollOver(std::make_unique<CCmnCtrlVORollOver>(CCmnCtrlVORollOver::kRollOverDelay))
{
}

CTowerViewSecretTower::~CTowerViewSecretTower()
{
    fRollOver.reset();
}

void CTowerViewSecretTower::Open(PexaWorld* world, PexaViewport* viewport, bool pouchEmpty, PexaLayer* layer,
                                 PexaWinWindow* window)
{
    Attach(world, viewport, layer, window);
    fLinked = true;

    auto* background = new LxImage;
    const std::string backgroundName = PrincessKey("STOW_??DRESSROOM_BKG");
    fBuilder.SetupImage(background, backgroundName, -1);
    // Centres the picture on the origin, so one of 800 by 600 goes to (-400, -300) with its depth
    // unchanged. SetupImage has to come first, since the size is read from the image.
    background->SetPosition(-0.5f * background->GetWidth(), -0.5f * background->GetHeight(), background->GetPosition().z);
    AddChild(background);

    // The order must match kPouch, kDragonfly and kBook, which index the resulting list. The
    // pouch's voice is chosen once here and does not follow later changes of its content.
    const TowerNamePair animations[] = {
        {"GLOB_MAGICPOUCH_ANI", pouchEmpty ? "STOW_??EMPTYPCH_VOF" : "STOW_??CONTENT_VOF"},
        {"GLOB_DRAGONFLY", "GLOB_??DRAGON_VOF"},
        {"STOW_PORTRAITBOOK_ANI", "STOW_??PPBOOK_VOF"},
    };
    AddNamedAnimations(this, fAnimations, fRollOver.get(), animations, 3);

    if (LxAnimation* pouch = fAnimations[kPouch]) {
        // The pouch and the book rest paused on the first idle frame until PlaySequence lets them
        // run.
        pouch->Pause(true);
        pouch->SetFrameIndex(kIdle, 0);
        pouch->SetRewindAtEnd(false);
        pouch->SetFlags(pouch->GetFlags() | kPexaCanvasElementPixelHit);
    }
    if (LxAnimation* book = fAnimations[kBook]) {
        book->Pause(true);
        book->SetFrameIndex(kIdle, 0);
        book->SetRewindAtEnd(false);
        book->SetLoop(false);
    }
    const TowerMessagePair clicks[] = {
        {fAnimations[kPouch], TowerMessage::kPouchClicked},
        {fAnimations[kDragonfly], TowerMessage::kDragonflyClicked},
        {fAnimations[kBook], TowerMessage::kBookClicked},
    };
    // A missing animation maps nothing; the others still do.
    for (const TowerMessagePair& pair : clicks)
        MapElementMessages(fClicks, &pair, 1);
    // Done last, when the background and all the animations are children.
    TowerRestack(this);
}

void CTowerViewSecretTower::LinkToWorld(PexaElementContainer* world)
{
    LxDlgUnknown::LinkToWorld(world);
    if (fViewport && !GetViewport())
        JoinViewport(fViewport);
    fLinked = true;
}

void CTowerViewSecretTower::Unlink()
{
    LxDlgUnknown::Unlink();
    fLinked = false;
}

void CTowerViewSecretTower::PlaySequence(int32_t index, int32_t sequence)
{
    LxAnimation* animation = GetAnimation(index);
    // Without the animation fBusy stays as it was, so a sequence that never started does not block
    // the hover lighting.
    if (!animation)
        return;
    animation->SetFrameIndex(sequence, 0);
    animation->Pause(false);
    fBusy = true;
}

void CTowerViewSecretTower::OpenPouch() { PlaySequence(kPouch, kOpening); }
void CTowerViewSecretTower::ReturnPouch() { PlaySequence(kPouch, kClosing); }
void CTowerViewSecretTower::OpenBook() { PlaySequence(kBook, kOpening); }
void CTowerViewSecretTower::CloseBook() { PlaySequence(kBook, kClosing); }
void CTowerViewSecretTower::FillBook() { PlaySequence(kBook, kFilling); }

void CTowerViewSecretTower::EndAnimation(int32_t index)
{
    LxAnimation* animation = GetAnimation(index);
    // Cleared before HoverAnimation is called, because that changes the frame only while nothing
    // is busy.
    fBusy = false;
    if (!animation)
        return;
    animation->Pause(true);
    // Catches up with pointer moves made during the sequence. If the pointer left the pouch while
    // it was opening, fPouchHovered is already false, so a leave message is sent and the idle
    // frame appears.
    const bool hovered = index == kPouch ? fPouchHovered : fBookHovered;
    HoverAnimation(animation, hovered ? LxMsgMouseEnter : LxMsgMouseLeave);
}

void CTowerViewSecretTower::EndPouchAnimation() { EndAnimation(kPouch); }
void CTowerViewSecretTower::EndBookAnimation() { EndAnimation(kBook); }

void CTowerViewSecretTower::BlinkPouch(bool lit)
{
    LxAnimation* pouch = GetAnimation(kPouch);
    // Blinking gives way to the pointer, which keeps the pouch lit, and to a pouch still in its
    // opening or closing sequence, which a new frame index would cut off.
    if (!pouch || fPouchHovered || pouch->GetSequenceIndex() >= kOpening)
        return;
    pouch->SetFrameIndex(lit ? kLit : kIdle, 0);
}

void CTowerViewSecretTower::HoverAnimation(LxSprite* element, PexaMessageID id)
{
    // Enter and leave events come from other elements too; those that are not animations drop out
    // here.
    auto* animation = dynamic_cast<LxAnimation*>(element);
    if (!animation)
        return;
    LxAnimation* pouch = GetAnimation(kPouch);
    LxAnimation* book = GetAnimation(kBook);
    // The hover state is recorded even while a sequence plays, since EndAnimation needs it; only
    // the frame change below waits for fBusy.
    if (animation == pouch)
        fPouchHovered = id != LxMsgMouseLeave;
    if (animation == book)
        fBookHovered = id != LxMsgMouseLeave;
    if ((animation == pouch || animation == book) && !fBusy)
        animation->SetFrameIndex(id == LxMsgMouseEnter ? kLit : kIdle, 0);
}

void CTowerViewSecretTower::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    // Listeners get the raw event first, then for a click the mapped tower message, and the base
    // dialog handles the event last.
    BroadcastMessage(id, data);
    if (id == LxMsgClick) {
        BroadcastMappedClick(*this, fClicks, static_cast<LxSprite*>(data));
        LxDlgUnknown::ListenToMessage(id, data);
    } else if (id == LxMsgMouseEnter || id == LxMsgMouseLeave) {
        HoverAnimation(static_cast<LxSprite*>(data), id);
        LxDlgUnknown::ListenToMessage(id, data);
    } else {
        LxDlgUnknown::ListenToMessage(id, data);
    }
}

void CTowerViewSecretTower::SetPickable(bool pickable)
{
    if (!pickable) {
        // Flags are already saved, so a second call must not save again: it would store the
        // no-pick flag as the original state and the screen would stay unpickable.
        if (!fPickFlags.empty())
            return;
        std::vector<PexaElement*> pending(GetChildren().begin(), GetChildren().end());
        // Walks the tree with a stack instead of recursion, reaching every descendant but not the
        // dialog itself.
        while (!pending.empty()) {
            PexaElement* e = pending.back();
            pending.pop_back();
            fPickFlags[e] = e->GetFlags();
            e->SetFlags(e->GetFlags() | kPexaCanvasElementNoPick);
            pending.insert(pending.end(), e->GetChildren().begin(), e->GetChildren().end());
        }
        return;
    }
    // Only the elements still on the screen get their flags back.
    std::vector<PexaElement*> pending(GetChildren().begin(), GetChildren().end());
    while (!pending.empty()) {
        PexaElement* e = pending.back();
        pending.pop_back();
        auto it = fPickFlags.find(e);
        // Elements added since the flags were saved are not in the map and keep their own.
        if (it != fPickFlags.end())
            e->SetFlags(it->second);
        pending.insert(pending.end(), e->GetChildren().begin(), e->GetChildren().end());
    }
    // An empty map also means that the screen is pickable, so the next SetPickable(false) saves
    // afresh.
    fPickFlags.clear();
}
