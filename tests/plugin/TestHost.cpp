/*
 * Plays the host for a plugin module: it loads the module, creates class instances in host memory
 * and answers the interface calls the module makes. A test fills casts and members, starts an
 * instance through HostInstance, and then inspects the shared call log, the reference counts and
 * the stored media. Member, cast and movie calls are logged before they can fail, so refused calls
 * show up as well. Failure switches on the fakes let a test break one step at a time. Instances
 * must be gone before the module is closed, because their destruction calls into it.
 */
#include "tests/plugin/TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace testhost {

// rfind with position 0 can match only at the start, so this is a prefix test that doesn't search
// the whole string.
bool CallLog::Contains(const std::string& prefix) const {
  return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// --- values -----------------------------------------------------------------------------

MoaMmValue HostValues::Int(int32_t v) { return MoaMmValue{{kInt, static_cast<uint32_t>(v)}}; }

MoaMmValue HostValues::Text(const std::string& s) {
  // The value carries only an index into texts_. Strings are appended and not reused, so values
  // handed out earlier keep their text.
  texts_.push_back(s);
  return MoaMmValue{{kText, texts_.size() - 1}};
}

MoaMmValue HostValues::Float(double v) {
  uint64_t bits;
  // Stores the exact bit pattern, which ValueToFloat copies back, so a double survives the round
  // trip unchanged.
  std::memcpy(&bits, &v, sizeof bits);
  return MoaMmValue{{kFloat, bits}};
}

MoaMmValue HostValues::Void() { return MoaMmValue{{kVoid, 0}}; }

std::string HostValues::TextOf(const MoaMmValue& v) const {
  return v.opaque[0] == kText ? texts_.at(v.opaque[1]) : std::string();
}

std::string HostValues::SymbolName(MoaMmSymbol s) const {
  // Symbols count from 1, so 0 and numbers not yet given out yield an empty name instead of
  // reading outside the table.
  return s >= 1 && static_cast<size_t>(s) <= symbols_.size() ? symbols_[s - 1] : std::string();
}

MoaError HostValues::ValueToInteger(const MoaMmValue* v, int32_t* out) {
  // Strict on purpose of type: a float is refused here, whereas ValueToFloat accepts an integer
  // too. The cast through uint32_t restores the sign, so a stored 0xFFFFFFFF comes back as -1.
  if (v->opaque[0] != kInt) return kErrWrongType;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v->opaque[1]));
  return 0;
}

MoaError HostValues::ValueToString(const MoaMmValue* v, char* buf, int32_t size) {
  if (v->opaque[0] != kText || size <= 0) return kErrWrongType;
  const std::string& s = texts_.at(v->opaque[1]);
  // Cuts long text to leave room for the terminator: "faces" with size 4 gives "fac", and the call
  // still succeeds.
  const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return 0;
}

MoaError HostValues::ValueToFloat(const MoaMmValue* v, double* out) {
  if (v->opaque[0] == kInt) {
    *out = static_cast<int32_t>(static_cast<uint32_t>(v->opaque[1]));
    return 0;
  }
  if (v->opaque[0] != kFloat) return kErrWrongType;
  std::memcpy(out, &v->opaque[1], sizeof *out);
  return 0;
}

MoaError HostValues::StringToSymbol(const char* text, MoaMmSymbol* out) {
  for (size_t i = 0; i < symbols_.size(); ++i) {
    // Matching ignores case and the first spelling is kept, so "Name" and "name" share a symbol
    // and SymbolName returns whichever came first.
    if (strcasecmp(symbols_[i].c_str(), text) == 0) {
      *out = static_cast<MoaMmSymbol>(i + 1);
      return 0;
    }
  }
  symbols_.emplace_back(text);
  *out = static_cast<MoaMmSymbol>(symbols_.size());
  return 0;
}

MoaError HostUtils::NewMediaInfo(MoaMmSymbol label, MoaMmSymbol format, void* data, int32_t options, void* aux,
                                 MoaDrMediaInfo* info) {
  *info = MoaDrMediaInfo{label, format, data, options, aux};
  return 0;
}

