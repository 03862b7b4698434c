/*
 * Chooses a button's picture from its disabled, toggle and checked flags and the pointer events.
 * The handlers change the picture through Show, which falls back to the up picture, and also call
 * LxImage, even when disabled.
 */
#include "LxToolsII/Sources/LxButton.h"

#include "LxToolsII/Sources/LxPointerState.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

LxButton::LxButton()
{
    fKind = kLxElementButton;
}

LxButton::~LxButton()
{
    SetCanvas(nullptr);
    for (PexaCanvas*& canvas : fStates) {
        if (canvas)
            canvas->PexaDBObject::Unlock();
        canvas = nullptr;
    }
}

void LxButton::SetStateCanvas(PexaCanvas* canvas, int32_t state)
{
    if (state < 0 || state > 3)
        return;
    if (canvas)
        canvas->PexaDBObject::Lock();
    PexaCanvas* old = fStates[state];
    fStates[state] = canvas;
    // Shown before the old picture's lock is released, so the button has moved off it by then.
    if (state == fState)
        SetCanvas(canvas ? canvas : fStates[kLxButtonUp]);
    if (old)
        old->PexaDBObject::Unlock();
}

void LxButton::Show(int32_t state)
{
    fState = state;
    SetCanvas(fStates[state] ? fStates[state] : fStates[kLxButtonUp]);
}

void LxButton::SetChecked(bool checked)
{
    fChecked = checked;
    Refresh();
}

void LxButton::SetDisabled(bool disabled)
{
    fDisabled = disabled;
    Refresh();
}

void LxButton::Refresh()
{
    if (fDisabled)
        Show(kLxButtonDisabled);
    else if (LxPointerState::Get().hovered == this)
        Show(fChecked ? kLxButtonDown : kLxButtonRollOver);
    else
        Show(fChecked ? kLxButtonDown : kLxButtonUp);
}

void LxButton::MouseEnter()
{
    if (!fDisabled && !fChecked)
        Show(kLxButtonRollOver);
    LxImage::MouseEnter();
}

void LxButton::MouseLeave()
{
    // A checked button keeps its down picture when the pointer leaves.
    if (!fDisabled && !fChecked && fState != kLxButtonUp)
        Show(kLxButtonUp);
    LxImage::MouseLeave();
}

void LxButton::MouseDown()
{
    if (!fDisabled) {
        // A pressed toggle previews the state the click will give it; the flag itself changes only
        // in Click.
        if (fToggle)
            Show(fChecked ? kLxButtonUp : kLxButtonDown);
        else
            Show(kLxButtonDown);
    }
    LxImage::MouseDown();
}

void LxButton::Click()
{
    if (!fDisabled && fToggle)
        fChecked = !fChecked;
    LxImage::Click();
}

void LxButton::MouseUp()
{
    // The base runs first, so a flag changed during that call is already reflected in the picture
    // chosen below.
    LxImage::MouseUp();
    if (!fDisabled) {
        if (fToggle)
            Show(fChecked ? kLxButtonDown : kLxButtonUp);
        else
            Show(fChecked ? kLxButtonDown : kLxButtonRollOver);
    }
}
