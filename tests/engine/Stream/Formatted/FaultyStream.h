// A file in memory for the formatted stream tests, whose raw level stands for the system's
// file calls. With a fault point set, the process is taken to have stopped at that raw write
// (or size change): it and every later one still change what the running code sees, but no
// longer what is on the disk. disk is the file as a reopening process finds it. With a failing
// write set, that one raw write throws the system's error and writes nothing, and the process goes
// on as on a disk that was full for a moment.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaBufferedStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class FaultyStream : public PexaBufferedStream {
public:
    explicit FaultyStream(std::vector<uint8_t> bytes = {}, int32_t bufferSize = 0)
        : view(bytes), disk(std::move(bytes))
    {
        if (bufferSize)
            SetBufferSize(bufferSize);
    }
    ~FaultyStream() override { Flush(); }

    // Raw writes and size changes at or after this count (1 = the first) never reach the disk.
    void StopAtWrite(int64_t n) { stopAt = n; }
    int64_t WriteCount() const { return writes; }
    bool Stopped() const { return stopAt > 0 && writes >= stopAt; }
    // The n-th raw write (1 = the first; size changes are not counted) fails with that OS error,
    // and so do the count - 1 after it.
    void FailWrite(int64_t n, int error, int64_t count = 1)
    {
        failAt = n;
        failError = error;
        failCount = count;
    }
    int64_t RawWriteCount() const { return rawWrites; }
    bool Failed() const { return failAt > 0 && rawWrites >= failAt; }

    int32_t RawRead(void* buffer, int32_t length) override
    {
        int64_t n = std::clamp<int64_t>(int64_t(view.size()) - position, 0, length);
        if (n)
            std::memcpy(buffer, view.data() + position, size_t(n));
        position += n;
        return int32_t(n);
    }
    int32_t RawWrite(const void* buffer, int32_t length) override
    {
        if (length <= 0)
            return 0;
        rawWriteAt.push_back(position);
        if (++rawWrites >= failAt && failAt > 0 && rawWrites < failAt + failCount)
            PEXA_THROW_OS(kPexaErrOSError, failError);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        Apply(view, position, p, length);
        if (Reaches())
            Apply(disk, position, p, length);
        position += length;
        return length;
    }
    int32_t RawSeek(int32_t offset, int32_t mode) override
    {
        int64_t size = int64_t(view.size());
        int64_t target = mode == 1 ? size - offset : mode == 2 ? position + offset : offset;
        position = std::max<int64_t>(target, 0);
        return int32_t(position);
    }
    int32_t RawGetPosition() override { return int32_t(position); }
    int32_t RawGetSize() override { return int32_t(view.size()); }
    void RawSetSize(int32_t size) override
    {
        view.resize(size_t(std::max(size, 0)));
        if (Reaches())
            disk.resize(size_t(std::max(size, 0)));
    }

    std::vector<uint8_t> view;
    std::vector<uint8_t> disk;
    std::vector<int64_t> rawWriteAt;  // where each raw write began

    // Writes the bytes into a file's image at that offset, growing it as needed.
    static void Apply(std::vector<uint8_t>& file, int64_t at, const uint8_t* p, int32_t length)
    {
        if (file.size() < size_t(at + length))
            file.resize(size_t(at + length));
        std::memcpy(file.data() + at, p, size_t(length));
    }

private:
    bool Reaches()
    {
        ++writes;
        return stopAt <= 0 || writes < stopAt;
    }

    int64_t position = 0;
    int64_t writes = 0;
    int64_t stopAt = 0;
    int64_t rawWrites = 0;
    int64_t failAt = 0;
    int64_t failCount = 1;
    int failError = 0;
};
