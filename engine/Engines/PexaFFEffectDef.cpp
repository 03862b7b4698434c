/*
 * Keeps the effects made from one definition both as listeners and in an owning list, which the
 * destructor empties by deleting them.
 */
#include "engine/Engines/PexaFFEffectDef.h"

#include "engine/Engines/PexaFFEffect.h"

#include <algorithm>

PexaFFEffectDef::PexaFFEffectDef(PexaInputDevice* device, std::string name, int32_t category, int32_t effectType)
    : name(std::move(name)), device(device), category(category), effectType(effectType)
{
}

PexaFFEffectDef::~PexaFFEffectDef()
{
    // Each effect leaves the list as it goes.
    while (!mMade.empty())
        delete mMade.front();
}

PexaFFEffect* PexaFFEffectDef::CreateEffect()
{
    return nullptr;
}

// The effect must come from new, since the definition's destructor deletes it.
void PexaFFEffectDef::Adopt(PexaFFEffect* effect)
{
    effects.AddListener(effect);
    mMade.push_back(effect);
}
