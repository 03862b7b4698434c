// An engine-independent object (a canvas, a 3D shape) that engines keep data for: it owns the
// ordered list of its engine implementations and tells them when it changed.
#pragma once

#include "engine/Engines/PexaImplementationBase.h"

#include <cstdint>
#include <list>

class PexaEngine;
class PexaEngineImplementation;

class PexaEngineImplementationMaster : public PexaImplementationBase {
public:
    PexaEngineImplementationMaster() = default;
    // Deletes every implementation.
    ~PexaEngineImplementationMaster() override;

    // Ending the outermost lock when a write lock was among the nested ones first tells every
    // implementation that the master changed.
    int32_t Unlock() override;
    // Deletes the implementations, first to last (each unlinks itself from both lists).
    virtual void DeleteAllImplementations();
    // Calls MasterChanged of every implementation, in list order.
    virtual void NotifyImplementations();

    // The first implementation made by `engine` with this key whose kind equals `kind`
    // (masked false) or shares a bit with it (masked true); null when there is none.
    PexaEngineImplementation* FindImplementation(const PexaEngine* engine, uint32_t kind, uint32_t key,
                                                 bool masked) const;
    int32_t CountImplementations() const { return static_cast<int32_t>(mImplementations.size()); }
    const std::list<PexaEngineImplementation*>& GetImplementations() const { return mImplementations; }

private:
    friend class PexaEngineImplementation;
    std::list<PexaEngineImplementation*> mImplementations;
};
