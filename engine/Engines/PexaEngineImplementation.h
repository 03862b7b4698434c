// The data one engine keeps for one engine-independent object (a renderer's texture of a
// canvas, a port's draw batches of a shape). It stands in its master's list and in its
// engine's list from construction to destruction.
#pragma once

#include "engine/Engines/PexaImplementationBase.h"

#include <cstdint>
#include <list>

class PexaEngine;
class PexaEngineImplementationMaster;

class PexaEngineImplementation : public PexaImplementationBase {
public:
    // Appends itself to the master's and the engine's lists; both must be given.
    PexaEngineImplementation(PexaEngine* engine, PexaEngineImplementationMaster* master);
    // Leaves both lists.
    ~PexaEngineImplementation() override;

    // Called when a write lock of the master ends (nothing here).
    virtual void MasterChanged();

    PexaEngine* GetEngine() const { return mEngine; }
    PexaEngineImplementationMaster* GetMaster() const { return mMaster; }
    uint32_t GetKind() const { return mKind; }
    uint32_t GetKey() const { return mKey; }

protected:
    // Set by the derived class: kind bits and a key that tell implementations of one engine apart.
    uint32_t mKind = 0;
    uint32_t mKey = 0;
    bool mFlag = false;
    int32_t mValue = 0;

private:
    std::list<PexaEngineImplementation*>::iterator mEnginePosition;
    std::list<PexaEngineImplementation*>::iterator mMasterPosition;
    PexaEngineImplementationMaster* mMaster;
    PexaEngine* mEngine;
};
