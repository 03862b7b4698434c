// Base of the input engines: the pointer and the mouse button by polling, and the input
// devices found. Keys and clicks as events come from the event source, not from here.
#pragma once

#include "engine/Engines/PexaEngine.h"

#include <cstdint>
#include <vector>

class PexaInputDevice;

class PexaInputEngine : public PexaEngine {
public:
    PexaInputEngine(int32_t engineID, PexaEngineOwner* owner);
    // Deletes the devices in list order.
    ~PexaInputEngine() override;

    virtual bool IsMouseButtonDown();
    // The raw position plus the pointer offset.
    virtual void GetMousePosition(int16_t& x, int16_t& y);
    virtual uint16_t GetModifiers();
    virtual void GetRawMousePosition(int16_t& x, int16_t& y);

    void SetPointerOffset(int16_t x, int16_t y)
    {
        mOffsetX = x;
        mOffsetY = y;
    }
    const std::vector<PexaInputDevice*>& GetDevices() const { return mDevices; }
    int32_t CountDevices() const { return static_cast<int32_t>(mDevices.size()); }

protected:
    void DeleteDevices();

    int16_t mOffsetX = 0;
    int16_t mOffsetY = 0;
    std::vector<PexaInputDevice*> mDevices;  // owned
};
