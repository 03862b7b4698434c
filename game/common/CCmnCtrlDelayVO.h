// The game's one delayed voice-over player: screens queue a voice by name with a delay, the
// message to send when it has ended and whether a later voice may cut it; the player serves the
// queue in order of due time on one voice channel. It lives from its first use to program exit.
//
// Queued voices are served from the earliest due time; a voice queued again under the same name
// replaces the waiting one and takes the place its own due time gives it. A voice that cannot be
// played (not found, no sound engine) ends at once: its completion message is sent and the
// queue goes on.
#pragma once

#include "LxToolsII/Sources/LxVoiceOver.h"
#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LxPXTDatabase;

struct DelayedVoice {
    uint32_t due = 0;        // ms on the player's clock
    std::string name;        // after the name filter
    int32_t message = 0;     // broadcast when the voice has ended; 0 = none
    int32_t index = -1;      // resource-database entry (-1: every entry)
    bool interruptible = true;
};

class CCmnCtrlDelayVO : public PexaBroadcaster, public PexaPeriodical, public PexaListener {
public:
    static constexpr int32_t kVoiceEnded = 7000;     // what the player's voice reports at an end
    static constexpr int32_t kStandardDelay = 1500;  // ms

    // The player, made by the first call.
    static CCmnCtrlDelayVO* Instance();
    // The player if it has been made, else none.
    static CCmnCtrlDelayVO* Existing();
    // Deletes the player when it exists (the program's exit step).
    static void DestroyInstance();

    // Queues the voice to be due after delayMs; an entry of the same name waiting already is
    // replaced.
    void Queue(const std::string& name, int32_t index, int32_t message, bool interruptible, int32_t delayMs);
    // Stops the voice of that name when it plays (its completion message is sent), else drops a
    // waiting entry of that name (nothing is sent).
    void Cancel(const std::string& name);
    // Stops the playing voice when it may be cut, then drops every waiting entry.
    void Clear();

    std::string GetCurrentName() const { return fCurrentName; }
    bool IsPlaying() const { return fPlaying; }
    // The waiting entries, latest due first (the next one is the last).
    const std::vector<std::unique_ptr<DelayedVoice>>& GetQueue() const { return fQueue; }
    uint32_t GetClock() const { return fClock.Elapsed(); }

    void DoPeriodical() override;
    // The end of a voice, from the player's own voice.
    void ListenToMessage(PexaMessageID id, void* data) override;

    LxPXTDatabase* resourceList = nullptr;  // none: the application's list
    bool voiceEnded = false;
    std::function<void(std::string&)> nameFilter;

private:
    CCmnCtrlDelayVO();
    ~CCmnCtrlDelayVO() override;

    std::string Filtered(const std::string& name) const;
    void UpdateNextDue();
    void StopPlaying();

    static inline CCmnCtrlDelayVO* sInstance = nullptr;

    Stopwatch fClock;
    uint32_t fNextDue = 0xFFFFFFFFu;
    std::string fCurrentName;
    int32_t fCurrentMessage = 0;
    bool fCurrentInterruptible = true;
    std::vector<std::unique_ptr<DelayedVoice>> fQueue;
    bool fPlaying = false;
    LxVoiceOver fVoice;
};
