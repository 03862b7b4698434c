// The Windows keyboard as an input device: its special keys, modifier keys and character
// keys, each read by polling its virtual key.
#pragma once

#include "engine/Engines/PexaInputDevice.h"
#include "engine/Engines/PexaInputElement.h"

class PexaWinKeyboard : public PexaInputDevice {
public:
    explicit PexaWinKeyboard(PexaInputEngine* engine);
    // Closes until the open count is 0.
    ~PexaWinKeyboard() override;

    // The first Open builds the element list; later ones return it.
    PexaInputElementList* Open() override;
    // The last balancing Close deletes the elements; a negative count is brought back to 0.
    void Close() override;
};

class PexaWinKeyboardElement : public PexaInputElement {
public:
    // Down while the element's virtual key is held (the "Command" modifier: either Windows key).
    bool ReadState(uint8_t& out) override;
};
