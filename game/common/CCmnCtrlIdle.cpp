/*
 * Plays a voice again after each full delay without a restart, with DoPeriodical polling the
 * stopwatch that Start resets.
 */
#include "game/common/CCmnCtrlIdle.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxDBInterface.h"

CCmnCtrlIdle::CCmnCtrlIdle(uint32_t delayMs, const std::string& voiceName, CGenVoiceOver* player,
                           LxDBInterface* builder)
    : fVoice(voiceName), fDelay(delayMs), fWatch(std::make_unique<Stopwatch>()), fBuilder(builder), fPlayer(player)
{
}

CCmnCtrlIdle::~CCmnCtrlIdle() = default;

void CCmnCtrlIdle::Start()
{
    fArmed = true;
    fWatch->Restart(0);
}

void CCmnCtrlIdle::Stop()
{
    fArmed = false;
    fWatch->Stop();
}

void CCmnCtrlIdle::Play()
{
    if (fPlayer)
        fPlayer->Play(fVoice, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, 0, 0);
}

void CCmnCtrlIdle::DoPeriodical()
{
    if (!fArmed || fWatch->Elapsed() < fDelay)
        return;
    // Restarted before playing, so the next delay counts from the start of this prompt, not from
    // its end.
    fWatch->Restart(0);
    Play();
}
