/*
 * Copies the picture of one cast member into another and recolours it on the way, on behalf of
 * script calls. Call obtains the active movie and picks a method by selector; the methods differ
 * only in the Routine they pass to ModifyMember, which does the host work and leaves the pixels to
 * the tonwell functions. The instance carries the shared state: four host interfaces set at
 * creation, the movie set by Call and the cast set further down. Code below Call therefore relies
 * on pDrMovie being set already.
 */
#include "plugin/TonwellCScript.h"

#include "plugin/TonwellGlue.h"
#include "plugin/TonwellPixels.h"

namespace {

constexpr int32_t kNameBufferSize = 32;

// Emptying the pointer makes a second call harmless, so cleanup code can run whether or not the
// interface was ever obtained.
template <class T>
void ReleaseAndEmpty(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// A failed query leaves out at nullptr, which lets the caller test the pointers instead of each
// error code.
template <class T>
MoaError QueryHost(IMoaCallback* callback, const MoaInterfaceID& iid, T*& out) {
  void* p = nullptr;
  MoaError err = callback->QueryInterface(&iid, &p);
  out = err == kMoaErr_NoErr ? static_cast<T*>(p) : nullptr;
  return err;
}

}  // namespace

// The four queries all run and their codes are dropped; the null test afterwards turns any failure
// into kMoaErr_NoInterface. Movie and cast must start as nullptr, because ModifyMember releases
// pDrCast even when the argument check fails before a cast was fetched.
MoaError MoaCreate_TonwellCScript(void* pInstance) {
  auto* This = static_cast<TonwellCScript*>(pInstance);
  IMoaCallback* cb = This->header.pCallback;
  QueryHost(cb, IID_IMoaHandle, This->pHandle);
  QueryHost(cb, IID_IMoaMmValue, This->pMmValue);
  QueryHost(cb, IID_IMoaDrUtils, This->pDrUtils);
  QueryHost(cb, IID_IMoaDrPlayer, This->pDrPlayer);
  This->pDrMovie = nullptr;
  This->pDrCast = nullptr;
  if (This->pHandle == nullptr || This->pMmValue == nullptr || This->pDrUtils == nullptr ||
      This->pDrPlayer == nullptr)
    return kMoaErr_NoInterface;
  return kMoaErr_NoErr;
}

// Movie and cast are absent here because Call and ModifyMember release them before they return.
MoaError MoaDestroy_TonwellCScript(void* pInstance) {
  auto* This = static_cast<TonwellCScript*>(pInstance);
  ReleaseAndEmpty(This->pHandle);
  ReleaseAndEmpty(This->pMmValue);
  ReleaseAndEmpty(This->pDrUtils);
  ReleaseAndEmpty(This->pDrPlayer);
  return kMoaErr_NoErr;
}

MoaError Build_TonwellCScript_IMoaMmXScript(void* pInstance, void** ppInterface) {
  return BuildInterfaceObject<TonwellCScript_IMoaMmXScript>(static_cast<TonwellCScript*>(pInstance), ppInterface);
}

MoaError TonwellCScript_IMoaMmXScript::QueryInterface(const MoaInterfaceID* pIID, void** ppv) {
  return pObj->header.pBase->QueryInterface(pIID, ppv);
}

uint32_t TonwellCScript_IMoaMmXScript::AddRef() {
  pObj->header.pBase->AddRef();
  return ++refCount;
}

uint32_t TonwellCScript_IMoaMmXScript::Release() { return ReleaseInterfaceObject(this); }

// The movie is fetched anew for every call and released on the way out, whatever the method
// returned. A selector other than 1 to 3 changes nothing and returns the success code of
// GetActiveMovie.
MoaError TonwellCScript_IMoaMmXScript::Call(MoaMmCallInfo* pCall) {
  pObj->pDrMovie = nullptr;
  MoaError err = pObj->pDrPlayer->GetActiveMovie(&pObj->pDrMovie);
  if (err == kMoaErr_NoErr && pObj->pDrMovie != nullptr) {
    switch (pCall->methodSelector) {
      case 1: err = TonwellTxtModifier(pCall); break;
      case 2: err = TonwellAlphaModifier(pCall); break;
      case 3: err = TonwellBodyModifier(pCall); break;
      default: break;
    }
  }
  ReleaseAndEmpty(pObj->pDrMovie);
  return err;
}

MoaError TonwellCScript_IMoaMmXScript::TonwellTxtModifier(MoaMmCallInfo* pCall) {
  return ModifyMember(pCall, Routine::SkinColor);
}

MoaError TonwellCScript_IMoaMmXScript::TonwellAlphaModifier(MoaMmCallInfo* pCall) {
  return ModifyMember(pCall, Routine::Alpha);
}

MoaError TonwellCScript_IMoaMmXScript::TonwellBodyModifier(MoaMmCallInfo* pCall) {
  return ModifyMember(pCall, Routine::BodyColor);
}

MoaError TonwellCScript_IMoaMmXScript::fillSkinColor(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g,
                                                     float b, float neckHeight, float faceEdge) {
  tonwell::FillSkinColor(pic, blockSize, r, g, b, neckHeight, faceEdge);
  return kMoaErr_NoErr;
}

MoaError TonwellCScript_IMoaMmXScript::SetAlpha(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g,
                                                float b) {
  tonwell::SetAlpha(pic, blockSize, r, g, b);
  return kMoaErr_NoErr;
}

MoaError TonwellCScript_IMoaMmXScript::ChangeBodyClr(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g,
                                                     float b, float light) {
  tonwell::ChangeBodyColor(pic, blockSize, r, g, b, light);
  return kMoaErr_NoErr;
}

// The shared procedure of the three methods: find the cast, fetch the source member's
// picture, change it, and give it to a new bitmap member at the destination.
MoaError TonwellCScript_IMoaMmXScript::ModifyMember(const MoaMmCallInfo* pCall, Routine routine) {
  // The cast is released here, in one place, so that the many early returns of ModifyMemberOfCast
  // need not do it.
  MoaError err = ModifyMemberOfCast(pCall, routine);
  ReleaseAndEmpty(pObj->pDrCast);
  return err;
}

MoaError TonwellCScript_IMoaMmXScript::ModifyMemberOfCast(const MoaMmCallInfo* pCall, Routine routine) {
  // The arguments are the object, the cast, the source, the destination and then the floats, so
  // the skin colour routine needs 4 + 5 = 9 of them.
  const int32_t floatCount = routine == Routine::SkinColor ? 5 : routine == Routine::Alpha ? 3 : 4;
  if (pCall->pArgs == nullptr || pCall->nargs < 4 + floatCount) return kMoaMmErr_ArgCount;
  const MoaMmValue* args = pCall->pArgs;
  IMoaMmValue* values = pObj->pMmValue;

  // A number, or a name of at most 31 characters looked up by the given procedure.
  auto indexOf = [&](const MoaMmValue* v, char (&name)[kNameBufferSize], bool& byName, auto lookup) -> MoaError {
    int32_t index = 0;
    byName = false;
    // The integer reading is tried first; only when it fails is the value taken as a name.
    if (values->ValueToInteger(v, &index) == kMoaErr_NoErr) return lookup(nullptr, index);
    name[0] = '\0';
    MoaError e = values->ValueToString(v, name, kNameBufferSize);
    // Ending the buffer by hand keeps the name terminated even if the host filled all 32 bytes.
    name[kNameBufferSize - 1] = '\0';
    if (e != kMoaErr_NoErr) return e;
    byName = true;
    return lookup(name, index);
  };

  // The buffer and byName are shared by the three lookups below. The destination must stay the
  // last one, since the end of the method reads byName as the answer for the destination.
  char name[kNameBufferSize];
  bool byName = false;
  int32_t castIndex = 0;
  MoaError err = indexOf(&args[1], name, byName, [&](const char* n, int32_t i) {
    castIndex = i;
    return n != nullptr ? pObj->pDrMovie->GetCastIndexFromName(n, &castIndex) : kMoaErr_NoErr;
  });
  if (err != kMoaErr_NoErr) return err;
  err = pObj->pDrMovie->GetNthCast(castIndex, &pObj->pDrCast);
  if (err != kMoaErr_NoErr) return err;
  if (pObj->pDrCast == nullptr) return kMoaErr_NoInterface;
  IMoaDrCast* cast = pObj->pDrCast;

  // Makes a lookup that writes to the given index. The pointer is captured by value, so the index
  // variable must outlive the lookup, as srcIndex and destIndex do.
  auto memberLookup = [cast](int32_t* memberIndex) {
    return [cast, memberIndex](const char* n, int32_t i) {
      *memberIndex = i;
      return n != nullptr ? cast->GetMemberIndexFromName(n, memberIndex) : kMoaErr_NoErr;
    };
  };

  // Source member and its picture.
  int32_t srcIndex = 0;
  err = indexOf(&args[2], name, byName, memberLookup(&srcIndex));
  if (err != kMoaErr_NoErr) return err;
  IMoaDrCastMem* src = nullptr;
  err = cast->GetCastMem(srcIndex, &src);
  if (err != kMoaErr_NoErr || src == nullptr) {
    ReleaseAndEmpty(src);
    return err != kMoaErr_NoErr ? err : kMoaErr_NoInterface;
  }
  MoaMmSymbol imageSym = 0, dibSym = 0;
  values->StringToSymbol("image", &imageSym);
  values->StringToSymbol("winDIB", &dibSym);
  MoaDrMediaInfo media{};
  // The request is for the member's image in the winDIB form; GetMedia then supplies the memory
  // handle in media.mediaData that the rest of the method works on.
  err = pObj->pDrUtils->NewMediaInfo(imageSym, dibSym, nullptr, 0, nullptr, &media);
  if (err == kMoaErr_NoErr) err = src->GetMedia(&media);
  // The source member goes before the error test, so success and failure both release it.
  ReleaseAndEmpty(src);
  if (err != kMoaErr_NoErr) return err;

  // From here on the picture block is ours and is freed on every way out.
  struct BlockOwner {
    void* block;
    ~BlockOwner() { hostmem::GlobalFree(block); }
  } owner{media.mediaData};

  auto* pic = static_cast<hostmem::BITMAPINFO*>(hostmem::GlobalLock(media.mediaData));
  if (pic == nullptr) return kMoaErr_OutOfMem;
  const size_t blockSize = hostmem::GlobalSize(media.mediaData);
  // Entries past floatCount stay 0 and are not passed on.
  float f[5] = {};
  for (int32_t i = 0; i < floatCount; ++i) {
    double d = 0;
    // All floats are converted before the first pixel changes. A value that does not convert ends
    // the call with the destination untouched; the block is unlocked here, and its owner then
    // frees it.
    err = values->ValueToFloat(&args[4 + i], &d);
    if (err != kMoaErr_NoErr) {
      hostmem::GlobalUnlock(media.mediaData);
      return err;
    }
    f[i] = static_cast<float>(d);
  }
  // The routines report no failure: a picture whose format or size they do not accept goes on to
  // the destination unchanged.
  switch (routine) {
    case Routine::SkinColor: fillSkinColor(pic, blockSize, f[0], f[1], f[2], f[3], f[4]); break;
    case Routine::Alpha: SetAlpha(pic, blockSize, f[0], f[1], f[2]); break;
    case Routine::BodyColor: ChangeBodyClr(pic, blockSize, f[0], f[1], f[2], f[3]); break;
  }
  // The pixel work is over, so the block is unlocked before its handle goes to the host in
  // SetMedia.
  hostmem::GlobalUnlock(media.mediaData);

  // Destination member: only a member the cast holds is written, and a write the host refuses
  // is reported with the host's code.
  int32_t destIndex = 0;
  err = indexOf(&args[3], name, byName, memberLookup(&destIndex));
  if (err != kMoaErr_NoErr) return err;
  MoaMmSymbol bitmapSym = 0;
  values->StringToSymbol("BITMAP", &bitmapSym);
  // Creation comes before GetCastMem, so that the pointer fetched belongs to the new bitmap member
  // and not to what stood at that index before.
  err = cast->CreateCastMem(destIndex, bitmapSym);
  if (err != kMoaErr_NoErr) return err;
  IMoaDrCastMem* dest = nullptr;
  err = cast->GetCastMem(destIndex, &dest);
  if (err != kMoaErr_NoErr || dest == nullptr) {
    ReleaseAndEmpty(dest);
    return err != kMoaErr_NoErr ? err : kMoaErr_NoInterface;
  }
  err = dest->SetMedia(&media);
  // A destination given by name gets that same argument as its name property; one given by number
  // is left without a name from here.
  if (err == kMoaErr_NoErr && byName) {
    MoaMmSymbol nameSym = 0;
    values->StringToSymbol("name", &nameSym);
    err = dest->SetPropA(nameSym, &args[3]);
  }
  ReleaseAndEmpty(dest);
  return err;
}
