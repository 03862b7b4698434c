/*
 * Gives the base device empty behaviour: opening it yields no element list.
 */
#include "engine/Engines/PexaInputDevice.h"

PexaInputElementList* PexaInputDevice::Open()
{
    return nullptr;
}

void PexaInputDevice::Close() {}
void PexaInputDevice::StartForceFeedback() {}
void PexaInputDevice::StopForceFeedback() {}