// Puts the header directly in front of the pixels, with no colour table. A positive height means
// bottom-up rows, so bgra must start with the lowest row. Its length is not checked against width
// and height.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, const std::vector<uint8_t>& bgra, uint16_t bitCount) {
  hostmem::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = hostmem::BI_RGB;
  h.biSizeImage = static_cast<uint32_t>(bgra.size());
  std::vector<uint8_t> dib(sizeof h + bgra.size());
  std::memcpy(dib.data(), &h, sizeof h);
  std::copy(bgra.begin(), bgra.end(), dib.begin() + sizeof h);
  return dib;
}

// --- members, casts, movie --------------------------------------------------------------

MoaError HostMember::GetMedia(MoaDrMediaInfo* info) {
  log_.calls.push_back("GetMedia");
  if (failGetMedia) return kErrFailed;
  // Only the "image" label with the "winDIB" format is served, compared by symbol name without
  // regard to case. A member without media fails in the same way.
  if (strcasecmp(values_.SymbolName(info->labelSymbol).c_str(), "image") != 0 ||
      strcasecmp(values_.SymbolName(info->formatSymbol).c_str(), "winDIB") != 0 || dib.empty())
    return kErrWrongType;
  // Each call hands out a new block with a copy of the DIB. The member keeps no handle to it, so
  // the receiver has to free it, and writing to it doesn't change the member until SetMedia.
  hostmem::HGLOBAL block = hostmem::GlobalAlloc(hostmem::GMEM_MOVEABLE, dib.size());
  if (block == nullptr) return kErrFailed;
  std::memcpy(hostmem::GlobalLock(block), dib.data(), dib.size());
  hostmem::GlobalUnlock(block);
  info->mediaData = block;
  return 0;
}

MoaError HostMember::SetMedia(const MoaDrMediaInfo* info) {
  log_.calls.push_back("SetMedia");
  if (failSetMedia) return kErrFailed;
  auto* p = static_cast<const uint8_t*>(hostmem::GlobalLock(info->mediaData));
  if (p == nullptr) return kErrFailed;
  // Copies the whole block, so the caller still owns its handle afterwards and the member doesn't
  // depend on it.
  dib.assign(p, p + hostmem::GlobalSize(info->mediaData));
  hostmem::GlobalUnlock(info->mediaData);
  return 0;
}

MoaError HostMember::SetPropA(MoaMmSymbol property, const MoaMmValue* value) {
  const std::string prop = values_.SymbolName(property);
  // The value is logged as text, so one that isn't text shows as empty after the equals sign.
  log_.calls.push_back("SetPropA " + prop + "=" + values_.TextOf(*value));
  if (failSetProp) return kErrFailed;
  if (strcasecmp(prop.c_str(), "name") != 0) return kErrNotFound;
  name = values_.TextOf(*value);
  return 0;
}

HostMember& HostCast::AddMember(int32_t index, const std::string& memberName, std::vector<uint8_t> dib) {
  auto m = std::make_unique<HostMember>(values_, log_);
  m->name = memberName;
  m->dib = std::move(dib);
  HostMember& ref = *m;
  // A replaced member is retired, not destroyed. Pointers the module still holds stay valid, and
  // AllMembersReleased can still find a reference that was never given back.
  if (members_.count(index)) retired.push_back(std::move(members_[index]));
  members_[index] = std::move(m);
  return ref;
}

HostMember* HostCast::Member(int32_t index) {
  auto it = members_.find(index);
  return it == members_.end() ? nullptr : it->second.get();
}

// The host itself holds one reference to each member, so any other count means a missing or
// surplus Release.
bool HostCast::AllMembersReleased() const {
  for (const auto& [i, m] : members_)
    if (m->refs != 1) return false;
  for (const auto& m : retired)
    if (m->refs != 1) return false;
  return true;
}

