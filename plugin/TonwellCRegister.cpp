/*
 * Tells the host about the script class: Register adds an entry for the class to the host's cache,
 * then stores the method table text and the safeForShockwave flag in that entry. The class keeps
 * no state of its own, so creation and destruction have nothing to do. The interface object is
 * built and released through the shared templates, which tie its lifetime to the instance.
 */
#include "plugin/TonwellCRegister.h"

#include "plugin/TonwellCScript.h"
#include "plugin/TonwellGlue.h"

// The three modifier lines follow the line for new in the order of selectors 1 to 3 in
// TonwellCScript_IMoaMmXScript::Call, so a reordering here needs the same change there.
const char kTonwellMsgTable[] =
    "xtra Tonwell -- Using skin color to modify the FaceMapping texture\n"
    "new object me\n"
    "TonwellTxtModifier object me, any cast, any castMemberSrc, any castMemberDest, float r, float g, float b, "
    "float neckHeight, float FaceEdge \n"
    "  -- castMemberDest using skin color r, g, b modify castMemberSrc of cast --\n"
    "TonwellAlphaModifier\tobject me, any cast, any castMemberSrc, any castMemberDest, float r, float g, float b \n"
    "  -- castMemberSrc being modifed its alpha into castMemberDest of cast --\n"
    "TonwellBodyModifier\tobject me, any cast, any castMemberSrc, any castMemberDest, float r, float g, float b, "
    "float light\n"
    "  -- castMemberSrc being modifed its color with the given rgb and light correction ratio, "
    "bgcolor=rgb(255,255,255)--\n";

MoaError MoaCreate_TonwellCRegister(void*) { return kMoaErr_NoErr; }
MoaError MoaDestroy_TonwellCRegister(void*) { return kMoaErr_NoErr; }

MoaError Build_TonwellCRegister_IMoaRegister(void* pInstance, void** ppInterface) {
  return BuildInterfaceObject<TonwellCRegister_IMoaRegister>(static_cast<TonwellCRegister*>(pInstance), ppInterface);
}

MoaError TonwellCRegister_IMoaRegister::QueryInterface(const MoaInterfaceID* pIID, void** ppv) {
  return pObj->header.pBase->QueryInterface(pIID, ppv);
}

// Each interface reference also holds one on the instance, which ReleaseInterfaceObject gives
// back; the returned count is the interface's own.
uint32_t TonwellCRegister_IMoaRegister::AddRef() {
  pObj->header.pBase->AddRef();
  return ++refCount;
}

uint32_t TonwellCRegister_IMoaRegister::Release() { return ReleaseInterfaceObject(this); }

MoaError TonwellCRegister_IMoaRegister::Register(IMoaCache* pCache, IMoaDict* pExtDict) {
  IMoaDict* entry = nullptr;
  MoaError err = pCache->AddRegistryEntry(pExtDict, &CLSID_TonwellCScript, &IID_IMoaMmXScript, &entry);
  if (err != kMoaErr_NoErr) return err;
  if (entry == nullptr) return kMoaErr_NoInterface;
  err = entry->Put(kMoaDictType_CString, kTonwellMsgTable, 0, "msgTable");
  if (err != kMoaErr_NoErr) return err;
  const uint8_t safe = 1;
  return entry->Put(kMoaDictType_Bool, &safe, 1, "safeForShockwave");
}
