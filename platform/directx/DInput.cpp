// DirectInput on SDL joysticks and SDL haptic devices.
#include "platform/directx/DInput.h"
#include "platform/directx/DInput_test.h"
#include "platform/win32/User32.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Our own identifiers: one family, told apart by the first word.
#define TRN2_DI_GUID(name, n) const GUID name = {0x7E1A0000u | (n), 0x44A9, 0x4C1B, {0x8E, 0x21, 0x54, 0x52, 0x4E, 0x32, 0x44, 0x49}}
// Implements DirectInput's COM-style objects over SDL, with the window system's pointer offered as
// one more device beside the joysticks. DirectInputCreateA starts the SDL subsystems and returns
// an Input, which lists devices and creates a Device, which in turn creates Effects. Each child
// holds a reference on its parent, so the haptic handle, the joystick and the subsystems close in
// that order whatever order the caller releases in. A caller sets a data format, acquires the
// device, then polls and reads it; the format maps the device's objects to byte offsets in the
// caller's buffer. Effects keep their parameters here and reach the haptic device only while it is
// acquired exclusively.
TRN2_DI_GUID(GUID_XAxis, 0x01);
TRN2_DI_GUID(GUID_YAxis, 0x02);
TRN2_DI_GUID(GUID_ZAxis, 0x03);
TRN2_DI_GUID(GUID_RxAxis, 0x04);
TRN2_DI_GUID(GUID_RyAxis, 0x05);
TRN2_DI_GUID(GUID_RzAxis, 0x06);
TRN2_DI_GUID(GUID_Slider, 0x07);
TRN2_DI_GUID(GUID_Button, 0x08);
TRN2_DI_GUID(GUID_POV, 0x09);
TRN2_DI_GUID(GUID_ConstantForce, 0x21);
TRN2_DI_GUID(GUID_RampForce, 0x22);
TRN2_DI_GUID(GUID_Square, 0x23);
TRN2_DI_GUID(GUID_Sine, 0x24);
TRN2_DI_GUID(GUID_Triangle, 0x25);
TRN2_DI_GUID(GUID_SawtoothUp, 0x26);
TRN2_DI_GUID(GUID_SawtoothDown, 0x27);
TRN2_DI_GUID(GUID_Spring, 0x28);
TRN2_DI_GUID(GUID_Damper, 0x29);
TRN2_DI_GUID(GUID_Inertia, 0x2A);
TRN2_DI_GUID(GUID_Friction, 0x2B);
TRN2_DI_GUID(IID_IDirectInputDeviceA, 0x41);
TRN2_DI_GUID(IID_IDirectInputDevice2A, 0x42);
TRN2_DI_GUID(IID_IDirectInputEffect, 0x43);
#undef TRN2_DI_GUID

namespace {

// Counts Input, Device and Effect objects together: each constructor adds one and each destructor
// takes one away. DInputTest reads it.
int gLiveObjects = 0;
bool gFailCreate = false;

// A device's instance GUID carries the SDL joystick instance id.
GUID InstanceGuid(SDL_JoystickID id)
{
    // Only Data1 varies. Joystick instance 3 gets Data1 = 3 and the same fixed tail as every other
    // joystick, which is what lets InstanceId recognise such a GUID later.
    return {static_cast<DWORD>(id), 0x4A59, 0x5344, {0x8E, 0x21, 0x54, 0x52, 0x4E, 0x32, 0x4A, 0x53}};
}

// The system mouse: the pointer and buttons of the window system.
const GUID kSysMouse = {0x7E1A0100u, 0x44A9, 0x4C1B, {0x8E, 0x21, 0x54, 0x52, 0x4E, 0x32, 0x4D, 0x53}};
constexpr DWORD kMouseDevType = DIDEVTYPE_MOUSE | (2u << 8);  // a traditional mouse
const char kMouseName[] = "Mouse";

// Undoes InstanceGuid by taking Data1 as the id, rebuilding the whole GUID from it and comparing.
// A GUID with a different tail, such as the mouse's or an axis type's, therefore fails, and id is
// left untouched. Success says only that the form is right; IndexOf tells whether such a joystick
// is connected.
bool InstanceId(const GUID& guid, SDL_JoystickID& id)
{
    if (!(InstanceGuid(static_cast<SDL_JoystickID>(guid.Data1)) == guid))
        return false;
    id = static_cast<SDL_JoystickID>(guid.Data1);
    return true;
}

// SDL opens and describes joysticks by their position in its current list, which shifts as
// controllers come and go, while the instance id stays with one connection. The index returned is
// good only until that list changes, so look it up just before use. -1 means the joystick is no
// longer listed.
int IndexOf(SDL_JoystickID id)
{
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

// Packs the device type in the low byte, the subtype in the next byte and the HID flag above them.
// SDL types without a case here are reported as traditional joysticks.
DWORD DevType(SDL_JoystickType type)
{
    DWORD sub = DIDEVTYPEJOYSTICK_TRADITIONAL;
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL: sub = DIDEVTYPEJOYSTICK_WHEEL; break;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: sub = DIDEVTYPEJOYSTICK_FLIGHTSTICK; break;
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: sub = DIDEVTYPEJOYSTICK_GAMEPAD; break;
    default: break;
    }
    return DIDEVTYPE_JOYSTICK | (sub << 8) | DIDEVTYPE_HID;
}

// Taking the array by reference keeps sizeof equal to the whole buffer; as a plain pointer
// parameter it would give the pointer's size. Longer names are cut to fit and stay terminated, and
// a null name, which SDL may return, becomes an empty one.
void CopyName(CHAR (&out)[MAX_PATH], const char* text)
{
    std::snprintf(out, sizeof out, "%s", text ? text : "");
}

enum class Kind { Axis, Button, Hat };

// One axis, button or hat that a device offers. The index is numbered separately within each kind,
// so an axis and a button can both be number 0 and must be told apart by kind as well.
struct Object {
    Kind kind;
    int index;  // SDL axis, button or hat number; also the instance number
    GUID guid;
    std::string name;
    WORD usagePage;
    WORD usage;
    // Offset reported by EnumObjects as dwOfs. It is independent of the offsets a caller picks in
    // SetDataFormat, which are kept in the slots.
    DWORD nativeOffset;
};

// Indexed by SDL axis number in step with kAxisNames. The Device constructor's limit of 6 must
// match the length of both arrays; axes past it become sliders.
const GUID* const kAxisGuids[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
const char* const kAxisNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

// Hundredths of a degree, clockwise from up. A centred hat, or a combination that is no direction,
// gives all bits set, since 0 already means up.
DWORD HatDegrees(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return a == b;
}

// The reference count every object here keeps: the creator holds the first reference and the
// last Release deletes the object.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is copied to a local because refs_ no longer exists once the object has
        // deleted itself. The delete reaches the private destructors of the derived classes
        // through the virtual one of the interface.
        const ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }

private:
    ULONG refs_ = 1;
};

