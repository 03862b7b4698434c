// The DirectInput engine over SDL virtual controllers: devices, elements read each pass, and
// force feedback on controllers without haptics.
#include "engine/Os/MSWindows/DirectX/PexaDXInputEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Engines/PexaFFEffect.h"
#include "engine/Os/MSWindows/DirectX/PexaDXFFEffect.h"
#include "engine/Os/MSWindows/DirectX/PexaDXFFEffectDef.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputElement.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "platform/directx/DInput_test.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs the DirectInput engine against joysticks that SDL simulates, so no hardware is needed. A
// typical test attaches controllers, builds the engine so that it lists them, opens a device,
// moves the controller through its SDL handle and calls PexaPeriodical::RunAll, which brings the
// new state to where the elements read it. The fixture shares the engine, the SDL handles and a
// count of live DirectInput objects between the test and TearDown, which expects that count to be
// back where it started. The force feedback tests look mainly at the records and definitions built
// in memory, and the mouse test feeds simulated window input instead of a joystick.
class DXInputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // Compared with the count at the end instead of with zero, so objects that were alive
        // before the test do not fail it.
        baseline_ = DInputTest::LiveObjects();
    }
    void TearDown() override
    {
        // The engine goes first: its end releases the DirectInput objects, even of a device left
        // open, and the count below is taken after that.
        engine_.reset();
        for (SDL_Joystick* j : sticks_)
            SDL_JoystickClose(j);
        // Detaching shifts the indexes of the devices after it, so the loop runs downward. With
        // two controllers it detaches 1, then 0; upward, index 1 would no longer exist after the
        // first step.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            SDL_JoystickDetachVirtual(i);
        EXPECT_EQ(DInputTest::LiveObjects(), baseline_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Attaches a controller; returns its SDL handle, through which the test moves it.
    SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0);
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr);
        // TearDown closes every handle in this list, so a test that closes one itself must also
        // clear the list.
        sticks_.push_back(j);
        return j;
    }

    // The keyboard is device 0 and the mouse device 1, so the first attached controller is
    // Device(2). A missing index throws from at(); the cast itself is unchecked.
    PexaDXInputDevice* Device(int n) { return static_cast<PexaDXInputDevice*>(engine_->GetDevices().at(n)); }

    // Needs an open device, since a closed one has a null DirectInput device. The result is a
    // snapshot, so a test calls this again after each change it wants to see.
    static DInputTest::DeviceState State(PexaDXInputDevice* d)
    {
        DInputTest::DeviceState s;
        EXPECT_TRUE(DInputTest::GetState(d->GetDirectInputDevice(), &s));
        return s;
    }

    static float Read(PexaInputElement* e)
    {
        // No expected reading equals -99, so a ReadState that leaves the value untouched shows up
        // in the caller's comparison.
        float v = -99.0f;
        EXPECT_TRUE(static_cast<PexaDXInputElement*>(e)->ReadState(v));
        return v;
    }

    // Stays null until a test builds it, because controllers have to be attached before the engine
    // lists its devices.
    std::unique_ptr<PexaDXInputEngine> engine_;
    std::vector<SDL_Joystick*> sticks_;
    int baseline_ = 0;
};

}  // namespace

TEST_F(DXInputFixture, ListsTheKeyboardThenEachControllerWithItsKind)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 0);
    Attach(SDL_JOYSTICK_TYPE_WHEEL, 1, 2, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    EXPECT_EQ(engine_->GetEngineID(), 2);
    // Keyboard, mouse and the two controllers, the latter in the order they were attached.
    ASSERT_EQ(engine_->CountDevices(), 4);
    EXPECT_EQ(engine_->GetDevices()[0]->name, "Windows Keyboard");
    EXPECT_EQ(Device(1)->kind, kPexaDeviceMouse);
    EXPECT_EQ(Device(2)->kind, kPexaDeviceJoystick);
    EXPECT_EQ(Device(3)->kind, kPexaDeviceWheel);
    EXPECT_FALSE(Device(2)->name.empty());
    EXPECT_EQ(Device(2)->usagePage, 1);
    EXPECT_EQ(Device(2)->forceFeedback, 0);
    // Listing a device does not build its elements; Open does.
    EXPECT_EQ(Device(2)->elements, nullptr);
    EXPECT_EQ(Device(2)->GetDirectInputDevice(), nullptr);  // closed until opened
}

