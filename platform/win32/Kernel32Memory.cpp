// Local memory of the kernel32 stand-in, on the C heap.
//
// A moveable block's handle is the address of its record, which stays put while the data moves
// on every resize; a fixed block's handle is its data address, as on Windows. Every block holds
// at least one byte, so that locking a block of size 0 still gives an address.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32_test.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct LocalBlock {
    void* data = nullptr;
    size_t size = 0;
    uint32_t locks = 0;
    bool moveable = false;
};

struct LocalHeap {
    std::mutex mutex;
    std::unordered_map<void*, LocalBlock*> byHandle;
    std::unordered_map<void*, void*> handleByData;
    bool failAllocations = false;
};

LocalHeap& Heap()
{
    static LocalHeap heap;
    return heap;
}

void* HandleOf(LocalBlock* block)
{
    return block->moveable ? static_cast<void*>(block) : block->data;
}

// The block of a handle; none (with the last error EBADF) for a handle that is not one.
LocalBlock* Find(LocalHeap& heap, HLOCAL mem)
{
    auto it = heap.byHandle.find(mem);
    if (it == heap.byHandle.end()) {
        SetLastError(EBADF);
        return nullptr;
    }
    return it->second;
}

void* AllocateData(size_t bytes, bool zero)
{
    size_t n = bytes == 0 ? 1 : bytes;
    return zero ? std::calloc(1, n) : std::malloc(n);
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    if (heap.failAllocations) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    void* data = AllocateData(bytes, (flags & LMEM_ZEROINIT) != 0);
    if (!data) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    auto* block = new LocalBlock{data, bytes, 0, (flags & LMEM_MOVEABLE) != 0};
    void* handle = HandleOf(block);
    heap.byHandle[handle] = block;
    heap.handleByData[data] = handle;
    return static_cast<HLOCAL>(handle);
}

HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    LocalBlock* block = Find(heap, mem);
    if (!block)
        return nullptr;
    // A fixed block may move only when the caller allows it; a locked moveable block may move too.
    if (!block->moveable && !(flags & LMEM_MOVEABLE) && bytes > block->size) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    if (heap.failAllocations) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    // Growing with zeroes takes the new block zeroed from the allocator (fresh pages need no
    // clearing) and copies the old contents over its start.
    const bool zeroGrowth = (flags & LMEM_ZEROINIT) && bytes > block->size;
    void* data = AllocateData(bytes, zeroGrowth);
    if (!data) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    size_t keep = bytes < block->size ? bytes : block->size;
    if (keep > 0)
        std::memcpy(data, block->data, keep);
    heap.handleByData.erase(block->data);
    heap.byHandle.erase(HandleOf(block));
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    void* handle = HandleOf(block);
    heap.byHandle[handle] = block;
    heap.handleByData[data] = handle;
    return static_cast<HLOCAL>(handle);
}

LPVOID LocalLock(HLOCAL mem)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    LocalBlock* block = Find(heap, mem);
    if (!block)
        return nullptr;
    if (block->moveable)
        ++block->locks;
    return block->data;
}

BOOL LocalUnlock(HLOCAL mem)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    LocalBlock* block = Find(heap, mem);
    if (!block)
        return FALSE;
    if (!block->moveable || block->locks == 0) {
        SetLastError(EPERM);  // not locked
        return FALSE;
    }
    if (--block->locks == 0) {
        SetLastError(0);
        return FALSE;
    }
    return TRUE;
}

HLOCAL LocalFree(HLOCAL mem)
{
    if (!mem)
        return nullptr;
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    LocalBlock* block = Find(heap, mem);
    if (!block)
        return mem;
    heap.byHandle.erase(HandleOf(block));
    heap.handleByData.erase(block->data);
    std::free(block->data);
    delete block;
    return nullptr;
}

SIZE_T LocalSize(HLOCAL mem)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    LocalBlock* block = Find(heap, mem);
    if (!block)
        return 0;
    return block->size;
}

HLOCAL LocalHandle(LPCVOID mem)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    auto it = heap.handleByData.find(const_cast<void*>(mem));
    if (it == heap.handleByData.end()) {
        SetLastError(EBADF);
        return nullptr;
    }
    return static_cast<HLOCAL>(it->second);
}

namespace Kernel32Test {

size_t LiveLocalBlocks()
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    return heap.byHandle.size();
}

void FailLocalAllocations(bool fail)
{
    LocalHeap& heap = Heap();
    std::lock_guard lock(heap.mutex);
    heap.failAllocations = fail;
}

}  // namespace Kernel32Test
