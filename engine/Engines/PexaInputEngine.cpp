/*
 * Owns the input devices and answers pointer queries with neutral values, to which the pointer
 * offset is added.
 */
#include "engine/Engines/PexaInputEngine.h"

#include "engine/Engines/PexaInputDevice.h"

PexaInputEngine::PexaInputEngine(int32_t engineID, PexaEngineOwner* owner)
    : PexaEngine(engineID, owner)
{
}

PexaInputEngine::~PexaInputEngine()
{
    DeleteDevices();
}

void PexaInputEngine::DeleteDevices()
{
    for (PexaInputDevice* d : mDevices)
        delete d;
    mDevices.clear();
}

bool PexaInputEngine::IsMouseButtonDown()
{
    return false;
}

void PexaInputEngine::GetMousePosition(int16_t& x, int16_t& y)
{
    // A virtual call, so a derived engine need supply only the raw position. With the base's (0,
    // 0) and an offset of (5, -3) the result is (5, -3).
    GetRawMousePosition(x, y);
    x = static_cast<int16_t>(x + mOffsetX);
    y = static_cast<int16_t>(y + mOffsetY);
}

uint16_t PexaInputEngine::GetModifiers()
{
    return 0;
}

void PexaInputEngine::GetRawMousePosition(int16_t& x, int16_t& y)
{
    x = 0;
    y = 0;
}
