// Windows global memory blocks as the host and its plug-ins pass them to each other, and
// the header of a packed DIB. A block is a handle to a small record (its size and lock
// count) followed by the data; both sides use these inline functions, so the layout of the
// record is the one thing they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hostmem {

using HGLOBAL = void*;

inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

struct GlobalBlock {
  uint32_t magic;
  uint32_t lockCount;
  size_t size;
  alignas(std::max_align_t) unsigned char data[1];
};
inline constexpr uint32_t kGlobalBlockMagic = 0x474D454Du;
inline constexpr size_t kGlobalBlockHeader = offsetof(GlobalBlock, data);

inline GlobalBlock* GlobalBlockOf(HGLOBAL mem) {
  auto* block = static_cast<GlobalBlock*>(mem);
  return block != nullptr && block->magic == kGlobalBlockMagic ? block : nullptr;
}

inline HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  if (bytes > SIZE_MAX - kGlobalBlockHeader) return nullptr;
  void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, kGlobalBlockHeader + bytes)
                                      : std::malloc(kGlobalBlockHeader + bytes);
  if (raw == nullptr) return nullptr;
  auto* block = static_cast<GlobalBlock*>(raw);
  block->magic = kGlobalBlockMagic;
  block->lockCount = 0;
  block->size = bytes;
  return block;
}

inline void* GlobalLock(HGLOBAL mem) {
  GlobalBlock* block = GlobalBlockOf(mem);
  if (block == nullptr) return nullptr;
  ++block->lockCount;
  return block->data;
}

// Nonzero while the block stays locked.
inline int GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* block = GlobalBlockOf(mem);
  if (block == nullptr || block->lockCount == 0) return 0;
  return --block->lockCount != 0;
}

inline size_t GlobalSize(HGLOBAL mem) {
  GlobalBlock* block = GlobalBlockOf(mem);
  return block != nullptr ? block->size : 0;
}

// nullptr on success, the handle when it is not a block.
inline HGLOBAL GlobalFree(HGLOBAL mem) {
  GlobalBlock* block = GlobalBlockOf(mem);
  if (block == nullptr) return mem;
  block->magic = 0;
  std::free(block);
  return nullptr;
}

// The 40-byte header of a packed DIB.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
};

inline constexpr uint32_t BI_RGB = 0;

}  // namespace hostmem
