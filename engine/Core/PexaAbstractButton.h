// The press, toggle and radio logic of a button, apart from its looks. A deriving element
// calls Click from its pick hook and Track for each pick result while the button is held.
#pragma once

#include "engine/Core/PexaBroadcaster.h"

#include <cstdint>

class PexaListener;

class PexaAbstractButton : public PexaBroadcaster {
public:
    PexaAbstractButton() = default;
    ~PexaAbstractButton() override = default;

    // In toggle mode set / clear the pressed state; otherwise nothing.
    virtual void SetOn();
    virtual void SetOff();
    // A click on the button (only a button-down counts). Toggle mode: a button of a radio group
    // (the group broadcaster has listeners) becomes or stays pressed, any other flips; push mode:
    // an unpressed button becomes pressed and the owner starts hearing the tracker's pick
    // results. Returns the pressed state before the click.
    virtual bool Click(void* hit, bool buttonDown, PexaBroadcaster* tracker, PexaListener* owner);
    // One pick result while tracking: pressed while the pointer is over the owner; when the
    // mouse button is no longer down the owner stops tracking and the button is released.
    virtual void Track(bool overOwner, bool buttonStillDown, PexaBroadcaster* tracker, PexaListener* owner);

    bool IsPressed() const { return mPressed; }
    bool IsToggle() const { return mToggle; }
    void SetToggle(bool toggle) { mToggle = toggle; }
    // Radio group: the buttons of a group listen to each other's group broadcaster.
    PexaBroadcaster& GetGroupBroadcaster() { return mGroup; }

protected:
    bool mPressed = false;
    bool mToggle = false;
    int32_t mReserved1 = 0;  // for the deriving class
    int32_t mReserved2 = 0;
    PexaBroadcaster mGroup;
    void* mOwner = this;
};
