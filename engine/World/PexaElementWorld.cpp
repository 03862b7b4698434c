/*
 * Hands a new element the world to link itself to, and finds a viewport's position by a linear
 * search through the derived class's accessors.
 */
#include "engine/World/PexaElementWorld.h"

#include "engine/World/PexaElement.h"

PexaElementWorld::~PexaElementWorld() = default;

void PexaElementWorld::AddElement(PexaElement* element)
{
    if (element)
        element->LinkAsTopLevel(this);
}

int32_t PexaElementWorld::IndexOfViewport(const PexaElementViewport* viewport) const
{
    if (!viewport)
        return -1;
    const int32_t n = CountViewports();
    for (int32_t i = 0; i < n; ++i)
        if (GetViewport(i) == viewport)
            return i;
    return -1;
}
