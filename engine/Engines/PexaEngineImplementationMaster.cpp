/*
 * Deletes, notifies and looks up the engine implementations of one master.
 */
#include "engine/Engines/PexaEngineImplementationMaster.h"

#include "engine/Engines/PexaEngineImplementation.h"

PexaEngineImplementationMaster::~PexaEngineImplementationMaster()
{
    DeleteAllImplementations();
}

int32_t PexaEngineImplementationMaster::Unlock()
{
    // Tested before the base call, which clears the modes when the count reaches 0. A write lock
    // nested in a read lock still counts, since 1 | 2 = 3 keeps the write bit.
    if (GetLockCount() == 1 && (GetLockModes() & kPexaLockWrite) != 0)
        NotifyImplementations();
    return PexaImplementationBase::Unlock();
}

void PexaEngineImplementationMaster::DeleteAllImplementations()
{
    while (!mImplementations.empty())
        delete mImplementations.front();
}

void PexaEngineImplementationMaster::NotifyImplementations()
{
    // The successor is taken before each call, so an implementation may delete itself.
    for (auto it = mImplementations.begin(); it != mImplementations.end();) {
        PexaEngineImplementation* impl = *it++;
        impl->MasterChanged();
    }
}

PexaEngineImplementation* PexaEngineImplementationMaster::FindImplementation(const PexaEngine* engine,
                                                                             uint32_t kind, uint32_t key,
                                                                             bool masked) const
{
    for (PexaEngineImplementation* impl : mImplementations) {
        if (impl->GetEngine() != engine || impl->GetKey() != key)
            continue;
        // With kind 6 asked and kind 4 stored, the masked test matches (6 & 4 = 4) and the exact
        // one does not; a masked search for kind 0 finds nothing.
        if (masked ? (impl->GetKind() & kind) != 0 : impl->GetKind() == kind)
            return impl;
    }
    return nullptr;
}
