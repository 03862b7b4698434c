// Types the authoring host and its scripting plug-ins share: ids, error codes, values,
// call records, media records, the class-instance header and the signatures of a
// plug-in's exports. Only what the face-tint plug-in uses is declared here.
#pragma once

#include <cstdint>
#include <cstring>

struct IMoaUnknown;
struct IMoaCallback;
struct IMoaCalloc;

using MoaError = int32_t;
using MoaMmSymbol = int32_t;

// Error codes a plug-in returns from its own code.
inline constexpr MoaError kMoaErr_NoErr = 0;
inline constexpr MoaError kMoaErr_OutOfMem = static_cast<MoaError>(0x80040002u);
inline constexpr MoaError kMoaErr_StillInUse = static_cast<MoaError>(0x80040003u);
inline constexpr MoaError kMoaErr_NoInterface = static_cast<MoaError>(0x80040004u);
inline constexpr MoaError kMoaErr_NoClass = static_cast<MoaError>(0x80040005u);
// A scripted method called with fewer arguments than its declaration lists.
inline constexpr MoaError kMoaMmErr_ArgCount = static_cast<MoaError>(0x80040105u);

// A 16-byte class or interface id.
struct MoaID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
using MoaClassID = MoaID;
using MoaInterfaceID = MoaID;
static_assert(sizeof(MoaID) == 16);

// Ids are equal when all 16 bytes are.
inline bool MoaEqualID(const MoaID* a, const MoaID* b) {
  return std::memcmp(a, b, sizeof(MoaID)) == 0;
}

inline constexpr MoaInterfaceID IID_IMoaClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr MoaInterfaceID IID_IMoaUnknown = {0x3D76C6B8, 0xE6D0, 0x408C, {0xA3, 0x1C, 0xEA, 0x11, 0x72, 0x95, 0xE6, 0x27}};
inline constexpr MoaInterfaceID IID_IMoaRegister = {0xD3497476, 0xCF5B, 0x4B6F, {0x9F, 0xC2, 0xDD, 0xAD, 0x2B, 0xD6, 0x6A, 0xE0}};
inline constexpr MoaInterfaceID IID_IMoaMmXScript = {0x3A97E9D2, 0x418C, 0x4CBF, {0x8D, 0xAA, 0xB7, 0xEB, 0x21, 0x04, 0xDD, 0xF1}};
inline constexpr MoaInterfaceID IID_IMoaHandle = {0x0559F79B, 0xC56D, 0x45E4, {0x87, 0xFA, 0x4C, 0x83, 0xD3, 0x7B, 0x1D, 0xB0}};
inline constexpr MoaInterfaceID IID_IMoaMmValue = {0x7AED2C91, 0x4600, 0x4E39, {0x89, 0x13, 0x8F, 0x4F, 0xB1, 0xFE, 0xFB, 0xEE}};
inline constexpr MoaInterfaceID IID_IMoaDrUtils = {0x4C2657FE, 0x970D, 0x4C75, {0xBE, 0xAA, 0x14, 0xAC, 0xB4, 0xF7, 0x37, 0xC1}};
inline constexpr MoaInterfaceID IID_IMoaDrPlayer = {0x60024F96, 0x60FF, 0x4251, {0xA9, 0xA9, 0x9E, 0x82, 0xEA, 0xB0, 0xDD, 0x2A}};

// Value types of a registry dictionary entry.
enum MoaDictType : int32_t {
  kMoaDictType_Bool = 6,
  kMoaDictType_CString = 9,
};

// A script value. Its contents belong to the host; a plug-in reads and makes values only
// through IMoaMmValue.
struct MoaMmValue {
  uint64_t opaque[2];
};

// One call of a scripted method. pArgs holds nargs values; argument 0 is the script
// object itself.
struct MoaMmCallInfo {
  int32_t methodSelector;
  MoaMmValue resultValue;
  int32_t nargs;
  MoaMmValue* pArgs;
};

// A request for, or the result of, a member's media. mediaData is a global memory
// block (see HostGlobalMemory.h); the one GetMedia fills belongs to the caller, and
// SetMedia copies what it is given.
struct MoaDrMediaInfo {
  MoaMmSymbol labelSymbol;
  MoaMmSymbol formatSymbol;
  void* mediaData;
  int32_t options;
  void* aux;
};

// The header the host writes at the start of every class instance it allocates for a
// plug-in. pBase is the host's own object for the instance: its QueryInterface, AddRef and
// Release are the instance's.
struct MoaClassHeader {
  IMoaUnknown* pBase;
  int32_t magicCookie;
  IMoaCallback* pCallback;
  IMoaCalloc* pCalloc;
  const MoaClassID* pClassID;
  uint32_t refCount;
};

// One entry of a plug-in's class-information list (40 bytes).
struct MoaClassInterfaceInfo {
  MoaClassID classID;
  int32_t classVersion;
  MoaInterfaceID interfaceID;
  int32_t interfaceVersion;
};
static_assert(sizeof(MoaClassInterfaceInfo) == 40);

using MoaClassCreateProc = MoaError (*)(void* pInstance);
using MoaClassDestroyProc = MoaError (*)(void* pInstance);

// The exports a plug-in module offers to the host (looked up by these names).
extern "C" {
using DllCanUnloadNowProc = MoaError (*)();
using DllGetClassFormProc = MoaError (*)(const MoaClassID* pClassID, uint32_t* pSize,
                                         MoaClassCreateProc* pCreate, MoaClassDestroyProc* pDestroy);
using DllGetClassInfoProc = MoaError (*)(IMoaCalloc* pCalloc, MoaClassInterfaceInfo** ppList);
using DllGetClassObjectProc = MoaError (*)(const MoaClassID* pClassID, const MoaInterfaceID* pIID, void** ppv);
using DllGetInterfaceProc = MoaError (*)(void* pInstance, const MoaClassID* pClassID,
                                         const MoaInterfaceID* pIID, void** ppInterface);
}
