/*
 * Decodes one element's value from the raw state buffer its device maintains. Both ReadState forms
 * go through Data, which checks the bounds, and missing data reads as 0.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXInputElement.h"

#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"

#include <cstring>

const uint8_t* PexaDXInputElement::Data(uint32_t size) const
{
    auto* owner = static_cast<const PexaDXInputDevice*>(device);
    // Testing the size first keeps the unsigned subtraction from wrapping. With a state of 24
    // bytes and a size of 4, offset 20 passes and 21 does not.
    if (!owner || owner->GetStateSize() < size || dataOffset > owner->GetStateSize() - size)
        return nullptr;
    return owner->GetState() + dataOffset;
}

bool PexaDXInputElement::ReadState(uint8_t& out)
{
    if (kind != kPexaElementButton)
        return false;
    // DirectInput sets the high bit of a button's byte while it is pressed.
    const uint8_t* p = Data(1);
    out = p && (*p & 0x80) ? 1 : 0;
    return out != 0;
}

bool PexaDXInputElement::ReadState(float& out)
{
    if (kind == kPexaElementButton) {
        uint8_t b = 0;
        ReadState(b);
        out = b;
        return true;
    }
    if (kind != kPexaElementAbsoluteAxis && kind != kPexaElementRelativeAxis && kind != kPexaElementHat)
        return false;
    const uint8_t* p = Data(4);
    int32_t value = 0;
    if (p)
        std::memcpy(&value, p, 4);
    switch (kind) {
    case kPexaElementAbsoluteAxis:
        out = 2.0f * (static_cast<float>(value) - halfRange) / maximum;
        if (axisCode == 2)
            out = -out;
        break;
    case kPexaElementRelativeAxis:
        out = static_cast<float>(value);
        if (axisCode == 2)
            out = -out;
        break;
    default:
        // DirectInput reports hats in hundredths of a degree, so 9000 becomes 90, and a low word
        // of 0xFFFF means centred.
        out = (value & 0xFFFF) == 0xFFFF ? -1.0f : static_cast<float>(value) * 0.01f;
        break;
    }
    return true;
}
