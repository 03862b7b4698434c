// The DirectInput engine: the Windows input engine (pointer, button, modifiers and the Windows
// keyboard) plus the mice and game controllers DirectInput reports, each a PexaDXInputDevice.
#pragma once

#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"
#include "platform/directx/DInput.h"

class PexaDXInputEngine : public PexaWinInputEngine {
public:
    // Creates DirectInput and lists the devices.
    explicit PexaDXInputEngine(PexaEngineOwner* owner);
    // Deletes the devices, then releases DirectInput.
    ~PexaDXInputEngine() override;

    // The Windows keyboard, then every attached mouse and game controller.
    void BuildDevices() override;

    IDirectInputA* GetDirectInput() const { return mDirectInput; }

private:
    static BOOL DeviceCallback(const DIDEVICEINSTANCEA* device, LPVOID context);

    IDirectInputA* mDirectInput = nullptr;
    HRESULT mEnumFailure = DI_OK;  // the first failure while listing devices
};
