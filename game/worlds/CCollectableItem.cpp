/*
 * Runs the find of one item, from the click to the messages that drive the scene's rules.
 * SetRecord must come first, since it binds the sprite that Reveal, OnFound and PlaceDust work on.
 * OnFound updates the record and the class-wide counts and starts the guide's movie and a
 * stopwatch; DoPeriodical then places the dust and lets FinishStep test whether the sequence is
 * over. The guide's messages reach OnMovieEnd, which ends the wait for the movie. FinishStep puts
 * the sprite back to rest and chooses the next broadcast from the counts.
 */
#include "game/worlds/CCollectableItem.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "game/worlds/CWorldsPrincess.h"
#include "game/worlds/WorldsMessages.h"
#include "game/worlds/WorldsSupport.h"

#include <cstring>

uint16_t CCollectableItem::sNormalFound = 0;
uint16_t CCollectableItem::sSpecialFound = 0;
bool CCollectableItem::sFoundSequence = false;

namespace {

// Carries a plain number in a message's data pointer; the receiver must read it back as a number
// and not dereference it.
void* Data(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

void CanvasSize(LxAnimation* animation, int16_t& width, int16_t& height)
{
    width = height = 0;
    if (!animation)
        return;
    if (PexaCanvas* canvas = animation->GetCanvas()) {
        width = static_cast<int16_t>(canvas->GetWidth());
        height = static_cast<int16_t>(canvas->GetHeight());
    }
}

}  // namespace

CCollectableItem::CCollectableItem(CWorldsMainDlg* scene, CWorldsPrincess* guide, LxAnimation* dust)
    : fDust(dust), fGuide(guide), fScene(scene)
{
    AddListener(scene);
}

CCollectableItem::~CCollectableItem()
{
    sNormalFound = 0;
    sSpecialFound = 0;
    sFoundSequence = false;
}

void CCollectableItem::SetRecord(const ItemRecord& record)
{
    fRecord = record;
    fSprite = fScene->FindAnimation(fRecord.RefItem);
    if (!fSprite)
        return;
    fSprite->SetMessageNumber(fRecord.IDItem);
    fSprite->SetFlags(fSprite->GetFlags() | kPexaCanvasElementPixelHit);
    fSprite->SetFrameIndex(0, 0);
    // Remembered because OnFound forces the sprite to loop; FinishStep and Reveal use this value
    // to bring back its own behaviour.
    fSpriteLoop = fSprite->IsLooping();
    if (fSpriteLoop) {
        fSprite->SetRewindAtEnd(true);
        fSprite->Pause(false);
    } else {
        fSprite->Pause(true);
    }
    fSprite->SetFlags(fSprite->GetFlags() | kPexaCanvasElementNoPick);
    // Each call with a collected record adds to the counts, so an item's record should be set
    // once.
    if (fRecord.Collected) {
        if (fRecord.Special == 0)
            ++sNormalFound;
        else
            ++sSpecialFound;
    }
}

void CCollectableItem::Reveal(bool reveal)
{
    if (!fSprite)
        return;
    // Assigning the flags whole is what drops the no-pick flag; hiding only adds it to the flags
    // already there.
    if (reveal)
        fSprite->SetFlags(kPexaCanvasElementPixelHit);
    else
        fSprite->SetFlags(fSprite->GetFlags() | kPexaCanvasElementNoPick);
    fSprite->Pause(!fSpriteLoop);
    fSprite->SetFrameIndex(reveal ? 1 : 0, 0);
}

void CCollectableItem::OnFound()
{
    if (fRecord.Special != 0) {
        ++sSpecialFound;
        BroadcastMessage(WorldMsgSpecialFound, nullptr);
    } else {
        ++sNormalFound;
        // Tested after the increment, so it holds on the find that completes a group: with groups
        // of 4, on the 4th and the 8th normal find.
        if (sNormalFound % WorldGroupSize == 0)
            BroadcastMessage(WorldMsgLockItems, Data(1));
    }
    fRecord.Collected = true;
    fRecord.InPouch = true;
    fRecord.WarnSTCollect = true;

    // Listening starts before Play, so that a message sent while Play runs is not missed.
    fGuide->AddListener(this);
    if (fSprite) {
        fSprite->SetFlags(fSprite->GetFlags() | kPexaCanvasElementNoPick);
        fSprite->SetFrameIndex(2, 0);
        fSprite->Pause(false);
        fSprite->SetLoop(true);
        if (fSprite->GetHideCounter() != 0)
            WorldsShow(fSprite);
    }
    fFoundRunning = true;
    fFoundStopwatch.Restart(0);
    // A find movie that cannot play (an empty key, no Movies row, no file) is not waited for:
    // the found sequence then ends by the clock alone.
    const bool plays = !fRecord.QTWorlds.empty() && fGuide->Play(fRecord.QTWorlds);
    if (!plays) {
        WorldsReport("the find movie \"" + fRecord.QTWorlds + "\" of item " + std::to_string(fRecord.IDItem) +
                     " does not play");
        fGuide->RemoveListener(this);
    }
    fWaitingForMovie = plays;
    // Must be set before RunAll, because DoPeriodical places the dust only while this flag is set.
    fDustPending = true;
    sFoundSequence = true;
    PexaPeriodical::RunAll();
}

void CCollectableItem::PlaceDust()
{
    if (!fDust || !fSprite)
        return;
    int16_t itemWidth, itemHeight, dustWidth, dustHeight;
    CanvasSize(fSprite, itemWidth, itemHeight);
    CanvasSize(fDust, dustWidth, dustHeight);
    fDust->SetFrameIndex(0, 0);
    fDust->LinkToWorld(fSprite);
    // Centres the dust on the item, in coordinates relative to the item's own corner: an item 100
    // wide and dust 60 wide give x = 50 - 30 = 20.
    fDust->SetPosition(static_cast<float>(itemWidth / 2 - dustWidth / 2), static_cast<float>(itemHeight / 2 - dustHeight / 2),
                       -1.0f);
    fDust->Pause(false);
    fDust->SetLoop(false);
    if (fDust->GetHideCounter() != 0)
        WorldsShow(fDust);
}

void CCollectableItem::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgMovieStopped) {
        // Only a stopped movie sets this flag, which lets FinishStep skip the rest of kFoundMs; a
        // movie that ends by itself does not shorten the time.
        fMovieStopped = true;
        OnMovieEnd(static_cast<LxMovie*>(data));
    } else if (id == LxMsgMovieEnded) {
        OnMovieEnd(static_cast<LxMovie*>(data));
    }
}

