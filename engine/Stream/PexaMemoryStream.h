// A stream over one moveable memory block. It has no buffer: every transfer goes to its raw
// operations. It grows on write and never shrinks unless its size is set.
#pragma once

#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"
#include "engine/Stream/PexaBufferedStream.h"

class PexaMemoryStream : public PexaBufferedStream {
public:
    PexaMemoryStream();
    ~PexaMemoryStream() override;

    // Reads at most up to the end of the block (a short count there), advancing by what was read.
    int32_t RawRead(void* buffer, int32_t length) override;
    // Grows the stream first when the write passes its end.
    int32_t RawWrite(const void* buffer, int32_t length) override;
    // Modes as for Seek; the result is clamped to 0 ... size. An unknown mode keeps the position.
    int32_t RawSeek(int32_t offset, int32_t mode) override;
    int32_t RawGetPosition() override;
    int32_t RawGetSize() override;
    // Resizes the block; the position is not changed.
    void RawSetSize(int32_t size) override;

    PexaWinMoveableMem& GetMemory() { return fMemory; }

private:
    PexaWinMoveableMem fMemory;
    int32_t fPosition = 0;
};
