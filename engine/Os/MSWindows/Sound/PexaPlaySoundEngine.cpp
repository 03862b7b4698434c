/*
 * Supplies the sound engine with its single PlaySoundA channel; CreateChannel returns null instead
 * of throwing when memory runs out.
 */
#include "engine/Os/MSWindows/Sound/PexaPlaySoundEngine.h"

#include "engine/Os/MSWindows/Sound/PexaPlaySoundChannel.h"

#include <new>

PexaPlaySoundEngine::PexaPlaySoundEngine(PexaEngineOwner* owner) : PexaSoundEngine(kPexaEngineWindows, owner) {}

PexaPlaySoundEngine::~PexaPlaySoundEngine()
{
    DeleteChannels();
}

int32_t PexaPlaySoundEngine::GetMaxChannels()
{
    return 1;
}

PexaSoundChannel* PexaPlaySoundEngine::CreateChannel()
{
    return new (std::nothrow) PexaPlaySoundChannel();
}
