/*
 * Parses a wave image in memory, copies its samples into a new voice and hands that voice to the
 * process's sound mixer. The one Player holds the current voice and the mixer client, and stopping
 * gives up both. A new image is parsed and copied before the old sound is stopped, so a bad image
 * or a lack of memory leaves the old sound playing. Player is touched without a lock; only the
 * voice's playing flag is read under the mixer's lock.
 */
#include "platform/win32/WinMM.h"

#include "platform/directx/SoundMixer.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The one sound that PlaySoundA plays (main thread only).
struct Player {
    // Stays set after a sound has run out, until the next stop, so a set voice alone does not mean
    // that something plays.
    std::shared_ptr<SoundVoice> voice;  // registered with the mixer while set
    bool client = false;                // holds a mixer client
};

Player& ThePlayer()
{
    static Player player;
    return player;
}

// Builds the value byte by byte, so the address needs no alignment: 44 AC 00 00 gives 0xAC44 =
// 44100.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Reads the PCM format and the samples of a RIFF/WAVE image by walking its chunks
// (word-aligned, in any order) within the RIFF size. A 'data' chunk that claims more than
// the image holds is cut to what is there.
bool ParseWave(const uint8_t* image, SoundSamples* out, const uint8_t** data, uint32_t* dataBytes)
{
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size leaves out its own 8-byte header. 64-bit sums keep a size near 4 GB from
    // wrapping here and in pos below.
    const uint64_t total = uint64_t(Le32(image + 4)) + 8;
    bool haveFormat = false;
    bool haveData = false;
    uint64_t pos = 12;
    while (pos + 8 <= total && !(haveFormat && haveData)) {
        const uint8_t* chunk = image + pos;
        const uint64_t size = Le32(chunk + 4);
        const uint64_t room = total - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            // The fields read below end at chunk + 24, which is the 8-byte header plus 16. A short
            // format chunk fails the image, while a short 'data' chunk is only cut.
            if (size < 16 || size > room)
                return false;
            if (Le16(chunk + 8) != WAVE_FORMAT_PCM)
                return false;
            out->channels = Le16(chunk + 10);
            out->rate = Le32(chunk + 12);
            const uint16_t blockAlign = Le16(chunk + 20);
            out->bits = Le16(chunk + 22);
            if (out->channels < 1 || out->channels > 2 || (out->bits != 8 && out->bits != 16))
                return false;
            if (out->rate == 0 || blockAlign != out->FrameBytes())
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            *data = chunk + 8;
            *dataBytes = static_cast<uint32_t>(size < room ? size : room);
            haveData = true;
        }
        // Chunks of odd size carry one pad byte: size 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return haveFormat && haveData;
}

void StopPlayer()
{
    Player& p = ThePlayer();
    // The voice leaves the mixer before the client is closed, and each successful Open gets one
    // Close.
    if (p.voice) {
        SoundMixer::Instance().Remove(p.voice);
        p.voice.reset();
    }
    if (p.client) {
        SoundMixer::Instance().Close();
        p.client = false;
    }
}

bool Busy()
{
    Player& p = ThePlayer();
    if (!p.voice)
        return false;
    // The mixer's lock is needed because the audio thread shares the voice.
    auto lock = SoundMixer::Instance().Lock();
    return p.voice->playing;
}

}  // namespace

BOOL PlaySoundA(LPCSTR pszSound, HMODULE, DWORD fdwSound)
{
    if (!pszSound || (fdwSound & SND_PURGE)) {
        StopPlayer();
        return TRUE;
    }
    // SND_SYNC is 0, so a synchronous call shows only as a missing SND_ASYNC bit.
    if (!(fdwSound & SND_MEMORY) || !(fdwSound & SND_ASYNC))
        return FALSE;
    if ((fdwSound & SND_NOSTOP) && Busy())
        return FALSE;

    const auto* image = reinterpret_cast<const uint8_t*>(pszSound);
    std::shared_ptr<SoundVoice> voice;
    try {
        auto samples = std::make_shared<SoundSamples>();
        const uint8_t* data = nullptr;
        uint32_t dataBytes = 0;
        if (!ParseWave(image, samples.get(), &data, &dataBytes))
            return FALSE;
        samples->bytes.assign(data, data + dataBytes);
        voice = std::make_shared<SoundVoice>();
        voice->frequency = samples->rate;
        voice->samples = std::move(samples);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }

    // From here the old sound is gone, even if Open fails next.
    StopPlayer();
    Player& p = ThePlayer();
    if (!SoundMixer::Instance().Open())
        return FALSE;
    p.client = true;
    voice->looping = (fdwSound & SND_LOOP) != 0;
    voice->playing = true;  // not yet shared with the audio thread
    p.voice = voice;
    SoundMixer::Instance().Add(voice);
    return TRUE;
}

namespace WinMMTest {

bool IsPlaying()
{
    return Busy();
}

}  // namespace WinMMTest
