// The one channel of the wave-player engine. PlaySoundA plays the sound's file image
// asynchronously; while another sound still plays it refuses, and the channel queues.
#pragma once

#include "engine/Engines/PexaSoundChannel.h"
#include "platform/win32/WinMM.h"

class PexaPlaySoundChannel : public PexaSoundChannel {
public:
    PexaPlaySoundChannel();
    ~PexaPlaySoundChannel() override;

    // Tries the oldest queued sound again.
    void DoPeriodical() override;
    bool Play(PexaSound* sound, bool queue, bool loop) override;
    // Purges what PlaySoundA plays.
    void Stop() override;

    // A sound is about to free its file image: when it is the image last handed to
    // PlaySoundA, the sound that plays is purged first, so freed memory is never played.
    static void ImageFreed(const void* image);

    static constexpr DWORD kOnceFlags = SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP | SND_NOWAIT;  // 0x2017
    static constexpr DWORD kLoopFlags = kOnceFlags | SND_LOOP;                                          // 0x201F

private:
    static bool PlayImage(const void* image, bool loop);
};
