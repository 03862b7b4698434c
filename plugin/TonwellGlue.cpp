// The module's exports and the walk over its class table.
#include "plugin/TonwellGlue.h"

#include "plugin/TonwellCRegister.h"
#include "plugin/TonwellCScript.h"

#include <dlfcn.h>

// BuildInterfaceObject raises this and ReleaseInterfaceObject lowers it when the last reference
// goes; DllCanUnloadNow only reads it.
int32_t DllgXtraInterfaceCount = 0;
void* gXtraFileRef = nullptr;

namespace {

using BuildProc = MoaError (*)(void* pInstance, void** ppInterface);

// One row describes a class and a single interface of it. The create and destroy procedures and
// the instance size go to the host through DllGetClassForm, while build is used by
// DllGetInterface.
struct ClassEntry {
  const MoaClassID* classID;
  int32_t classVersion;
  uint32_t instanceSize;
  MoaClassCreateProc create;
  MoaClassDestroyProc destroy;
  const MoaInterfaceID* interfaceID;
  int32_t interfaceVersion;
  BuildProc build;
};

// The exports find classes only through this table, so a new class needs a row here. instanceSize
// must be the size of the same struct that the row's create, destroy and build procedures cast
// their instance pointer to.
const ClassEntry kClassTable[] = {
    {&CLSID_TonwellCRegister, kTonwellVersion, sizeof(TonwellCRegister), MoaCreate_TonwellCRegister,
     MoaDestroy_TonwellCRegister, &IID_IMoaRegister, kTonwellVersion, Build_TonwellCRegister_IMoaRegister},
    {&CLSID_TonwellCScript, kTonwellVersion, sizeof(TonwellCScript), MoaCreate_TonwellCScript,
     MoaDestroy_TonwellCScript, &IID_IMoaMmXScript, kTonwellVersion, Build_TonwellCScript_IMoaMmXScript},
};

using ClassProc = MoaError (*)(const MoaClassID*, int32_t classVersion, uint32_t size, MoaClassCreateProc,
                               MoaClassDestroyProc, void* user);
using InterfaceProc = MoaError (*)(const MoaClassID*, int32_t classVersion, const MoaInterfaceID*,
                                   int32_t interfaceVersion, BuildProc, void* user);

// Calls the procedures for every class (or only the filter's class), in table order; the
// first non-zero result ends the walk.
MoaError DllSecretGlue(const MoaClassID* filter, ClassProc classProc, InterfaceProc interfaceProc, void* user) {
  // A null filter visits every row. Within a row the class procedure runs before the interface
  // procedure, and either may be null to skip that part.
  for (const ClassEntry& c : kClassTable) {
    if (filter != nullptr && !MoaEqualID(filter, c.classID)) continue;
    if (classProc != nullptr) {
      MoaError err = classProc(c.classID, c.classVersion, c.instanceSize, c.create, c.destroy, user);
      if (err != kMoaErr_NoErr) return err;
    }
    if (interfaceProc != nullptr) {
      MoaError err = interfaceProc(c.classID, c.classVersion, c.interfaceID, c.interfaceVersion, c.build, user);
      if (err != kMoaErr_NoErr) return err;
    }
  }
  return kMoaErr_NoErr;
}

// Carries the caller's out pointers through the walk's user argument. found is needed because the
// walk returns kMoaErr_NoErr even when no row matched.
struct ClassForm {
  uint32_t* pSize;
  MoaClassCreateProc* pCreate;
  MoaClassDestroyProc* pDestroy;
  bool found;
};

// Runs only for a matching row, so an unknown class id leaves the caller's three outputs as they
// were.
MoaError StoreClassForm(const MoaClassID*, int32_t, uint32_t size, MoaClassCreateProc create,
                        MoaClassDestroyProc destroy, void* user) {
  auto* form = static_cast<ClassForm*>(user);
  *form->pSize = size;
  *form->pCreate = create;
  *form->pDestroy = destroy;
  form->found = true;
  return kMoaErr_NoErr;
}

// State for the two passes of DllGetClassInfo: the counting pass uses count, the filling pass
// moves next along the allocated entries.
struct InfoList {
  MoaClassInterfaceInfo* next;
  int32_t count;
};

// CountClass and CountInterface must count exactly one for each entry that FillClass and
// FillInterface write, or the filling pass would not match the allocation.
MoaError CountClass(const MoaClassID*, int32_t, uint32_t, MoaClassCreateProc, MoaClassDestroyProc, void* user) {
  ++static_cast<InfoList*>(user)->count;
  return kMoaErr_NoErr;
}

MoaError CountInterface(const MoaClassID*, int32_t, const MoaInterfaceID*, int32_t, BuildProc, void* user) {
  ++static_cast<InfoList*>(user)->count;
  return kMoaErr_NoErr;
}

// Lists the class factory interface for each class, in addition to the interface from the table
// row.
MoaError FillClass(const MoaClassID* classID, int32_t classVersion, uint32_t, MoaClassCreateProc,
                   MoaClassDestroyProc, void* user) {
  MoaClassInterfaceInfo* e = static_cast<InfoList*>(user)->next++;
  e->classID = *classID;
  e->classVersion = classVersion;
  e->interfaceID = IID_IMoaClassFactory;
  e->interfaceVersion = 1;
  return kMoaErr_NoErr;
}

MoaError FillInterface(const MoaClassID* classID, int32_t classVersion, const MoaInterfaceID* interfaceID,
                       int32_t interfaceVersion, BuildProc, void* user) {
  MoaClassInterfaceInfo* e = static_cast<InfoList*>(user)->next++;
  e->classID = *classID;
  e->classVersion = classVersion;
  e->interfaceID = *interfaceID;
  e->interfaceVersion = interfaceVersion;
  return kMoaErr_NoErr;
}

// result holds the builder's own code, apart from found, so that a failed build can be told from
// an interface that no row offers.
struct InterfaceRequest {
  const MoaInterfaceID* iid;
  void* instance;
  void** ppInterface;
  MoaError result;
  bool found;
};

// Builds for the first match only; the test of found keeps a later row from building a second
// object over the same out pointer.
MoaError BuildRequested(const MoaClassID*, int32_t, const MoaInterfaceID* iid, int32_t, BuildProc build,
                        void* user) {
  auto* req = static_cast<InterfaceRequest*>(user);
  if (req->found || !MoaEqualID(iid, req->iid)) return kMoaErr_NoErr;
  req->found = true;
  req->result = build(req->instance, req->ppInterface);
  return kMoaErr_NoErr;
}

// The reason is ignored: attaching and detaching both store the module handle.
int DllMain(void* module, uint32_t /*reason*/, void* /*reserved*/) {
  gXtraFileRef = module;
  return 1;
}

constexpr uint32_t kProcessAttach = 1;
constexpr uint32_t kProcessDetach = 0;

// Looks up the address of a function in this module, which gives the base address of the module
// itself and not of the host program; nullptr if the lookup fails.
void* ThisModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllSecretGlue), &info) == 0) return nullptr;
  return info.dli_fbase;
}

