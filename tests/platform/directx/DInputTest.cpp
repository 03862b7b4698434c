// The DirectInput stand-in over SDL virtual joysticks.
#include "platform/directx/DInput.h"
#include "platform/directx/DInput_test.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An arbitrary handle value, not a real window. The tests pass it to SetCooperativeLevel and
// compare it with what State() reports.
HWND const kWindow = reinterpret_cast<HWND>(0x4321);

// Copies the structure into the caller's vector, which arrives as the untyped context, so the
// result outlives the enumeration. DIENUM_CONTINUE asks for the next entry.
BOOL CollectDevice(const DIDEVICEINSTANCEA* device, LPVOID context)
{
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*device);
    return DIENUM_CONTINUE;
}

BOOL CollectObject(const DIDEVICEOBJECTINSTANCEA* object, LPVOID context)
{
    static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(context)->push_back(*object);
    return DIENUM_CONTINUE;
}

BOOL CountEffect(const DIEFFECTINFOA*, LPVOID context)
{
    ++*static_cast<int*>(context);
    return DIENUM_CONTINUE;
}

// Gives each test its own DirectInput object and, once AttachAndCreate has run, one virtual
// controller seen from both sides: joystick_ moves its controls through SDL, and device_ reads
// them through DirectInput. TearDown undoes both and compares the live object count with the one
// taken at the start, so a reference left behind by a test makes it fail.
class DInputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // Counted before DirectInputCreateA, so that input_ itself must be gone again when
        // TearDown compares.
        baseline_ = DInputTest::LiveObjects();
        ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &input_, nullptr), DI_OK);
    }
    void TearDown() override
    {
        // Stays null in a test that never calls AttachAndCreate or whose setup stopped early.
        if (device_)
            device_->Release();
        input_->Release();
        if (joystick_)
            SDL_JoystickClose(joystick_);
        // Detaches from the highest index down, because SDL renumbers the devices above a removed
        // one. The subsystem is shut down last, since these calls need it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            SDL_JoystickDetachVirtual(i);
        EXPECT_EQ(DInputTest::LiveObjects(), baseline_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Lists attached joysticks by default. A type of 0 lifts the class filter, which also brings
    // in the system mouse.
    std::vector<DIDEVICEINSTANCEA> Devices(DWORD flags = DIEDFL_ATTACHEDONLY, DWORD type = DIDEVTYPE_JOYSTICK)
    {
        std::vector<DIDEVICEINSTANCEA> found;
        EXPECT_EQ(input_->EnumDevices(type, CollectDevice, &found, flags), DI_OK);
        return found;
    }

    // Attaches a controller and creates the DirectInput device of it, as Device2.
    void AttachAndCreate(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        joystickIndex_ = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_GE(joystickIndex_, 0);
        joystick_ = SDL_JoystickOpen(joystickIndex_);  // to move its controls
        ASSERT_NE(joystick_, nullptr);
        auto found = Devices();
        // Exactly one controller may be attached at this point, so a test that wants a second one
        // must attach it afterwards. A failed ASSERT here leaves only this helper; the test body
        // carries on.
        ASSERT_EQ(found.size(), 1u);
        IDirectInputDeviceA* first = nullptr;
        ASSERT_EQ(input_->CreateDevice(found[0].guidInstance, &first, nullptr), DI_OK);
        void* second = nullptr;
        ASSERT_EQ(first->QueryInterface(IID_IDirectInputDevice2A, &second), DI_OK);
        // QueryInterface added a reference of its own, so the first interface can go. device_ then
        // holds the one reference that TearDown releases.
        first->Release();
        device_ = static_cast<IDirectInputDevice2A*>(second);
    }

    // Takes a snapshot of the device's internal settings through the test interface; device_ must
    // exist already.
    DInputTest::DeviceState State()
    {
        DInputTest::DeviceState s;
        EXPECT_TRUE(DInputTest::GetState(device_, &s));
        return s;
    }

    IDirectInputA* input_ = nullptr;
    IDirectInputDevice2A* device_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;
    int joystickIndex_ = -1;
    int baseline_ = 0;
};

}  // namespace

