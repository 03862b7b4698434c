/*
 * Keeps a channel's queue of waiting sounds and works out from a stopwatch whether the current
 * sound is still running. Each queue entry holds a lock and a queued count on its sound, taken in
 * Enqueue and given back through Release. Started sets the length on which the position and
 * current-sound queries depend; a length of 0 means idle.
 */
#include "engine/Engines/PexaSoundChannel.h"

#include "engine/Os/MSWindows/Sound/PexaSound.h"

PexaSoundChannel::PexaSoundChannel() = default;

PexaSoundChannel::~PexaSoundChannel()
{
    while (!fQueue.empty())
        DropFront();
}

void PexaSoundChannel::DoPeriodical() {}

bool PexaSoundChannel::Play(PexaSound*, bool, bool)
{
    return false;
}

void PexaSoundChannel::Stop() {}

void PexaSoundChannel::StopSound(PexaSound* sound)
{
    Stop();
    for (auto it = fQueue.begin(); it != fQueue.end();) {
        if (!sound || it->sound == sound) {
            // Copied and erased first, because Release may delete the sound and no entry may point
            // at it by then.
            const QueueEntry entry = *it;
            it = fQueue.erase(it);
            Release(entry);
        } else {
            ++it;
        }
    }
}

void PexaSoundChannel::GetPosition(uint32_t* elapsed, uint32_t* length)
{
    if (fLength != 0) {
        const uint32_t e = fPlayTime.Elapsed();
        // An elapsed time equal to the length still counts as playing.
        if (e <= fLength) {
            *elapsed = e;
            *length = fLength;
            return;
        }
    }
    fLength = 0;
    *elapsed = 0;
    *length = 0;
}

PexaSound* PexaSoundChannel::GetSound()
{
    if (fLength != 0 && fPlayTime.Elapsed() <= fLength)
        return fCurrentSound;
    fLength = 0;
    return nullptr;
}

void PexaSoundChannel::SetVolume(int16_t) {}

void PexaSoundChannel::SetFrequency(uint32_t) {}

void PexaSoundChannel::Enqueue(PexaSound* sound, bool loop)
{
    fQueue.push_back({sound, uint8_t(loop ? 1 : 0)});
    sound->AddQueued(1);
    sound->LockObject();
}

void PexaSoundChannel::DropFront()
{
    const QueueEntry entry = fQueue.front();
    fQueue.pop_front();
    Release(entry);
}

void PexaSoundChannel::Release(const QueueEntry& entry)
{
    entry.sound->AddQueued(-1);
    entry.sound->UnlockObject();  // may delete a sound its database has let go of
}

void PexaSoundChannel::Started(PexaSound* sound, bool loop)
{
    fCurrentSound = sound;
    fLoop = loop ? 1 : 0;
    // Seconds become milliseconds, rounded to the nearest: 1.2347 gives 1234.7 + 0.5 = 1235.2,
    // stored as 1235.
    fLength = static_cast<uint32_t>(sound->GetDuration() * 1000.0 + 0.5);
    fPlayTime.Restart(0);
}
