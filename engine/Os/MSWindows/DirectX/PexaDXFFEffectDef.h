// A force-feedback effect kind of a DirectInput device, named by its DirectInput effect GUID.
#pragma once

#include "engine/Engines/PexaFFEffectDef.h"
#include "platform/directx/DInput.h"

class PexaDXInputDevice;

class PexaDXFFEffectDef : public PexaFFEffectDef {
public:
    PexaDXFFEffectDef(PexaDXInputDevice* device, std::string name, int32_t category, int32_t effectType, const GUID& guid);

    // A new PexaDXFFEffect, listening to `effects`.
    PexaFFEffect* CreateEffect() override;

    // The definition of an effect the driver lists, or none for a kind the engine does not
    // know (custom forces).
    static PexaDXFFEffectDef* FromInfo(PexaDXInputDevice* device, const DIEFFECTINFOA& info);

    PexaDXInputDevice* GetDXDevice() const;

    GUID guid;
};
