// What an element needs of the world it belongs to: the world is the container of its top-level
// elements and has a list of viewports. The world class derives from it.
#pragma once

#include "engine/World/PexaElementContainer.h"

#include <cstdint>

class PexaElementViewport;

class PexaElementWorld : public PexaElementContainer {
public:
    ~PexaElementWorld() override;

    // Links the element as a top-level element of this world.
    void AddElement(PexaElement* element) override;

    virtual int32_t CountViewports() const = 0;
    // The viewport at a 0-based position of the list, none outside it.
    virtual PexaElementViewport* GetViewport(int32_t index) const = 0;
    // The position of a viewport in the list, -1 when it is not there.
    int32_t IndexOfViewport(const PexaElementViewport* viewport) const;
};
