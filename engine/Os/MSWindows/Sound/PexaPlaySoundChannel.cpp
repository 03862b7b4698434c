/*
 * Plays sounds through PlaySoundA, which handles one sound at a time for the process. Play starts
 * a sound at once or, if refused and allowed to, queues it; DoPeriodical retries from the queue's
 * front, and Stop and ImageFreed purge. Playback is asynchronous and keeps reading the image after
 * the call returns, so gPlayingImage remembers which memory is in use.
 */
#include "engine/Os/MSWindows/Sound/PexaPlaySoundChannel.h"

#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "platform/win32/WinMM.h"

namespace {

// The file image last handed to PlaySoundA (one player per process).
const void* gPlayingImage = nullptr;

}  // namespace

PexaPlaySoundChannel::PexaPlaySoundChannel() = default;

PexaPlaySoundChannel::~PexaPlaySoundChannel()
{
    Stop();
}

bool PexaPlaySoundChannel::PlayImage(const void* image, bool loop)
{
    if (!PlaySoundA(static_cast<LPCSTR>(image), nullptr, loop ? kLoopFlags : kOnceFlags))
        return false;
    // Set only on success, because a refused call leaves the earlier sound playing from its own
    // image.
    gPlayingImage = image;
    return true;
}

void PexaPlaySoundChannel::ImageFreed(const void* image)
{
    // Freeing some other image purges nothing, so the current sound plays on.
    if (image && image == gPlayingImage) {
        PlaySoundA(nullptr, nullptr, SND_PURGE);
        gPlayingImage = nullptr;
    }
}

bool PexaPlaySoundChannel::Play(PexaSound* sound, bool queue, bool loop)
{
    if (!sound->IsLoaded())
        return false;
    if (PlayImage(sound->GetSoundData()->GetFileImage(), loop)) {
        Started(sound, loop);
        return true;
    }
    if (!queue)
        return false;
    Enqueue(sound, loop);
    return true;
}

void PexaPlaySoundChannel::DoPeriodical()
{
    while (!fQueue.empty()) {
        const QueueEntry entry = fQueue.front();
        if (!entry.sound->IsLoaded()) {
            // A sound with nothing to play (its data is gone) is skipped.
            DropFront();
            continue;
        }
        if (!PlayImage(entry.sound->GetSoundData()->GetFileImage(), entry.loop != 0))
            return;  // still busy: the next pass tries again
        Started(entry.sound, entry.loop != 0);
        DropFront();
        return;
    }
}

void PexaPlaySoundChannel::Stop()
{
    PlaySoundA(nullptr, nullptr, SND_PURGE);
    gPlayingImage = nullptr;
    fLength = 0;
    fLoop = 0;
}
