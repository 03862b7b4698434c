// Test interface of the DirectInput stand-in: what a device was told, live objects, and a
// switch that makes DirectInputCreateA fail.
#pragma once

#include "platform/directx/DInput.h"

namespace DInputTest {

struct DeviceState {
    bool acquired = false;
    int acquireCalls = 0;  // every Acquire call, whatever it answered
    int polls = 0;
    DWORD cooperativeLevel = 0;
    HWND window = nullptr;
    bool dataFormatSet = false;
    DWORD dataSize = 0;
    DWORD axisMode = DIPROPAXISMODE_ABS;
    DWORD autocenter = DIPROPAUTOCENTER_ON;
    bool forceFeedback = false;  // SDL opened the controller as a haptic device
};
// False when device is not one of ours.
bool GetState(IDirectInputDeviceA* device, DeviceState* state);

// DirectInput objects, devices and effects not yet released.
int LiveObjects();

// DirectInputCreateA answers DIERR_GENERIC while set.
void FailCreate(bool fail);

}  // namespace DInputTest
