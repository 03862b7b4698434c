// An image button with a picture per state (0 up, 1 down, 2 roll-over, 3 disabled) that
// switches between them as the pointer moves over it, presses and releases it. A toggle
// button flips its checked flag on every click and shows it on release; a checked button
// shows its down picture. A disabled button shows its disabled picture and still broadcasts
// every pointer message. A state without a picture shows the up picture.
#pragma once

#include "LxToolsII/Sources/LxImage.h"

#include <array>
#include <cstdint>

class PexaCanvas;

enum LxButtonState : int32_t {
    kLxButtonUp = 0,
    kLxButtonDown = 1,
    kLxButtonRollOver = 2,
    kLxButtonDisabled = 3,
};

class LxButton : public LxImage {
public:
    LxButton();
    // Releases the four state pictures.
    ~LxButton() override;

    // Keeps the picture for the state (one lock on it, the old one's released) and shows it
    // when that state is current.
    void SetStateCanvas(PexaCanvas* canvas, int32_t state);
    void SetChecked(bool checked);
    void SetDisabled(bool disabled);
    // Shows the state the flags and the pointer call for: disabled 3; hovered 1 when checked,
    // else 2; otherwise 1 when checked, else 0.
    void Refresh();

    void MouseLeave() override;
    void MouseEnter() override;
    void MouseDown() override;
    void MouseUp() override;
    void Click() override;

    PexaCanvas* GetStateCanvas(int32_t state) const { return fStates[state]; }
    int32_t GetState() const { return fState; }
    bool IsDisabled() const { return fDisabled; }
    bool IsToggle() const { return fToggle; }
    void SetToggle(bool toggle) { fToggle = toggle; }
    bool IsChecked() const { return fChecked; }

private:
    // Makes the state current and shows its picture (the up picture when it has none).
    void Show(int32_t state);

    std::array<PexaCanvas*, 4> fStates{};
    int32_t fState = kLxButtonUp;
    bool fDisabled = false;
    bool fToggle = false;
    bool fChecked = false;
};