MoaError HostCast::GetMemberIndexFromName(const char* memberName, int32_t* index) {
  log_.calls.push_back(std::string("GetMemberIndexFromName ") + memberName);
  for (auto& [i, m] : members_) {
    if (strcasecmp(m->name.c_str(), memberName) == 0) {
      *index = i;
      return 0;
    }
  }
  return kErrNotFound;
}

MoaError HostCast::GetCastMem(int32_t index, IMoaDrCastMem** member) {
  log_.calls.push_back("GetCastMem " + std::to_string(index));
  HostMember* m = Member(index);
  if (m == nullptr) {
    *member = nullptr;
    return kErrNotFound;
  }
  // The caller receives its own reference and must release it; a miss gives null and no reference.
  m->AddRef();
  *member = m;
  return 0;
}

// A new member replaces whatever the slot held (its name and media included).
MoaError HostCast::CreateCastMem(int32_t index, MoaMmSymbol typeSymbol) {
  const std::string type = values_.SymbolName(typeSymbol);
  log_.calls.push_back("CreateCastMem " + std::to_string(index) + " " + type);
  if (createFailsWith) return *createFailsWith;
  // Reports success but leaves the slot empty, so a later GetCastMem on it fails. This covers a
  // caller that trusts the result code alone.
  if (createMakesNothing) {
    if (members_.count(index)) retired.push_back(std::move(members_[index]));
    members_.erase(index);
    return 0;
  }
  HostMember& m = AddMember(index, "", {});
  m.type = type;
  // The switches reach only members made here, so a source member added by the test keeps working
  // while writing to the new one fails.
  m.failSetMedia = newMembersFailSetMedia;
  m.failSetProp = newMembersFailSetProp;
  return 0;
}

HostCast& HostMovie::AddCast(int32_t index, const std::string& castName) {
  auto c = std::make_unique<HostCast>(values_, log_);
  c->name = castName;
  HostCast& ref = *c;
  // Unlike a member, a cast already held at this index is destroyed, so references to it become
  // invalid.
  casts[index] = std::move(c);
  return ref;
}

MoaError HostMovie::GetCastIndexFromName(const char* castName, int32_t* index) {
  log_.calls.push_back(std::string("GetCastIndexFromName ") + castName);
  for (auto& [i, c] : casts) {
    if (strcasecmp(c->name.c_str(), castName) == 0) {
      *index = i;
      return 0;
    }
  }
  return kErrNotFound;
}

MoaError HostMovie::GetNthCast(int32_t index, IMoaDrCast** cast) {
  log_.calls.push_back("GetNthCast " + std::to_string(index));
  auto it = casts.find(index);
  if (it == casts.end()) {
    *cast = nullptr;
    return kErrNotFound;
  }
  it->second->AddRef();
  *cast = it->second.get();
  return 0;
}

MoaError HostPlayer::GetActiveMovie(IMoaDrMovie** movie) {
  // The reference is added and the movie set even when failWith holds an error, so the caller has
  // to release the movie in both cases.
  movie_.AddRef();
  *movie = &movie_;
  return failWith.value_or(0);
}

// --- allocator, registry ----------------------------------------------------------------

void* HostCalloc::NRAlloc(uint32_t cb) {
  // Counts down the failures a test asked for: failNext = 1 makes one request return null and the
  // next one succeed. Refused requests don't count as live.
  if (failNext > 0) {
    --failNext;
    return nullptr;
  }
  ++live;
  // Memory is zeroed, so fields that a class's creation never reached read as zero when the
  // instance is destroyed.
  return std::calloc(1, cb);
}

void HostCalloc::NRFree(void* pv) {
  if (pv == nullptr) return;
  --live;
  std::free(pv);
}

MoaError HostDict::Put(MoaDictType type, const void* data, int32_t size, const char* key) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Size 0 on a C string means the length is measured here, and the terminator is not stored. A
  // second Put with the same key replaces the first.
  const size_t n = (type == kMoaDictType_CString && size == 0) ? std::strlen(static_cast<const char*>(data))
                                                               : static_cast<size_t>(size);
  entries[key] = Entry{type, std::vector<uint8_t>(p, p + n)};
  return 0;
}

