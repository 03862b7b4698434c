// One moveable local-memory block. Its address is valid only between Lock and Unlock; the
// block may move when it is resized, also while locked. New bytes of a grown block are zero.
#pragma once

#include <cstdint>

class PexaWinMemData;

class PexaWinMoveableMem {
public:
    explicit PexaWinMoveableMem(int32_t size);
    PexaWinMoveableMem(const PexaWinMoveableMem&) = delete;
    PexaWinMoveableMem& operator=(const PexaWinMoveableMem&) = delete;
    virtual ~PexaWinMoveableMem();

    virtual int32_t GetSize();
    // Resizes the block, keeping its contents; throws PexaError code 1 when that fails.
    virtual void SetSize(int32_t size);
    // The same for a caller that writes every byte of the block before anything reads it: the
    // new bytes are left as the allocator gives them.
    void SetSizeForOverwrite(int32_t size);
    virtual void* Lock();
    virtual void Unlock();

    int32_t GetLockCount() const { return fLockCount; }

protected:
    virtual void BuildOSData();

    int32_t fLockCount = 0;
    PexaWinMemData* fOSData = nullptr;
    int32_t fSize = 0;
};
