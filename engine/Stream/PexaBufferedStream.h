// The buffering layer under every concrete stream. A subclass supplies the raw operations;
// while a buffer exists, reads and writes go through a window of the stream held in it, and
// the raw level is asked only for seeks from the start.
#pragma once

#include "engine/Stream/PexaStream.h"

#include <cstdint>

class PexaBufferedStream : public PexaStream {
public:
    PexaBufferedStream() = default;
    // Frees the buffer without flushing: subclasses flush in their own close.
    ~PexaBufferedStream() override;

    // Reads exactly `length` bytes or throws PexaError code 3 ("Out of range") when the read
    // would pass the end of the stream; a failed read leaves the position where it was.
    int32_t Read(void* buffer, int32_t length) override;
    int32_t Write(const void* buffer, int32_t length) override;
    int32_t Seek(int32_t offset, int32_t mode) override;
    int32_t GetPosition() override;
    int32_t GetSize() override;
    void SetSize(int32_t size) override;

    // Flushes, then replaces the buffer by one of `size` bytes (none when 0); the position
    // reads as 0 until the next seek.
    virtual void SetBufferSize(int32_t size);
    // Writes the buffer's unwritten bytes to the raw level.
    virtual void Flush();
    // Flushes, then has the raw level bring everything written to lasting storage.
    virtual void Sync();

    // The raw level of the subclass. The versions of this class do nothing and return 0.
    // RawRead returns the number of bytes read, which is less than asked at the end.
    virtual int32_t RawRead(void* buffer, int32_t length);
    virtual int32_t RawWrite(const void* buffer, int32_t length);
    virtual int32_t RawSeek(int32_t offset, int32_t mode);
    virtual int32_t RawGetPosition();
    virtual int32_t RawGetSize();
    virtual void RawSetSize(int32_t size);
    // Brings what the raw level wrote to lasting storage; nothing to do in this class.
    virtual void RawSync();

    int32_t GetBufferSize() const { return fCapacity; }

protected:
    // Flushes, then makes the window start at `position`, reading its bytes from the raw level
    // unless `skipRead` is set.
    virtual void FillBuffer(int32_t position, bool skipRead);
    // Forgets the window and its unwritten bytes, writing nothing (they belong to a write that
    // is being taken back); the position reads as 0 until the next seek.
    void DiscardBuffer();

private:
    bool WindowEmpty() const { return fWindowEnd <= fWindowStart; }
    int32_t TargetOf(int32_t offset, int32_t mode);

    uint8_t* fBuffer = nullptr;
    int32_t fCapacity = 0;
    int32_t fWindowStart = 0;
    int32_t fWindowEnd = 0;
    int32_t fCursor = 0;
    bool fDirty = false;
};
