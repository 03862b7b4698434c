// Base of every device-facing service: video, sound and input engines and render targets.
// An engine is a broadcaster (its deletion is told with -350, the engine as data) and a
// listener; it stands in its owner's engine list and keeps the list of the engine
// implementations made for it, which die with it.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"

#include <cstdint>
#include <list>

class PexaEngineImplementation;
class PexaEngineOwner;

enum PexaEngineID : int32_t {
    kPexaEngineWindows = 1,  // GDI video, PlaySound sound, Windows input
    kPexaEngineDirectX = 2,  // DirectDraw video, DirectSound sound, DirectInput input
};

class PexaEngine : public PexaBroadcaster, public PexaListener {
public:
    // Appends itself to the owner's engine list (an owner may be none).
    PexaEngine(int32_t engineID, PexaEngineOwner* owner);
    // Broadcasts -350, deletes the implementations that remain and leaves the owner's list.
    ~PexaEngine() override;

    // Deletes the implementations, first to last (each unlinks itself).
    virtual void DeleteImplementations();

    int32_t GetEngineID() const { return mEngineID; }
    PexaEngineOwner* GetEngineOwner() const { return mOwner; }
    int32_t CountImplementations() const { return static_cast<int32_t>(mImplementations.size()); }
    const std::list<PexaEngineImplementation*>& GetImplementations() const { return mImplementations; }

private:
    friend class PexaEngineImplementation;
    friend class PexaEngineOwner;

    int32_t mEngineID;
    std::list<PexaEngineImplementation*> mImplementations;
    PexaEngineOwner* mOwner;
    std::list<PexaEngine*>::iterator mOwnerPosition;
};
