// The script class behind each "Tonwell" Lingo object, and its script interface.
#pragma once

#include "plugin/host/HostGlobalMemory.h"
#include "plugin/host/MoaInterfaces.h"

inline constexpr MoaClassID CLSID_TonwellCScript = {0x62F03A14, 0x918B, 0x11D5,
                                                    {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};

// The instance the host allocates. The four host interfaces live from creation to
// destruction; the movie and the cast only while a method call runs.
struct TonwellCScript {
  MoaClassHeader header;
  IMoaHandle* pHandle;
  IMoaMmValue* pMmValue;
  IMoaDrUtils* pDrUtils;
  IMoaDrPlayer* pDrPlayer;
  IMoaDrMovie* pDrMovie;
  IMoaDrCast* pDrCast;
};
static_assert(sizeof(void*) != 4 || sizeof(TonwellCScript) == 48);

MoaError MoaCreate_TonwellCScript(void* pInstance);
MoaError MoaDestroy_TonwellCScript(void* pInstance);
MoaError Build_TonwellCScript_IMoaMmXScript(void* pInstance, void** ppInterface);

class TonwellCScript_IMoaMmXScript final : public IMoaMmXScript {
 public:
  using Interface = IMoaMmXScript;

  explicit TonwellCScript_IMoaMmXScript(TonwellCScript* obj) : pObj(obj) {}

  MoaError QueryInterface(const MoaInterfaceID* pIID, void** ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  MoaError Call(MoaMmCallInfo* pCall) override;

  virtual MoaError TonwellTxtModifier(MoaMmCallInfo* pCall);
  virtual MoaError TonwellAlphaModifier(MoaMmCallInfo* pCall);
  virtual MoaError TonwellBodyModifier(MoaMmCallInfo* pCall);
  // The pixel routines work in place on a packed 32-bit DIB of blockSize bytes and return 0.
  virtual MoaError fillSkinColor(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g, float b,
                                 float neckHeight, float faceEdge);
  virtual MoaError SetAlpha(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g, float b);
  virtual MoaError ChangeBodyClr(hostmem::BITMAPINFO* pic, size_t blockSize, float r, float g, float b,
                                 float light);

  TonwellCScript* pObj;
  uint32_t refCount = 1;

 private:
  enum class Routine { SkinColor, Alpha, BodyColor };
  MoaError ModifyMember(const MoaMmCallInfo* pCall, Routine routine);
  MoaError ModifyMemberOfCast(const MoaMmCallInfo* pCall, Routine routine);
};
