/*
 * Runs the opening as a small state machine over fSteps, with fCurrent as the state and an index
 * equal to the list's size meaning finished. SetUpSteps fills the list and starts it. A step ends
 * by the film's end message, by the space key or by the polling in DoPeriodical, and these all go
 * through NextStep, which calls StartStep again. Set the builder and the listeners before
 * SetUpSteps: without a builder the title is silent, and with both elements missing IntroDone goes
 * out before SetUpSteps returns.
 */
#include "game/shell/COpeningDlg.h"

#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaSoundChannel.h"

namespace {

// Shown whatever hide count the element had.
void ShowElement(PexaElement* element)
{
    // Hide(false) lowers the counter and Hide(true) raises it. Both loops bring it to 1, so the
    // last call is the step from 1 to 0: a counter of 3 goes 2, 1, 0, and -1 goes 0, 1, 0.
    if (element->GetHideCounter() != 0) {
        while (element->GetHideCounter() > 1)
            element->Hide(false);
        while (element->GetHideCounter() < 1)
            element->Hide(true);
        element->Hide(false);
    }
}

void StopAllSounds(bool includeAmbience)
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(includeAmbience);
}

}  // namespace

COpeningDlg::COpeningDlg() = default;

COpeningDlg::~COpeningDlg()
{
    LxCursorManager::ShowCursor();
    StopAllSounds(true);
    fChannel = nullptr;
}

void COpeningDlg::SetUpSteps()
{
    fStopwatch = Stopwatch{};
    fSteps.clear();
    fSteps.push_back({FindMovie(kLogoFilm), "", 0});
    LxImage* title = FindImage(kTitlePicture);
    fSteps.push_back({title, kTitleMusic, 0});
    if (title)
        title->Hide(true);
    fCurrent = 0;
    StartStep();
}

void COpeningDlg::StartStep()
{
    Step* step = Current();
    if (!step) {
        fDone = true;
        StopAllSounds(true);
        BroadcastMessage(kTrn2MsgIntroDone, nullptr);
        return;
    }
    // Dropped before the new step starts, or DoPeriodical would go on polling the last step's
    // sound.
    fChannel = nullptr;
    fHoldMs = 0;
    if (!step->element) {
        // A screen without this step's element: nothing to wait for.
        NextStep(false);
        return;
    }
    if (dynamic_cast<LxMovie*>(step->element))
        StartMovieStep();
    else
        StartImageStep();
}

void COpeningDlg::StartMovieStep()
{
    auto* movie = static_cast<LxMovie*>(Current()->element);
    ShowElement(movie);
    movie->Open(false);
    // A film that cannot be opened ends at once (3420), which starts the next step.
    movie->Play(true);
}

void COpeningDlg::StartImageStep()
{
    Step* step = Current();
    fStopwatch = Stopwatch{};
    fHoldMs = step->duration;
    ShowElement(step->element);
    if (!step->sound.empty()) {
        LxSoundEngine* sound = LxSoundEngine::GetCurrent();
        fChannel = sound && fBuilder
                       ? sound->PlaySound(kLxSoundAmbience, step->sound, fBuilder->GetResourceList(), -1, false, false)
                       : nullptr;
        // A sound that cannot be played would never end: the picture shows for a while instead.
        if (!fChannel && fHoldMs == 0)
            fHoldMs = kSilentPictureMs;
    }
    if (fHoldMs != 0)
        fStopwatch.Restart(0);
}

void COpeningDlg::NextStep(bool toEnd)
{
    // A film step has fHoldMs 0, so a watch left running would end it on the next pass.
    fStopwatch.Stop();
    if (Step* step = Current())
        if (auto* movie = dynamic_cast<LxMovie*>(step->element); movie && movie->IsPlaying())
            movie->Stop();
    fCurrent = toEnd ? fSteps.size() : (fCurrent < fSteps.size() ? fCurrent + 1 : fSteps.size());
    StartStep();
}

void COpeningDlg::KeyDown(const PexaEvent* event)
{
    if (event && event->character == ' ')
        NextStep(true);
}

void COpeningDlg::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgKeyDown)
        KeyDown(static_cast<const PexaEvent*>(data));
    else if (id == LxMsgMovieEnded)
        NextStep(false);
}

void COpeningDlg::DoPeriodical()
{
    if (fHideCursor) {
        LxCursorManager::HideCursor();
        fHideCursor = false;
    }
    if (fDone)
        return;
    // A playing sound decides alone: a step's duration counts only when there is no channel.
    if (fChannel) {
        uint32_t elapsed = 0;
        uint32_t length = 0;
        fChannel->GetPosition(&elapsed, &length);
        // Two zeros also count as the end, so a channel that reports no length closes the step at
        // once.
        if (elapsed >= length)
            NextStep(false);
        return;
    }
    if (!fStopwatch.stopped && fStopwatch.Elapsed() >= fHoldMs)
        NextStep(false);
}
