// Speaks a short voice when the pointer rests on an element: the pointer entering a registered
// element queues its voice on the delayed voice-over player, leaving or pressing it cancels the
// voice. Every other message it hears (the player's completion messages, the elements' other
// messages) goes on to its own listeners with the roll-over as data.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"

#include <cstdint>
#include <map>
#include <string>

class CCmnCtrlDelayVO;
class LxSprite;

struct RollOverVoice {
    std::string name;
    int32_t index = -1;
    int32_t message = 0;
};

class CCmnCtrlVORollOver : public PexaBroadcaster, public PexaListener {
public:
    static constexpr int32_t kRollOverDelay = 3000;  // ms

    // Listens to the delayed voice-over player.
    explicit CCmnCtrlVORollOver(int32_t delayMs);
    // Leaves the player and every element; queued and playing voices are left alone.
    ~CCmnCtrlVORollOver() override;

    // The element's voice (an earlier one of the element is replaced); the roll-over listens
    // to the element. The element is not owned.
    void Register(LxSprite* element, const std::string& name, int32_t index, int32_t message);

    void ListenToMessage(PexaMessageID id, void* data) override;

    static bool IsDisabledButton(LxSprite* element);

    const std::map<LxSprite*, RollOverVoice>& GetVoices() const { return fVoices; }

private:
    int32_t fDelay;
    std::map<LxSprite*, RollOverVoice> fVoices;
    CCmnCtrlDelayVO* fPlayer;
};
