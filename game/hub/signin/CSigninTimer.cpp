/*
 * A delete click either plays the question and opens a 5000 ms window or, inside that window,
 * closes it and confirms; the periodical tick closes a window that has run out.
 */
#include "game/hub/signin/CSigninTimer.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "game/hub/signin/CSigninDlg.h"

CSigninTimer::CSigninTimer(const std::string& voiceKey, LxDBInterface* builder)
    : fWatch(std::make_unique<Stopwatch>()), fBuilder(builder), fVoiceKey(voiceKey)
{
}

CSigninTimer::~CSigninTimer() = default;

bool CSigninTimer::ConfirmDelete(bool selection)
{
    if (!selection)
        return true;
    CGenVoiceOver* voice = CSigninDlg::s_voiceOver;
    if (voice)
        voice->Stop();
    if (fArmed) {
        // The limit is inclusive: a second click at 5000 ms confirms, one at 5001 ms is refused
        // without asking again.
        if (fWatch->Elapsed() <= kConfirmMs) {
            Disarm();
            return true;
        }
        return false;
    }
    if (voice)
        voice->Play(fVoiceKey, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, 0, 0);
    fArmed = true;
    fWatch->Restart(0);
    return false;
}

void CSigninTimer::Disarm()
{
    fArmed = false;
    fWatch->Stop();
    fWatch->value = 0;
}

void CSigninTimer::DoPeriodical()
{
    if (fArmed && fWatch->Elapsed() > kConfirmMs)
        Disarm();
}
