// A mouse or game controller that DirectInput reports. While open it holds the DirectInput
// device, acquired exclusively, and a device state that it polls once per main-loop pass; its
// elements read that state. Between StartForceFeedback and StopForceFeedback it lists the
// force-feedback effects its driver offers.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Engines/PexaInputDevice.h"
#include "platform/directx/DInput.h"

#include <cstdint>
#include <string>
#include <vector>

class PexaDXFFEffectDef;
class PexaFFEffectDef;

class PexaDXInputDevice : public PexaInputDevice, public PexaPeriodical {
public:
    PexaDXInputDevice(PexaInputEngine* engine, const GUID& identifier);
    // Closes until the open count is 0.
    ~PexaDXInputDevice() override;

    // The first Open creates and acquires the DirectInput device and builds the elements and
    // the state; later ones return the same list. A failed first Open leaves the device closed.
    PexaInputElementList* Open() override;
    // The last balancing Close stops force feedback and releases everything Open made; a
    // negative count is brought back to 0.
    void Close() override;
    // Lists the driver's effects (the device must be open) and turns auto-centring off.
    void StartForceFeedback() override;
    // Deletes the effect definitions with their effects and turns auto-centring back on.
    void StopForceFeedback() override;
    // Polls the device and reads its state; a failed read zeroes the state, and a lost device
    // is acquired again.
    void DoPeriodical() override;

    const GUID& GetIdentifier() const { return mIdentifier; }
    IDirectInputDevice2A* GetDirectInputDevice() const { return mDevice; }
    uint32_t GetStateSize() const { return mStateSize; }
    const uint8_t* GetState() const { return mState.data(); }
    // None outside StartForceFeedback .. StopForceFeedback.
    const std::vector<PexaFFEffectDef*>* GetEffectDefs() const { return mEffectDefs; }

    // Creates the DirectInput device of an identifier as Device2; none on failure, with its
    // result in `result`.
    static IDirectInputDevice2A* CreateDirectInputDevice(IDirectInputA* directInput, const GUID& identifier, HRESULT& result);

private:
    static BOOL ObjectCallback(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context);
    static BOOL EffectCallback(const DIEFFECTINFOA* effect, LPVOID context);
    void ReleaseOpened();
    void SetAutocenter(DWORD value);

    std::vector<PexaFFEffectDef*>* mEffectDefs = nullptr;  // owned
    GUID mIdentifier;
    IDirectInputDevice2A* mDevice = nullptr;
    uint32_t mStateSize = 0;
    DIDATAFORMAT mFormat{};
    std::vector<DIOBJECTDATAFORMAT> mObjectFormats;
    std::vector<uint8_t> mState;
};