TEST_F(DXInputFixture, AGamepadsStateHoldsAxesThenButtonsAndIsReadEachPass)
{
    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    PexaInputElementList* list = d->Open();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 12u);
    // DirectInput requires the size of a data format to be a multiple of 4, hence the padding
    // after the last button.
    EXPECT_EQ(d->GetStateSize(), 20u);  // 2 x 4 + 10 = 18, stored as 20
    auto* x = static_cast<PexaDXInputElement*>((*list)[0]);
    auto* y = static_cast<PexaDXInputElement*>((*list)[1]);
    EXPECT_EQ(x->kind, kPexaElementAbsoluteAxis);
    EXPECT_EQ(x->axisCode, 1);
    EXPECT_EQ(y->axisCode, 2);
    EXPECT_EQ(x->dataOffset, 0u);
    EXPECT_EQ(y->dataOffset, 4u);
    // The raw range starts at 0, so half of 65535 is both the centre and the divisor: (65535 -
    // 32767.5) / 32767.5 = 1 at one end, and raw 0 gives -1 at the other.
    EXPECT_FLOAT_EQ(x->maximum, 65535.0f);
    EXPECT_FLOAT_EQ(x->halfRange, 32767.5f);
    // Buttons take one byte each after the two 4-byte axes. Button 3, pressed below, is therefore
    // list entry 5 at offset 11.
    for (int b = 0; b < 10; ++b) {
        auto* e = static_cast<PexaDXInputElement*>((*list)[2 + b]);
        EXPECT_EQ(e->kind, kPexaElementButton);
        EXPECT_EQ(e->dataOffset, 8u + b);
        EXPECT_EQ(e->virtualKey, b);
    }
    auto s = State(d);
    EXPECT_TRUE(s.acquired);
    // DirectInput plays force feedback only on a device acquired exclusively; background access
    // keeps it readable without the focus, and this engine was given no window.
    EXPECT_EQ(s.cooperativeLevel, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_EQ(s.axisMode, DIPROPAXISMODE_ABS);

    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualAxis(pad, 1, -32768);
    SDL_JoystickSetVirtualButton(pad, 3, 1);
    // Neither 0 nor 1, so a value that was really written can be told from the starting one.
    uint8_t pressed = 9;
    EXPECT_FALSE(static_cast<PexaDXInputElement*>((*list)[5])->ReadState(pressed));  // nothing polled yet
    // Moving the virtual controller does not change what the elements read; the pass run here
    // does.
    PexaPeriodical::RunAll();
    EXPECT_FLOAT_EQ(Read(x), 1.0f);
    EXPECT_FLOAT_EQ(Read(y), 1.0f);  // pushed up: y reads upward
    EXPECT_TRUE(static_cast<PexaDXInputElement*>((*list)[5])->ReadState(pressed));
    EXPECT_EQ(pressed, 1);
    // Entry 4 is button 2, the neighbour of the pressed one, so a button offset wrong by one byte
    // would show here.
    EXPECT_FLOAT_EQ(Read((*list)[4]), 0.0f);

    SDL_JoystickSetVirtualAxis(pad, 0, -32768);
    PexaPeriodical::RunAll();
    EXPECT_FLOAT_EQ(Read(x), -1.0f);

    // A second Open hands back the same list and only counts, so it takes two calls of Close
    // before the elements are gone.
    EXPECT_EQ(d->Open(), list);
    d->Close();
    EXPECT_EQ(d->elements, list);
    d->Close();
    EXPECT_EQ(d->elements, nullptr);
    EXPECT_EQ(d->GetDirectInputDevice(), nullptr);
    EXPECT_EQ(d->GetStateSize(), 0u);
    // The count does not keep falling on a closed device: this Close takes it from 0 to -1 and the
    // next one back to 0. The third leaves -1 again, which the Open below raises to 0.
    d->Close();
    EXPECT_EQ(d->openCount, -1);
    d->Close();
    EXPECT_EQ(d->openCount, 0);
    // Opened after an unbalanced Close, its count stays 0 while open; the engine's end still
    // releases it (the fixture counts the live DirectInput objects).
    d->Close();
    ASSERT_NE(d->Open(), nullptr);
    EXPECT_EQ(d->openCount, 0);
}

