/*
 * Owns the numbered channels, grows or shrinks the set at its end so that the remaining ones keep
 * their numbers, and hands a sound to the channel asked for. Channels come from a virtual method,
 * so a derived engine can supply its own kind.
 */
#include "engine/Engines/PexaSoundEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaSoundChannel.h"

#include <new>

PexaSoundEngine::PexaSoundEngine(int32_t engineID, PexaEngineOwner* owner) : PexaEngine(engineID, owner) {}

PexaSoundEngine::~PexaSoundEngine()
{
    // Inside the destructor this runs this class's version, even if a derived class overrides it.
    DeleteChannels();
}

void PexaSoundEngine::SetOutputFormat(PexaSound*) {}

void PexaSoundEngine::ReclaimMemory() {}

int32_t PexaSoundEngine::GetMaxChannels()
{
    return 0;
}

int32_t PexaSoundEngine::SetChannelCount(int32_t count)
{
    const int32_t max = GetMaxChannels();
    const int32_t n = GetChannelCount();
    if (count == n)
        return n;
    if (count > n) {
        for (int32_t i = 0; i < count - n; ++i) {
            // A maximum of -1 lifts the limit. With 8 channels, a maximum of 10 and a request for
            // 12, two are added and the result is 10.
            if (max != -1 && GetChannelCount() >= max)
                break;
            PexaSoundChannel* channel = CreateChannel();
            if (!channel)
                PEXA_THROW(kPexaErrOutOfMemory);
            fChannels.push_back(channel);
        }
    } else {
        // The emptiness test ends the loop for a negative count too: n = 2 and count = -3 ask for
        // 5 deletions, but it stops after 2.
        for (int32_t i = 0; i < n - count && !fChannels.empty(); ++i) {
            delete fChannels.back();
            fChannels.pop_back();
        }
    }
    return GetChannelCount();
}

int32_t PexaSoundEngine::GetChannelCount()
{
    return static_cast<int32_t>(fChannels.size());
}

bool PexaSoundEngine::PlayOnChannel(int32_t channel, PexaSound* sound, bool queue, bool loop)
{
    PexaSoundChannel* c = GetChannel(channel);
    if (!c)
        return false;
    return c->Play(sound, queue, loop);
}

PexaSoundChannel* PexaSoundEngine::CreateChannel()
{
    return new (std::nothrow) PexaSoundChannel();
}

void PexaSoundEngine::DeleteChannels()
{
    for (PexaSoundChannel* channel : fChannels)
        delete channel;
    fChannels.clear();
}

PexaSoundChannel* PexaSoundEngine::GetChannel(int32_t channel) const
{
    if (channel < 0 || channel >= static_cast<int32_t>(fChannels.size()))
        return nullptr;
    return fChannels[size_t(channel)];
}
