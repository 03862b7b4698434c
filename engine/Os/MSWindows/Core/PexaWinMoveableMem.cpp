/*
 * Wraps one LocalAlloc block whose handle lives in a separately allocated record. The constructor
 * makes the record first and then the block, and the destructor frees them in the opposite order.
 */
#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Core/PexaWinMemData.h"
#include "platform/win32/Kernel32.h"

#include <new>

PexaWinMoveableMem::PexaWinMoveableMem(int32_t size)
{
    BuildOSData();
    if (size < 0) {
        // A constructor that throws never reaches its destructor, so the record is deleted by hand
        // here and below.
        delete fOSData;
        PEXA_THROW(kPexaErrOutOfMemory);
    }
    fOSData->handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!fOSData->handle) {
        delete fOSData;
        PEXA_THROW(kPexaErrOutOfMemory);
    }
    fSize = size;
}

PexaWinMoveableMem::~PexaWinMoveableMem()
{
    if (fLockCount != 0)
        LocalUnlock(fOSData->handle);
    LocalFree(fOSData->handle);
    delete fOSData;
}

void PexaWinMoveableMem::BuildOSData()
{
    fOSData = new (std::nothrow) PexaWinMemData;
    if (!fOSData)
        PEXA_THROW(kPexaErrOutOfMemory);
}

int32_t PexaWinMoveableMem::GetSize()
{
    return fSize;
}

void PexaWinMoveableMem::SetSize(int32_t size)
{
    if (size < 0)
        PEXA_THROW(kPexaErrOutOfMemory);
    // A failed LocalReAlloc returns null and leaves the old block valid. Keeping the result in a
    // local until it is checked means the handle and size are unchanged when this throws.
    HLOCAL handle = LocalReAlloc(fOSData->handle, static_cast<SIZE_T>(size), LMEM_MOVEABLE | LMEM_ZEROINIT);
    if (!handle)
        PEXA_THROW(kPexaErrOutOfMemory);
    fOSData->handle = handle;
    fSize = size;
}

void PexaWinMoveableMem::SetSizeForOverwrite(int32_t size)
{
    if (size < 0)
        PEXA_THROW(kPexaErrOutOfMemory);
    HLOCAL handle = LocalReAlloc(fOSData->handle, static_cast<SIZE_T>(size), LMEM_MOVEABLE);
    if (!handle)
        PEXA_THROW(kPexaErrOutOfMemory);
    fOSData->handle = handle;
    fSize = size;
}

void* PexaWinMoveableMem::Lock()
{
    // The destructor reads this count to decide whether to unlock before freeing.
    ++fLockCount;
    return LocalLock(fOSData->handle);
}

void PexaWinMoveableMem::Unlock()
{
    --fLockCount;
    LocalUnlock(fOSData->handle);
}
