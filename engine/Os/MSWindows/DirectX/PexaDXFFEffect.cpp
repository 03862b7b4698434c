/*
 * Drives one DirectInput force-feedback effect from the fields of its base class. The constructor
 * creates the device effect empty and then sends a full set of parameters; later, Update sends the
 * ones flagged in changed. Both go through SendParameters, which has BuildParameters fill a local
 * record and hands it to DirectInput. When there is no device or creation fails, mEffect stays
 * null and starting, stopping and updating do nothing.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXFFEffect.h"

#include "engine/Os/MSWindows/DirectX/PexaDXFFEffectDef.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputDevice.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputElement.h"

namespace {

// Drops the fraction toward zero and does not clamp: 0.25 with factor 10000 gives 2500.
LONG Scaled(float value, float factor)
{
    return static_cast<LONG>(value * factor);
}

// The element must really be a PexaDXInputElement, because the cast is not checked. The offset
// identifies the axis, matching DIEFF_OBJECTOFFSETS below.
DWORD DataOffset(const PexaInputElement* e)
{
    return static_cast<const PexaDXInputElement*>(e)->dataOffset;
}

}  // namespace

PexaDXFFEffect::PexaDXFFEffect(PexaDXFFEffectDef* definition) : PexaFFEffect(definition)
{
    PexaDXInputDevice* device = definition->GetDXDevice();
    if (IDirectInputDevice2A* di = device ? device->GetDirectInputDevice() : nullptr) {
        if (FAILED(di->CreateEffect(definition->guid, nullptr, &mEffect, nullptr)))
            mEffect = nullptr;
    }
    SendParameters(true);
}

PexaDXFFEffect::~PexaDXFFEffect()
{
    if (mEffect)
        mEffect->Release();
}

void PexaDXFFEffect::Start(bool solo)
{
    if (mEffect)
        mEffect->Start(1, solo ? DIES_SOLO : 0);
}

void PexaDXFFEffect::Stop()
{
    if (mEffect)
        mEffect->Stop();
}

void PexaDXFFEffect::Update()
{
    SendParameters(false);
}

void PexaDXFFEffect::BuildParameters(bool all, PexaDXFFParameters& out) const
{
    // Present axes are packed without gaps, and an axis and its direction share an index. With
    // only xAxis and thirdAxis set, the third axis lands in slot 1 and count is 2.
    DWORD count = 0;
    if (xAxis) {
        out.axes[count] = DataOffset(xAxis);
        out.directions[count++] = Scaled(directionX, 4095.0f);
    }
    if (yAxis) {
        out.axes[count] = DataOffset(yAxis);
        // The vertical direction changes sign for DirectInput: 0.5 becomes -2047.
        out.directions[count++] = Scaled(directionY, -4095.0f);
    }
    if (thirdAxis) {
        out.axes[count] = DataOffset(thirdAxis);
        out.directions[count++] = Scaled(directionZ, 4095.0f);
    }
    // The leading 20 is the record's own size in bytes, five 4-byte fields. It is filled in even
    // when unused, and the pointer set further down decides whether DirectInput sees it.
    out.envelope = {20, static_cast<DWORD>(Scaled(attackLevel, 10000.0f)), static_cast<DWORD>(attackTime),
                    static_cast<DWORD>(Scaled(fadeLevel, 10000.0f)), static_cast<DWORD>(fadeTime)};

    DWORD size = 0;
    // The category decides how the t values are read and which union member is filled. size must
    // equal that structure's byte size, and it stays 0 for other categories.
    switch (definition->category) {
    case kPexaFFConstantForce:
        out.specific.constant = {Scaled(t[0].f, 10000.0f)};
        size = 4;
        break;
    case kPexaFFRampForce:
        out.specific.ramp = {Scaled(t[0].f, 10000.0f), Scaled(t[1].f, 10000.0f)};
        size = 8;
        break;
    case kPexaFFPeriodic:
        // The phase is in hundredths of a degree, so 1.0 gives 35999, just short of a full turn.
        // The period is read as an integer and not scaled.
        out.specific.periodic = {static_cast<DWORD>(Scaled(t[0].f, 10000.0f)), Scaled(t[1].f, 10000.0f),
                                 static_cast<DWORD>(Scaled(t[2].f, 35999.0f)), static_cast<DWORD>(t[3].i)};
        size = 16;
        break;
    case kPexaFFCondition:
        out.specific.condition = {Scaled(t[0].f, 10000.0f),
                                  Scaled(t[1].f, 10000.0f),
                                  Scaled(t[2].f, 10000.0f),
                                  static_cast<DWORD>(Scaled(t[3].f, 10000.0f)),
                                  static_cast<DWORD>(Scaled(t[4].f, 10000.0f)),
                                  Scaled(t[5].f, 10000.0f)};
        size = 24;
        break;
    default:
        break;
    }

    DIEFFECT& e = out.effect;
    e.dwSize = kDIEffectSize;
    e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    e.dwDuration = static_cast<DWORD>(duration);
    e.dwSamplePeriod = static_cast<DWORD>(samplePeriod);
    e.dwGain = static_cast<DWORD>(Scaled(gain, 10000.0f));
    e.dwTriggerButton = DIEB_NOTRIGGER;
    e.dwTriggerRepeatInterval = 0;
    e.cAxes = count;
    // These pointers lead into out itself, so the record has to stay alive until SetParameters
    // returns.
    e.rgdwAxes = out.axes;
    e.rglDirection = out.directions;
    e.lpEnvelope = envelope ? &out.envelope : nullptr;
    e.cbTypeSpecificParams = size;
    e.lpvTypeSpecificParams = &out.specific;
    e.dwStartDelay = 0;

    if (all) {
        out.flags = DIEP_DURATION | DIEP_SAMPLEPERIOD | DIEP_GAIN | DIEP_AXES | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS;
        if (envelope)
            out.flags |= DIEP_ENVELOPE;
        return;
    }
    // Translates the engine's change bits into DirectInput's. The structure above is complete
    // either way, and these flags tell the device which members to read.
    DWORD flags = 0;
    if (changed & kPexaFFChangedDuration)
        flags |= DIEP_DURATION;
    if (changed & kPexaFFChangedSamplePeriod)
        flags |= DIEP_SAMPLEPERIOD;
    if (changed & kPexaFFChangedGain)
        flags |= DIEP_GAIN;
    if (changed & kPexaFFChangedAxes)
        flags |= DIEP_AXES;
    if (changed & kPexaFFChangedDirection)
        flags |= DIEP_DIRECTION;
    if (changed & kPexaFFChangedValues)
        flags |= DIEP_TYPESPECIFICPARAMS;
    if ((changed & kPexaFFChangedEnvelope) && envelope)
        flags |= DIEP_ENVELOPE;
    out.flags = flags;
}

void PexaDXFFEffect::SendParameters(bool all)
{
    if (!mEffect)
        return;
    PexaDXFFParameters p;
    BuildParameters(all, p);
    // With nothing changed, the device is not called.
    if (p.flags == 0)
        return;
    // This result means the parameters were stored but not sent to the device because it was not
    // acquired exclusively, so it is acquired and the download is requested again.
    if (mEffect->SetParameters(&p.effect, p.flags) == DI_DOWNLOADSKIPPED) {
        auto* def = static_cast<PexaDXFFEffectDef*>(definition);
        if (IDirectInputDevice2A* di = def->GetDXDevice()->GetDirectInputDevice())
            di->Acquire();
        mEffect->Download();
    }
    changed = 0;
}
