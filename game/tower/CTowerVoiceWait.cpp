/*
 * Checks the voice-over player periodically and, once no awaited name is playing or queued, stops
 * itself and sends one message.
 */
#include "game/tower/CTowerVoiceWait.h"

#include "engine/Core/PexaMessagePort.h"
#include "game/common/CCmnCtrlDelayVO.h"

CTowerVoiceWait::CTowerVoiceWait(PexaMessagePort& listener, PexaMessageID message) : fListener(listener), fMessage(message)
{
    SetStopped(true);
}

void CTowerVoiceWait::Watch(const std::vector<std::string>& names)
{
    fNames = names;
    SetStopped(false);
}

void CTowerVoiceWait::Done()
{
    SetStopped(true);
}

void CTowerVoiceWait::DoPeriodical()
{
    CCmnCtrlDelayVO* player = CCmnCtrlDelayVO::Instance();
    for (const std::string& name : fNames) {
        if (player->IsPlaying() && player->GetCurrentName() == name)
            return;
        for (const auto& entry : player->GetQueue())
            if (entry->name == name)
                return;
    }
    // Stopped before the message goes out, so a listener that calls Watch in response leaves the
    // new watch running.
    SetStopped(true);
    fListener.ListenToMessage(fMessage, player);
}
