// The Windows input engine: polls the pointer and keys with GetCursorPos and GetAsyncKeyState,
// and offers one device, the Windows keyboard.
#pragma once

#include "engine/Engines/PexaInputEngine.h"

class PexaWinInputEngine : public PexaInputEngine {
public:
    // Unless noDevices, builds the keyboard device.
    PexaWinInputEngine(PexaEngineOwner* owner, bool noDevices = false, int32_t engineID = kPexaEngineWindows);

    bool IsMouseButtonDown() override;
    uint16_t GetModifiers() override;
    // The pointer's screen position, cut to 16 bits.
    void GetRawMousePosition(int16_t& x, int16_t& y) override;
    virtual void BuildDevices();
};
