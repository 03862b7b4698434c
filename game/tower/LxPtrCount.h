// The base of every counted object of the tower: items, categories' owners, models, views and
// controllers. The count starts at 0; LxAutoPtr adds and releases, and the last release deletes
// the object through its virtual destructor.
#pragma once

#include <cstdint>

class LxPtrCount {
public:
    LxPtrCount() = default;
    LxPtrCount(const LxPtrCount&) : fCount(0) {}
    LxPtrCount& operator=(const LxPtrCount&) { return *this; }
    virtual ~LxPtrCount();

    void AddRef() const { ++fCount; }
    // True when this was the last holder (the caller then deletes the object).
    bool Release() const { return --fCount <= 0; }
    int32_t GetCount() const { return fCount; }

private:
    mutable int32_t fCount = 0;
};
