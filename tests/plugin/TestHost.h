// A small authoring host for tests: loads the face-tint module with dlopen, resolves its
// exports, creates class instances the way the host does, and offers in-memory movies,
// casts and bitmap members through the host interfaces.
#pragma once

#include "plugin/host/HostGlobalMemory.h"
#include "plugin/host/MoaInterfaces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The build passes the path of the built module; without it every test fails to load it.
#ifndef TRN2_FACETINT_PATH
#define TRN2_FACETINT_PATH "(module path not configured: TRN2_FACETINT_PATH)"
#endif

namespace testhost {

// Errors the test host reports from its own interfaces.
inline constexpr MoaError kErrNotFound = static_cast<MoaError>(0x80040301u);
inline constexpr MoaError kErrWrongType = static_cast<MoaError>(0x80040302u);
inline constexpr MoaError kErrFailed = static_cast<MoaError>(0x80040303u);

// Reference counting that never deletes: the host owns its objects, tests read the counts.
template <class Base>
class Counted : public Base {
 public:
  MoaError QueryInterface(const MoaInterfaceID*, void** ppv) override {
    *ppv = nullptr;
    return kErrNotFound;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  int32_t refs = 1;
};

struct CallLog {
  std::vector<std::string> calls;
  bool Contains(const std::string& prefix) const;
};

// Script values: integers, texts, floats and void.
class HostValues final : public Counted<IMoaMmValue> {
 public:
  MoaMmValue Int(int32_t v);
  MoaMmValue Text(const std::string& s);
  MoaMmValue Float(double v);
  MoaMmValue Void();
  std::string TextOf(const MoaMmValue& v) const;
  std::string SymbolName(MoaMmSymbol s) const;

  MoaError ValueToInteger(const MoaMmValue* v, int32_t* out) override;
  MoaError ValueToString(const MoaMmValue* v, char* buf, int32_t size) override;
  MoaError ValueToFloat(const MoaMmValue* v, double* out) override;
  MoaError StringToSymbol(const char* text, MoaMmSymbol* out) override;

 private:
  enum Kind : uint64_t { kInt = 1, kText, kFloat, kVoid };
  std::vector<std::string> texts_;
  std::vector<std::string> symbols_;
};

class HostUtils final : public Counted<IMoaDrUtils> {
 public:
  MoaError NewMediaInfo(MoaMmSymbol label, MoaMmSymbol format, void* data, int32_t options, void* aux,
                        MoaDrMediaInfo* info) override;
};

// A packed DIB: the 40-byte header and the pixels as bytes.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, const std::vector<uint8_t>& bgra, uint16_t bitCount = 32);

class HostMember final : public Counted<IMoaDrCastMem> {
 public:
  HostMember(HostValues& values, CallLog& log) : values_(values), log_(log) {}
  MoaError GetMedia(MoaDrMediaInfo* info) override;
  MoaError SetMedia(const MoaDrMediaInfo* info) override;
  MoaError SetPropA(MoaMmSymbol property, const MoaMmValue* value) override;

  std::string type = "bitmap";
  std::string name;
  std::vector<uint8_t> dib;
  bool failGetMedia = false;
  bool failSetMedia = false;
  bool failSetProp = false;

 private:
  HostValues& values_;
  CallLog& log_;
};

class HostCast final : public Counted<IMoaDrCast> {
 public:
  HostCast(HostValues& values, CallLog& log) : values_(values), log_(log) {}
  HostMember& AddMember(int32_t index, const std::string& name, std::vector<uint8_t> dib);
  HostMember* Member(int32_t index);
  // Every member, current or replaced, holds only the host's own reference.
  bool AllMembersReleased() const;

  MoaError GetMemberIndexFromName(const char* name, int32_t* index) override;
  MoaError GetCastMem(int32_t index, IMoaDrCastMem** member) override;
  MoaError CreateCastMem(int32_t index, MoaMmSymbol type) override;

  std::string name;
  // Failures of CreateCastMem: a code it returns, or success that makes no member; and
  // members it makes that refuse their media or their name.
  std::optional<MoaError> createFailsWith;
  bool createMakesNothing = false;
  bool newMembersFailSetMedia = false;
  bool newMembersFailSetProp = false;
  // Members replaced by CreateCastMem stay alive so that counts can still be read.
  std::vector<std::unique_ptr<HostMember>> retired;

