// The plug-in's class table and its module-wide bookkeeping, shared by its classes.
#pragma once

#include "plugin/host/MoaInterfaces.h"

#include <cstddef>
#include <new>

// Number of live interface objects; the module may be unloaded when it is 0.
extern int32_t DllgXtraInterfaceCount;
// The module's handle (its base address), set when the module is attached.
extern void* gXtraFileRef;

inline constexpr int32_t kTonwellVersion = 0x1000040;

// Allocates through the instance's allocator; when that gives nothing and a new-handler is
// installed, calls it and tries once more.
void* Dll_MBNew(IMoaCalloc* pCalloc, size_t size);
void Dll_MBDelete(IMoaCalloc* pCalloc, void* p);

// Builds an interface object of type T for a class instance: allocated through the instance's
// allocator, one reference of its own and two on the instance. The out interface is set in
// every case (nullptr when the allocation fails).
template <class T, class Instance>
MoaError BuildInterfaceObject(Instance* pObj, void** ppInterface) {
  void* mem = Dll_MBNew(pObj->header.pCalloc, sizeof(T));
  if (mem == nullptr) {
    *ppInterface = nullptr;
    return kMoaErr_OutOfMem;
  }
  T* iface = new (mem) T(pObj);
  pObj->header.pBase->AddRef();
  pObj->header.pBase->AddRef();
  ++DllgXtraInterfaceCount;
  *ppInterface = static_cast<typename T::Interface*>(iface);
  return kMoaErr_NoErr;
}

// Release of an interface object: the last one destroys and frees it. Every Release
// releases the instance once, the last one twice (the two references taken when building).
template <class T>
uint32_t ReleaseInterfaceObject(T* iface) {
  auto* pObj = iface->pObj;
  uint32_t count = --iface->refCount;
  if (count == 0) {
    iface->~T();
    Dll_MBDelete(pObj->header.pCalloc, iface);
    --DllgXtraInterfaceCount;
    pObj->header.pBase->Release();
  }
  pObj->header.pBase->Release();
  return count;
}
