/*
 * Owns the DirectSound device and its primary buffer, and hands out channels and per-sound
 * buffers. Channels fetch their sounds through GetSoundImplementation, which creates or reloads
 * the buffer on demand, so a lookup can throw.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSound.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundChannel.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include <new>

namespace {

// The Win32 window of the engine window the engine was made for.
HWND OwnerWindow(PexaEngineOwner* owner)
{
    auto* window = dynamic_cast<PexaWinWindow*>(owner);
    return window ? window->GetHandle() : nullptr;
}

}  // namespace

PexaDXSoundEngine::PexaDXSoundEngine(PexaEngineOwner* owner) : PexaSoundEngine(kPexaEngineDirectX, owner)
{
    HRESULT hr = DirectSoundCreate(nullptr, &fDirectSound, nullptr);
    if (FAILED(hr)) {
        fDirectSound = nullptr;
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    // Priority level is what allows SetFormat on the primary buffer and Compact later.
    hr = fDirectSound->SetCooperativeLevel(OwnerWindow(owner), DSSCL_PRIORITY);
    if (FAILED(hr)) {
        // The destructor does not run when the constructor throws, so the device is released by
        // hand.
        ReleaseDevice();
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    DSBUFFERDESC desc{};
    desc.dwSize = kDSBufferDescSize;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    // DirectSound requires a zero size and no format in a primary buffer's description.
    desc.dwBufferBytes = 0;
    desc.dwReserved = 0;
    desc.lpwfxFormat = nullptr;
    hr = fDirectSound->CreateSoundBuffer(&desc, &fPrimary, nullptr);
    if (FAILED(hr)) {
        fPrimary = nullptr;
        ReleaseDevice();
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
}

PexaDXSoundEngine::~PexaDXSoundEngine()
{
    // Channels and sounds hold buffers made by the device, so they go before it.
    DeleteChannels();
    DeleteImplementations();
    ReleaseDevice();
}

void PexaDXSoundEngine::ReleaseDevice()
{
    if (fPrimary) {
        fPrimary->Release();
        fPrimary = nullptr;
    }
    if (fDirectSound) {
        fDirectSound->Release();
        fDirectSound = nullptr;
    }
}

void PexaDXSoundEngine::SetOutputFormat(PexaSound* sound)
{
    PexaDXSound* s = GetSoundImplementation(sound);
    // Without a buffer, Load may not have filled in the format, so the output is left as it is.
    if (!s->GetBuffer())
        return;
    const HRESULT hr = fPrimary->SetFormat(&s->GetFormat());
    if (FAILED(hr))
        PEXA_THROW_OS(kPexaErrOSError, hr);
}

void PexaDXSoundEngine::ReclaimMemory()
{
    fDirectSound->Compact();
}

int32_t PexaDXSoundEngine::GetMaxChannels()
{
    return -1;
}

PexaSoundChannel* PexaDXSoundEngine::CreateChannel()
{
    // Gives null when memory runs out instead of throwing, so the caller has to check.
    return new (std::nothrow) PexaDXSoundChannel(this);
}

PexaDXSound* PexaDXSoundEngine::GetSoundImplementation(PexaSound* sound)
{
    auto* s = static_cast<PexaDXSound*>(sound->FindImplementation(this, 0, 0, false));
    if (!s)
        s = new PexaDXSound(this, sound);
    if (s->IsDirty())
        s->Load();
    return s;
}
