/*
 * Subscribes to the key source, if there is one, and rebroadcasts key-down and key-up with the
 * data pointer unchanged; other messages are dropped.
 */
#include "LxToolsII/Sources/LxKeyboardEvents.h"

#include "LxToolsII/Sources/LxMessages.h"

LxKeyboardEvents::LxKeyboardEvents(PexaBroadcaster* keyEvents)
{
    if (keyEvents)
        keyEvents->AddListener(this);
}

LxKeyboardEvents::~LxKeyboardEvents()
{
    DetachAll();
}

void LxKeyboardEvents::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == PexaMsgKeyDown)
        BroadcastMessage(LxMsgKeyDown, data);
    else if (id == PexaMsgKeyUp)
        BroadcastMessage(LxMsgKeyUp, data);
}
