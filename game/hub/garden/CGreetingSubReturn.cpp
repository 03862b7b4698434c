/*
 * Speaks a single voice: the first Next plays it with the end message kVoiceEnded, and the second,
 * sent when it ends, finishes the greeting.
 */
#include "game/hub/garden/CGreetingSubReturn.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "game/hub/garden/CGardenDlg.h"

CGreetingSubReturn::CGreetingSubReturn(const std::string& voiceKey) : fVoiceKey(voiceKey) {}

void CGreetingSubReturn::Next()
{
    if (fPlayed) {
        fRunning = false;
        return;
    }
    fPlayed = true;
    if (CGenVoiceOver* voice = CGardenDlg::s_voicePlayer)
        voice->Play(fVoiceKey, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, kVoiceEnded, 0);
}

void CGreetingSubReturn::Finish()
{
    // Stops the shared player too, so a skipped greeting falls silent.
    fRunning = false;
    if (CGenVoiceOver* voice = CGardenDlg::s_voicePlayer)
        voice->Stop();
}