TEST_F(DXInputFixture, AHatReadsDegreesOrMinusOneWhenCentred)
{
    SDL_Joystick* stick = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 1, 0, 1);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    PexaInputElementList* list = d->Open();
    ASSERT_EQ(list->size(), 2u);
    // The padding adds 4 even when the size is already a multiple of 4: one axis and one hat give
    // 8, stored as 12, while 18 becomes 20 and the mouse's 11 becomes 12.
    EXPECT_EQ(d->GetStateSize(), 12u);  // 8 bytes of axes and hats become 12
    PexaInputElement* hat = (*list)[1];
    EXPECT_EQ(hat->kind, kPexaElementHat);
    PexaPeriodical::RunAll();
    EXPECT_FLOAT_EQ(Read(hat), -1.0f);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    PexaPeriodical::RunAll();
    // DirectInput gives hat angles clockwise from up in hundredths of a degree, so right is 9000
    // there and 90 here.
    EXPECT_FLOAT_EQ(Read(hat), 90.0f);
    d->Close();
}

TEST_F(DXInputFixture, AnUnpluggedDeviceReadsZeroAndIsAcquiredAgainEachPass)
{
    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    PexaInputElementList* list = d->Open();
    SDL_JoystickSetVirtualButton(pad, 0, 1);
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    PexaPeriodical::RunAll();
    uint8_t pressed = 0;
    // Shows the button as pressed first, so that the zeros after unplugging are a real change.
    EXPECT_TRUE(static_cast<PexaDXInputElement*>((*list)[2])->ReadState(pressed));

    SDL_JoystickClose(pad);
    // The handle was closed just above; left in the list, it would be closed a second time in
    // TearDown.
    sticks_.clear();
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    // Opening and the earlier pass may have acquired the device already, so only the calls from
    // here on are counted.
    const int before = State(d).acquireCalls;
    for (int pass = 0; pass < 3; ++pass) {
        PexaPeriodical::RunAll();
        // Covers the padding too: 2 x 4 + 1 = 9 bytes, stored as 12.
        for (uint32_t i = 0; i < d->GetStateSize(); ++i)
            EXPECT_EQ(d->GetState()[i], 0) << "byte " << i;
    }
    // Exactly one attempt per pass, with no retry loop inside a pass, even though the device stays
    // away.
    EXPECT_EQ(State(d).acquireCalls, before + 3);
    EXPECT_FALSE(static_cast<PexaDXInputElement*>((*list)[2])->ReadState(pressed));
    d->Close();
}

TEST_F(DXInputFixture, FailuresOfDirectInputAndOfOpeningAreOSErrors)
{
    // The switch outlives the engine that fails, so it is turned off again before the next engine
    // is built.
    DInputTest::FailCreate(true);
    try {
        PexaDXInputEngine failing(nullptr);
        // Reached only when the constructor does not throw; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, DIERR_GENERIC);
    }
    DInputTest::FailCreate(false);

    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 1, 1, 0);
    // Built while the controller is still attached, so the device is listed; the unplugging that
    // follows makes Open the call that fails.
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    SDL_JoystickClose(pad);
    sticks_.clear();
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    PexaDXInputDevice* d = Device(2);
    try {
        d->Open();
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, DIERR_DEVICENOTREG);
    }
    // The failed open leaves the device closed, so a later Open tries again.
    EXPECT_EQ(d->openCount, 0);
    EXPECT_EQ(d->elements, nullptr);
    // A count left raised by the first failure would make the device look open, and this call
    // would not reach DirectInput again.
    EXPECT_THROW(d->Open(), PexaError);
}

