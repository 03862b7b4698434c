// Passes the engine's key messages on as toolkit messages: -104 becomes 3100 (key down) and
// -105 becomes 3110 (key up), with the engine's key event (PexaEvent*) as data. The event
// source delivers keys here only while no key target (a focused text field) takes them.
// Screens listen to this broadcaster to get keys.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"

class LxKeyboardEvents : public PexaListener, public PexaBroadcaster {
public:
    // Listens to the event source's key broadcaster.
    explicit LxKeyboardEvents(PexaBroadcaster* keyEvents);
    // Stops listening and drops its own listeners.
    ~LxKeyboardEvents() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
};
