// The process-wide pointer to the one instance of a class: set by the instance's construction,
// cleared by its destruction. The class passes itself: LxSingleton<T>(this).
#pragma once

template <typename T>
class LxSingleton {
public:
    static T* GetInstance() { return sInstance; }

protected:
    explicit LxSingleton(T* self) : fSelf(self) { sInstance = self; }
    ~LxSingleton()
    {
        if (sInstance == fSelf)
            sInstance = nullptr;
    }
    LxSingleton(const LxSingleton&) = delete;
    LxSingleton& operator=(const LxSingleton&) = delete;

private:
    static inline T* sInstance = nullptr;
    T* fSelf;
};