// Virtual controllers have no haptics: force feedback starts with no effect kinds.
TEST_F(DXInputFixture, ForceFeedbackNeedsAnOpenDeviceAndTurnsAutoCentringOff)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    try {
        d->StartForceFeedback();
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrCheckStringField);
        // No DirectInput call failed here: the engine itself refuses, so there is no system code
        // to report.
        EXPECT_EQ(e.osError, 0);
        EXPECT_EQ(e.message, "Force feedback started on unlocked HID");
    }
    d->Open();
    d->StartForceFeedback();
    // An empty list means started with no effect kinds; null means not started, as after
    // StopForceFeedback.
    ASSERT_NE(d->GetEffectDefs(), nullptr);
    EXPECT_TRUE(d->GetEffectDefs()->empty());
    auto s = State(d);
    EXPECT_EQ(s.autocenter, DIPROPAUTOCENTER_OFF);
    // DirectInput refuses to change the auto-centring property of an acquired device, so starting
    // force feedback has to let go of it.
    EXPECT_FALSE(s.acquired);
    PexaPeriodical::RunAll();  // the next pass acquires it again
    EXPECT_TRUE(State(d).acquired);
    d->StopForceFeedback();
    EXPECT_EQ(d->GetEffectDefs(), nullptr);
    EXPECT_EQ(State(d).autocenter, DIPROPAUTOCENTER_ON);
    d->Close();
}

TEST_F(DXInputFixture, EffectParametersBecomeOneEffectRecord)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    PexaInputElementList* list = d->Open();

    // The sizes are those of DirectInput's own structures for each category: constant force, ramp
    // force, periodic and a single condition.
    const struct {
        int32_t category;
        DWORD size;
    } kinds[] = {{kPexaFFConstantForce, 4}, {kPexaFFRampForce, 8}, {kPexaFFPeriodic, 16}, {kPexaFFCondition, 24}};
    for (const auto& k : kinds) {
        PexaDXFFEffectDef def(d, "kind", k.category, 1, GUID_Sine);
        auto* effect = static_cast<PexaDXFFEffect*>(def.CreateEffect());
        ASSERT_EQ(def.GetEffects().size(), 1u);
        EXPECT_EQ(def.effects.CountListeners(), 1);
        EXPECT_EQ(effect->GetDirectInputEffect(), nullptr);  // no haptics: nothing on the device
        // A new effect takes the device's first two axes without being told.
        EXPECT_EQ(effect->xAxis, (*list)[0]);
        EXPECT_EQ(effect->yAxis, (*list)[1]);
        PexaDXFFParameters p;
        effect->BuildParameters(true, p);
        EXPECT_EQ(p.effect.cbTypeSpecificParams, k.size) << k.category;
        // The sum of the DIEP flags for duration, sample period, gain, axes, direction and
        // type-specific values. The envelope is left out because none is in use.
        EXPECT_EQ(p.flags, 0x167u);
    }

    PexaDXFFEffectDef def(d, "Sine", kPexaFFPeriodic, 3, GUID_Sine);
    auto* effect = static_cast<PexaDXFFEffect*>(def.CreateEffect());
    effect->directionX = 0.5f;
    effect->directionY = 0.25f;
    effect->gain = 0.75f;
    // The meaning of the t slots depends on the category. For a periodic effect they are
    // magnitude, offset, phase and period, and the period is set as an integer while the others
    // are fractions.
    effect->t[0].f = 0.5f;
    effect->t[1].f = -0.1f;
    effect->t[2].f = 0.5f;
    effect->t[3].i = 20000;
    {
        PexaDXFFParameters p;
        effect->BuildParameters(true, p);
        EXPECT_EQ(p.effect.dwSize, 56u);
        // Object offsets plus cartesian coordinates, which is why the axes below are named by
        // their data offsets 0 and 4.
        EXPECT_EQ(p.effect.dwFlags, 0x12u);
        EXPECT_EQ(p.effect.dwDuration, INFINITE);
        // DirectInput counts gain and force levels up to 10000, so 0.75 becomes 7500, the
        // magnitude 0.5 becomes 5000 and the offset -0.1 becomes -1000.
        EXPECT_EQ(p.effect.dwGain, 7500u);
        EXPECT_EQ(p.effect.dwTriggerButton, DIEB_NOTRIGGER);
        ASSERT_EQ(p.effect.cAxes, 2u);
        EXPECT_EQ(p.axes[0], 0u);
        EXPECT_EQ(p.axes[1], 4u);
        // The scale lies just under 4096 and fractions are cut off, so 0.5 gives 2047 and 0.25
        // gives 1023. The y direction changes sign, as it does when an axis is read.
        EXPECT_EQ(p.directions[0], 2047);
        EXPECT_EQ(p.directions[1], -1023);
        EXPECT_EQ(p.effect.lpEnvelope, nullptr);
        EXPECT_EQ(p.specific.periodic.dwMagnitude, 5000u);
        EXPECT_EQ(p.specific.periodic.lOffset, -1000);
        // The phase scales to 35999, the last hundredth of a degree in a turn: 0.5 x 35999 =
        // 17999.5, cut to 17999.
        EXPECT_EQ(p.specific.periodic.dwPhase, 17999u);
        EXPECT_EQ(p.specific.periodic.dwPeriod, 20000u);
    }

    // Changed parameters only; the envelope counts only while one is used.
    const struct {
        uint16_t changed;
        uint8_t envelope;
        DWORD flags;
    } cases[] = {
        {0, 0, 0},
        {kPexaFFChangedEnvelope, 0, 0},
        {kPexaFFChangedEnvelope, 1, DIEP_ENVELOPE},
        {kPexaFFChangedDuration | kPexaFFChangedGain, 0, DIEP_DURATION | DIEP_GAIN},
        {kPexaFFChangedSamplePeriod | kPexaFFChangedValues, 0, DIEP_SAMPLEPERIOD | DIEP_TYPESPECIFICPARAMS},
        {kPexaFFChangedAxes | kPexaFFChangedDirection, 0, DIEP_AXES | DIEP_DIRECTION},
    };
    for (const auto& c : cases) {
        effect->changed = c.changed;
        effect->envelope = c.envelope;
        PexaDXFFParameters p;
        // With false, only the groups marked in changed are flagged, so a change of duration and
        // gain does not send the axes again.
        effect->BuildParameters(false, p);
        EXPECT_EQ(p.flags, c.flags) << c.changed << "/" << int(c.envelope);
    }
    effect->envelope = 1;
    effect->attackLevel = 0.5f;
    PexaDXFFParameters p;
    effect->BuildParameters(true, p);
    // The 0x167 from before plus 0x80 for the envelope. Passing true asks for the full set,
    // whatever the last case left in changed.
    EXPECT_EQ(p.flags, 0x1E7u);
    // The record points into p itself, so p has to stay alive and in place for as long as the
    // record is used.
    ASSERT_EQ(p.effect.lpEnvelope, &p.envelope);
    EXPECT_EQ(p.envelope.dwSize, 20u);
    EXPECT_EQ(p.envelope.dwAttackLevel, 5000u);
    // The attack time was never set: a new effect starts with one second, in microseconds.
    EXPECT_EQ(p.envelope.dwAttackTime, 1000000u);

    // An effect deleted by its user leaves its definition.
    delete effect;
    EXPECT_TRUE(def.GetEffects().empty());
    EXPECT_EQ(def.effects.CountListeners(), 0);
    d->Close();
}

