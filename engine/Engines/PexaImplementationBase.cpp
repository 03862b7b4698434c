/*
 * Counts nested locks and gathers their modes until the last one is released.
 */
#include "engine/Engines/PexaImplementationBase.h"

#include "engine/Core/PexaError.h"

int32_t PexaImplementationBase::Lock(uint16_t mode)
{
    // Read then write gives 1 | 2 = 3, and 3 stays until the count is back at 0, even if the write
    // lock ends first.
    mLockModes = mLockCount == 0 ? mode : static_cast<uint16_t>(mLockModes | mode);
    return ++mLockCount;
}

int32_t PexaImplementationBase::Unlock()
{
    if (mLockCount == 0)
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__,
                        "Unbalanced PexaEngineImplementation lock count");
    if (--mLockCount == 0)
        mLockModes = 0;
    return mLockCount;
}

int32_t PexaImplementationBase::GetMemorySize()
{
    return 0;
}
