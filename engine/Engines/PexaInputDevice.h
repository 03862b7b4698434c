// An input device an input engine found. Its elements exist while it is open: Open returns
// the list, and each Open is balanced by a Close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PexaInputElement;
class PexaInputEngine;

enum PexaInputDeviceKind : int32_t {
    kPexaDeviceMouse = 0,
    kPexaDeviceKeyboard = 1,
    kPexaDeviceJoystick = 2,
    kPexaDeviceWheel = 3,
    kPexaDeviceHeadTracker = 6,
    kPexaDeviceRudder = 7,
    kPexaDeviceBase = 8,
};

// The elements of an open device, in order, owned by the device.
using PexaInputElementList = std::vector<PexaInputElement*>;

class PexaInputDevice {
public:
    explicit PexaInputDevice(PexaInputEngine* engine) : engine(engine) {}
    PexaInputDevice(const PexaInputDevice&) = delete;
    PexaInputDevice& operator=(const PexaInputDevice&) = delete;
    virtual ~PexaInputDevice() = default;

    virtual PexaInputElementList* Open();  // base: none
    virtual void Close();                  // base: nothing
    virtual void StartForceFeedback();
    virtual void StopForceFeedback();

    int32_t kind = kPexaDeviceBase;
    uint16_t forceFeedback = 0;
    int32_t usagePage = 0;
    int32_t usage = 0;
    std::string name;
    std::string typeName;
    PexaInputElementList* elements = nullptr;  // owned while open
    int32_t openCount = 0;
    PexaInputEngine* engine;
};