TEST_F(DInputFixture, ListsControllersWithTheirKindsAndObjects)
{
    EXPECT_TRUE(Devices().empty());
    AttachAndCreate(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 3, 1);
    // Expected to get index 1, after the controller at index 0. It is never opened, and the loop
    // in TearDown detaches it.
    ASSERT_EQ(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 1, 0, 0), 1);
    auto found = Devices();
    ASSERT_EQ(found.size(), 2u);
    // The low byte holds the device class and the next byte the kind within it. The mask drops the
    // higher bits, which may carry further flags.
    EXPECT_EQ(found[0].dwDevType & 0xFFFF, DIDEVTYPE_JOYSTICK | (DIDEVTYPEJOYSTICK_GAMEPAD << 8));
    EXPECT_EQ(found[1].dwDevType & 0xFFFF, DIDEVTYPE_JOYSTICK | (DIDEVTYPEJOYSTICK_WHEEL << 8));
    EXPECT_FALSE(found[0].guidInstance == found[1].guidInstance);
    EXPECT_STRNE(found[0].tszProductName, "");
    auto all = Devices(DIEDFL_ATTACHEDONLY, 0);
    ASSERT_EQ(all.size(), 3u);  // the system mouse first
    EXPECT_EQ(all[0].dwDevType & 0xFF, DIDEVTYPE_MOUSE);
    EXPECT_TRUE(all[1].guidInstance == found[0].guidInstance);
    EXPECT_EQ(Devices(DIEDFL_ATTACHEDONLY, DIDEVTYPE_MOUSE).size(), 1u);
    EXPECT_TRUE(Devices(DIEDFL_ATTACHEDONLY, DIDEVTYPE_KEYBOARD).empty());

    DIDEVCAPS caps{};
    // The caller states the structure size in dwSize: 40 is refused, while 44, the size of its
    // eleven DWORDs, is accepted.
    caps.dwSize = 40;
    EXPECT_EQ(device_->GetCapabilities(&caps), DIERR_INVALIDPARAM);
    caps.dwSize = 44;
    ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 2u);
    EXPECT_EQ(caps.dwButtons, 3u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);

    std::vector<DIDEVICEOBJECTINSTANCEA> objects;
    ASSERT_EQ(device_->EnumObjects(CollectObject, &objects, DIDFT_ALL), DI_OK);
    // Two axes, one hat and three buttons, listed in that order: indexes 0 and 1 are axes, 2 is
    // the hat, and 3 to 5 are the buttons.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_TRUE(objects[0].guidType == GUID_XAxis);
    EXPECT_TRUE(objects[1].guidType == GUID_YAxis);
    EXPECT_TRUE(objects[2].guidType == GUID_POV);
    EXPECT_TRUE(objects[5].guidType == GUID_Button);
    // The instance number sits above the low type byte, so the second axis has 1 there and the
    // third button has 2. The mask leaves out the top byte.
    EXPECT_EQ(objects[1].dwType & 0xFFFFFF, DIDFT_ABSAXIS | (1u << 8));
    EXPECT_EQ(objects[5].dwType & 0xFFFFFF, DIDFT_PSHBUTTON | (2u << 8));
    EXPECT_STREQ(objects[0].tszName, "X Axis");
    EXPECT_EQ(objects[3].wUsagePage, 9);
}

