/*
 * Opens a DirectInput device, lays out a compact state buffer for it and refreshes that buffer on
 * each periodic call. Open enumerates the device's objects into elements, gives each one an
 * offset, describes the same layout to DirectInput and then acquires the device; the elements
 * later read the buffer at those offsets. Opens are counted, and the Close that takes the count
 * from 1 to 0 tears everything down. Force feedback can start only while the DirectInput device
 * exists, and it is stopped before that device is released.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXFFEffectDef.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputElement.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputEngine.h"

#include <algorithm>

namespace {

struct AxisKind {
    const GUID* guid;
    int32_t axisCode;
};
// A slider has code 0, the same as an object that is no axis, so the code alone does not identify
// an axis.
const AxisKind kAxes[] = {{&GUID_XAxis, 1},  {&GUID_YAxis, 2},  {&GUID_ZAxis, 3}, {&GUID_RxAxis, 4},
                          {&GUID_RyAxis, 5}, {&GUID_RzAxis, 6}, {&GUID_Slider, 0}};

// Gives null when there is no engine or its owner is not a PexaWinWindow.
HWND OwnerWindow(PexaInputEngine* engine)
{
    auto* window = engine ? dynamic_cast<PexaWinWindow*>(engine->GetEngineOwner()) : nullptr;
    return window ? window->GetHandle() : nullptr;
}

}  // namespace

PexaDXInputDevice::PexaDXInputDevice(PexaInputEngine* engine, const GUID& identifier)
    : PexaInputDevice(engine), mIdentifier(identifier)
{
}

// Force feedback stops before ReleaseOpened because switching auto-centring back on needs mDevice.
PexaDXInputDevice::~PexaDXInputDevice()
{
    while (openCount > 0)
        Close();
    // A device opened after an unbalanced Close has a count of 0 while open.
    StopForceFeedback();
    ReleaseOpened();
}

// DirectInput creates the first interface version, which is then asked for version 2. The first
// reference is released whether or not that succeeds, since a successful query holds a reference
// of its own.
IDirectInputDevice2A* PexaDXInputDevice::CreateDirectInputDevice(IDirectInputA* directInput, const GUID& identifier, HRESULT& result)
{
    IDirectInputDeviceA* first = nullptr;
    result = directInput ? directInput->CreateDevice(identifier, &first, nullptr) : DIERR_GENERIC;
    if (FAILED(result) || !first)
        return nullptr;
    void* second = nullptr;
    result = first->QueryInterface(IID_IDirectInputDevice2A, &second);
    first->Release();
    return SUCCEEDED(result) ? static_cast<IDirectInputDevice2A*>(second) : nullptr;
}

BOOL PexaDXInputDevice::ObjectCallback(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context)
{
    auto* device = static_cast<PexaDXInputDevice*>(context);
    int32_t kind = -1;
    int32_t axisCode = 0;
    for (const AxisKind& a : kAxes) {
        if (object->guidType == *a.guid) {
            // A mouse axis that reports itself as both absolute and relative counts as relative,
            // matching the relative axis mode Open sets for mice.
            const bool relativeMouseAxis = device->kind == kPexaDeviceMouse && (object->dwType & DIDFT_RELAXIS);
            kind = (object->dwType & DIDFT_ABSAXIS) && !relativeMouseAxis ? kPexaElementAbsoluteAxis : kPexaElementRelativeAxis;
            axisCode = a.axisCode;
        }
    }
    if (object->guidType == GUID_Button)
        kind = kPexaElementButton;
    else if (object->guidType == GUID_POV)
        kind = kPexaElementHat;
    // Objects with an unlisted GUID get no element and so take no room in the state.
    if (kind < 0)
        return DIENUM_CONTINUE;
    auto* e = new PexaDXInputElement();
    e->kind = kind;
    e->axisCode = axisCode;
    e->objectType = object->guidType;
    // The object's instance number sits above the low type byte of dwType. Open shifts it back up
    // to name the same object in the data format: 0x0304 gives 3 here.
    e->virtualKey = static_cast<uint8_t>(object->dwType >> 8);
    e->usagePage = object->wUsagePage;
    e->usage = object->wUsage;
    e->name = object->tszName;
    e->device = device;
    device->elements->push_back(e);
    return DIENUM_CONTINUE;
}

PexaInputElementList* PexaDXInputDevice::Open()
{
    ++openCount;
    if (openCount > 1 && elements)
        return elements;
    elements = new PexaInputElementList();
    auto* dxEngine = static_cast<PexaDXInputEngine*>(engine);
    HRESULT hr;
    mDevice = CreateDirectInputDevice(dxEngine->GetDirectInput(), mIdentifier, hr);
    // ReleaseOpened also resets the open count, so a caller must not balance a failed Open with a
    // Close.
    if (!mDevice) {
        ReleaseOpened();
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }
    // DirectInput grants force feedback only to an exclusive owner. Background access keeps the
    // device readable while the window is not in front.
    hr = mDevice->SetCooperativeLevel(OwnerWindow(engine), DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    if (SUCCEEDED(hr))
        hr = mDevice->EnumObjects(ObjectCallback, this, DIDFT_ALL);
    if (FAILED(hr)) {
        ReleaseOpened();
        PEXA_THROW_OS(kPexaErrOSError, hr);
    }

    // The state: every axis and hat as four bytes, then every button as one byte.
    uint32_t s = 0;
    // Four-byte values come first so that each starts on a multiple of 4, as DirectInput requires;
    // the one-byte buttons can follow at any offset.
    mObjectFormats.clear();
    for (PexaInputElement* e : *elements) {
        if (e->kind == kPexaElementButton)
            continue;
        auto* dx = static_cast<PexaDXInputElement*>(e);
        dx->dataOffset = s;
        const DWORD type = (static_cast<DWORD>(dx->virtualKey) << 8) | (dx->kind == kPexaElementHat ? DIDFT_POV : DIDFT_AXIS);
        mObjectFormats.push_back({nullptr, s, type, 0});
        s += 4;
    }
    for (PexaInputElement* e : *elements) {
        if (e->kind != kPexaElementButton)
            continue;
        auto* dx = static_cast<PexaDXInputElement*>(e);
        dx->dataOffset = s;
        mObjectFormats.push_back({nullptr, s, (static_cast<DWORD>(dx->virtualKey) << 8) | DIDFT_BUTTON, 0});
        s += 1;
    }
    // DirectInput wants a state size that is a multiple of 4. Two axes, a hat and ten buttons end
    // at 22, which gives 24; an end of exactly 12 gives 16, so there is always spare room and
    // never a size of 0.
    mStateSize = (s & ~3u) + 4;
    mState.assign(mStateSize, 0);

    // The format points into mObjectFormats, so it is filled in only after the last push_back,
    // which could have moved the array.
    mFormat = {24, 16, 0, mStateSize, static_cast<DWORD>(mObjectFormats.size()), mObjectFormats.data()};
    mDevice->SetDataFormat(&mFormat);

    // The data format and the axis mode must be set before Acquire; DirectInput refuses to change
    // either on an acquired device.
    DIPROPDWORD mode{{20, 16, 0, DIPH_DEVICE}, kind == kPexaDeviceMouse ? DIPROPAXISMODE_REL : DIPROPAXISMODE_ABS};
    mDevice->SetProperty(DIPROP_AXISMODE, &mode.diph);

    for (PexaInputElement* e : *elements) {
        if (e->kind != kPexaElementAbsoluteAxis)
            continue;
        auto* dx = static_cast<PexaDXInputElement*>(e);
        // The axis is named by its offset in the state, which DirectInput can resolve only once
        // the data format is set.
        DIPROPRANGE range{{24, 16, dx->dataOffset, DIPH_BYOFFSET}, 0, 0};
        mDevice->GetProperty(DIPROP_RANGE, &range.diph);
        dx->minimum = static_cast<float>(range.lMin);
        dx->maximum = static_cast<float>(range.lMax);
        dx->halfRange = (dx->maximum - dx->minimum) * 0.5f;
    }
    mDevice->Acquire();
    return elements;
}

// Copes with a half-finished Open, since each part is checked before it is freed. Element pointers
// handed out by Open are dead afterwards.
void PexaDXInputDevice::ReleaseOpened()
{
    if (elements) {
        for (PexaInputElement* e : *elements)
            delete e;
        delete elements;
        elements = nullptr;
    }
    if (mDevice) {
        mDevice->Unacquire();
        mDevice->Release();
        mDevice = nullptr;
    }
    mObjectFormats.clear();
    mState.clear();
    mStateSize = 0;
    openCount = 0;
}

void PexaDXInputDevice::Close()
{
    if (openCount < 0) {
        openCount = 0;
        return;
    }
    const int32_t was = openCount;
    --openCount;
    // Only the step from 1 to 0 releases anything. With a count of 3, two calls merely lower it
    // and the third tears down.
    if (was != 1)
        return;
    StopForceFeedback();
    ReleaseOpened();
}

void PexaDXInputDevice::DoPeriodical()
{
    if (!mDevice || mState.empty())
        return;
    mDevice->Poll();
    const HRESULT hr = mDevice->GetDeviceState(mStateSize, mState.data());
    if (FAILED(hr)) {
        // Without this, a button held when the device was lost would stay pressed.
        std::fill(mState.begin(), mState.end(), 0);
        // Acquiring here only helps the next call; this pass keeps the zeroed state. It also
        // brings the device back after force feedback has unacquired it.
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED)
            mDevice->Acquire();
    }
}

// Needs a non-null mDevice. Both callers unacquire the device first and leave it to DoPeriodical
// to acquire it again.
void PexaDXInputDevice::SetAutocenter(DWORD value)
{
    DIPROPDWORD autocenter{{20, 16, 0, DIPH_DEVICE}, value};
    mDevice->SetProperty(DIPROP_AUTOCENTER, &autocenter.diph);
}

BOOL PexaDXInputDevice::EffectCallback(const DIEFFECTINFOA* effect, LPVOID context)
{
    auto* device = static_cast<PexaDXInputDevice*>(context);
    if (PexaDXFFEffectDef* d = PexaDXFFEffectDef::FromInfo(device, *effect))
        device->mEffectDefs->push_back(d);
    return DIENUM_CONTINUE;
}

void PexaDXInputDevice::StartForceFeedback()
{
    if (!mDevice)
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__, "Force feedback started on unlocked HID");
    // A second start rebuilds the list instead of adding to it. The new list must exist before
    // EnumEffects, whose callback appends to it.
    StopForceFeedback();
    mEffectDefs = new std::vector<PexaFFEffectDef*>();
    mDevice->EnumEffects(EffectCallback, this, DIEFT_ALL);
    mDevice->Unacquire();
    SetAutocenter(DIPROPAUTOCENTER_OFF);
}

void PexaDXInputDevice::StopForceFeedback()
{
    // Lets Close and the destructor call this whether or not force feedback was started.
    if (!mEffectDefs)
        return;
    for (PexaFFEffectDef* d : *mEffectDefs)
        delete d;
    delete mEffectDefs;
    mEffectDefs = nullptr;
    if (mDevice) {
        mDevice->Unacquire();
        SetAutocenter(DIPROPAUTOCENTER_ON);
    }
}
