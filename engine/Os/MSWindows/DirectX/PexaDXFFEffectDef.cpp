/*
 * Turns the effects a DirectInput driver lists into the engine's effect definitions, and makes
 * effects from them. FromInfo looks the driver's GUID up in a fixed table, which supplies the
 * category and type, and then translates the driver's parameter bits into engine flags. A GUID
 * outside the table yields no definition, so a caller has to expect null.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXFFEffectDef.h"

#include "engine/Os/MSWindows/DirectX/PexaDXFFEffect.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"

namespace {

struct Known {
    const GUID* guid;
    int32_t category;
    int32_t effectType;
};
// Constant and ramp force share effect type 1, so only the category tells them apart. The other
// types are unique.
const Known kKnown[] = {
    {&GUID_ConstantForce, kPexaFFConstantForce, 1}, {&GUID_RampForce, kPexaFFRampForce, 1},
    {&GUID_Square, kPexaFFPeriodic, 2},             {&GUID_Sine, kPexaFFPeriodic, 3},
    {&GUID_Triangle, kPexaFFPeriodic, 4},           {&GUID_SawtoothUp, kPexaFFPeriodic, 5},
    {&GUID_SawtoothDown, kPexaFFPeriodic, 6},       {&GUID_Friction, kPexaFFCondition, 7},
    {&GUID_Damper, kPexaFFCondition, 8},            {&GUID_Inertia, kPexaFFCondition, 9},
    {&GUID_Spring, kPexaFFCondition, 10},
};

// Bits other than these four are dropped. DIEP_DURATION | DIEP_GAIN gives kPexaFFDuration |
// kPexaFFGain.
uint16_t ParameterSet(DWORD flags)
{
    uint16_t set = 0;
    if (flags & DIEP_DURATION)
        set |= kPexaFFDuration;
    if (flags & DIEP_ENVELOPE)
        set |= kPexaFFEnvelope;
    if (flags & DIEP_GAIN)
        set |= kPexaFFGain;
    if (flags & DIEP_SAMPLEPERIOD)
        set |= kPexaFFSamplePeriod;
    return set;
}

}  // namespace

PexaDXFFEffectDef::PexaDXFFEffectDef(PexaDXInputDevice* device, std::string name, int32_t category, int32_t effectType,
                                     const GUID& guid)
    : PexaFFEffectDef(device, std::move(name), category, effectType), guid(guid)
{
}

// The downcast holds because the constructor accepts only a PexaDXInputDevice.
PexaDXInputDevice* PexaDXFFEffectDef::GetDXDevice() const
{
    return static_cast<PexaDXInputDevice*>(device);
}

PexaFFEffect* PexaDXFFEffectDef::CreateEffect()
{
    auto* effect = new PexaDXFFEffect(this);
    Adopt(effect);
    return effect;
}

PexaDXFFEffectDef* PexaDXFFEffectDef::FromInfo(PexaDXInputDevice* device, const DIEFFECTINFOA& info)
{
    for (const Known& k : kKnown) {
        if (!(*k.guid == info.guid))
            continue;
        auto* d = new PexaDXFFEffectDef(device, info.tszName, k.category, k.effectType, info.guid);
        d->dynamicParameters = ParameterSet(info.dwDynamicParams);
        uint16_t s = ParameterSet(info.dwStaticParams);
        // What the driver says about the effect as a whole joins the static set only, so the
        // dynamic set never carries attack, fade, saturation, coefficient or dead-band flags.
        if (info.dwEffType & DIEFT_FFATTACK)
            s |= kPexaFFAttack;
        if (info.dwEffType & DIEFT_FFFADE)
            s |= kPexaFFFade;
        if (info.dwEffType & DIEFT_POSNEGCOEFFICIENTS)
            s |= kPexaFFPosNegCoefficients;
        if (info.dwEffType & DIEFT_POSNEGSATURATION)
            s |= kPexaFFPosNegSaturation;
        if (info.dwEffType & DIEFT_SATURATION)
            s |= kPexaFFSaturation;
        if (info.dwEffType & DIEFT_DEADBAND)
            s |= kPexaFFDeadBand;
        d->staticParameters = s;
        return d;
    }
    return nullptr;
}
