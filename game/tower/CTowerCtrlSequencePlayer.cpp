/*
 * Queues one voice at a time and lets the end message of each start the next. Attach begins
 * listening and Stop ends it; fNext is the index of the voice to queue next, so the current one is
 * at fNext - 1. A pause keeps the list and the keyboard, while fDone closes the list for good.
 */
#include "game/tower/CTowerCtrlSequencePlayer.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/tower/TowerFunctions.h"

namespace {

PexaBroadcaster* KeyBroadcaster()
{
    auto* source = dynamic_cast<PexaWinEventSource*>(LxCApplication::GetInstance()->GetEventSource());
    return source ? &source->GetKeyboardBroadcaster() : nullptr;
}

}  // namespace

CTowerCtrlSequencePlayer::CTowerCtrlSequencePlayer()
    : fVoices(CCmnCtrlDelayVO::Instance()), fKeyboard(std::make_unique<LxKeyboardEvents>(KeyBroadcaster()))
{
}

CTowerCtrlSequencePlayer::~CTowerCtrlSequencePlayer()
{
    fKeyboard.reset();
    DetachAll();
}

// The list is not copied and must outlive the playing. An empty one starts nothing and leaves
// doneMessage unused.
void CTowerCtrlSequencePlayer::Play(const char* const* list, int32_t count, PexaMessageID doneMessage)
{
    if (count == 0) {
        Stop(false);
        return;
    }
    fList = list;
    fCount = count;
    fDoneMessage = doneMessage;
    fNext = 0;
    fDone = false;
    Attach();
    PlayNext();
}

void CTowerCtrlSequencePlayer::Attach()
{
    fKeyboard->RemoveListener(this);
    fKeyboard->AddListener(this);
    fVoices->RemoveListener(this);  // listening once, however often it is resumed
    fVoices->AddListener(this);
    fPlaying = true;
}

void CTowerCtrlSequencePlayer::PlayNext()
{
    if (fNext < fCount) {
        const char* key = fList[fNext];
        fNext += 1;
        fVoices->Queue(key, -1, CCmnCtrlDelayVO::kVoiceEnded, false, 0);
    } else {
        Stop(false);
    }
}

void CTowerCtrlSequencePlayer::SendDone()
{
    // The end is told once, whether the list ran out or was skipped, and however often the
    // space bar is pressed afterwards.
    if (fDone)
        return;
    // Set before the broadcast, so a listener calling Pause in reply finds the list finished.
    fDone = true;
    fKeyboard->RemoveListener(this);
    if (fDoneMessage != 0)
        BroadcastMessage(fDoneMessage, this);
}

// Serves pausing, the end of the list and skipping. Paused with fNext 2 of 5 it sends no end; the
// space bar can still end the list through the second branch.
void CTowerCtrlSequencePlayer::Stop(bool notify)
{
    if (fPlaying) {
        fVoices->RemoveListener(this);
        if (fNext > 0)
            fVoices->Cancel(fList[fNext - 1]);
        if (fNext == fCount || notify)
            SendDone();
        fPlaying = false;
    } else if (notify && fCount > 0) {
        SendDone();
    }
}

// Pausing cancels the current voice, and resuming goes on with the following one. Asking for the
// state already in force does nothing.
void CTowerCtrlSequencePlayer::Pause(bool pause)
{
    if (pause != fPlaying || fDone)
        return;
    if (pause) {
        Stop(false);
    } else {
        Attach();
        PlayNext();
    }
}

void CTowerCtrlSequencePlayer::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    if (id == CCmnCtrlDelayVO::kVoiceEnded && data == fVoices) {
        // Sent before the next voice is queued, so a listener can pause the list here.
        if (fStepMessage != 0)
            BroadcastMessage(fStepMessage, nullptr);
        if (fPlaying)
            PlayNext();
        return;
    }
    if ((id == LxMsgKeyDown || id == LxMsgKeyUp) && data) {
        // The space bar comes as the character of its key.
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event->key == kSpace || event->character == kSpace)
            Stop(true);
    }
}
