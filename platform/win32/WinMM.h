// The multimedia calls the engine uses: the PCM wave format record and PlaySoundA.
// PlaySoundA plays a RIFF/WAVE file image held in memory through the process's sound
// mixer (platform/directx/SoundMixer.h), on one channel of its own, beside the
// DirectSound buffers.
#pragma once

#include "platform/win32/Win32Types.h"

// A wave format record. The first 16 bytes are the PCM format of a WAVE file's 'fmt '
// chunk; cbSize counts extra bytes after it (0 for PCM).
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr WORD WAVE_FORMAT_PCM = 1;

// PlaySoundA flags.
constexpr DWORD SND_SYNC = 0x0000;       // wait until the sound ends (not offered: see PlaySoundA)
constexpr DWORD SND_ASYNC = 0x0001;      // return at once while the sound plays
constexpr DWORD SND_NODEFAULT = 0x0002;  // no fallback sound when the sound cannot be played
constexpr DWORD SND_MEMORY = 0x0004;     // the sound argument points at a file image in memory
constexpr DWORD SND_LOOP = 0x0008;       // repeat until stopped (with SND_ASYNC)
constexpr DWORD SND_NOSTOP = 0x0010;     // fail instead of stopping a sound that still plays
constexpr DWORD SND_PURGE = 0x0040;      // stop the sound that plays
constexpr DWORD SND_NOWAIT = 0x2000;     // fail at once when the device is busy

// Plays a sound. Offered: a RIFF/WAVE image in memory (SND_MEMORY) played asynchronously
// (SND_ASYNC), once or looping (SND_LOOP). The image's RIFF size tells how much memory is
// read; its samples are copied at the call, so the caller may free the image at once.
// A null sound (or SND_PURGE) stops what plays and succeeds. With SND_NOSTOP the call
// fails while a sound still plays; otherwise a new sound replaces the old one.
// Fails (FALSE) for anything else: file or alias names, synchronous play, an image that is
// not PCM 8/16-bit mono/stereo WAVE data, or no sound device.
BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

// Test interface.
namespace WinMMTest {
// True while a sound started by PlaySoundA still plays.
bool IsPlaying();
}  // namespace WinMMTest
