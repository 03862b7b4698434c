/*
 * Supplies the defaults: messages are ignored and queries go unanswered.
 */
#include "engine/Core/PexaMessagePort.h"

void PexaMessagePort::ListenToMessage(PexaMessageID, void*) {}

bool PexaMessagePort::QueryMessage(PexaMessageID, void*, int32_t)
{
    return false;
}
