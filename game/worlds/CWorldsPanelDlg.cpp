/*
 * Handles the pointer over the pouch and the exit, and carries out the two ways of leaving. A
 * click only starts a departure; DoPeriodical completes it, when the pouch animation has paused or
 * when the exit delay has run out. Hovers are passed on to listeners. The pouch's sequence index
 * and the flags fPouchTrip, fLeaving and fLeft decide what is still allowed meanwhile.
 */
#include "game/worlds/CWorldsPanelDlg.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/worlds/WorldsMessages.h"

namespace {

void* Data(intptr_t value)
{
    // Carries a small number in the message pointer: 0 arrives as null and 1 as non-null, which is
    // what the scene tests.
    return reinterpret_cast<void*>(value);
}

}  // namespace

LxAnimation* CWorldsPanelDlg::Pouch() const
{
    return FindAnimation(kPouchName);
}

void CWorldsPanelDlg::SetPouchOpaquePick()
{
    if (LxAnimation* pouch = Pouch())
        pouch->SetFlags(pouch->GetFlags() | kPexaCanvasElementPixelHit);
}

void CWorldsPanelDlg::SetPouchSequence(int32_t sequence, bool force)
{
    LxAnimation* pouch = Pouch();
    // Once the trip to the pouch has begun, hovers and finds cannot replace its sequence.
    if (!pouch || fPouchTrip)
        return;
    // Receiving an item plays to its end; a hover change meanwhile waits for it.
    if (pouch->GetSequenceIndex() == 4 && sequence != 4 && !force) {
        fPendingHighlight = sequence != 0;
        return;
    }
    pouch->SetFrameIndex(sequence, 0);
    pouch->SetLoop(false);
    // DoPeriodical takes a paused pouch for a finished sequence, so a new one has to be unpaused.
    pouch->Pause(false);
    PexaPeriodical::RunAll();
}

void CWorldsPanelDlg::ListenToMessage(PexaMessageID id, void* data)
{
    // After a click on the exit the panel ignores further messages, pouch clicks included.
    if (fLeaving)
        return;
    if (id == LxMsgMouseEnter || id == LxMsgMouseLeave || id == LxMsgClick) {
        auto* element = static_cast<LxSprite*>(data);
        const int32_t number = element ? element->GetMessageNumber() : 0;
        if (number != WorldPanelExit && number != WorldPanelPouch)
            return;
        const bool pouch = number == WorldPanelPouch;
        if (id == LxMsgMouseEnter) {
            if (pouch)
                SetPouchSequence(1, false);
            BroadcastMessage(WorldMsgPanelEnter, Data(pouch ? 1 : 0));
        } else if (id == LxMsgMouseLeave) {
            if (pouch)
                SetPouchSequence(0, false);
            BroadcastMessage(WorldMsgPanelLeave, Data(0));
        } else if (pouch) {
            SetPouchSequence(2, false);
            // Set after the sequence is chosen, since SetPouchSequence refuses changes once this
            // flag is on.
            fPouchTrip = true;
        } else {
            StartLeaving();
        }
        return;
    }
    if (id == WorldMsgPouchReceive) {
        SetPouchSequence(4, false);
        return;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

void CWorldsPanelDlg::DoPeriodical()
{
    LxAnimation* pouch = Pouch();
    if (fPouchTrip) {
        // The module changes only when the pouch has stopped moving.
        if (pouch && pouch->IsPaused()) {
            fPouchTrip = false;
            GoToPouch();
        }
    } else if (pouch && pouch->IsPaused() && pouch->GetSequenceIndex() == 4) {
        // Forced because the pouch is still on sequence 4; unforced, the call would only store the
        // highlight and return.
        SetPouchSequence(fPendingHighlight ? 1 : 0, true);
        fPendingHighlight = false;
    }
    // A closing that has ended stays on its last picture until the pointer enters or leaves
    // the pouch: the data ends the closing on the resting pouch.
    if (fLeaving && fLeaveStopwatch.Elapsed() >= kLeaveDelayMs) {
        fLeaveStopwatch.Stop();
        LeaveToGarden();
    }
}

void CWorldsPanelDlg::StartLeaving()
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent()) {
        LxDBInterface* builder = LxDBInterface::GetCurrent();
        sound->PlaySound(kLxSoundEffects, "GLOB_DRAGONFLY_SFX", builder ? builder->GetResourceList() : nullptr, -1,
                         false, false);
    }
    // DoPeriodical measures kLeaveDelayMs from here before it calls LeaveToGarden.
    fLeaveStopwatch.Restart(0);
    fLeaving = true;
}

void CWorldsPanelDlg::LeaveToGarden()
{
    if (fLeft)
        return;
    // Shared with GoToPouch: if the exit is clicked during a pouch trip, the departure that
    // completes first wins and the other does nothing.
    fLeft = true;
    LxCApplication* app = LxCApplication::GetInstance();
    app->SetTransition("Transition", 1);
    app->GoToModule("Garden");
    BroadcastMessage(-100, nullptr);
}

void CWorldsPanelDlg::GoToPouch()
{
    if (fLeft)
        return;
    fLeft = true;
    // The next module is named before -100 ends the run of this one.
    LxCApplication::GetInstance()->GoToModule("Pouch");
    BroadcastMessage(-100, nullptr);
}
