// One kind of force-feedback effect a device offers (a constant force, a sine, a spring...),
// and the effects made from it, which it owns.
#pragma once

#include "engine/Core/PexaBroadcaster.h"

#include <cstdint>
#include <string>
#include <vector>

class PexaFFEffect;
class PexaInputDevice;

enum PexaFFCategory : int32_t {
    kPexaFFConstantForce = 1,
    kPexaFFRampForce = 2,
    kPexaFFPeriodic = 3,
    kPexaFFCondition = 4,
};

// Parameter sets of a definition (static: what the effect has; dynamic: what may change while
// it plays).
enum PexaFFParameter : uint16_t {
    kPexaFFDuration = 0x001,
    kPexaFFEnvelope = 0x002,
    kPexaFFGain = 0x004,
    kPexaFFSamplePeriod = 0x008,
    kPexaFFAttack = 0x010,
    kPexaFFFade = 0x020,
    kPexaFFPosNegCoefficients = 0x040,
    kPexaFFPosNegSaturation = 0x080,
    kPexaFFSaturation = 0x100,
    kPexaFFDeadBand = 0x200,
};

class PexaFFEffectDef {
public:
    PexaFFEffectDef(PexaInputDevice* device, std::string name, int32_t category, int32_t effectType);
    PexaFFEffectDef(const PexaFFEffectDef&) = delete;
    PexaFFEffectDef& operator=(const PexaFFEffectDef&) = delete;
    // Deletes every effect made from it.
    virtual ~PexaFFEffectDef();

    // A new effect of this kind, owned by the definition; the base makes none.
    virtual PexaFFEffect* CreateEffect();

    const std::vector<PexaFFEffect*>& GetEffects() const { return mMade; }

    std::string name;
    PexaInputDevice* device;
    PexaBroadcaster effects;  // its listeners are the effects made from it
    int32_t category;
    int32_t effectType;
    uint16_t dynamicParameters = 0;
    uint16_t staticParameters = 0;

protected:
    // Lists an effect made from this definition: it listens to `effects` and dies with it.
    void Adopt(PexaFFEffect* effect);

private:
    friend class PexaFFEffect;
    std::vector<PexaFFEffect*> mMade;  // the listeners of `effects`, in order
};
