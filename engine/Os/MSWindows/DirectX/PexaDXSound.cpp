/*
 * Turns a sound's sample data into a static DirectSound buffer. A change of data only sets fDirty;
 * the engine calls Load when it next looks the sound up, and channels then play duplicates of the
 * buffer.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXSound.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include <cstring>

PexaDXSound::PexaDXSound(PexaDXSoundEngine* engine, PexaSound* sound)
    : PexaEngineImplementation(engine, sound), fSound(sound)
{
}

PexaDXSound::~PexaDXSound()
{
    ReleaseBuffer();
}

void PexaDXSound::MasterChanged()
{
    fDirty = 1;
}

void PexaDXSound::ReleaseBuffer()
{
    if (fBuffer) {
        fBuffer->Release();
        fBuffer = nullptr;
    }
}

void PexaDXSound::Load()
{
    // Cleared before the early returns, so a sound without playable samples is not loaded again at
    // each lookup; MasterChanged sets it again.
    fDirty = 0;
    ReleaseBuffer();
    const PexaWinSoundData* data = fSound->GetSoundData();
    if (!data || !data->GetFileImage() || !data->GetFormat())
        return;
    const uint32_t bytes = data->GetSampleBytes();
    // A sound with fewer sample bytes than the smallest buffer has nothing to play.
    if (bytes < DSBSIZE_MIN)
        return;

    // The format is kept in a member because the engine's SetOutputFormat reads it after loading.
    fFormat.wFormatTag = data->GetFormatTag();
    fFormat.nChannels = data->GetChannels();
    fFormat.nSamplesPerSec = data->GetSamplesPerSec();
    fFormat.nAvgBytesPerSec = data->GetAvgBytesPerSec();
    fFormat.nBlockAlign = data->GetBlockAlign();
    fFormat.wBitsPerSample = data->GetBitsPerSample();
    fFormat.cbSize = 0;

    DSBUFFERDESC desc{};
    desc.dwSize = kDSBufferDescSize;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = bytes;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &fFormat;
    IDirectSound* ds = static_cast<PexaDXSoundEngine*>(GetEngine())->GetDirectSound();
    HRESULT hr = ds->CreateSoundBuffer(&desc, &fBuffer, nullptr);
    if (FAILED(hr)) {
        fBuffer = nullptr;
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    hr = fBuffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr))
        PEXA_THROW_OS(kPexaErrOSError, hr);
    // Locking a whole buffer from offset 0 never wraps, so the first pointer covers all the bytes
    // and one copy is enough.
    std::memcpy(p1, data->GetSamples(), bytes);
    hr = fBuffer->Unlock(p1, bytes, p2, 0);
    if (FAILED(hr))
        PEXA_THROW_OS(kPexaErrOSError, hr);
}
