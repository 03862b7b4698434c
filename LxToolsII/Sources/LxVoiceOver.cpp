/*
 * Plays one voice line at a time: Play starts it, DoPeriodical watches its position, and Finish
 * stops it and broadcasts the end message.
 */
#include "LxToolsII/Sources/LxVoiceOver.h"

#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaSoundChannel.h"

LxVoiceOver::LxVoiceOver() = default;

LxVoiceOver::~LxVoiceOver()
{
    // An exception leaving a destructor would end the program.
    try {
        if (fChannel && LxSoundEngine::GetCurrent())
            fChannel->Stop();
    } catch (const PexaError&) {
        // The device refused the stop; the channel is let go all the same.
    }
    fChannel = nullptr;
}

void LxVoiceOver::Play(const std::string& name, LxPXTDatabase* list, int16_t index, int32_t endMessage)
{
    LxSoundEngine* engine = LxSoundEngine::GetCurrent();
    if (!engine)
        return;
    // Must precede the new end message, or the old line would report with it.
    Finish();
    fEndMessage = endMessage;
    fChannel = engine->PlaySound(kLxSoundVoice, name, list, index, false, false);
}

void LxVoiceOver::Finish()
{
    if (!fChannel)
        return;
    // Both members are cleared before the broadcast, so a listener finds the player idle.
    const int32_t message = fEndMessage;
    fEndMessage = 0;
    PexaSoundChannel* channel = fChannel;
    fChannel = nullptr;
    if (LxSoundEngine::GetCurrent())  // its channels go with the sound engine
        channel->Stop();
    if (message != 0)
        BroadcastMessage(message, nullptr);
}

void LxVoiceOver::DoPeriodical()
{
    // With end message 0 the position isn't polled, and the channel is kept until Finish.
    if (!fChannel || fEndMessage == 0 || !LxSoundEngine::GetCurrent())
        return;
    uint32_t position = 0;
    uint32_t length = 0;
    fChannel->GetPosition(&position, &length);
    if (position >= length)
        Finish();
}
