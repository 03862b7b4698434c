// A force-feedback effect played by DirectInput. Its fields reach the device as one DIEFFECT,
// all of them when it is made and the changed ones on each Update.
#pragma once

#include "engine/Engines/PexaFFEffect.h"
#include "platform/directx/DInput.h"

class PexaDXFFEffectDef;

// One DIEFFECT with the records it points to.
struct PexaDXFFParameters {
    DIEFFECT effect{};
    DWORD axes[3]{};
    LONG directions[3]{};
    DIENVELOPE envelope{};
    union {
        DICONSTANTFORCE constant;
        DIRAMPFORCE ramp;
        DIPERIODIC periodic;
        DICONDITION condition;
    } specific{};
    DWORD flags = 0;  // the DIEP_ flags to send; 0: nothing to send

    PexaDXFFParameters() = default;
    PexaDXFFParameters(const PexaDXFFParameters&) = delete;  // `effect` points into the record
    PexaDXFFParameters& operator=(const PexaDXFFParameters&) = delete;
};

class PexaDXFFEffect : public PexaFFEffect {
public:
    // Creates the DirectInput effect on the definition's device, then sends every parameter.
    explicit PexaDXFFEffect(PexaDXFFEffectDef* definition);
    // Releases the DirectInput effect.
    ~PexaDXFFEffect() override;

    void Start(bool solo) override;
    void Stop() override;
    // Sends the changed parameters.
    void Update() override;

    // The DIEFFECT of every parameter (all) or of the changed ones.
    void BuildParameters(bool all, PexaDXFFParameters& out) const;

    IDirectInputEffect* GetDirectInputEffect() const { return mEffect; }

private:
    void SendParameters(bool all);

    IDirectInputEffect* mEffect = nullptr;
};