class Device;

// Created Devices, not owned: CreateDevice adds each one and its destructor removes it, so no
// entry outlives its object. Device::From searches here.
std::vector<Device*>& Devices()
{
    static std::vector<Device*> devices;
    return devices;
}

// One force-feedback effect on a haptic device.
class Effect final : public Counted<IDirectInputEffect> {
public:
    Effect(Device* device, const GUID& guid, Uint16 sdlType);
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        if (iid == IID_IDirectInputEffect) {
            AddRef();
            *out = this;
            return DI_OK;
        }
        *out = nullptr;
        return DIERR_NOINTERFACE;
    }
    HRESULT GetEffectGuid(GUID* out) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = guid_;
        return DI_OK;
    }
    HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override;
    HRESULT Start(DWORD iterations, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Download() override;

private:
    ~Effect() override;
    SDL_HapticEffect Build() const;

    Device* device_;
    GUID guid_;
    Uint16 sdlType_;
    // SDL's id for the uploaded effect; -1 until Download has succeeded once.
    int sdlId_ = -1;
    // What SetParameters stored.
    DWORD duration_ = INFINITE, gain_ = 10000, samplePeriod_ = 0;
    std::vector<LONG> directions_;
    bool hasEnvelope_ = false;
    DIENVELOPE envelope_{};
    // A private copy of the type-specific block as raw bytes. Build reads it as 32-bit words whose
    // meaning depends on the effect type.
    std::vector<BYTE> specific_;
};

class Device final : public Counted<IDirectInputDevice2A> {
public:
    // The system mouse: two relative axes and three buttons.
    explicit Device(IUnknown* parent) : parent_(parent), joystick_(nullptr), type_(SDL_JOYSTICK_TYPE_UNKNOWN)
    {
        parent_->AddRef();
        ++gLiveObjects;
        axisMode_ = DIPROPAXISMODE_REL;
        objects_.push_back({Kind::Axis, 0, GUID_XAxis, "X Axis", 1, 0x30, 0});
        objects_.push_back({Kind::Axis, 1, GUID_YAxis, "Y Axis", 1, 0x31, 4});
        const char* const names[] = {"Left Button", "Right Button", "Middle Button"};
        // Button offsets start at 12, as in DIMOUSESTATE, where bytes 8 to 11 hold the wheel; no
        // wheel object is offered here.
        for (int i = 0; i < 3; ++i)
            objects_.push_back({Kind::Button, i, GUID_Button, names[i], 9, static_cast<WORD>(i + 1), static_cast<DWORD>(12 + i)});
    }