MoaError HostCache::AddRegistryEntry(IMoaDict*, const MoaClassID* clsid, const MoaInterfaceID* iid,
                                     IMoaDict** entry) {
  // Refuses before anything is recorded, so added and entryDicts always grow together and share
  // their indexes.
  if (failWith) return *failWith;
  added.emplace_back(*clsid, *iid);
  // Each dictionary has its own allocation, so the pointer handed out stays valid when the vector
  // grows.
  entryDicts.push_back(std::make_unique<HostDict>());
  *entry = entryDicts.back().get();
  return 0;
}

MoaError HostCallback::QueryInterface(const MoaInterfaceID* iid, void** ppv) {
  struct Offer {
    const MoaInterfaceID* iid;
    const char* name;
    IMoaUnknown* obj;
  };
  const Offer offers[] = {{&IID_IMoaHandle, "handle", &handle_},
                          {&IID_IMoaMmValue, "value", &values_},
                          {&IID_IMoaDrUtils, "utils", &utils_},
                          {&IID_IMoaDrPlayer, "player", &player_}};
  *ppv = nullptr;
  for (const Offer& o : offers) {
    if (MoaEqualID(iid, o.iid)) {
      // A withheld interface looks just like an unknown one: the output stays null and no
      // reference is added.
      if (withheld.count(o.name)) return kErrNotFound;
      o.obj->AddRef();
      *ppv = o.obj;
      return 0;
    }
  }
  return kErrNotFound;
}

// --- module and instances ---------------------------------------------------------------

PluginModule::PluginModule(const char* path) {
  // RTLD_NOW makes unresolved symbols fail at load instead of in the middle of a test, and
  // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded later.
  handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return;
  canUnloadNow = reinterpret_cast<DllCanUnloadNowProc>(Symbol("DllCanUnloadNow"));
  getClassForm = reinterpret_cast<DllGetClassFormProc>(Symbol("DllGetClassForm"));
  getClassInfo = reinterpret_cast<DllGetClassInfoProc>(Symbol("DllGetClassInfo"));
  getClassObject = reinterpret_cast<DllGetClassObjectProc>(Symbol("DllGetClassObject"));
  getInterface = reinterpret_cast<DllGetInterfaceProc>(Symbol("DllGetInterface"));
}

PluginModule::~PluginModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* PluginModule::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// Creates an instance in the order the module needs: ask for the size and procedures, allocate
// that many bytes, fill the header, then call create. If the form is refused, no memory is
// allocated and the destructor does nothing.
HostInstance::HostInstance(PluginModule& module, HostCallback& callback, HostCalloc& calloc, const MoaClassID& clsid)
    : calloc_(calloc), clsid_(clsid) {
  MoaClassCreateProc create = nullptr;
  formResult = module.getClassForm(&clsid_, &size, &create, &destroy_);
  if (formResult != 0) return;
  memory = calloc_.NRAlloc(size);
  auto* h = Header();
  // The header must be complete before create, which gets nothing but this memory. It points at
  // members of this object, so the HostInstance has to outlive all use of the instance.
  h->pBase = &base;
  h->magicCookie = 0x4D4F4121;
  h->pCallback = &callback;
  h->pCalloc = &calloc_;
  h->pClassID = &clsid_;
  h->refCount = 1;
  createResult = create(memory);
}

// The instance is destroyed also after a failed creation, so that whatever it obtained is
// given back.
HostInstance::~HostInstance() {
  if (memory == nullptr) return;
  // Destroy runs first because it still reads the instance's fields; only then does the block go
  // back to the allocator.
  destroy_(memory);
  calloc_.NRFree(memory);
}

Host::Host() : module(TRN2_FACETINT_PATH) {}

}  // namespace testhost
