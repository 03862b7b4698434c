// What an engine is made for (an engine window): it lists, in creation order, the engines
// made for it. It does not own them; their creators delete them.
#pragma once

#include <cstdint>
#include <list>

class PexaEngine;

class PexaEngineOwner {
public:
    PexaEngineOwner() = default;
    PexaEngineOwner(const PexaEngineOwner&) = delete;
    PexaEngineOwner& operator=(const PexaEngineOwner&) = delete;
    // Engines still listed forget their owner.
    virtual ~PexaEngineOwner();

    int32_t CountEngines() const { return static_cast<int32_t>(mEngines.size()); }
    const std::list<PexaEngine*>& GetEngines() const { return mEngines; }

private:
    friend class PexaEngine;
    std::list<PexaEngine*> mEngines;
};
