// The registration class: registers the "Tonwell" script class with its method table.
#pragma once

#include "plugin/host/MoaInterfaces.h"

inline constexpr MoaClassID CLSID_TonwellCRegister = {0x62F03A15, 0x918B, 0x11D5,
                                                      {0x90, 0x28, 0x08, 0x00, 0x69, 0x0F, 0x87, 0x1D}};

// The instance the host allocates: the standard header and nothing more.
struct TonwellCRegister {
  MoaClassHeader header;
};
static_assert(sizeof(void*) != 4 || sizeof(TonwellCRegister) == 24);

MoaError MoaCreate_TonwellCRegister(void* pInstance);
MoaError MoaDestroy_TonwellCRegister(void* pInstance);
MoaError Build_TonwellCRegister_IMoaRegister(void* pInstance, void** ppInterface);

// The method table registered for the script class, one declaration or comment a line.
extern const char kTonwellMsgTable[];

class TonwellCRegister_IMoaRegister final : public IMoaRegister {
 public:
  using Interface = IMoaRegister;

  explicit TonwellCRegister_IMoaRegister(TonwellCRegister* obj) : pObj(obj) {}

  MoaError QueryInterface(const MoaInterfaceID* pIID, void** ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  MoaError Register(IMoaCache* pCache, IMoaDict* pExtDict) override;

  TonwellCRegister* pObj;
  uint32_t refCount = 1;
};