void CCollectableItem::OnMovieEnd(LxMovie* movie)
{
    // An empty key is in every path: it names no movie.
    if (!movie || fRecord.QTWorlds.empty())
        return;
    if (!std::strstr(movie->GetPath(), fRecord.QTWorlds.c_str()))
        return;
    fWaitingForMovie = false;
    fGuide->RemoveListener(this);
}

void CCollectableItem::DoPeriodical()
{
    if (fFoundRunning)
        FinishStep();
    if (fDustPending) {
        fDustPending = false;
        PlaceDust();
    }
}

void CCollectableItem::FinishStep()
{
    // A movie that ends after 3000 ms still leaves the sequence running until 5000 ms, and one of
    // 8000 ms holds it until its end.
    if (fWaitingForMovie || (fFoundStopwatch.Elapsed() < kFoundMs && !fMovieStopped))
        return;
    fMovieStopped = false;
    fFoundStopwatch.Stop();
    fFoundRunning = false;
    if (fSprite) {
        fSprite->SetFrameIndex(0, 0);
        fSprite->SetLoop(fSpriteLoop);
        fSprite->Pause(!fSpriteLoop);
    }
    if (fDust) {
        fDust->Pause(true);
        fDust->Hide(true);
    }
    sFoundSequence = false;
    BroadcastMessage(WorldMsgFoundDone, nullptr);
    const int32_t a = sNormalFound;
    const int32_t b = sSpecialFound;
    if (a + b == WorldItemCount) {
        BroadcastMessage(WorldMsgAllFound, nullptr);
    } else if (a % WorldGroupSize == 0) {
        if (fRecord.Special == 0 && b < WorldSpecialCount)
            BroadcastMessage(WorldMsgRevealSpecial, nullptr);
        else if (fRecord.Special != 0)
            BroadcastMessage(WorldMsgRevealNormal, nullptr);
    }
}
