/*
 * Turns clicks on the quit element into a question and then a goodbye, using two flags and a
 * stopwatch restarted by each question. Voices go through the garden's shared player; without one,
 * the flags still advance.
 */
#include "game/hub/garden/CQuitting.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "game/hub/garden/CGardenDlg.h"

CQuitting::CQuitting(const std::string& quitKey, const std::string& goodbyeKey, LxDBInterface* builder)
    : fStopwatch(std::make_unique<Stopwatch>()), fQuitKey(quitKey), fGoodbyeKey(goodbyeKey), fBuilder(builder)
{
}

CQuitting::~CQuitting() = default;

void CQuitting::Step()
{
    CGenVoiceOver* voice = CGardenDlg::s_voicePlayer;
    LxPXTDatabase* list = fBuilder ? fBuilder->GetResourceList() : nullptr;
    if (voice)
        voice->Stop();
    // The limit is inclusive: a click at 7000 ms leaves, one at 7001 ms asks again and restarts
    // the window.
    if (fAsked && fStopwatch->Elapsed() <= kConfirmWindow) {
        if (voice)
            voice->Play(fGoodbyeKey, list, -1, kGoodbyeEnded, 0);
        fAsked = false;
        fLeaving = true;
        fStopwatch->Stop();
    } else if (!fLeaving) {
        if (voice)
            voice->Play(fQuitKey, list, -1, 0, 0);
        fAsked = true;
        fStopwatch->Restart();
    }
}

void CQuitting::SetVoices(const std::string& quitKey, const std::string& goodbyeKey)
{
    fQuitKey = quitKey;
    fGoodbyeKey = goodbyeKey;
}
