// Nested lock counting shared by engine implementations and their masters: a count, and the
// or of the modes of all nested locks (1 read, 2 write).
#pragma once

#include <cstdint>

enum PexaLockMode : uint16_t {
    kPexaLockRead = 1,
    kPexaLockWrite = 2,
};

class PexaImplementationBase {
public:
    PexaImplementationBase() = default;
    PexaImplementationBase(const PexaImplementationBase&) = delete;
    PexaImplementationBase& operator=(const PexaImplementationBase&) = delete;
    virtual ~PexaImplementationBase() = default;

    // Adds one lock; the first lock sets the modes, a nested one adds its mode to them.
    // Returns the new count.
    virtual int32_t Lock(uint16_t mode);
    // Removes one lock; the last clears the modes. Returns the new count. Without a lock it
    // throws PexaError 44 and the count stays 0.
    virtual int32_t Unlock();
    // Bytes this object accounts for (0 here).
    virtual int32_t GetMemorySize();

    int32_t GetLockCount() const { return mLockCount; }
    uint16_t GetLockModes() const { return mLockModes; }

private:
    uint16_t mLockModes = 0;
    int32_t mLockCount = 0;
};