TEST_F(DInputFixture, ReadsTheStateThroughItsDataFormat)
{
    AttachAndCreate(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 1);
    // y axis at 0, x axis at 4, hat at 8, button 1 at 12; 16 bytes.
    DIOBJECTDATAFORMAT objects[] = {{nullptr, 0, DIDFT_AXIS | (1u << 8), 0},
                                    {nullptr, 4, DIDFT_AXIS | (0u << 8), 0},
                                    {nullptr, 8, DIDFT_POV | (0u << 8), 0},
                                    {nullptr, 12, DIDFT_BUTTON | (1u << 8), 0}};
    DIDATAFORMAT format{24, 16, 0, 16, 4, objects};
    BYTE state[16];
    EXPECT_EQ(device_->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    EXPECT_EQ(device_->SetCooperativeLevel(kWindow, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
    ASSERT_EQ(device_->SetCooperativeLevel(kWindow, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    // The controller has buttons 0 and 1, so a format that asks for button 7 is refused. The valid
    // format is then set as if nothing had happened.
    DIOBJECTDATAFORMAT missing[] = {{nullptr, 0, DIDFT_BUTTON | (7u << 8), 0}};
    DIDATAFORMAT bad{24, 16, 0, 16, 1, missing};
    EXPECT_EQ(device_->SetDataFormat(&bad), DIERR_INVALIDPARAM);
    ASSERT_EQ(device_->SetDataFormat(&format), DI_OK);
    EXPECT_EQ(device_->GetDeviceState(16, state), DIERR_NOTACQUIRED);
    ASSERT_EQ(device_->Acquire(), DI_OK);
    // A repeated Acquire is not an error, but it reports that nothing changed.
    EXPECT_EQ(device_->Acquire(), DI_NOEFFECT);

    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick_, 1, -32768);
    SDL_JoystickSetVirtualButton(joystick_, 1, 1);
    SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_RIGHT);
    // SDL takes over values set on a virtual joystick at its next update, so Poll has to come
    // before the read.
    ASSERT_EQ(device_->Poll(), DI_OK);
    // The size passed must equal the format's packet size of 16; a shorter buffer is refused
    // rather than partly filled.
    EXPECT_EQ(device_->GetDeviceState(12, state), DIERR_INVALIDPARAM);
    ASSERT_EQ(device_->GetDeviceState(16, state), DI_OK);
    DWORD words[3];
    std::memcpy(words, state, 12);
    // SDL's signed axis range is shifted to start at 0: -32768 + 32768 = 0 for y, and 32767 +
    // 32768 = 65535 for x.
    EXPECT_EQ(words[0], 0u);      // y
    EXPECT_EQ(words[1], 65535u);  // x
    // Hat directions are hundredths of a degree clockwise from up, so right is 90 * 100.
    EXPECT_EQ(words[2], 9000u);   // hat to the right
    EXPECT_EQ(state[12], 0x80);
    // No object covers these bytes. The array was never initialised, so zeros here show that the
    // read clears the gaps too.
    EXPECT_EQ(state[13] | state[14] | state[15], 0);

    SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualButton(joystick_, 1, 0);
    device_->Poll();
    ASSERT_EQ(device_->GetDeviceState(16, state), DI_OK);
    std::memcpy(words, state, 12);
    // A centred hat has no angle and reads as all bits set, which keeps it apart from 0, the value
    // for up.
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
    EXPECT_EQ(state[12], 0);

    // Offset 4 in the data format is the x axis. Both limits start at -1, so the 0 and 65535 below
    // must have been written by the call.
    DIPROPRANGE range{{24, 16, 4, DIPH_BYOFFSET}, -1, -1};
    ASSERT_EQ(device_->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, 0);
    EXPECT_EQ(range.lMax, 65535);
    // Offset 12 is a button, which has no range.
    range.diph.dwObj = 12;
    EXPECT_EQ(device_->GetProperty(DIPROP_RANGE, &range.diph), DIERR_OBJECTNOTFOUND);

    // Relative mode: each read gives the change since the last one.
    DIPROPDWORD mode{{20, 16, 0, DIPH_DEVICE}, DIPROPAXISMODE_REL};
    // The axis mode is fixed while the device is acquired, hence the Unacquire before the second
    // attempt.
    EXPECT_EQ(device_->SetProperty(DIPROP_AXISMODE, &mode.diph), DIERR_ACQUIRED);
    ASSERT_EQ(device_->Unacquire(), DI_OK);
    ASSERT_EQ(device_->SetProperty(DIPROP_AXISMODE, &mode.diph), DI_OK);
    ASSERT_EQ(device_->Acquire(), DI_OK);
    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767 - 100);
    device_->Poll();
    ASSERT_EQ(device_->GetDeviceState(16, state), DI_OK);
    std::memcpy(words, state, 12);
    // The x axis went from 65535 to 65435. The earlier position survives the reacquisition as the
    // reference; otherwise the first relative read would not be -100.
    EXPECT_EQ(static_cast<LONG>(words[1]), -100);
    device_->Poll();
    ASSERT_EQ(device_->GetDeviceState(16, state), DI_OK);
    std::memcpy(words, state, 12);
    // Nothing moved since the last read, so the change is 0: reading also moves the reference.
    EXPECT_EQ(words[1], 0u);

    auto s = State();
    EXPECT_EQ(s.cooperativeLevel, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_EQ(s.window, kWindow);
    EXPECT_EQ(s.dataSize, 16u);
    EXPECT_EQ(s.axisMode, DIPROPAXISMODE_REL);
}

TEST_F(DInputFixture, AnUnpluggedControllerIsLostAndCannotBeCreated)
{
    AttachAndCreate(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 1, 1, 0);
    // Names the x axis by GUID with any instance, where the previous test picks objects by
    // instance number.
    DIOBJECTDATAFORMAT objects[] = {{&GUID_XAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0}};
    DIDATAFORMAT format{24, 16, 0, 4, 1, objects};
    ASSERT_EQ(device_->SetDataFormat(&format), DI_OK);
    ASSERT_EQ(device_->Acquire(), DI_OK);
    // Saved while the controller is still listed, because CreateDevice needs it after the
    // unplugging.
    const GUID instance = Devices()[0].guidInstance;

    SDL_JoystickClose(joystick_);
    // Cleared so that TearDown does not close the joystick a second time.
    joystick_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(joystickIndex_), 0);
    BYTE state[4];
    // The order of these calls matters. Poll notices the loss and drops the acquisition, so the
    // read that follows reports a device not acquired, and a new Acquire reports the loss again.
    EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(device_->GetDeviceState(4, state), DIERR_NOTACQUIRED);
    EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);
    EXPECT_FALSE(State().acquired);
    EXPECT_TRUE(Devices().empty());
    IDirectInputDeviceA* again = nullptr;
    EXPECT_EQ(input_->CreateDevice(instance, &again, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(again, nullptr);
}

// SDL virtual controllers are never haptic devices, so this is the path of a controller
// without force feedback: no capability flag, no effects, no effect objects.
TEST_F(DInputFixture, AControllerWithoutHapticsOffersNoForceFeedback)
{
    AttachAndCreate(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    DIDEVCAPS caps{};
    caps.dwSize = 44;
    ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
    EXPECT_FALSE(caps.dwFlags & DIDC_FORCEFEEDBACK);
    EXPECT_TRUE(Devices(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK).empty());
    int effects = 0;
    EXPECT_EQ(device_->EnumEffects(CountEffect, &effects, DIEFT_ALL), DI_OK);
    EXPECT_EQ(effects, 0);
    // Starts as a non-null dummy, so the null check below proves that a failed CreateEffect clears
    // the result.
    IDirectInputEffect* effect = reinterpret_cast<IDirectInputEffect*>(1);
    EXPECT_EQ(device_->CreateEffect(GUID_Sine, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);
    EXPECT_FALSE(State().forceFeedback);
}

TEST_F(DInputFixture, CreationRefusesNewerVersionsAndCanBeMadeToFail)
{
    IDirectInputA* other = nullptr;
    // Asks for a version above DIRECTINPUT_VERSION, which this implementation does not offer.
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x800, &other, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    // The switch outlasts the call, so it is turned off again at once. The check between is an
    // EXPECT, which does not leave the test before that happens.
    DInputTest::FailCreate(true);
    EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &other, nullptr), DIERR_GENERIC);
    DInputTest::FailCreate(false);
    EXPECT_EQ(other, nullptr);
}