TEST_F(DXInputFixture, TheDriversEffectKindsBecomeDefinitions)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
    engine_ = std::make_unique<PexaDXInputEngine>(nullptr);
    PexaDXInputDevice* d = Device(2);
    const GUID custom = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const struct {
        const GUID* guid;
        DWORD effType, staticParams, dynamicParams;
        int32_t category, effectType;
        uint16_t staticSet, dynamicSet;
    } cases[] = {
        {&GUID_ConstantForce, DIEFT_CONSTANTFORCE | DIEFT_FFATTACK | DIEFT_FFFADE, DIEP_DURATION | DIEP_ENVELOPE | DIEP_AXES,
         DIEP_GAIN, 1, 1, 0x01 | 0x02 | 0x10 | 0x20, 0x04},
        {&GUID_RampForce, DIEFT_RAMPFORCE, DIEP_SAMPLEPERIOD, 0, 2, 1, 0x08, 0},
        {&GUID_Square, DIEFT_PERIODIC, 0, DIEP_DURATION | DIEP_SAMPLEPERIOD, 3, 2, 0, 0x09},
        {&GUID_SawtoothDown, DIEFT_PERIODIC, 0, 0, 3, 6, 0, 0},
        {&GUID_Friction, DIEFT_CONDITION | DIEFT_SATURATION, DIEP_GAIN, 0, 4, 7, 0x104, 0},
        {&GUID_Spring, DIEFT_CONDITION | DIEFT_POSNEGCOEFFICIENTS | DIEFT_POSNEGSATURATION | DIEFT_DEADBAND, 0, 0, 4, 10,
         0x40 | 0x80 | 0x200, 0},
    };
    // The static set combines two sources, the driver's static parameters and the capability flags
    // in the effect type. Friction has 0x04 for gain and 0x100 for saturation, together 0x104;
    // Spring has no static parameters, yet its type flags alone give three bits. The dynamic set
    // comes from the dynamic parameters, as in 0x01 + 0x08 = 0x09 for Square.
    for (const auto& c : cases) {
        DIEFFECTINFOA info{};
        info.dwSize = sizeof info;
        info.guid = *c.guid;
        info.dwEffType = c.effType;
        info.dwStaticParams = c.staticParams;
        info.dwDynamicParams = c.dynamicParams;
        std::snprintf(info.tszName, sizeof info.tszName, "driver name");
        // The caller owns the definition that FromInfo returns, so each one is freed at the end of
        // its turn.
        std::unique_ptr<PexaDXFFEffectDef> def(PexaDXFFEffectDef::FromInfo(d, info));
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->category, c.category) << c.effectType;
        EXPECT_EQ(def->effectType, c.effectType);
        EXPECT_EQ(def->staticParameters, c.staticSet) << c.effectType;
        EXPECT_EQ(def->dynamicParameters, c.dynamicSet) << c.effectType;
        EXPECT_EQ(def->name, "driver name");
        EXPECT_TRUE(def->guid == *c.guid);
    }
    DIEFFECTINFOA other{};
    other.guid = custom;
    // An unknown GUID gives null and no error, so the result has to be checked before use.
    EXPECT_EQ(PexaDXFFEffectDef::FromInfo(d, other), nullptr);
}

