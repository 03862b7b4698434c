/*
 * Clears the back pointers of the engines still listed, whose destructors then skip the erase.
 */
#include "engine/Engines/PexaEngineOwner.h"

#include "engine/Engines/PexaEngine.h"

PexaEngineOwner::~PexaEngineOwner()
{
    for (PexaEngine* engine : mEngines)
        engine->mOwner = nullptr;
}