 private:
  HostValues& values_;
  CallLog& log_;
  std::map<int32_t, std::unique_ptr<HostMember>> members_;
};

class HostMovie final : public Counted<IMoaDrMovie> {
 public:
  HostMovie(HostValues& values, CallLog& log) : values_(values), log_(log) {}
  HostCast& AddCast(int32_t index, const std::string& name);
  MoaError GetCastIndexFromName(const char* name, int32_t* index) override;
  MoaError GetNthCast(int32_t index, IMoaDrCast** cast) override;

  std::map<int32_t, std::unique_ptr<HostCast>> casts;

 private:
  HostValues& values_;
  CallLog& log_;
};

class HostPlayer final : public Counted<IMoaDrPlayer> {
 public:
  explicit HostPlayer(HostMovie& movie) : movie_(movie) {}
  MoaError GetActiveMovie(IMoaDrMovie** movie) override;
  // When set, GetActiveMovie fails with this code (still handing out the movie).
  std::optional<MoaError> failWith;

 private:
  HostMovie& movie_;
};

class HostHandle final : public Counted<IMoaHandle> {};

class HostCalloc final : public Counted<IMoaCalloc> {
 public:
  void* NRAlloc(uint32_t cb) override;
  void NRFree(void* pv) override;
  int failNext = 0;  // the next n allocations give nothing
  int live = 0;
};

class HostDict final : public Counted<IMoaDict> {
 public:
  struct Entry {
    MoaDictType type;
    std::vector<uint8_t> bytes;
  };
  MoaError Put(MoaDictType type, const void* data, int32_t size, const char* key) override;
  std::map<std::string, Entry> entries;
};

class HostCache final : public Counted<IMoaCache> {
 public:
  MoaError AddRegistryEntry(IMoaDict* ext, const MoaClassID* clsid, const MoaInterfaceID* iid,
                            IMoaDict** entry) override;
  std::vector<std::unique_ptr<HostDict>> entryDicts;
  std::vector<std::pair<MoaClassID, MoaInterfaceID>> added;
  std::optional<MoaError> failWith;
};

// The host's callback and the interfaces it hands out.
class HostCallback final : public Counted<IMoaCallback> {
 public:
  HostCallback(HostHandle& handle, HostValues& values, HostUtils& utils, HostPlayer& player)
      : handle_(handle), values_(values), utils_(utils), player_(player) {}
  MoaError QueryInterface(const MoaInterfaceID* iid, void** ppv) override;
  std::set<std::string> withheld;  // "handle", "value", "utils", "player"

 private:
  HostHandle& handle_;
  HostValues& values_;
  HostUtils& utils_;
  HostPlayer& player_;
};

// The plug-in module and its exports.
class PluginModule {
 public:
  explicit PluginModule(const char* path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  bool Loaded() const { return handle_ != nullptr && canUnloadNow && getClassForm && getClassInfo &&
                               getClassObject && getInterface; }
  void* Symbol(const char* name) const;

  DllCanUnloadNowProc canUnloadNow = nullptr;
  DllGetClassFormProc getClassForm = nullptr;
  DllGetClassInfoProc getClassInfo = nullptr;
  DllGetClassObjectProc getClassObject = nullptr;
  DllGetInterfaceProc getInterface = nullptr;

 private:
  void* handle_ = nullptr;
};

// One class instance, allocated and initialised the way the host does it.
class HostInstance {
 public:
  HostInstance(PluginModule& module, HostCallback& callback, HostCalloc& calloc, const MoaClassID& clsid);
  ~HostInstance();
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;
  MoaError formResult = 0;
  MoaError createResult = 0;
  uint32_t size = 0;
  void* memory = nullptr;
  Counted<IMoaUnknown> base;

  MoaClassHeader* Header() const { return static_cast<MoaClassHeader*>(memory); }

 private:
  HostCalloc& calloc_;
  MoaClassID clsid_;
  MoaClassDestroyProc destroy_ = nullptr;
};

// A whole host: values, a movie with casts, the player, and the plug-in loaded.
struct Host {
  Host();
  CallLog log;
  HostValues values;
  HostUtils utils;
  HostHandle handle;
  HostMovie movie{values, log};
  HostPlayer player{movie};
  HostCalloc calloc;
  HostCallback callback{handle, values, utils, player};
  PluginModule module;
};

}  // namespace testhost
