#include "LxToolsII/Sources/LxVoiceOver.h"

#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Engines/PexaSoundChannel.h"

LxVoiceOver::LxVoiceOver() = default;

LxVoiceOver::~LxVoiceOver()
{
    if (fChannel && LxSoundEngine::GetCurrent())
        fChannel->Stop();
    fChannel = nullptr;
}

void LxVoiceOver::Play(const std::string& name, LxPXTDatabase* list, int16_t index, int32_t endMessage)
{
    LxSoundEngine* engine = LxSoundEngine::GetCurrent();
    if (!engine)
        return;
    Finish();
    fEndMessage = endMessage;
    fChannel = engine->PlaySound(kLxSoundVoice, name, list, index, false, false);
}

void LxVoiceOver::Finish()
{
    if (!fChannel)
        return;
    const int32_t message = fEndMessage;
    fEndMessage = 0;
    fChannel->Stop();
    fChannel = nullptr;
    if (message != 0)
        BroadcastMessage(message, nullptr);
}

void LxVoiceOver::DoPeriodical()
{
    if (!fChannel || fEndMessage == 0)
        return;
    uint32_t position = 0;
    uint32_t length = 0;
    fChannel->GetPosition(&position, &length);
    if (position >= length)
        Finish();
}
