// The princess's voice on the mirror: a voice-over player for her lines. A line may lock the
// buttons (the inhibitor answers true) until its end message arrives or the talk is stopped;
// while locked, new lines are dropped.
#pragma once

#include "LxToolsII/Sources/LxVoiceOver.h"
#include "engine/Core/PexaListener.h"
#include "game/hub/mirror/CMirrorInhibiteur.h"

#include <cstdint>
#include <string>

class LxPXTDatabase;

class CMirrorPrincessTalk : public PexaListener, public LxVoiceOver, public CMirrorInhibiteur {
public:
    // No lock, no line yet; it listens to its own voice-over.
    CMirrorPrincessTalk();
    ~CMirrorPrincessTalk() override;

    // Nothing while a lock is held. Plays the named line on the voice group (the line playing
    // is cut first); with lock and a non-zero end message that message becomes the lock.
    void Talk(const std::string& name, LxPXTDatabase* resources, int16_t entryIndex, int32_t endMessage, bool lock);
    // Clears the lock and cuts the line (its end message is broadcast when not 0).
    void StopTalk();
    // The last line of Talk again, with no end message; the lock is neither read nor set.
    void Repeat();

    // The end message of the locking line clears the lock.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool IsInhibited() override { return fInputLock != 0; }

    int32_t GetInputLock() const { return fInputLock; }
    const std::string& GetLastVoice() const { return fLastVoice; }

private:
    int32_t fUnused = 0;
    int32_t fInputLock = 0;
    std::string fLastVoice;
    LxPXTDatabase* fLastResources = nullptr;
    int16_t fLastEntry = -1;
};
