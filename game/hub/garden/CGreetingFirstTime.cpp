/*
 * Runs the tour as a small state machine in which fStep numbers both the voice and its sequence.
 * Next alternates on fVoiceDone, which is set as soon as a voice is started: clear means speak,
 * set means show the sequence. DoPeriodical notices the paused animation and calls Next for the
 * following voice.
 */
#include "game/hub/garden/CGreetingFirstTime.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "engine/Core/PexaError.h"
#include "game/hub/garden/CGardenDlg.h"

CGreetingFirstTime::CGreetingFirstTime(const std::vector<std::string>& voices, const std::string& animationKey)
    : fVoices(voices), fAnimationKey(animationKey)
{
}

void CGreetingFirstTime::CreateAnimation()
{
    if (!fDialog || !fBuilder)
        return;
    auto* animation = new LxAnimation;
    if (!fBuilder->SetupAnimation(animation, fAnimationKey, -1)) {
        // Not yet a child of the dialog, so nothing else would free it.
        delete animation;
        throw CGardenDlg::MissingElement(fAnimationKey);
    }
    animation->SetPosition(129.0f, -51.0f, -50.0f);
    fDialog->AddChild(animation);
    animation->Pause(true);
    fAnimation = animation;
}

void CGreetingFirstTime::Next()
{
    if (!fAnimation)
        CreateAnimation();
    if (fStep >= fVoices.size()) {
        Finish();
        return;
    }
    if (!fVoiceDone) {
        if (CGenVoiceOver* voice = CGardenDlg::s_voicePlayer)
            voice->Play(fVoices[fStep], fBuilder ? fBuilder->GetResourceList() : nullptr, -1, kVoiceEnded, 0);
        fVoiceDone = true;
    } else {
        ShowSequence();
        fVoiceDone = false;
    }
}

void CGreetingFirstTime::ShowSequence()
{
    if (fAnimation) {
        fAnimation->SetSequence(fStep, false);
        fAnimation->SetFrameIndex(fStep, 0);
        fAnimation->Pause(false);
        // Hiding is counted, so it is undone until the counter reaches 0.
        while (fAnimation->GetHideCounter() > 0)
            fAnimation->Hide(false);
    }
    ++fStep;
    fAnimationPlaying = true;
}

void CGreetingFirstTime::DoPeriodical()
{
    if (fAnimation && fAnimationPlaying && fAnimation->IsPaused()) {
        // Cleared first, or the next pass would find the animation still paused and call Next
        // during the voice.
        fAnimationPlaying = false;
        Next();
    }
}

void CGreetingFirstTime::Finish()
{
    fRunning = false;
    // With the step past the last voice, a late Next ends here again instead of speaking.
    fStep = static_cast<uint16_t>(fVoices.size());
    fAnimationPlaying = false;
    fVoiceDone = false;
    if (fAnimation) {
        fAnimation->Pause(true);
        if (fAnimation->GetHideCounter() == 0)
            fAnimation->Hide(true);
    }
    if (CGenVoiceOver* voice = CGardenDlg::s_voicePlayer)
        voice->Stop();
}
