/*
 * Owns the DirectInput object and fills the engine's device list from it. The constructor creates
 * DirectInput and then builds the list, with DeviceCallback judging one reported device at a time.
 * The devices create their own DirectInput interfaces from this object when opened, so they are
 * deleted before it is released.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXInputEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"

namespace {

// The engine's device kind of a DirectInput device type; -1 for types it does not list.
int32_t DeviceKind(DWORD devType)
{
    // The low byte holds the type and the next byte the subtype, which is consulted for joysticks
    // only. An unlisted joystick subtype still counts as a plain joystick.
    switch (devType & 0xFF) {
    case DIDEVTYPE_MOUSE:
        return kPexaDeviceMouse;
    case DIDEVTYPE_JOYSTICK:
        switch ((devType >> 8) & 0xFF) {
        case DIDEVTYPEJOYSTICK_RUDDER: return kPexaDeviceRudder;
        case DIDEVTYPEJOYSTICK_WHEEL: return kPexaDeviceWheel;
        case DIDEVTYPEJOYSTICK_HEADTRACKER: return kPexaDeviceHeadTracker;
        default: return kPexaDeviceJoystick;
        }
    default:
        return -1;
    }
}

}  // namespace

PexaDXInputEngine::PexaDXInputEngine(PexaEngineOwner* owner) : PexaWinInputEngine(owner, true, kPexaEngineDirectX)
{
    // Made for the program as a whole; like the engine's window class, without an instance handle.
    const HRESULT hr = DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &mDirectInput, nullptr);
    if (FAILED(hr)) {
        mDirectInput = nullptr;
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    // A constructor that throws never reaches its destructor, so the devices and DirectInput are
    // released here.
    try {
        BuildDevices();
    } catch (...) {
        DeleteDevices();
        mDirectInput->Release();
        mDirectInput = nullptr;
        throw;
    }
}

PexaDXInputEngine::~PexaDXInputEngine()
{
    DeleteDevices();
    if (mDirectInput)
        mDirectInput->Release();
}

// The DirectInput device made here serves only to ask for the capabilities and is released at
// once; Open makes its own later.
BOOL PexaDXInputEngine::DeviceCallback(const DIDEVICEINSTANCEA* info, LPVOID context)
{
    auto* engine = static_cast<PexaDXInputEngine*>(context);
    const int32_t kind = DeviceKind(info->dwDevType);
    auto* device = new PexaDXInputDevice(engine, info->guidInstance);
    device->name = info->tszProductName;
    device->typeName = info->tszInstanceName;
    device->usagePage = info->wUsagePage;
    device->usage = info->wUsage;
    if (kind < 0) {
        delete device;
        return DIENUM_CONTINUE;
    }
    device->kind = kind;

    HRESULT hr;
    IDirectInputDevice2A* di = PexaDXInputDevice::CreateDirectInputDevice(engine->mDirectInput, info->guidInstance, hr);
    if (di) {
        DIDEVCAPS caps{};
        // DirectInput reads dwSize to learn which form of the structure it is given, so it must be
        // set before the call.
        caps.dwSize = 44;
        hr = di->GetCapabilities(&caps);
        if (SUCCEEDED(hr))
            device->forceFeedback = (caps.dwFlags & DIDC_FORCEFEEDBACK) ? 1 : 0;
        di->Release();
    }
    // One device that cannot be created or queried ends the whole enumeration. The result travels
    // in mEnumFailure, and BuildDevices throws it once EnumDevices has returned.
    if (!di || FAILED(hr)) {
        delete device;
        engine->mEnumFailure = hr;
        return DIENUM_STOP;
    }
    engine->mDevices.push_back(device);
    return DIENUM_CONTINUE;
}

void PexaDXInputEngine::BuildDevices()
{
    // The base class adds its devices first, so they precede the DirectInput ones in the list.
    PexaWinInputEngine::BuildDevices();
    mEnumFailure = DI_OK;
    mDirectInput->EnumDevices(0, DeviceCallback, this, DIEDFL_ATTACHEDONLY);
    if (FAILED(mEnumFailure))
        PEXA_THROW_OS(kPexaErrOSError, mEnumFailure);
}
