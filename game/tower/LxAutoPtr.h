// A counted pointer to an LxPtrCount object: taking a pointer adds one to its count, releasing
// subtracts one and deletes the object when none is left. Assigning the pointer already held
// changes nothing.
#pragma once

#include "game/tower/LxPtrCount.h"

template <class T> class LxAutoPtr {
public:
    LxAutoPtr() = default;
    LxAutoPtr(T* object) : fObject(object) { Take(); }
    LxAutoPtr(const LxAutoPtr& other) : fObject(other.fObject) { Take(); }
    template <class U> LxAutoPtr(const LxAutoPtr<U>& other) : fObject(other.Get()) { Take(); }
    virtual ~LxAutoPtr() { Drop(); }

    LxAutoPtr& operator=(T* object)
    {
        if (object != fObject) {
            Drop();
            fObject = object;
            Take();
        }
        return *this;
    }
    LxAutoPtr& operator=(const LxAutoPtr& other) { return *this = other.fObject; }

    T* Get() const { return fObject; }
    T* operator->() const { return fObject; }
    T& operator*() const { return *fObject; }
    explicit operator bool() const { return fObject != nullptr; }
    bool operator==(const LxAutoPtr& other) const { return fObject == other.fObject; }

private:
    void Take()
    {
        if (fObject)
            fObject->AddRef();
    }
    void Drop()
    {
        T* object = fObject;
        fObject = nullptr;
        if (object && object->Release())
            delete object;
    }

    T* fObject = nullptr;
};
