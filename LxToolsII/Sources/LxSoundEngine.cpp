/*
 * Plays sounds, found by name in a resource list, on engine channels divided into groups.
 * PlaySound looks the sound up, PlayOnGroup picks a channel, and PlayOnChannel starts it and
 * records it in fHeld, which keeps the lookup's lock until the channel is stopped or takes another
 * sound. Ambience also passes through fFades, so a new one rises while the old one falls.
 * DoPeriodical must be called regularly, because it moves the fades on and frees channels whose
 * sound has ended.
 */
#include "LxToolsII/Sources/LxSoundEngine.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Engines/PexaSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include <algorithm>
#include <mutex>

namespace {

LxSoundEngine* gCurrent = nullptr;

}  // namespace

// Takes ownership of the engine, which must not be null and is deleted in the destructor. The
// default list is only borrowed and may be null; PlaySound then needs a list from its caller. The
// newest object becomes the current one.
LxSoundEngine::LxSoundEngine(PexaSoundEngine* engine, LxPXTDatabase* defaultList)
    : fGroups{{0, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {12}},
      fHeld(kLxSoundChannels),
      fEngine(engine),
      fDefaultList(defaultList)
{
    fEngine->SetChannelCount(kLxSoundChannels);
    fClock.Restart(0);
    gCurrent = this;
}

LxSoundEngine::~LxSoundEngine()
{
    // An engine made later may have taken the place already, and then it stays current.
    if (gCurrent == this)
        gCurrent = nullptr;
    // Deleted before the locks are given back, so no engine channel is left using a sound that its
    // database may let go.
    delete fEngine;
    fEngine = nullptr;
    // Sounds still held give back their lock, so their database can let them go.
    for (Held& held : fHeld) {
        if (held.sound && held.sound->GetObjectLockCount() > 0)
            held.sound->UnlockObject();
        held = Held{};
    }
}

LxSoundEngine* LxSoundEngine::GetCurrent()
{
    return gCurrent;
}

PexaSound* LxSoundEngine::GetHeldSound(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(fHeld.size()) ? fHeld[channel].sound : nullptr;
}

bool LxSoundEngine::IsChannelLooping(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(fHeld.size()) && fHeld[channel].loop;
}

// Goes by fHeld and not by the engine: a channel whose sound has ended stays busy until
// ReleaseEnded clears it. The index is not checked, so it must come from a group.
bool LxSoundEngine::IsFree(int32_t channel) const
{
    return !fHeld[channel].sound && !fHeld[channel].loop;
}

bool LxSoundEngine::IsSounding(int32_t channel) const
{
    // A looping channel counts as sounding whatever the engine reports.
    if (fHeld[channel].loop)
        return true;
    PexaSoundChannel* c = fEngine->GetChannel(channel);
    return c && c->GetSound() != nullptr;
}

void LxSoundEngine::SetVolume(int32_t channel, int32_t volume)
{
    if (PexaSoundChannel* c = fEngine->GetChannel(channel))
        c->SetVolume(int16_t(volume));
}

namespace {
// The lock and the list are function statics, built on first use, and each access to the list
// holds the lock.
std::mutex& MissingLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& Missing()
{
    static std::vector<std::string> names;
    return names;
}
}  // namespace

std::vector<std::string> LxSoundEngine::MissingSounds()
{
    std::lock_guard<std::mutex> lock(MissingLock());
    return Missing();
}

void LxSoundEngine::ForgetMissingSounds()
{
    std::lock_guard<std::mutex> lock(MissingLock());
    Missing().clear();
}

// The lookup returns the sound with one more lock. That lock passes to fHeld when the sound plays
// and is given back here when it does not.
PexaSoundChannel* LxSoundEngine::PlaySound(int32_t group, const std::string& name, LxPXTDatabase* list,
                                           int16_t index, bool queue, bool loop)
{
    if (name.empty())
        return nullptr;
    LxPXTDatabase* from = list ? list : fDefaultList;
    if (!from)
        return nullptr;
    auto* sound = static_cast<PexaSound*>(from->FindByName(kPexaSoundClassID, name, index));
    if (!sound) {
        std::lock_guard<std::mutex> lock(MissingLock());
        std::vector<std::string>& missing = Missing();
        // Each missing name is noted once, however often it is asked for.
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
        return nullptr;
    }
    PexaSoundChannel* channel = PlayOnGroup(group, sound, queue, loop);
    if (!channel)
        sound->UnlockObject();  // nothing holds the sound the lookup locked
    return channel;
}

PexaSoundChannel* LxSoundEngine::PlayOnGroup(int32_t group, PexaSound* sound, bool queue, bool loop)
{
    int32_t index;
    if (group == kLxSoundEffects || group == kLxSoundVoice) {
        index = TakeFromGroup(group);
    } else if (group == kLxSoundAmbience) {
        // For ambience, no sound means silence: the one playing fades out and nothing replaces it.
        if (!sound) {
            FadeOut(FirstSounding(kLxSoundAmbience));
            return nullptr;
        }
        index = StartAmbience();
    } else {
        return nullptr;
    }
    if (!sound)
        return nullptr;
    return PlayOnChannel(index, sound, queue, loop);
}

// Nothing is entered in fHeld for a channel taken this way, so it still counts as free; its place
// at the end of the group makes it the last free one to be picked again.
PexaSoundChannel* LxSoundEngine::TakeChannel(int32_t group)
{
    if (group < 0 || group >= int32_t(fGroups.size()))
        return nullptr;
    return fEngine->GetChannel(TakeFromGroup(group));
}

// Takes the first free channel and moves it to the end, so the group is used in turn. From 2, 3, 4
// with 2 busy, channel 3 is taken and the order becomes 2, 4, 3.
int32_t LxSoundEngine::TakeFromGroup(int32_t group)
{
    std::vector<int32_t>& order = fGroups[group];
    for (size_t i = 0; i < order.size(); ++i) {
        const int32_t channel = order[i];
        if (IsFree(channel)) {
            // Even a free channel is stopped, which drops a leftover fade and sets its volume back
            // to 255.
            StopChannel(channel);
            order.erase(order.begin() + ptrdiff_t(i));
            order.push_back(channel);
            return channel;
        }
    }
    // Every channel is busy: the one that has waited longest in front is cut.
    const int32_t channel = order.front();
    StopChannel(channel);
    return channel;
}

PexaSoundChannel* LxSoundEngine::PlayOnChannel(int32_t index, PexaSound* sound, bool queue, bool loop)
{
    PexaSoundChannel* channel = fEngine->GetChannel(index);
    if (!channel)
        return nullptr;
    // Stops only the engine's channel. StopChannel would also remove the fade-in that
    // StartAmbience has just added and raise the volume to 255.
    channel->Stop();
    // When the engine refuses, fHeld is left untouched, so the new sound's lock is still the
    // caller's to give back.
    if (!fEngine->PlayOnChannel(index, sound, queue, loop))
        return nullptr;
    Held& held = fHeld[index];
    if (held.sound && held.sound != sound && held.sound->GetObjectLockCount() > 0)
        held.sound->UnlockObject();
    held.sound = sound;
    held.loop = loop;
    return channel;
}

int32_t LxSoundEngine::StartAmbience()
{
    // Earlier fades are dropped; an ambience caught halfway through one is faded out below from
    // the volume it has reached.
    fFades.clear();
    const int32_t channel = TakeFromGroup(kLxSoundAmbience);
    LxSoundFade fade;
    fade.fadeIn = true;
    fade.level = 0;
    fade.channel = channel;
    fade.started = false;
    fade.duration = float(255 * 1800 / 255);
    fFades.push_back(fade);
    // Silent before the sound starts, otherwise it would be heard at full volume until the first
    // FadeStep.
    SetVolume(channel, 0);
    // The ambience that was playing fades out (the new channel holds no sound yet).
    FadeOut(FirstSounding(kLxSoundAmbience));
    return channel;
}

void LxSoundEngine::FadeOut(int32_t index)
{
    if (index < 0)
        return;
    PexaSoundChannel* channel = fEngine->GetChannel(index);
    const int32_t volume = channel ? std::clamp<int32_t>(channel->GetVolume(), 0, 255) : 0;
    LxSoundFade fade;
    fade.fadeIn = false;
    fade.level = 0;
    fade.channel = index;
    fade.started = false;
    // The time shrinks with the volume, so each fade-out falls at the same rate: 255 takes 1800
    // clock units, 128 takes 128 * 1800 / 255 = 903.
    fade.duration = float(volume * 1800 / 255);
    fade.from = volume;
    fFades.push_back(fade);
}

int32_t LxSoundEngine::FirstSounding(int32_t group) const
{
    for (int32_t channel : fGroups[group])
        if (fHeld[channel].sound)
            return channel;
    return -1;
}

void LxSoundEngine::DoPeriodical()
{
    FadeStep();
    ReleaseEnded();
}

void LxSoundEngine::FadeStep()
{
    const uint32_t now = Now();
    for (size_t i = 0; i < fFades.size(); ++i) {
        LxSoundFade& fade = fFades[i];
        // The time runs from the first pass that sees the fade, not from when it was queued, so a
        // delay before that pass does not shorten it.
        if (!fade.started) {
            fade.start = now;
            fade.started = true;
        }
        // A fade of no length (from a silent channel) is over at once.
        const double ratio = fade.duration > 0.0f ? double(now - fade.start) / double(fade.duration) : 1.0;
        // Progress on a scale of 0 to 255: 450 of 1800 units gives 0.25 * 255, cut to 63.
        fade.level = ratio >= 1.0 ? 255 : int32_t(ratio * 255.0);
        if (fade.fadeIn) {
            if (fade.level >= 255) {
                SetVolume(fade.channel, 255);
                // Erasing invalidates the fade reference and shifts the later entries, so the loop
                // cannot simply go on.
                fFades.erase(fFades.begin() + ptrdiff_t(i));
                return;  // later fades take their step next pass
            }
            SetVolume(fade.channel, fade.level);
        } else {
            // The fade-out falls from the volume the channel had when it began.
            const int32_t v = fade.level >= 255 ? 0 : fade.from * (255 - fade.level) / 255;
            // At level 63 a start of 200 gives 200 * 192 / 255 = 150. The division rounds down, so
            // a quiet channel can reach 0, and be stopped, before its time is up.
            if (v > 0) {
                SetVolume(fade.channel, v);
            } else {
                // Copied because StopChannel erases the entry that fade refers to.
                const int32_t channel = fade.channel;
                SetVolume(channel, 0);
                StopChannel(channel);  // removes this entry
                return;
            }
        }
    }
}

// Gives up sounds the engine has finished with, which returns their locks and makes the channels
// free for TakeFromGroup. Looping channels are left until something stops them.
void LxSoundEngine::ReleaseEnded()
{
    for (const std::vector<int32_t>& group : fGroups) {
        const std::vector<int32_t> order = group;  // StopChannel leaves the order alone; copy anyway
        for (int32_t channel : order)
            if (fHeld[channel].sound && !fHeld[channel].loop && !IsSounding(channel))
                StopChannel(channel);
    }
}

void LxSoundEngine::StopChannel(int32_t channel)
{
    if (channel < 0 || channel >= int32_t(fHeld.size()))
        return;
    auto fade = std::find_if(fFades.begin(), fFades.end(),
                             [channel](const LxSoundFade& f) { return f.channel == channel; });
    if (fade != fFades.end())
        fFades.erase(fade);
    PexaSoundChannel* c = fEngine->GetChannel(channel);
    if (c)
        c->Stop();  // also clears the engine channel's loop
    // The record is emptied before the unlock, so fHeld never points to a sound that its database
    // may already have let go. This happens even when the engine has no such channel.
    Held& held = fHeld[channel];
    PexaSound* sound = held.sound;
    held = Held{};
    if (sound && sound->GetObjectLockCount() > 0)
        sound->UnlockObject();
    // Back to full volume, or the next sound here would inherit the level a fade had reached.
    if (c)
        c->SetVolume(255);
}

// Without ambience the first group is skipped, and its sounds and fades carry on.
void LxSoundEngine::StopAll(bool includeAmbience)
{
    for (int32_t group = includeAmbience ? 0 : 1; group < int32_t(fGroups.size()); ++group) {
        const std::vector<int32_t> order = fGroups[group];
        for (int32_t channel : order)
            StopChannel(channel);
    }
}
