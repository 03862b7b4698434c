/*
 * Sets an effect's starting values and axes, and takes it out of its definition's list on
 * destruction; playing is left to derived classes.
 */
#include "engine/Engines/PexaFFEffect.h"

#include "engine/Engines/PexaFFEffectDef.h"
#include "engine/Engines/PexaInputDevice.h"
#include "engine/Engines/PexaInputElement.h"

#include <algorithm>

PexaFFEffect::PexaFFEffect(PexaFFEffectDef* definition) : definition(definition)
{
    t[0].f = 1.0f;
    t[1].f = 0.0f;
    t[2].f = 0.0f;
    // Uses the integer side of the union: 500000 microseconds, half a second, when read as a
    // period.
    t[3].i = 500000;
    t[4].i = 0;
    t[5].i = 0;
    PexaInputDevice* device = definition ? definition->device : nullptr;
    if (device && device->elements) {
        for (PexaInputElement* e : *device->elements) {
            // The null tests keep the first match when several elements share an axis code.
            if (e->axisCode == 1 && !xAxis)
                xAxis = e;
            else if (e->axisCode == 2 && !yAxis)
                yAxis = e;
        }
    }
}

PexaFFEffect::~PexaFFEffect()
{
    if (definition) {
        auto& made = definition->mMade;
        made.erase(std::remove(made.begin(), made.end(), this), made.end());
    }
}

void PexaFFEffect::Start(bool) {}
void PexaFFEffect::Stop() {}
void PexaFFEffect::Update() {}
