// The DirectSound calls the engine makes: a device with its cooperative level, the primary
// buffer (output format, memory packing) and static secondary buffers of PCM samples that
// are filled through Lock/Unlock, duplicated (sharing their samples) and played with
// volume, pan, frequency and looping. Everything plays through the process's sound mixer
// (platform/directx/SoundMixer.h) into one SDL audio device.
//
// All calls come from the main thread; the mixer runs on SDL's audio thread.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/win32/WinMM.h"

// Results.
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780001u);    // not allowed on this buffer or now
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780002u);      // not PCM 8/16-bit mono/stereo 100-100000 Hz
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780003u);       // no sound device
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780004u);// cooperative level too low
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x88780005u); // buffer made without that control

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 3;      // may set the primary format and pack memory
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities (DSBUFFERDESC::dwFlags).
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr DWORD DSBCAPS_STATIC = 0x02;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;

// Play flags and status bits.
constexpr DWORD DSBPLAY_LOOPING = 0x01;
constexpr DWORD DSBSTATUS_PLAYING = 0x01;
constexpr DWORD DSBSTATUS_LOOPING = 0x04;

// Lock flags.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x01;  // the offset counts from the play position
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x02;     // offset and size are ignored

// Limits.
constexpr LONG DSBVOLUME_MIN = -10000;  // hundredths of a decibel; silent
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;  // the samples' own rate
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// Buffer description. dwSize is the size its callers write for this layout (20 without
// the trailing 16 bytes of algorithm identifier, 36 with them); both are accepted.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;        // secondary buffers: DSBSIZE_MIN..DSBSIZE_MAX; primary: 0
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat; // secondary buffers: the samples' format; primary: none
    BYTE guid3DAlgorithm[16];
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;
constexpr DWORD kDSBufferDescSize = 36;
constexpr DWORD kDSBufferDescSizeShort = 20;

// A sound buffer. Reference counted: Release deletes it at 0.
struct IDirectSoundBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    // Secondary buffers: pointers to the bytes from offset (wrapping past the end into the
    // second pointer). Written bytes reach the samples at Unlock.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, LPDWORD audioBytes1,
                         LPVOID* audioPtr2, LPDWORD audioBytes2, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD newPosition) = 0;  // bytes
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;      // primary buffer only
    virtual HRESULT SetVolume(LONG volume) = 0;                 // DSBVOLUME_MIN..DSBVOLUME_MAX
    virtual HRESULT SetPan(LONG pan) = 0;                       // DSBPAN_LEFT..DSBPAN_RIGHT
    virtual HRESULT SetFrequency(DWORD frequency) = 0;          // 0 or DSBFREQUENCY_MIN..MAX
    virtual HRESULT Stop() = 0;                                 // keeps the position
    virtual HRESULT Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2, DWORD audioBytes2) = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// The sound device. Reference counted; buffers keep working after it is released.
struct IDirectSound {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, void* outer) = 0;
    // A new stopped buffer at position 0 that plays the same samples, with the original's
    // capabilities, volume, pan and frequency.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // Packs the device's sound memory (nothing to pack here); needs DSSCL_PRIORITY.
    virtual HRESULT Compact() = 0;

protected:
    virtual ~IDirectSound() = default;
};
using LPDIRECTSOUND = IDirectSound*;

// Creates the device (device must be none: the default device). DSERR_NODRIVER when no
// sound device opens.
HRESULT DirectSoundCreate(const void* device, LPDIRECTSOUND* directSound, void* outer);

// Test interface.
namespace DSoundTest {
struct BufferState {
    bool primary = false;
    bool playing = false;
    bool looping = false;
    DWORD flags = 0;
    DWORD bytes = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // the playback rate in Hz
    DWORD position = 0;   // the play position in bytes
};
// False when buffer is not one of ours.
bool GetState(IDirectSoundBuffer* buffer, BufferState* state);
// Buffers not yet released, over every device.
int LiveBuffers();
// The level set on a device (0 before SetCooperativeLevel) and the window it was set for.
DWORD CooperativeLevel(IDirectSound* directSound);
HWND CooperativeWindow(IDirectSound* directSound);
}  // namespace DSoundTest
