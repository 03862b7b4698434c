// The game's sound player over the engine sound engine: 13 channels in three fixed groups
// (ambience 0-1, cross-faded; effects 2-11; voice 12), sounds found by name in a
// resource-database list.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>
#include <vector>

class LxPXTDatabase;
class PexaSound;
class PexaSoundChannel;
class PexaSoundEngine;

enum LxSoundGroup : int32_t {
    kLxSoundAmbience = 0,
    kLxSoundEffects = 1,
    kLxSoundVoice = 2,
};

constexpr int32_t kLxSoundChannels = 13;
constexpr float kLxAmbienceFade = 1800.0f;  // ms from silence to full volume and back

struct LxSoundFade {
    bool fadeIn = false;     // true fade-in, false fade-out
    int32_t level = 0;       // last computed level 0-255
    int32_t channel = 0;     // engine channel index
    uint32_t start = 0;      // clock time of the first step
    bool started = false;
    float duration = 0.0f;   // ms
    int32_t from = 255;      // fade-out: the channel's volume when the fade began
};

class LxSoundEngine : public PexaPeriodical {
public:
    // Takes the engine (owned) and gives it 13 channels. defaultList is the list searched when
    // a play names none (the application's list). The newest sound engine is the current one.
    explicit LxSoundEngine(PexaSoundEngine* engine, LxPXTDatabase* defaultList = nullptr);
    ~LxSoundEngine() override;

    // The sound engine of the running game, or none.
    static LxSoundEngine* GetCurrent();

    void DoPeriodical() override;

    // Finds the 'Wave' resource of that name (list none = the default list; index -1 = every
    // entry) and plays it on the group. The engine channel, or none.
    PexaSoundChannel* PlaySound(int32_t group, const std::string& name, LxPXTDatabase* list, int16_t index,
                                bool queue, bool loop);
    // The names PlaySound was asked for and found in no list it searched, each once, in the
    // order first asked (for every engine of the process, until forgotten): a sound the data
    // lacks is named here as well as silent.
    static std::vector<std::string> MissingSounds();
    static void ForgetMissingSounds();
    // Plays a sound already found; on success the channel takes over one lock of the sound.
    // Group 0 without a sound fades the ambience out.
    PexaSoundChannel* PlayOnGroup(int32_t group, PexaSound* sound, bool queue, bool loop);
    // Stops groups 1 and 2, and group 0 first when asked.
    void StopAll(bool includeAmbience);
    void StopChannel(int32_t channel);
    // Reserves a channel of the group (as a play would) and returns it.
    PexaSoundChannel* TakeChannel(int32_t group);

    PexaSoundEngine* GetEngine() const { return fEngine; }
    const std::vector<int32_t>& GetGroup(int32_t group) const { return fGroups[group]; }
    const std::vector<LxSoundFade>& GetFades() const { return fFades; }
    // The sound the channel holds (none once stopped or released) and its loop flag.
    PexaSound* GetHeldSound(int32_t channel) const;
    bool IsChannelLooping(int32_t channel) const;

private:
    struct Held {
        PexaSound* sound = nullptr;  // one lock held while set
        bool loop = false;
    };

    int32_t TakeFromGroup(int32_t group);
    PexaSoundChannel* PlayOnChannel(int32_t index, PexaSound* sound, bool queue, bool loop);
    int32_t StartAmbience();
    void FadeOut(int32_t index);
    int32_t FirstSounding(int32_t group) const;
    void FadeStep();
    void ReleaseEnded();
    bool IsFree(int32_t channel) const;
    bool IsSounding(int32_t channel) const;
    void SetVolume(int32_t channel, int32_t volume);
    uint32_t Now() const { return fClock.Elapsed(); }

    std::vector<std::vector<int32_t>> fGroups;  // use order of each group's channels
    std::vector<LxSoundFade> fFades;
    std::vector<Held> fHeld;                    // per engine channel
    PexaSoundEngine* fEngine;                   // owned
    LxPXTDatabase* fDefaultList;
    Stopwatch fClock;
};