TEST_F(DXInputFixture, TheMouseReadsRelativeMotionAndButtonsForItsWindow)
{
    User32Test::UseHeadlessVideo();
    User32Test::Reset();
    PexaSupervisor top;
    auto* window = new PexaWinSingleWindow(&top, true);
    window->SetSize(64, 48);
    const HWND hwnd = window->GetHandle();
    // Simulated input arrives as window messages; they are dispatched before a pass so that the
    // window has handled them by then.
    auto pump = [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    };
    // Sets the starting point before the mouse is opened: the later move to (15, 7) is then 5 to
    // the right and 3 up.
    User32Test::MovePointer(hwnd, 10, 10);
    pump();
    {
        // A local engine instead of engine_, because it uses the window and must end before the
        // window is deleted; TearDown would come too late.
        PexaDXInputEngine engine(window);
        auto* mouse = static_cast<PexaDXInputDevice*>(engine.GetDevices().at(1));
        ASSERT_EQ(mouse->kind, kPexaDeviceMouse);
        PexaInputElementList* list = mouse->Open();
        ASSERT_EQ(list->size(), 5u);
        EXPECT_EQ((*list)[0]->kind, kPexaElementRelativeAxis);
        EXPECT_EQ((*list)[1]->kind, kPexaElementRelativeAxis);
        EXPECT_EQ((*list)[1]->axisCode, 2);
        EXPECT_EQ(mouse->GetStateSize(), 12u);  // 2 x 4 + 3 = 11
        auto s = State(mouse);
        // Relative mode reports the motion since the previous read, so a pass without movement
        // gives 0 instead of a position.
        EXPECT_EQ(s.axisMode, DIPROPAXISMODE_REL);
        EXPECT_EQ(s.window, hwnd);

        User32Test::MovePointer(hwnd, 15, 7);
        // Pressed at the place the pointer has just reached, so the press adds no motion of its
        // own.
        User32Test::PressButton(hwnd, 15, 7, 1, true);
        pump();
        PexaPeriodical::RunAll();
        EXPECT_FLOAT_EQ(Read((*list)[0]), 5.0f);
        EXPECT_FLOAT_EQ(Read((*list)[1]), 3.0f);  // moved up by 3
        EXPECT_FLOAT_EQ(Read((*list)[2]), 1.0f);
        EXPECT_FLOAT_EQ(Read((*list)[3]), 0.0f);
        PexaPeriodical::RunAll();
        EXPECT_FLOAT_EQ(Read((*list)[0]), 0.0f);  // no motion since the last pass
        mouse->Close();
    }
    // Deleted while its supervisor, a local of this test, still exists.
    delete window;
    User32Test::Reset();
}
