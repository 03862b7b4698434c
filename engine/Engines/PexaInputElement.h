// One readable part of an input device: a key, an axis, a button or a hat.
#pragma once

#include <cstdint>
#include <string>

class PexaInputDevice;

enum PexaInputElementKind : int32_t {
    kPexaElementButton = 0,
    kPexaElementAbsoluteAxis = 1,
    kPexaElementRelativeAxis = 3,
    kPexaElementCharacterKey = 5,
    kPexaElementSpecialKey = 6,
    kPexaElementModifierKey = 7,
    kPexaElementHat = 8,
    kPexaElementBase = 9,
};

class PexaInputElement {
public:
    PexaInputElement() = default;
    PexaInputElement(const PexaInputElement&) = delete;
    PexaInputElement& operator=(const PexaInputElement&) = delete;
    virtual ~PexaInputElement() = default;

    // Reads the element's state now into `out`; the base reads nothing and answers false.
    virtual bool ReadState(uint8_t& out);

    int32_t kind = kPexaElementBase;
    int32_t usagePage = 0;
    uint16_t usage = 0;
    std::string name;
    int32_t axisCode = 0;
    int32_t code = 0;  // keyboard: the engine key code, the modifier flag or the character
    PexaInputDevice* device = nullptr;
    PexaInputElement* alias = this;  // the first element of the device for the same virtual key
    uint8_t virtualKey = 0;
};
