// Deletes an object on the next main-loop pass: for objects whose own broadcast is still on
// the call stack when they are done with.
#pragma once

#include "engine/Core/PexaPeriodical.h"

template <class T> class LxObjectKiller : public PexaPeriodical {
public:
    // Takes the object and clears the variable at once.
    static void Kill(T*& object)
    {
        if (object)
            new LxObjectKiller(object);
        object = nullptr;
    }
    ~LxObjectKiller() override { delete fObject; }
    void DoPeriodical() override { delete this; }

private:
    explicit LxObjectKiller(T* object) : fObject(object) {}
    T* fObject;
};
