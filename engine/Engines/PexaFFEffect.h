// One force-feedback effect made from a definition: how long, how strong, on which axes and in
// which direction it acts, its envelope and the values of its kind. A caller sets the fields,
// marks them in `changed` and calls Update; Start and Stop play it.
#pragma once

#include "engine/Core/PexaListener.h"

#include <cstdint>

class PexaFFEffectDef;
class PexaInputElement;

// Bits of PexaFFEffect::changed.
enum PexaFFChange : uint16_t {
    kPexaFFChangedDuration = 0x01,
    kPexaFFChangedSamplePeriod = 0x02,
    kPexaFFChangedGain = 0x04,
    kPexaFFChangedEnvelope = 0x08,
    kPexaFFChangedValues = 0x10,
    kPexaFFChangedAxes = 0x20,
    kPexaFFChangedDirection = 0x40,
};

// A value of the effect's kind: a float, except the period of a periodic effect (t4), which is
// an integer count of microseconds.
union PexaFFValue {
    float f;
    int32_t i;
};

class PexaFFEffect : public PexaListener {
public:
    // The axes are the first elements of the definition's device with axis codes 1 and 2.
    explicit PexaFFEffect(PexaFFEffectDef* definition);
    // Leaves its definition.
    ~PexaFFEffect() override;

    virtual void Start(bool solo);  // base: nothing
    virtual void Stop();            // base: nothing
    virtual void Update();          // base: nothing

    PexaFFEffectDef* definition;
    int32_t duration = -1;    // microseconds; -1 endless
    int32_t samplePeriod = 0; // microseconds; 0 the device's own
    float gain = 1.0f;
    PexaInputElement* xAxis = nullptr;
    PexaInputElement* yAxis = nullptr;
    PexaInputElement* thirdAxis = nullptr;
    float directionX = 1.0f, directionY = 0.0f, directionZ = 0.0f;
    uint8_t envelope = 0;
    float attackLevel = 0.0f;
    int32_t attackTime = 1000000;
    float fadeLevel = 0.0f;
    int32_t fadeTime = 1000000;
    uint16_t changed = 0;
    // Constant: t1 magnitude. Ramp: t1 start, t2 end. Periodic: t1 magnitude, t2 offset,
    // t3 phase (0-1 of a turn), t4 period. Condition: t1 offset, t2 positive and t3 negative
    // coefficient, t4 positive and t5 negative saturation, t6 dead band.
    PexaFFValue t[6];
};