    // Takes over the opened joystick, which the destructor closes. The objects are laid out axes
    // first, then hats, then buttons, with 4 bytes for an axis or hat and 1 for a button. With 2
    // axes, 1 hat and 10 buttons the axes sit at 0 and 4, the hat at 8 and the buttons at 12 to
    // 21. The list does not change after construction, so slots can refer to objects by position.
    Device(IUnknown* parent, SDL_Joystick* joystick, SDL_JoystickType type) : parent_(parent), joystick_(joystick), type_(type)
    {
        parent_->AddRef();
        ++gLiveObjects;
        const int axes = SDL_JoystickNumAxes(joystick);
        const int buttons = SDL_JoystickNumButtons(joystick);
        const int hats = SDL_JoystickNumHats(joystick);
        DWORD offset = 0;
        for (int i = 0; i < axes; ++i) {
            const bool named = i < 6;
            objects_.push_back({Kind::Axis, i, named ? *kAxisGuids[i] : GUID_Slider,
                                named ? kAxisNames[i] : "Slider " + std::to_string(i - 6), 1,
                                static_cast<WORD>(named ? 0x30 + i : 0x36), offset});
            offset += 4;
        }
        for (int i = 0; i < hats; ++i) {
            objects_.push_back({Kind::Hat, i, GUID_POV, "Hat Switch " + std::to_string(i), 1, 0x39, offset});
            offset += 4;
        }
        for (int i = 0; i < buttons; ++i) {
            objects_.push_back({Kind::Button, i, GUID_Button, "Button " + std::to_string(i), 9,
                                static_cast<WORD>(i + 1), offset});
            offset += 1;
        }
        // The haptic handle is opened only when the haptic subsystem started and the joystick
        // supports it. haptic_ stays null otherwise, and the effect methods and capability flags
        // all go by that.
        if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(joystick) == SDL_TRUE)
            haptic_ = SDL_HapticOpenFromJoystick(joystick);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        if (iid == IID_IDirectInputDeviceA || iid == IID_IDirectInputDevice2A) {
            AddRef();
            *out = this;
            return DI_OK;
        }
        *out = nullptr;
        return DIERR_NOINTERFACE;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS))
            return DIERR_INVALIDPARAM;
        // Clears everything after dwSize, so the counters below start from zero while the caller's
        // size field survives.
        std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(DIDEVCAPS) - sizeof(DWORD));
        caps->dwFlags = (Attached() ? DIDC_ATTACHED : 0) | DIDC_POLLEDDEVICE | (haptic_ ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = joystick_ ? DevType(type_) : kMouseDevType;
        if (!joystick_)
            caps->dwFlags &= ~DIDC_POLLEDDEVICE;
        for (const Object& o : objects_) {
            if (o.kind == Kind::Axis)
                ++caps->dwAxes;
            else if (o.kind == Kind::Button)
                ++caps->dwButtons;
            else
                ++caps->dwPOVs;
        }
        return DI_OK;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        // Reports objects in the order they were built. The low byte of flags selects kinds, and
        // an object passes when it shares a bit with it; DIDFT_ALL lets everything through.
        for (const Object& o : objects_) {
            const DWORD kindBits = TypeBits(o);
            if (flags != DIDFT_ALL && (flags & 0xFF & kindBits) == 0)
                continue;
            DIDEVICEOBJECTINSTANCEA info{};
            info.dwSize = sizeof info;
            info.guidType = o.guid;
            info.dwOfs = o.nativeOffset;
            // The kind goes in the low byte and the instance number from bit 8 up, the form
            // SetDataFormat matches against. With force feedback the first two axes are also
            // marked as actuators.
            info.dwType = kindBits | (static_cast<DWORD>(o.index) << 8) | (haptic_ && o.kind == Kind::Axis && o.index < 2 ? DIDFT_FFACTUATOR : 0);
            CopyName(info.tszName, o.name.c_str());
            info.wUsagePage = o.usagePage;
            info.wUsage = o.usage;
            if (callback(&info, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) override
    {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE) || header->dwHow != DIPH_BYOFFSET)
                return DIERR_INVALIDPARAM;
            // dwObj is an offset in the caller's data format, so this works only after
            // SetDataFormat, and only for an offset where that format placed an axis.
            const Slot* slot = SlotAt(header->dwObj);
            if (!slot || objects_[slot->object].kind != Kind::Axis)
                return DIERR_OBJECTNOTFOUND;
            if (!joystick_)
                return DIERR_UNSUPPORTED;  // mouse axes have no range
            auto* range = reinterpret_cast<DIPROPRANGE*>(header);
            // Fixed, and matched by GetDeviceState, which adds 32768 to SDL's -32768..32767 in
            // absolute mode.
            range->lMin = 0;
            range->lMax = 65535;
            return DI_OK;
        }
        if (property == DIPROP_AXISMODE || property == DIPROP_AUTOCENTER) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE)
                return DIERR_INVALIDPARAM;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = property == DIPROP_AXISMODE ? axisMode_ : autocenter_;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    // Only axis mode and autocentering can be set, each for the whole device, and each takes 0 or
    // 1. Changes are refused while acquired, so the axis mode cannot switch between two reads of
    // one acquisition.
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override
    {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        if (property != DIPROP_AXISMODE && property != DIPROP_AUTOCENTER)
            return DIERR_UNSUPPORTED;
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (value > 1)
            return DIERR_INVALIDPARAM;
        if (property == DIPROP_AXISMODE) {
            axisMode_ = value;
        } else {
            autocenter_ = value;
            // SDL takes the centering strength as 0 to 100, so on and off become the two ends.
            // Without a haptic device the value is only remembered for GetProperty.
            if (haptic_)
                SDL_HapticSetAutocenter(haptic_, value == DIPROPAUTOCENTER_ON ? 100 : 0);
        }
        return DI_OK;
    }

    // Needs a data format first, and an attached device. A second call while acquired changes
    // nothing and gives DI_NOEFFECT, so the relative-mode baselines are not reset. The call
    // counter goes up even when the call fails.
    HRESULT Acquire() override
    {
        ++acquireCalls_;
        if (!formatSet_)
            return DIERR_INVALIDPARAM;
        if (!Attached())
            return DIERR_INPUTLOST;
        if (acquired_)
            return DI_NOEFFECT;
        acquired_ = true;
        // SDL's cached state is refreshed before the baselines below are taken; otherwise movement
        // made before the acquire could appear as a jump in the first relative read.
        if (joystick_)
            SDL_JoystickUpdate();
        for (Slot& s : slots_)
            if (objects_[s.object].kind == Kind::Axis)
                s.last = RawAxis(objects_[s.object]);
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!acquired_)
            return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    // Brings SDL's cached joystick state up to date. GetDeviceState does not do that itself, so a
    // caller polls before it reads. If the joystick has gone, the acquisition ends here and the
    // caller must call Acquire again.
    HRESULT Poll() override
    {
        ++polls_;
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        if (!joystick_)
            return DI_NOEFFECT;  // the mouse needs no polling
        SDL_JoystickUpdate();
        if (!Attached()) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        // The size must equal the data size of the format exactly, as the slot offsets were
        // checked against that size and no other.
        if (!data || !formatSet_ || size != dataSize_)
            return DIERR_INVALIDPARAM;
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        if (!Attached()) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        auto* bytes = static_cast<BYTE*>(data);
        // Bytes that no slot covers read as zero.
        std::memset(bytes, 0, size);
        for (Slot& s : slots_) {
            const Object& o = objects_[s.object];
            if (o.kind == Kind::Button) {
                bytes[s.offset] = ButtonDown(o) ? 0x80 : 0;
                continue;
            }
            // Hats and axes both fill 4 bytes. A hat is reached only on a joystick, because the
            // mouse has no hat objects, so joystick_ is not null there.
            DWORD word;
            if (o.kind == Kind::Hat) {
                word = HatDegrees(SDL_JoystickGetHat(joystick_, o.index));
            } else {
                const int value = RawAxis(o);
                // Relative mode gives the movement since the previous read, or since Acquire for
                // the first one: a pointer at 500 then 512 gives 12, and 0 if it then rests.
                // Reading uses the movement up. Absolute mode moves a joystick's -32768..32767 to
                // 0..65535, so a centred axis at 0 reads 32768; the mouse gives its screen
                // coordinate as it is.
                if (axisMode_ == DIPROPAXISMODE_REL)
                    word = static_cast<DWORD>(static_cast<LONG>(value - s.last));
                else
                    word = static_cast<DWORD>(joystick_ ? value + 32768 : value);
                s.last = value;
            }
            // Copied bytewise because the caller's offset need not be aligned for a 32-bit store.
            std::memcpy(bytes + s.offset, &word, 4);
        }
        return DI_OK;
    }

    // Ties each entry of the caller's format to the first unused object that fits its kind, its
    // instance number and its type GUID, where given. An entry with no match refuses the whole
    // format. The result is built in a local list and stored only at the end, so a refused format
    // leaves the previous one in force.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (!format || format->dwSize != 24 || format->dwObjSize != 16 || format->dwDataSize % 4 != 0 ||
            (format->dwNumObjs != 0 && !format->rgodf))
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        std::vector<Slot> slots;
        // Each object can serve one entry only. That makes repeated "any button" entries take
        // buttons 0, 1, 2 and so on in turn.
        std::vector<bool> used(objects_.size(), false);
        for (DWORD i = 0; i < format->dwNumObjs; ++i) {
            const DIOBJECTDATAFORMAT& f = format->rgodf[i];
            const DWORD kindBits = f.dwType & 0xFF;
            const DWORD instance = f.dwType & DIDFT_ANYINSTANCE;
            int found = -1;
            for (size_t k = 0; k < objects_.size() && found < 0; ++k) {
                const Object& o = objects_[k];
                if (used[k] || (TypeBits(o) & kindBits) == 0)
                    continue;
                if (instance != DIDFT_ANYINSTANCE && DIDFT_GETINSTANCE(f.dwType) != static_cast<DWORD>(o.index))
                    continue;
                if (f.pguid && !SameGuid(*f.pguid, o.guid))
                    continue;
                found = static_cast<int>(k);
            }
            if (found < 0)
                return DIERR_INVALIDPARAM;
            const DWORD width = objects_[found].kind == Kind::Button ? 1 : 4;
            // The first test keeps the unsigned subtraction from wrapping: with a data size of 80
            // and an offset of 84 it would give a huge number and pass. With a size of 16, an axis
            // at 12 has exactly its 4 bytes, while one at 13 has 3 and is refused.
            if (f.dwOfs > format->dwDataSize || format->dwDataSize - f.dwOfs < width)
                return DIERR_INVALIDPARAM;
            used[found] = true;
            slots.push_back({static_cast<size_t>(found), f.dwOfs, 0});
        }
        slots_ = std::move(slots);
        dataSize_ = format->dwDataSize;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        // Exactly one flag of each pair must be given: exclusive or nonexclusive, foreground or
        // background. Both or neither of a pair is refused, as is any bit outside these four.
        const bool oneShare = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
        const bool onePlace = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
        if (!oneShare || !onePlace || (flags & ~0x0Fu) != 0)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        level_ = flags;
        window_ = window;
        return DI_OK;
    }

    // Finds the SDL effect type for the GUID among those the haptic device supports. Parameters
    // are optional and may be set later through SetParameters.
    HRESULT CreateEffect(REFGUID effect, const DIEFFECT* parameters, IDirectInputEffect** out, IUnknown* outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_INVALIDPARAM;
        if (!haptic_)
            return DIERR_UNSUPPORTED;
        Uint16 sdlType = 0;
        for (const EffectKind& k : Kinds())
            if (*k.guid == effect && (SDL_HapticQuery(haptic_) & k.sdlType))
                sdlType = static_cast<Uint16>(k.sdlType);
        if (sdlType == 0)
            return DIERR_DEVICENOTREG;
        auto* e = new Effect(this, effect, sdlType);
        if (parameters) {
            const HRESULT hr = e->SetParameters(parameters, DIEP_ALLPARAMS);
            // DI_DOWNLOADSKIPPED is a success code, so an effect can be created with parameters
            // before the device is acquired. On a real failure Release drops the only reference,
            // which deletes the effect and gives back its hold on the device.
            if (FAILED(hr)) {
                e->Release();
                return hr;
            }
        }
        *out = e;
        return DI_OK;
    }

    HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context, DWORD type) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        // A device without force feedback simply has no effects to list, which is not an error.
        if (!haptic_)
            return DI_OK;
        const unsigned supported = SDL_HapticQuery(haptic_);
        for (const EffectKind& k : Kinds()) {
            // Only the type part of the mask is compared, so capability bits such as
            // DIEFT_FFATTACK neither select nor exclude an effect.
            if (!(supported & k.sdlType) || (type != DIEFT_ALL && DIEFT_GETTYPE(k.diType) != DIEFT_GETTYPE(type)))
                continue;
            DIEFFECTINFOA info{};
            info.dwSize = sizeof info;
            info.guid = *k.guid;
            info.dwEffType = k.diType;
            info.dwStaticParams = DIEP_DURATION | DIEP_GAIN | DIEP_AXES | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS |
                                  (k.diType & DIEFT_FFATTACK ? DIEP_ENVELOPE : 0);
            info.dwDynamicParams = info.dwStaticParams;
            CopyName(info.tszName, k.name);
            if (callback(&info, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    // Effects ask these.
    SDL_Haptic* Haptic() const { return haptic_; }
    // The condition for uploading effects. It is false as soon as the device is unacquired or
    // found detached by Poll or GetDeviceState.
    bool AcquiredExclusive() const { return acquired_ && (level_ & DISCL_EXCLUSIVE); }
    // The object at a data offset of the current format, as an SDL axis number, or -1.
    int AxisAtOffset(DWORD offset) const
    {
        const Slot* s = SlotAt(offset);
        return s && objects_[s->object].kind == Kind::Axis ? objects_[s->object].index : -1;
    }

    void Fill(DInputTest::DeviceState& state) const
    {
        state.acquired = acquired_;
        state.acquireCalls = acquireCalls_;
        state.polls = polls_;
        state.cooperativeLevel = level_;
        state.window = window_;
        state.dataFormatSet = formatSet_;
        state.dataSize = dataSize_;
        state.axisMode = axisMode_;
        state.autocenter = autocenter_;
        state.forceFeedback = haptic_ != nullptr;
    }

    static Device* From(IDirectInputDeviceA* device);

private:
    struct Slot {
        // Position in objects_, not the SDL number.
        size_t object;
        DWORD offset;
        int last;  // the axis value at the last read (relative mode)
    };
    struct EffectKind {
        const GUID* guid;
        unsigned sdlType;
        DWORD diType;
        const char* name;
    };
    // Maps each effect GUID to its SDL feature bit, which serves both as the mask tested against
    // SDL_HapticQuery and as the type of the SDL effect.
    static const std::vector<EffectKind>& Kinds()
    {
        static const std::vector<EffectKind> kinds = {
            {&GUID_ConstantForce, SDL_HAPTIC_CONSTANT, DIEFT_CONSTANTFORCE | DIEFT_FFATTACK | DIEFT_FFFADE, "Constant Force"},
            {&GUID_RampForce, SDL_HAPTIC_RAMP, DIEFT_RAMPFORCE | DIEFT_FFATTACK | DIEFT_FFFADE, "Ramp Force"},
            {&GUID_Sine, SDL_HAPTIC_SINE, DIEFT_PERIODIC | DIEFT_FFATTACK | DIEFT_FFFADE, "Sine"},
            {&GUID_Triangle, SDL_HAPTIC_TRIANGLE, DIEFT_PERIODIC | DIEFT_FFATTACK | DIEFT_FFFADE, "Triangle"},
            {&GUID_SawtoothUp, SDL_HAPTIC_SAWTOOTHUP, DIEFT_PERIODIC | DIEFT_FFATTACK | DIEFT_FFFADE, "Sawtooth Up"},
            {&GUID_SawtoothDown, SDL_HAPTIC_SAWTOOTHDOWN, DIEFT_PERIODIC | DIEFT_FFATTACK | DIEFT_FFFADE, "Sawtooth Down"},
            {&GUID_Spring, SDL_HAPTIC_SPRING, DIEFT_CONDITION | DIEFT_POSNEGCOEFFICIENTS | DIEFT_POSNEGSATURATION | DIEFT_DEADBAND, "Spring"},
            {&GUID_Damper, SDL_HAPTIC_DAMPER, DIEFT_CONDITION | DIEFT_POSNEGCOEFFICIENTS | DIEFT_POSNEGSATURATION | DIEFT_DEADBAND, "Damper"},
            {&GUID_Inertia, SDL_HAPTIC_INERTIA, DIEFT_CONDITION | DIEFT_POSNEGCOEFFICIENTS | DIEFT_POSNEGSATURATION | DIEFT_DEADBAND, "Inertia"},
            {&GUID_Friction, SDL_HAPTIC_FRICTION, DIEFT_CONDITION | DIEFT_POSNEGCOEFFICIENTS | DIEFT_POSNEGSATURATION | DIEFT_DEADBAND, "Friction"},
        };
        return kinds;
    }

    ~Device() override
    {
        // The haptic handle was opened from the joystick, so it is closed first. No Effect can
        // still exist here, since each one holds a reference on its device.
        if (haptic_)
            SDL_HapticClose(haptic_);
        if (joystick_)
            SDL_JoystickClose(joystick_);
        auto& all = Devices();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        --gLiveObjects;
        parent_->Release();  // the subsystems end after the joystick is closed
    }

    // Depends on the device, not on its axis mode: joystick axes are always absolute objects and
    // mouse axes always relative ones, even after DIPROP_AXISMODE changes how their values are
    // reported.
    DWORD TypeBits(const Object& o) const
    {
        switch (o.kind) {
        case Kind::Axis: return joystick_ ? DIDFT_ABSAXIS : DIDFT_RELAXIS;
        case Kind::Button: return DIDFT_PSHBUTTON;
        default: return DIDFT_POV;
        }
    }

    // Finds the slot that starts exactly at this offset; an offset inside an axis's 4 bytes does
    // not match. Null before a format is set.
    const Slot* SlotAt(DWORD offset) const
    {
        for (const Slot& s : slots_)
            if (s.offset == offset)
                return &s;
        return nullptr;
    }

    bool Attached() const { return !joystick_ || SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }

    // A joystick axis (-32768..32767), or the pointer's screen coordinate for the mouse.
    int RawAxis(const Object& o) const
    {
        if (joystick_)
            return SDL_JoystickGetAxis(joystick_, o.index);
        POINT p{0, 0};
        GetCursorPos(&p);
        return o.index == 0 ? p.x : p.y;
    }

    bool ButtonDown(const Object& o) const
    {
        if (joystick_)
            return SDL_JoystickGetButton(joystick_, o.index) != 0;
        // In the order in which the mouse constructor lists its buttons; the object's index
        // selects the key.
        static const int keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        return (GetAsyncKeyState(keys[o.index]) & 0x8000) != 0;
    }

    // A held reference, released last in the destructor.
    IUnknown* parent_;
    // Null for the system mouse. The methods use this to tell the two sorts of device apart.
    SDL_Joystick* joystick_;
    SDL_JoystickType type_;
    SDL_Haptic* haptic_ = nullptr;
    std::vector<Object> objects_;
    std::vector<Slot> slots_;
    DWORD dataSize_ = 0;
    bool formatSet_ = false;
    bool acquired_ = false;
    int acquireCalls_ = 0;
    int polls_ = 0;
    DWORD level_ = 0;
    HWND window_ = nullptr;
    DWORD axisMode_ = DIPROPAXISMODE_ABS;
    DWORD autocenter_ = DIPROPAUTOCENTER_ON;
};

// Compares addresses without following the given pointer, so one that is null or belongs to no
// live Device just gives null.
Device* Device::From(IDirectInputDeviceA* device)
{
    for (Device* d : Devices())
        if (static_cast<IDirectInputDeviceA*>(d) == device)
            return d;
    return nullptr;
}

Effect::Effect(Device* device, const GUID& guid, Uint16 sdlType) : device_(device), guid_(guid), sdlType_(sdlType)
{
    device_->AddRef();
    ++gLiveObjects;
}

Effect::~Effect()
{
    // The uploaded effect must go before the device is released, because that may be the last
    // reference and would close the haptic handle.
    if (sdlId_ >= 0 && device_->Haptic())
        SDL_HapticDestroyEffect(device_->Haptic(), sdlId_);
    device_->Release();
    --gLiveObjects;
}

// Stores the parts selected by flags and leaves the others as they were, then uploads the effect
// if the device is acquired exclusively. Otherwise it returns DI_DOWNLOADSKIPPED, and Start or
// Download can send the stored values later. Pointed-to data is copied, so the caller's structures
// need not outlive the call.
HRESULT Effect::SetParameters(const DIEFFECT* effect, DWORD flags)
{
    if (!effect || effect->dwSize != kDIEffectSize || (flags & ~DIEP_ALLPARAMS) != 0)
        return DIERR_INVALIDPARAM;
    if (flags & DIEP_DURATION)
        duration_ = effect->dwDuration;
    if (flags & DIEP_SAMPLEPERIOD)
        samplePeriod_ = effect->dwSamplePeriod;
    if (flags & DIEP_GAIN) {
        if (effect->dwGain > 10000)
            return DIERR_INVALIDPARAM;
        gain_ = effect->dwGain;
    }
    if (flags & (DIEP_AXES | DIEP_DIRECTION)) {
        if (effect->cAxes > 3 || (effect->cAxes && (!effect->rglDirection || !effect->rgdwAxes)))
            return DIERR_INVALIDPARAM;
        // Axes are named by data offset, so the device's format must be set first and must have an
        // axis at each offset given.
        if (flags & DIEP_AXES)
            for (DWORD i = 0; i < effect->cAxes; ++i)
                if (device_->AxisAtOffset(effect->rgdwAxes[i]) < 0)
                    return DIERR_INVALIDPARAM;
        if (flags & DIEP_DIRECTION)
            directions_.assign(effect->rglDirection, effect->rglDirection + effect->cAxes);
    }
    if (flags & DIEP_ENVELOPE) {
        // A null envelope with DIEP_ENVELOPE set removes the one stored before.
        hasEnvelope_ = effect->lpEnvelope != nullptr;
        if (hasEnvelope_) {
            if (effect->lpEnvelope->dwSize != sizeof(DIENVELOPE))
                return DIERR_INVALIDPARAM;
            envelope_ = *effect->lpEnvelope;
        }
    }
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        if (effect->cbTypeSpecificParams > 64 || (effect->cbTypeSpecificParams && !effect->lpvTypeSpecificParams))
            return DIERR_INVALIDPARAM;
        const auto* p = static_cast<const BYTE*>(effect->lpvTypeSpecificParams);
        specific_.assign(p, p + effect->cbTypeSpecificParams);
    }
    if (!device_->AcquiredExclusive())
        return DI_DOWNLOADSKIPPED;
    return Download();
}

// Turns the stored DirectInput parameters into a complete SDL effect. It changes nothing, so
// Download can call it for a first upload and for each update alike.
SDL_HapticEffect Effect::Build() const
{
    // DirectInput levels run to 10000, SDL's to 32767; the effect's gain scales its levels.
    auto level = [this](LONG v) {
        // The product needs 64 bits: 10000 * 32767 * 10000 is about 3.3 trillion. A level of 5000
        // at a gain of 5000 gives 8191, and full level at full gain gives 32767.
        const long long scaled = static_cast<long long>(v) * 32767 * gain_ / (10000LL * 10000);
        return static_cast<Sint16>(std::clamp<long long>(scaled, -32767, 32767));
    };
    // Microseconds to milliseconds, so 1500000 becomes 1500. INFINITE is handled apart, as
    // dividing it would give a finite length of about 72 minutes.
    auto ms = [](DWORD us) { return us == INFINITE ? SDL_HAPTIC_INFINITY : us / 1000; };
    // The i-th 32-bit word of the type-specific block, or 0 when the block is too short, so a
    // missing or partial block still gives a defined effect. The copy avoids a misaligned read
    // from the byte buffer.
    auto word = [this](size_t i) {
        LONG v = 0;
        if (specific_.size() >= (i + 1) * 4)
            std::memcpy(&v, specific_.data() + i * 4, 4);
        return v;
    };
    SDL_HapticEffect e{};
    e.type = sdlType_;
    SDL_HapticDirection dir{};
    dir.type = SDL_HAPTIC_CARTESIAN;
    // Up to three stored directions are copied; the axes not given stay 0.
    for (size_t i = 0; i < directions_.size() && i < 3; ++i)
        dir.dir[i] = directions_[i];
    const Uint32 length = ms(duration_);
    // SDL keeps envelope times in 16 bits, so they are capped before the cast: 70 seconds would
    // otherwise wrap and is held at 65535 ms.
    const Uint16 attackLength = hasEnvelope_ ? static_cast<Uint16>(std::min<DWORD>(envelope_.dwAttackTime / 1000, 0xFFFF)) : 0;
    const Uint16 fadeLength = hasEnvelope_ ? static_cast<Uint16>(std::min<DWORD>(envelope_.dwFadeTime / 1000, 0xFFFF)) : 0;
    // Scales 0..10000 to 0..32767, so 5000 gives 16383. Higher values are capped first.
    const Uint16 attackLevel = hasEnvelope_ ? static_cast<Uint16>(std::min<DWORD>(envelope_.dwAttackLevel, 10000) * 32767 / 10000) : 0;
    const Uint16 fadeLevel = hasEnvelope_ ? static_cast<Uint16>(std::min<DWORD>(envelope_.dwFadeLevel, 10000) * 32767 / 10000) : 0;
    switch (sdlType_) {
    case SDL_HAPTIC_CONSTANT:
        e.constant = {sdlType_, dir, length, 0, 0, 0, level(word(0)), attackLength, attackLevel, fadeLength, fadeLevel};
        break;
    case SDL_HAPTIC_RAMP:
        e.ramp = {sdlType_, dir, length, 0, 0, 0, level(word(0)), level(word(1)), attackLength, attackLevel, fadeLength, fadeLevel};
        break;
    case SDL_HAPTIC_SINE:
    case SDL_HAPTIC_TRIANGLE:
    case SDL_HAPTIC_SAWTOOTHUP:
    case SDL_HAPTIC_SAWTOOTHDOWN:
        // The words are magnitude, offset, phase and period. The period is divided as an unsigned
        // number, so even INFINITE fits a LONG afterwards and is then capped at 65535 ms; 500
        // microseconds would round to 0 and is raised to 1. The phase is in hundredths of a degree
        // and wraps at a full turn, so 45000 becomes 9000.
        e.periodic = {sdlType_,
                      dir,
                      length,
                      0,
                      0,
                      0,
                      static_cast<Uint16>(std::clamp<LONG>(static_cast<LONG>(static_cast<DWORD>(word(3)) / 1000), 1, 0xFFFF)),
                      level(word(0)),
                      level(word(1)),
                      static_cast<Uint16>(static_cast<DWORD>(word(2)) % 36000),
                      attackLength,
                      attackLevel,
                      fadeLength,
                      fadeLevel};
        break;
    default: {  // conditions: one block of six values per axis
        e.condition.type = sdlType_;
        e.condition.direction = dir;
        e.condition.length = length;
        // Saturations and the dead band are parts of the whole range, not forces: no gain.
        auto unsignedLevel = [](LONG v) { return static_cast<Uint16>(std::clamp<LONG>(v, 0, 10000) * 0xFFFF / 10000); };
        for (int axis = 0; axis < 3; ++axis) {
            // A block is six 4-byte words, 24 bytes. An axis without a complete block of its own
            // uses the first: with 24 bytes all three axes share it, with 48 the second axis has
            // its own and the third takes the first again.
            const size_t b = (specific_.size() >= static_cast<size_t>(axis + 1) * 24) ? axis * 6 : 0;
            e.condition.center[axis] = level(word(b + 0));
            e.condition.right_coeff[axis] = level(word(b + 1));
            e.condition.left_coeff[axis] = level(word(b + 2));
            e.condition.right_sat[axis] = unsignedLevel(word(b + 3));
            e.condition.left_sat[axis] = unsignedLevel(word(b + 4));
            e.condition.deadband[axis] = unsignedLevel(word(b + 5));
        }
        break;
    }
    }
    return e;
}

// The first success creates the effect on the haptic device and keeps its id; later calls update
// that same effect. If creation fails the id stays negative, so the next call tries to create it
// again. The haptic handle is not null here, because CreateEffect makes no effect without one.
HRESULT Effect::Download()
{
    if (!device_->AcquiredExclusive())
        return DIERR_NOTEXCLUSIVEACQUIRED;
    SDL_HapticEffect e = Build();
    if (sdlId_ < 0) {
        sdlId_ = SDL_HapticNewEffect(device_->Haptic(), &e);
        return sdlId_ < 0 ? DIERR_GENERIC : DI_OK;
    }
    return SDL_HapticUpdateEffect(device_->Haptic(), sdlId_, &e) == 0 ? DI_OK : DIERR_GENERIC;
}

HRESULT Effect::Start(DWORD iterations, DWORD flags)
{
    // An effect whose upload was skipped in SetParameters is sent now, which needs the exclusive
    // acquisition; if that is missing, Download's error is returned.
    if (sdlId_ < 0) {
        const HRESULT hr = Download();
        if (FAILED(hr))
            return hr;
    }
    // Must come before the run call, as it stops every effect on the device, this one included.
    if (flags & DIES_SOLO)
        SDL_HapticStopAll(device_->Haptic());
    return SDL_HapticRunEffect(device_->Haptic(), sdlId_, iterations == INFINITE ? SDL_HAPTIC_INFINITY : iterations) == 0 ? DI_OK
                                                                                                                         : DIERR_GENERIC;
}

HRESULT Effect::Stop()
{
    // An effect that was never uploaded cannot be playing, so there is nothing to stop.
    if (sdlId_ < 0)
        return DI_OK;
    return SDL_HapticStopEffect(device_->Haptic(), sdlId_) == 0 ? DI_OK : DIERR_GENERIC;
}

class Input final : public Counted<IDirectInputA> {
public:
    // The flag tells whether the haptic subsystem was started for this object, so that the
    // destructor ends only what was begun.
    Input(bool haptic) : haptic_(haptic) { ++gLiveObjects; }
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return DIERR_NOINTERFACE;
    }

    HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) override
    {
        if (!callback || (flags & ~(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK)) != 0)
            return DIERR_INVALIDPARAM;
        // Listed first, reported after: a callback may attach or detach controllers.
        std::vector<DIDEVICEINSTANCEA> found;
        // The mouse has no force feedback, so a search limited to that leaves it out.
        if ((type == 0 || type == DIDEVTYPE_MOUSE) && !(flags & DIEDFL_FORCEFEEDBACK)) {
            DIDEVICEINSTANCEA mouse{};
            mouse.dwSize = sizeof mouse;
            mouse.guidInstance = kSysMouse;
            mouse.guidProduct = kSysMouse;
            mouse.dwDevType = kMouseDevType;
            CopyName(mouse.tszInstanceName, kMouseName);
            CopyName(mouse.tszProductName, kMouseName);
            mouse.wUsagePage = 1;
            mouse.wUsage = 2;
            found.push_back(mouse);
        }
        // Lets SDL notice controllers that were plugged in or removed before they are counted.
        SDL_JoystickUpdate();
        const int n = type == 0 || type == DIDEVTYPE_JOYSTICK ? SDL_NumJoysticks() : 0;
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0)
                continue;
            if (flags & DIEDFL_FORCEFEEDBACK) {
                // Force feedback can be asked only of an open joystick. SDL counts opens, so this
                // close does not disturb a Device that already has the same joystick open.
                SDL_Joystick* j = SDL_JoystickOpen(i);
                const bool ff = j && SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(j) == SDL_TRUE;
                if (j)
                    SDL_JoystickClose(j);
                if (!ff)
                    continue;
            }
            DIDEVICEINSTANCEA info{};
            info.dwSize = sizeof info;
            info.guidInstance = InstanceGuid(id);
            const SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(i);
            static_assert(sizeof product.data == sizeof(GUID));
            // The product GUID is SDL's 16-byte device GUID copied as it stands. It is the same
            // for joysticks of one model, unlike the instance GUID, which is what CreateDevice
            // expects.
            std::memcpy(&info.guidProduct, product.data, sizeof(GUID));
            const SDL_JoystickType kind = SDL_JoystickGetDeviceType(i);
            info.dwDevType = DevType(kind);
            CopyName(info.tszInstanceName, SDL_JoystickNameForIndex(i));
            CopyName(info.tszProductName, SDL_JoystickNameForIndex(i));
            info.wUsagePage = 1;
            info.wUsage = kind == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? 5 : 4;
            found.push_back(info);
        }
        for (const DIDEVICEINSTANCEA& info : found)
            if (callback(&info, context) == DIENUM_STOP)
                break;
        return DI_OK;
    }

    // Accepts an instance GUID as EnumDevices reports it. The new device starts with one
    // reference, the caller's, and holds one on this object, so the caller may release the Input
    // first. A joystick unplugged since it was listed gives DIERR_DEVICENOTREG.
    HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceA** out, IUnknown* outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_INVALIDPARAM;
        if (instance == kSysMouse) {
            auto* mouse = new Device(this);
            Devices().push_back(mouse);
            *out = mouse;
            return DI_OK;
        }
        SDL_JoystickID id;
        if (!InstanceId(instance, id))
            return DIERR_DEVICENOTREG;
        SDL_JoystickUpdate();
        const int index = IndexOf(id);
        if (index < 0)
            return DIERR_DEVICENOTREG;
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (!joystick)
            return DIERR_DEVICENOTREG;
        auto* device = new Device(this, joystick, SDL_JoystickGetDeviceType(index));
        Devices().push_back(device);
        *out = device;
        return DI_OK;
    }

private:
    ~Input() override
    {
        if (haptic_)
            SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        // SDL counts subsystem starts, so this ends only the one made in DirectInputCreateA; other
        // Inputs keep theirs.
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        --gLiveObjects;
    }

    bool haptic_;
};

}  // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** out, IUnknown* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DIERR_INVALIDPARAM;
    // Programs written for an older DirectInput are accepted; only a version newer than the one
    // implemented is refused.
    if (version > DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (gFailCreate)
        return DIERR_GENERIC;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return DIERR_GENERIC;
    // Haptic devices are optional: without them controllers simply have no force feedback.
    const bool haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    *out = new Input(haptic);
    return DI_OK;
}

namespace DInputTest {

// Copies a device's internal state for tests, without changing it. It returns false and writes
// nothing when the pointer is not a live Device or state is null.
bool GetState(IDirectInputDeviceA* device, DeviceState* state)
{
    Device* d = Device::From(device);
    if (!d || !state)
        return false;
    d->Fill(*state);
    return true;
}

int LiveObjects()
{
    return gLiveObjects;
}

void FailCreate(bool fail)
{
    gFailCreate = fail;
}

}  // namespace DInputTest
