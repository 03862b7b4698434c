/*
 * Serves reads, writes and seeks from one window of the stream held in memory, with the position
 * kept as window start plus cursor. When the window has to move for them, FillBuffer first flushes
 * unwritten bytes, so they reach the raw level before their room is reused. Buffered transfers
 * seek the raw level first, because its position is not kept in step with the cursor. Without a
 * buffer, calls go straight to the raw operations.
 */
#include "engine/Stream/PexaBufferedStream.h"

#include "engine/Core/PexaError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Copies of one, two and four bytes (the typed operators' traffic) without a block move.
inline void CopyBytes(void* to, const void* from, int32_t length)
{
    // Two and four bytes travel through a local variable, so neither address has to be aligned.
    switch (length) {
    case 1:
        *static_cast<uint8_t*>(to) = *static_cast<const uint8_t*>(from);
        break;
    case 2: {
        uint16_t v;
        __builtin_memcpy(&v, from, 2);
        __builtin_memcpy(to, &v, 2);
        break;
    }
    case 4: {
        uint32_t v;
        __builtin_memcpy(&v, from, 4);
        __builtin_memcpy(to, &v, 4);
        break;
    }
    default:
        std::memmove(to, from, static_cast<size_t>(length));
    }
}

}  // namespace

PexaBufferedStream::~PexaBufferedStream()
{
    // A flush here would reach this class's empty RawWrite, since the subclass part is already
    // destroyed.
    delete[] fBuffer;
}

int32_t PexaBufferedStream::RawRead(void*, int32_t) { return 0; }
int32_t PexaBufferedStream::RawWrite(const void*, int32_t) { return 0; }
int32_t PexaBufferedStream::RawSeek(int32_t, int32_t) { return 0; }
int32_t PexaBufferedStream::RawGetPosition() { return 0; }
int32_t PexaBufferedStream::RawGetSize() { return 0; }
void PexaBufferedStream::RawSetSize(int32_t) {}
void PexaBufferedStream::RawSync() {}

void PexaBufferedStream::FillBuffer(int32_t position, bool skipRead)
{
    // Must come first: the window bounds and buffer it writes from are replaced below.
    Flush();
    int32_t rawSize = RawGetSize();
    // A position at or beyond the raw size leaves the window empty.
    const int64_t end = std::max<int64_t>(std::min<int64_t>(int64_t{position} + fCapacity, rawSize), position);
    // With capacity 4096 and raw size 5000, position 4000 gives end 5000 and want 1000.
    const int32_t want = static_cast<int32_t>(end - position);
    // The window stays empty until its bytes are in, so that a raw seek or read that throws
    // leaves nothing stale behind.
    fWindowStart = fWindowEnd = position;
    fCursor = 0;
    if (skipRead || want == 0) {
        // The buffer still holds old bytes here, so a caller that skips the read must overwrite
        // the whole window.
        fWindowEnd = position + want;
        return;
    }
    RawSeek(position, kPexaSeekStart);
    const int32_t got = RawRead(fBuffer, want);
    fWindowEnd = position + std::clamp(got, 0, want);
}

void PexaBufferedStream::Flush()
{
    if (!fBuffer || !fDirty)
        return;
    if (fWindowEnd > fWindowStart) {
        RawSeek(fWindowStart, kPexaSeekStart);
        RawWrite(fBuffer, fWindowEnd - fWindowStart);
    }
    // Cleared only after the raw write returns, so a throw leaves the bytes marked as unwritten.
    fDirty = false;
}

void PexaBufferedStream::DiscardBuffer()
{
    fWindowStart = fWindowEnd = fCursor = 0;
    fDirty = false;
}

void PexaBufferedStream::Sync()
{
    Flush();
    RawSync();
}

void PexaBufferedStream::SetBufferSize(int32_t size)
{
    Flush();
    delete[] fBuffer;
    // Null buffer and zero capacity leave the stream unbuffered if the allocation below fails.
    fBuffer = nullptr;
    fCapacity = 0;
    if (size > 0) {
        fBuffer = new (std::nothrow) uint8_t[size];
        if (!fBuffer)
            PEXA_THROW(kPexaErrOutOfMemory);
        fCapacity = size;
    }
    fWindowStart = fWindowEnd = fCursor = 0;
    fDirty = false;
}

