/*
 * Keeps a stream's bytes in one resizable memory block with a single position. The block is locked
 * only around each copy and its pointer is fetched anew every time, since a moveable block may
 * change address while unlocked. A write that runs past the end first grows the block through
 * SetSize, then copies.
 */
#include "engine/Stream/PexaMemoryStream.h"

#include <algorithm>
#include <cstring>

PexaMemoryStream::PexaMemoryStream() : fMemory(0) {}

PexaMemoryStream::~PexaMemoryStream() = default;

int32_t PexaMemoryStream::RawRead(void* buffer, int32_t length)
{
    // A position left beyond the end by a shrink makes this negative, and the clamp then gives 0.
    // With size 10 and position 8, a request for 5 copies 2.
    int64_t available = int64_t{fMemory.GetSize()} - fPosition;
    int32_t n = static_cast<int32_t>(std::clamp<int64_t>(length, 0, std::max<int64_t>(available, 0)));
    if (n > 0) {
        auto* data = static_cast<const uint8_t*>(fMemory.Lock());
        std::memcpy(buffer, data + fPosition, static_cast<size_t>(n));
        fMemory.Unlock();
    }
    fPosition += n;
    return n;
}

int32_t PexaMemoryStream::RawWrite(const void* buffer, int32_t length)
{
    if (length <= 0)
        return 0;
    // Growing must come before Lock, as resizing may move the block.
    if (int64_t{fPosition} + length > fMemory.GetSize())
        SetSize(fPosition + length);
    auto* data = static_cast<uint8_t*>(fMemory.Lock());
    std::memcpy(data + fPosition, buffer, static_cast<size_t>(length));
    fMemory.Unlock();
    fPosition += length;
    return length;
}

int32_t PexaMemoryStream::RawSeek(int32_t offset, int32_t mode)
{
    int64_t size = fMemory.GetSize();
    int64_t target = fPosition;
    switch (mode) {
    case kPexaSeekStart:
        target = offset;
        break;
    case kPexaSeekEnd:
        target = size - offset;
        break;
    case kPexaSeekCurrent:
        target = int64_t{fPosition} + offset;
        break;
    default:
        break;
    }
    fPosition = static_cast<int32_t>(std::clamp<int64_t>(target, 0, size));
    return fPosition;
}

int32_t PexaMemoryStream::RawGetPosition()
{
    return fPosition;
}

int32_t PexaMemoryStream::RawGetSize()
{
    return fMemory.GetSize();
}

void PexaMemoryStream::RawSetSize(int32_t size)
{
    fMemory.SetSize(size);
}
