/*
 * Destruction empties the list by asking each front element to leave.
 */
#include "engine/World/PexaElementViewport.h"

#include "engine/World/PexaElement.h"

PexaElementViewport::~PexaElementViewport()
{
    while (!mElements.empty())
        mElements.front()->LeaveViewport();
}
