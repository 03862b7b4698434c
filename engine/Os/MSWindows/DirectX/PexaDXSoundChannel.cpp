/*
 * Plays one sound at a time on a DirectSound buffer of its own and starts queued sounds when it
 * falls free. A finished buffer stays in fBuffer until Play, DoPeriodical or Stop releases it, so
 * a set pointer does not mean that sound is coming out. Volume and frequency are remembered and
 * applied to each new buffer.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXSoundChannel.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSound.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

namespace {

// A channel frequency as the buffer takes it: 0 (the sound's own rate) as it is, any other
// value held to the device's limits.
DWORD BufferFrequency(uint32_t frequency)
{
    if (frequency == 0)
        return DSBFREQUENCY_ORIGINAL;
    if (frequency < DSBFREQUENCY_MIN)
        return DSBFREQUENCY_MIN;
    if (frequency > DSBFREQUENCY_MAX)
        return DSBFREQUENCY_MAX;
    return frequency;
}

}  // namespace

PexaDXSoundChannel::PexaDXSoundChannel(PexaDXSoundEngine* engine) : fEngine(engine) {}

PexaDXSoundChannel::~PexaDXSoundChannel()
{
    // An exception must not leave a destructor, so a failing Stop is swallowed here.
    try {
        Stop();
    } catch (const PexaError&) {
        ReleasePlayingBuffer();
    }
}

LONG PexaDXSoundChannel::VolumeToAttenuation(int16_t volume)
{
    if (volume <= 0)
        return DSBVOLUME_MIN;
    if (volume >= 255)
        return DSBVOLUME_MAX;
    // Volume 128 gives -2700 + 1355 = -1345, and volume 1 gives -2690, well above the silence of
    // 0.
    return -2700 + static_cast<LONG>(volume * 10.588235294117647);
}

bool PexaDXSoundChannel::IsBufferPlaying()
{
    DWORD status = 0;
    const HRESULT hr = fBuffer->GetStatus(&status);
    if (FAILED(hr))
        PEXA_THROW_OS(kPexaErrOSError, hr);
    return (status & DSBSTATUS_PLAYING) != 0;
}

void PexaDXSoundChannel::ReleasePlayingBuffer()
{
    if (fBuffer) {
        fBuffer->Release();
        fBuffer = nullptr;
    }
}

void PexaDXSoundChannel::StartBuffer(IDirectSoundBuffer* source, bool loop)
{
    // A duplicate shares the sample memory but has its own position and settings, so several
    // channels can play one sound at once.
    HRESULT hr = fEngine->GetDirectSound()->DuplicateSoundBuffer(source, &fBuffer);
    if (FAILED(hr)) {
        fBuffer = nullptr;
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    fBuffer->SetVolume(VolumeToAttenuation(fVolume));
    if (fFrequency != 0)
        fBuffer->SetFrequency(BufferFrequency(fFrequency));
    hr = fBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    if (FAILED(hr))
        PEXA_THROW_OS(kPexaErrOSError, hr);
}

bool PexaDXSoundChannel::Play(PexaSound* sound, bool queue, bool loop)
{
    PexaDXSound* dx = fEngine->GetSoundImplementation(sound);
    if (fBuffer) {
        if (IsBufferPlaying()) {
            if (!queue)
                return false;
            // Queued without checking for a buffer; DoPeriodical skips the sound later if it has
            // none.
            Enqueue(sound, loop);
            return true;
        }
        ReleasePlayingBuffer();
    }
    if (!dx->GetBuffer())
        return false;
    StartBuffer(dx->GetBuffer(), loop);
    Started(sound, loop);
    return true;
}

void PexaDXSoundChannel::DoPeriodical()
{
    // A looping sound holds the queue back until Stop clears fLoop.
    if (fLoop || fQueue.empty())
        return;
    if (fBuffer) {
        if (IsBufferPlaying())
            return;
        ReleasePlayingBuffer();
    }
    while (!fQueue.empty()) {
        const QueueEntry entry = fQueue.front();
        PexaDXSound* dx = fEngine->GetSoundImplementation(entry.sound);
        if (!dx->GetBuffer()) {
            // A sound with nothing to play (its data is gone or was never read) is skipped.
            DropFront();
            continue;
        }
        StartBuffer(dx->GetBuffer(), entry.loop != 0);
        Started(entry.sound, entry.loop != 0);
        // Dropped only after a successful start, so an entry whose start throws stays at the front
        // for the next call.
        DropFront();
        return;
    }
}

void PexaDXSoundChannel::Stop()
{
    if (fBuffer) {
        const HRESULT hr = fBuffer->Stop();
        // Released before the result is checked, so the buffer is let go even when stopping it
        // failed.
        ReleasePlayingBuffer();
        if (FAILED(hr))
            PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    fLoop = 0;
    fLength = 0;
}

void PexaDXSoundChannel::SetVolume(int16_t volume)
{
    fVolume = volume;
    if (fBuffer)
        fBuffer->SetVolume(VolumeToAttenuation(volume));
}

void PexaDXSoundChannel::SetFrequency(uint32_t frequency)
{
    fFrequency = frequency;
    // Here 0 must be passed on, to return a playing buffer to the sound's own rate.
    if (fBuffer)
        fBuffer->SetFrequency(BufferFrequency(frequency));
}
