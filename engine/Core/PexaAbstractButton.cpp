/*
 * Settles a toggle button's state within the click, while a push button's click opens a tracking
 * phase that ends in Track once the mouse button is up.
 */
#include "engine/Core/PexaAbstractButton.h"

#include "engine/Core/PexaListener.h"

void PexaAbstractButton::SetOn()
{
    if (mToggle)
        mPressed = true;
}

void PexaAbstractButton::SetOff()
{
    if (mToggle)
        mPressed = false;
}

bool PexaAbstractButton::Click(void*, bool buttonDown, PexaBroadcaster* tracker, PexaListener* owner)
{
    const bool before = mPressed;
    if (!buttonDown)
        return before;
    if (mToggle) {
        mPressed = mGroup.CountListeners() > 0 ? true : !mPressed;
        return before;
    }
    // Without this return a repeated button-down would add the owner again, and it would hear each
    // pick result twice.
    if (mPressed)
        return before;
    mPressed = true;
    if (tracker && owner)
        tracker->AddListener(owner);
    return before;
}

void PexaAbstractButton::Track(bool overOwner, bool buttonStillDown, PexaBroadcaster* tracker, PexaListener* owner)
{
    mPressed = overOwner;
    if (buttonStillDown)
        return;
    if (tracker && owner)
        tracker->RemoveListener(owner);
    mPressed = false;
}