int32_t PexaBufferedStream::Read(void* buffer, int32_t length)
{
    if (!fBuffer) {
        if (length <= 0)
            return 0;
        int32_t position = RawGetPosition();
        int32_t got = RawRead(buffer, length);
        if (got < length) {
            RawSeek(position, kPexaSeekStart);
            PEXA_THROW(kPexaErrOutOfRange);
        }
        return got;
    }
    if (length <= 0)
        return 0;
    if (WindowEmpty())
        FillBuffer(fWindowStart, false);

    int32_t p = fWindowStart + fCursor;
    auto* out = static_cast<uint8_t*>(buffer);
    if (int64_t{p} + length <= fWindowEnd) {
        CopyBytes(out, fBuffer + fCursor, length);
        fCursor += length;
        return length;
    }
    // Checked before the window moves, so the position survives the throw. GetSize also counts
    // appended bytes still in the buffer.
    if (int64_t{p} + length > static_cast<uint32_t>(GetSize()))
        PEXA_THROW(kPexaErrOutOfRange);

    // Long reads bypass the buffer: with capacity 4096, 8193 bytes go direct while 8192 take two
    // fills. The flush lets the raw read see unwritten bytes.
    if (length > 2 * int64_t{fCapacity}) {
        Flush();
        RawSeek(p, kPexaSeekStart);
        int32_t got = RawRead(out, length);
        if (got < length) {
            FillBuffer(p, false);
            PEXA_THROW(kPexaErrOutOfRange);
        }
        FillBuffer(p + length, false);
        return length;
    }

    // With capacity 4, reading 7 bytes at 6 fills at 6 and 10; the cursor ends at 3, which is
    // position 13.
    int32_t remaining = length;
    while (remaining > 0) {
        int32_t n = std::min(fCapacity, remaining);
        FillBuffer(p, false);
        if (fWindowEnd - fWindowStart < n) {
            // The raw level delivered less than its size promised.
            PEXA_THROW(kPexaErrOutOfRange);
        }
        CopyBytes(out, fBuffer, n);
        out += n;
        p += n;
        remaining -= n;
    }
    fCursor = p - fWindowStart;
    return length;
}

int32_t PexaBufferedStream::Write(const void* buffer, int32_t length)
{
    if (!fBuffer)
        return RawWrite(buffer, length);
    if (length <= 0)
        return 0;
    if (WindowEmpty())
        FillBuffer(fWindowStart, false);

    const auto* in = static_cast<const uint8_t*>(buffer);
    // An append may carry the window past the raw size; the raw level learns of it at the next
    // flush.
    if (int64_t{fCursor} + length <= fCapacity) {
        CopyBytes(fBuffer + fCursor, in, length);
        fCursor += length;
        fDirty = true;
        fWindowEnd = std::max(fWindowEnd, fWindowStart + fCursor);
        return length;
    }

    int32_t p = fWindowStart + fCursor;
    int32_t remaining = length;
    while (remaining > 0) {
        int32_t n = std::min(fCapacity, remaining);
        // A full buffer is about to be overwritten: no need to read it first.
        FillBuffer(p, n == fCapacity);
        CopyBytes(fBuffer, in, n);
        in += n;
        p += n;
        remaining -= n;
        // Makes the next round's FillBuffer write this piece out; the last piece stays in memory.
        // A partial piece was read in first, because a flush writes the whole window, including
        // bytes after the new ones.
        fDirty = true;
        fWindowEnd = std::max(fWindowEnd, p);
    }
    fCursor = p - fWindowStart;
    return length;
}

int32_t PexaBufferedStream::TargetOf(int32_t offset, int32_t mode)
{
    switch (mode) {
    case kPexaSeekEnd:
        // Offsets from the end count backwards: 10 in a stream of 100 bytes gives 90.
        return GetSize() - offset;
    case kPexaSeekCurrent:
        return GetPosition() + offset;
    default:
        return offset;
    }
}

int32_t PexaBufferedStream::Seek(int32_t offset, int32_t mode)
{
    if (!fBuffer)
        return RawSeek(offset, mode);
    int32_t target = TargetOf(offset, mode);
    // A target equal to the window end is accepted, so appending can continue in the same buffer.
    if (!WindowEmpty() && fWindowStart <= target && target <= fWindowEnd)
        fCursor = target - fWindowStart;
    else
        FillBuffer(target, false);
    return GetPosition();
}

int32_t PexaBufferedStream::GetPosition()
{
    if (!fBuffer)
        return RawGetPosition();
    return fWindowStart + fCursor;
}

int32_t PexaBufferedStream::GetSize()
{
    uint32_t rawSize = static_cast<uint32_t>(RawGetSize());
    if (!fBuffer || WindowEmpty())
        return static_cast<int32_t>(rawSize);
    // With 100 raw bytes and a window covering 90 to 120, the size is 120.
    return static_cast<int32_t>(std::max(rawSize, static_cast<uint32_t>(fWindowEnd)));
}

void PexaBufferedStream::SetSize(int32_t size)
{
    if (!fBuffer) {
        RawSetSize(size);
        return;
    }
    int32_t current = GetSize();
    if (static_cast<uint32_t>(size) < static_cast<uint32_t>(current)) {
        int32_t position = GetPosition();
        // Flushing after the cut would write the window's tail back beyond the new size.
        Flush();
        RawSetSize(size);
        FillBuffer(std::min(position, size), false);
        return;
    }
    if (WindowEmpty())
        FillBuffer(fWindowStart, false);
    // The window can take the growth when it reaches the current end and the new size fits.
    bool reachesEnd = WindowEmpty() ? fWindowStart == current : fWindowEnd == current;
    // With capacity 4096, a window from 4000 to 5000 can grow to 6000: buffer bytes 1000 to 1999
    // are zeroed and wait for a flush.
    if (reachesEnd && int64_t{fWindowStart} + fCapacity >= size) {
        int32_t from = fWindowEnd - fWindowStart;
        int32_t to = size - fWindowStart;
        if (to > from)
            std::memset(fBuffer + from, 0, static_cast<size_t>(to - from));  // never stale bytes
        fWindowEnd = size;
        fDirty = true;
    } else {
        RawSetSize(size);
    }
}
