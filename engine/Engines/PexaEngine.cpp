/*
 * Keeps an engine in its owner's list for its whole life and, on destruction, tells listeners
 * before its implementations and its list entry go.
 */
#include "engine/Engines/PexaEngine.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Engines/PexaEngineOwner.h"

PexaEngine::PexaEngine(int32_t engineID, PexaEngineOwner* owner) : mEngineID(engineID), mOwner(owner)
{
    if (mOwner)
        mOwnerPosition = mOwner->mEngines.insert(mOwner->mEngines.end(), this);
}

PexaEngine::~PexaEngine()
{
    BroadcastMessage(PexaMsgEngineDeleted, static_cast<PexaEngine*>(this));
    DeleteImplementations();
    if (mOwner)
        mOwner->mEngines.erase(mOwnerPosition);
}

void PexaEngine::DeleteImplementations()
{
    // Each destructor erases its own entry, so the front changes on every pass and the loop ends.
    while (!mImplementations.empty())
        delete mImplementations.front();
}
