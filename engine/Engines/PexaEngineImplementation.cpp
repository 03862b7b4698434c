/*
 * Links an implementation into its master's and its engine's lists and keeps both iterators, so
 * that destruction can unlink it without a search.
 */
#include "engine/Engines/PexaEngineImplementation.h"

#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaEngine.h"
#include "engine/Engines/PexaEngineImplementationMaster.h"

PexaEngineImplementation::PexaEngineImplementation(PexaEngine* engine, PexaEngineImplementationMaster* master)
    : mMaster(master), mEngine(engine)
{
    // Checked before either insertion, because a constructor that throws runs no destructor to
    // take the entry out again.
    if (!engine || !master)
        PEXA_THROW(kPexaErrNullPointer);
    mMasterPosition = master->mImplementations.insert(master->mImplementations.end(), this);
    mEnginePosition = engine->mImplementations.insert(engine->mImplementations.end(), this);
}

PexaEngineImplementation::~PexaEngineImplementation()
{
    mMaster->mImplementations.erase(mMasterPosition);
    mEngine->mImplementations.erase(mEnginePosition);
}

void PexaEngineImplementation::MasterChanged() {}
