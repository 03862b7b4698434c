// An element of a DirectInput device: an axis, a button or a point-of-view hat, read from the
// device state its device polls once per pass.
#pragma once

#include "engine/Engines/PexaInputElement.h"
#include "platform/directx/DInput.h"

#include <cstdint>

class PexaDXInputDevice;

class PexaDXInputElement : public PexaInputElement {
public:
    // A button: 1 while pressed, else 0 (also the answer); other kinds write nothing and
    // answer false.
    bool ReadState(uint8_t& out) override;
    // An absolute axis: -1 to 1 over its range; a relative axis: its change; both with y up. A
    // hat: its angle in degrees, or -1 when centred. A button: 1 or 0. Answers false (and
    // writes nothing) for any other kind.
    virtual bool ReadState(float& out);

    GUID objectType{};
    uint32_t dataOffset = 0;  // its place in the device state
    float minimum = 0.0f;
    float maximum = 0.0f;
    float halfRange = 0.0f;

private:
    // The element's bytes in its device's state, or none while the device has no state.
    const uint8_t* Data(uint32_t size) const;
};
