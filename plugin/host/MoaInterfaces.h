// The host interfaces a scripting plug-in calls, and the two it implements for the host
// (IMoaRegister, IMoaMmXScript). Each lists only the operations the face-tint plug-in uses.
#pragma once

#include "plugin/host/MoaTypes.h"

struct IMoaUnknown {
  virtual MoaError QueryInterface(const MoaInterfaceID* pIID, void** ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IMoaUnknown() = default;
};

// The host's callback: QueryInterface hands out the host's other interfaces.
struct IMoaCallback : IMoaUnknown {
 protected:
  ~IMoaCallback() = default;
};

struct IMoaCalloc : IMoaUnknown {
  virtual void* NRAlloc(uint32_t cb) = 0;  // nullptr when out of memory
  virtual void NRFree(void* pv) = 0;

 protected:
  ~IMoaCalloc() = default;
};

struct IMoaHandle : IMoaUnknown {
 protected:
  ~IMoaHandle() = default;
};

struct IMoaDict : IMoaUnknown {
  // Stores a value under a key; size 0 with type CString means "up to the terminating zero".
  virtual MoaError Put(MoaDictType type, const void* pData, int32_t size, const char* key) = 0;

 protected:
  ~IMoaDict() = default;
};

struct IMoaCache : IMoaUnknown {
  // Adds an entry for (class, interface) to the extension dictionary; the entry's own
  // dictionary stays the cache's.
  virtual MoaError AddRegistryEntry(IMoaDict* pExtDict, const MoaClassID* pClassID,
                                    const MoaInterfaceID* pIID, IMoaDict** ppEntryDict) = 0;

 protected:
  ~IMoaCache() = default;
};

struct IMoaMmValue : IMoaUnknown {
  virtual MoaError ValueToInteger(const MoaMmValue* pValue, int32_t* pInt) = 0;
  // Writes at most bufSize - 1 characters and a terminating zero.
  virtual MoaError ValueToString(const MoaMmValue* pValue, char* buf, int32_t bufSize) = 0;
  virtual MoaError ValueToFloat(const MoaMmValue* pValue, double* pFloat) = 0;
  virtual MoaError StringToSymbol(const char* text, MoaMmSymbol* pSymbol) = 0;

 protected:
  ~IMoaMmValue() = default;
};

struct IMoaDrUtils : IMoaUnknown {
  virtual MoaError NewMediaInfo(MoaMmSymbol label, MoaMmSymbol format, void* mediaData, int32_t options,
                                void* aux, MoaDrMediaInfo* pInfo) = 0;

 protected:
  ~IMoaDrUtils() = default;
};

// A cast member as the owner of its media and properties.
struct IMoaDrMediaOwner : IMoaUnknown {
  virtual MoaError GetMedia(MoaDrMediaInfo* pInfo) = 0;
  virtual MoaError SetMedia(const MoaDrMediaInfo* pInfo) = 0;
  virtual MoaError SetPropA(MoaMmSymbol property, const MoaMmValue* pValue) = 0;

 protected:
  ~IMoaDrMediaOwner() = default;
};

struct IMoaDrCastMem : IMoaDrMediaOwner {
 protected:
  ~IMoaDrCastMem() = default;
};

struct IMoaDrCast : IMoaUnknown {
  virtual MoaError GetMemberIndexFromName(const char* name, int32_t* pIndex) = 0;
  virtual MoaError GetCastMem(int32_t memberIndex, IMoaDrCastMem** ppMember) = 0;
  virtual MoaError CreateCastMem(int32_t memberIndex, MoaMmSymbol typeSymbol) = 0;

 protected:
  ~IMoaDrCast() = default;
};

struct IMoaDrMovie : IMoaUnknown {
  virtual MoaError GetCastIndexFromName(const char* name, int32_t* pIndex) = 0;
  virtual MoaError GetNthCast(int32_t castIndex, IMoaDrCast** ppCast) = 0;

 protected:
  ~IMoaDrMovie() = default;
};

struct IMoaDrPlayer : IMoaUnknown {
  virtual MoaError GetActiveMovie(IMoaDrMovie** ppMovie) = 0;

 protected:
  ~IMoaDrPlayer() = default;
};

// Implemented by plug-ins.
struct IMoaRegister : IMoaUnknown {
  virtual MoaError Register(IMoaCache* pCache, IMoaDict* pExtDict) = 0;

 protected:
  ~IMoaRegister() = default;
};

struct IMoaMmXScript : IMoaUnknown {
  virtual MoaError Call(MoaMmCallInfo* pCall) = 0;

 protected:
  ~IMoaMmXScript() = default;
};
