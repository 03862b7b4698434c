// The program ends through exit() while sound plays and SDL's audio thread mixes, as it does
// when a library gives up on it (Xlib ends the program when its display goes away): exit's
// teardown must not pull anything from under the audio thread.
//
// The test runs in a fresh child process of its own, whose own exit handler is registered
// before the mixer exists: exit runs it after everything exit tears down, and it gives the
// audio thread its turn there, so the order that makes the fault is not left to chance. There
// the child also sees for itself that the mixer is no longer called (whatever a sanitizer
// notices): the device was closed as exit began, and sound asked for during the teardown does
// not open it again.
#include "platform/directx/DSound.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/WinMM.h"
#include "tests/engine/Os/MSWindows/Sound/WaveBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFailSafe = std::chrono::seconds(30);  // never reached when things work
constexpr int kExitStatus = 5;                         // what the "library" asks exit for

// Held to the end, as the game holds its sound when a library ends it.
IDirectSound* gDevice = nullptr;
IDirectSoundBuffer* gBuffer = nullptr;
std::string gWave;

// Waits until the audio thread has called the mixer `more` times after `since`, or no longer
// may call it. False at the fail-safe deadline.
bool AudioThreadTurn(uint64_t since, uint64_t more)
{
    const auto deadline = Clock::now() + kFailSafe;
    while (SoundMixerTest::AudioThreadMixes() && SoundMixerTest::CallbackRuns() < since + more) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Gives the audio thread its turn: two more calls of the mixer, or none while it may not mix.
// Ends the child when the thread neither mixes nor stops, or when it did call the mixer.
void NoMixingNow(const char* when, int status)
{
    const uint64_t since = SoundMixerTest::CallbackRuns();
    if (!AudioThreadTurn(since, 2)) {
        std::fprintf(stderr, "the audio thread neither mixed nor stopped\n");
        _exit(3);
    }
    if (SoundMixerTest::CallbackRuns() != since || SoundMixerTest::AudioThreadMixes()) {
        std::fprintf(stderr, "the audio thread called the mixer %s\n", when);
        _exit(status);
    }
}

// The last exit handler to run: everything exit tears down is gone by now.
void AudioThreadAfterTeardown()
{
    NoMixingNow("after exit began", 6);
    // The sound's clients let go of the mixer, as the teardown's destructors may; a sound asked
    // for after that (a destructor that plays one) finds no device.
    while (SoundMixerTest::Clients() > 0)
        SoundMixer::Instance().Close();
    const bool opened = SoundMixer::Instance().Open();
    NoMixingNow("once a sound was asked for while the program ends", 7);
    if (opened) {
        std::fprintf(stderr, "the device opened again while the program ends\n");
        _exit(7);
    }
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    _exit(2);
}

// A looping DirectSound tone and a looping PlaySoundA sound, both heard; then exit from
// "another place" with the audio thread running.
void PlayThenExit()
{
    std::atexit(AudioThreadAfterTeardown);  // before the mixer exists
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundMixerTest::SetManual(false);

    if (DirectSoundCreate(nullptr, &gDevice, nullptr) != DS_OK ||
        gDevice->SetCooperativeLevel(reinterpret_cast<HWND>(0x1234), DSSCL_PRIORITY) != DS_OK)
        Fail("no sound device");
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 44100;
    DSBUFFERDESC d{kDSBufferDescSize, DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME, 22050 * 2, 0, &f, {}};
    if (gDevice->CreateSoundBuffer(&d, &gBuffer, nullptr) != DS_OK)
        Fail("no sound buffer");
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (gBuffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) != DS_OK)
        Fail("the buffer does not lock");
    auto* samples = static_cast<int16_t*>(p1);
    for (DWORD i = 0; i < n1 / 2; ++i)
        samples[i] = int16_t(8000 * std::sin(double(i) * 0.0627));
    if (gBuffer->Unlock(p1, n1, nullptr, 0) != DS_OK || gBuffer->Play(0, 0, DSBPLAY_LOOPING) != DS_OK)
        Fail("the buffer does not play");

    gWave = wavetest::Wave16(std::vector<int16_t>(11025, 4000));
    if (!PlaySoundA(gWave.data(), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP))
        Fail("PlaySoundA does not play");

    // SDL's dummy driver runs the audio thread and calls the mixer, as a sound card's does.
    if (!AudioThreadTurn(SoundMixerTest::CallbackRuns(), 2) || !SoundMixerTest::AudioThreadMixes())
        Fail("the audio thread does not mix");
    std::exit(kExitStatus);
}

TEST(SoundMixerExit, ExitWhileTheAudioThreadMixesEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no mixer before the statement
    EXPECT_EXIT(PlayThenExit(), ::testing::ExitedWithCode(kExitStatus),
                ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

}  // namespace