// These attributes make the loader run the two procedures when the module is loaded and unloaded,
// in place of a DllMain call by the system.
__attribute__((constructor)) void AttachModule() { DllMain(ThisModule(), kProcessAttach, nullptr); }
__attribute__((destructor)) void DetachModule() { DllMain(ThisModule(), kProcessDetach, nullptr); }

}  // namespace

void* Dll_MBNew(IMoaCalloc* pCalloc, size_t size) {
  // NRAlloc takes a 32-bit size; a larger request is refused here, as the cast would otherwise cut
  // it to a smaller one.
  if (size > UINT32_MAX) return nullptr;
  void* p = pCalloc->NRAlloc(static_cast<uint32_t>(size));
  if (p == nullptr) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
    // The second result is returned as it is, so callers must still test for nullptr.
    p = pCalloc->NRAlloc(static_cast<uint32_t>(size));
  }
  return p;
}

void Dll_MBDelete(IMoaCalloc* pCalloc, void* p) { pCalloc->NRFree(p); }

extern "C" {

__attribute__((visibility("default"))) MoaError DllCanUnloadNow() {
  return DllgXtraInterfaceCount == 0 ? kMoaErr_NoErr : kMoaErr_StillInUse;
}

__attribute__((visibility("default"))) MoaError DllGetClassForm(const MoaClassID* pClassID, uint32_t* pSize,
                                                               MoaClassCreateProc* pCreate,
                                                               MoaClassDestroyProc* pDestroy) {
  // A null id would act as no filter in the walk and store the form of every class in turn,
  // leaving the last.
  if (pClassID == nullptr) return kMoaErr_NoClass;
  ClassForm form{pSize, pCreate, pDestroy, false};
  MoaError err = DllSecretGlue(pClassID, StoreClassForm, nullptr, &form);
  if (err != kMoaErr_NoErr) return err;
  return form.found ? kMoaErr_NoErr : kMoaErr_NoClass;
}

__attribute__((visibility("default"))) MoaError DllGetClassInfo(IMoaCalloc* pCalloc, MoaClassInterfaceInfo** ppList) {
  InfoList list{nullptr, 0};
  DllSecretGlue(nullptr, CountClass, CountInterface, &list);
  // With two rows the count is 2 classes + 2 interfaces = 4, and one more entry is allocated for
  // the end mark.
  auto* entries = static_cast<MoaClassInterfaceInfo*>(
      pCalloc->NRAlloc(static_cast<uint32_t>((list.count + 1) * sizeof(MoaClassInterfaceInfo))));
  if (entries == nullptr) return kMoaErr_OutOfMem;
  list.next = entries;
  DllSecretGlue(nullptr, FillClass, FillInterface, &list);
  // After the filling pass next stands just behind the last entry, and the zeroed entry there ends
  // the list.
  std::memset(list.next, 0, sizeof(MoaClassInterfaceInfo));
  *ppList = entries;
  return kMoaErr_NoErr;
}

__attribute__((visibility("default"))) MoaError DllGetClassObject(const MoaClassID*, const MoaInterfaceID*, void**) {
  return kMoaErr_NoClass;
}

__attribute__((visibility("default"))) MoaError DllGetInterface(void* pInstance, const MoaClassID* pClassID,
                                                               const MoaInterfaceID* pIID, void** ppInterface) {
  // Without a class id the walk would offer every class's interfaces for this instance.
  if (pClassID == nullptr || pIID == nullptr) return kMoaErr_NoInterface;
  InterfaceRequest req{pIID, pInstance, ppInterface, kMoaErr_NoErr, false};
  MoaError err = DllSecretGlue(pClassID, nullptr, BuildRequested, &req);
  if (err != kMoaErr_NoErr) return err;
  // When a row matched, the builder's code is returned, an allocation failure included.
  return req.found ? req.result : kMoaErr_NoInterface;
}

}  // extern "C"
