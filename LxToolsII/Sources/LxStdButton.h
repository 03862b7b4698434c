// A push button, check box or radio button drawn entirely by code: a bevelled face or a small
// glyph, and a label in a font. Element kind 7. It repaints itself when pressed, released or
// left, and (auto-redraw) at most once per redraw period.
#pragma once

#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "engine/Core/PexaAbstractButton.h"
#include "engine/Graphics/Core/PexaColor.h"

#include <cstdint>
#include <string>

class LxFont;

enum LxStdButtonStyle : int32_t {
    kLxPushButton = 0,
    kLxCheckBox = 1,
    kLxRadioButton = 2,
};

enum LxStdButtonDrawn : int32_t {
    kLxNotDrawn = 0,
    kLxDrawnPressed = 1,
    kLxDrawnReleased = 2,
};

class LxStdButton : public LxSurfaceElement, public PexaAbstractButton {
public:
    LxStdButton();
    ~LxStdButton() override;

    // Stores the label and redraws.
    void SetLabel(const std::string& label);
    const std::string& GetLabel() const { return fLabel; }
    void SetFont(LxFont* font) { fFont = font; }
    LxFont* GetFont() const { return fFont; }
    void SetStyle(int32_t style) { fStyle = style; }
    int32_t GetStyle() const { return fStyle; }
    // A push button's size; 0 takes the size from the label.
    void SetFixedButtonSize(int32_t width, int32_t height)
    {
        fFixedWidth = width;
        fFixedHeight = height;
    }
    int32_t GetDrawnState() const { return fDrawn; }

    // With a fixed element size or a painted picture, the canvas element's size; without a
    // font 0 x 0; otherwise from the font's height h and the label's width t: push button
    // (fixed width or t + 24, fixed height or h + 7), check box (space + t + 14, h + 2 when h
    // is 12 or more, else 14), radio button (space + t + 13, h + 2 when h is 11 or more, else 13).
    void GetSize(float& width, float& height) override;
    void Draw() override;
    using LxSurfaceElement::Draw;

    void MouseLeave() override;
    void MouseDown() override;
    void MouseUp() override;

    // The layer's click on the element: the two-state logic, then a repaint when the pressed
    // state is not the one drawn.
    void Picked(PexaPickRecord* record, bool buttonDown) override;
    // Pick results while tracking a push.
    void ListenToMessage(PexaMessageID id, void* data) override;

    void SetOn() override;
    void SetOff() override;

    PexaFloatColor textColour{0.26666668f, 0.26666668f, 0.26666668f, 1.0f};
    PexaFloatColor lightColour{0.93333334f, 0.93333334f, 0.93333334f, 1.0f};
    PexaFloatColor faceColour{0.8f, 0.8f, 0.8f, 1.0f};
    PexaFloatColor pressedFaceColour{0.6666667f, 0.6666667f, 0.6666667f, 1.0f};

private:
    void RepaintNow();

    std::string fLabel;
    int32_t fStyle = kLxPushButton;
    int32_t fFixedWidth = 0;
    int32_t fFixedHeight = 0;
    LxFont* fFont = nullptr;
    int32_t fDrawn = kLxNotDrawn;
};
