/*
 * Exercises the buffering layer over a raw level kept in a byte vector, so that a test can compare
 * what callers see with what has reached the raw bytes. The tests put bytes straight into the
 * vector before the first access, choose a buffer size, then go through the public reads, writes,
 * seeks and resizes. Written bytes may wait in the buffer, so raw contents are compared only after
 * a flush or a change of buffer size. The last test runs random operations on the stream and on a
 * plain vector side by side.
 */
#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaBufferedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A buffered stream whose raw level is a byte vector, counting the raw traffic.
class VectorStream : public PexaBufferedStream {
public:
    std::vector<uint8_t> data;
    int32_t position = 0;
    int32_t rawReads = 0;
    int32_t rawWrites = 0;
    // The longest length asked for in one raw read, before clipping. A value above the buffer size
    // shows that a read went around the buffer.
    int32_t largestRawRead = 0;

    int32_t RawRead(void* buffer, int32_t length) override
    {
        ++rawReads;
        largestRawRead = std::max(largestRawRead, length);
        // A raw read at the end comes back short instead of failing: at position 28 of 30 bytes, a
        // request for 8 gives 2.
        int32_t n = std::clamp<int32_t>(static_cast<int32_t>(data.size()) - position, 0, length);
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    int32_t RawWrite(const void* buffer, int32_t length) override
    {
        ++rawWrites;
        // Writing past the end grows the vector, and a gap between the old end and the position is
        // filled with zeros.
        if (static_cast<size_t>(position) + length > data.size())
            data.resize(static_cast<size_t>(position) + length, 0);
        std::memcpy(data.data() + position, buffer, static_cast<size_t>(length));
        position += length;
        return length;
    }
    int32_t RawSeek(int32_t offset, int32_t mode) override
    {
        EXPECT_EQ(mode, kPexaSeekStart) << "the buffered layer seeks the raw level from the start";
        position = offset;
        return position;
    }
    int32_t RawGetPosition() override { return position; }
    int32_t RawGetSize() override { return static_cast<int32_t>(data.size()); }
    void RawSetSize(int32_t size) override { data.resize(static_cast<size_t>(size), 0); }
};

// Consecutive values from first, wrapping after 255, so a byte's value tells where it stood.
// Bytes(40, 10) therefore equals bytes 10 to 49 of Bytes(100).
std::vector<uint8_t> Bytes(int n, uint8_t first = 0)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    return v;
}

}  // namespace

TEST(PexaBufferedStream, SeekModes)
{
    VectorStream s;
    s.data = Bytes(10);
    s.SetBufferSize(4);
    EXPECT_EQ(s.GetPosition(), 0);
    // The cases form a chain, each starting where the one before ended. Seeking from the end
    // subtracts the offset (10 - 4 = 6), while seeking from the current position adds it (6 - 2 =
    // 4, then 4 + 3 = 7).
    const struct { int32_t offset, mode, expected; } cases[] = {
        {4, kPexaSeekEnd, 6},
        {-2, kPexaSeekCurrent, 4},
        {3, kPexaSeekCurrent, 7},
        {9, kPexaSeekStart, 9},
        {2, 77, 2},  // an unknown mode counts from the start
        {0, kPexaSeekEnd, 10},
    };
    for (const auto& c : cases) {
        s.Seek(c.offset, c.mode);
        EXPECT_EQ(s.GetPosition(), c.expected) << c.offset << "," << c.mode;
        // Position 10 is the end and has no byte to read. Elsewhere the byte equals its index,
        // which proves that the contents follow the position too.
        if (c.expected < 10) {
            uint8_t b = 0;
            s.Read(&b, 1);
            EXPECT_EQ(b, c.expected);
            // Undoes the advance of the one-byte read, so that the next relative case starts from
            // the expected position.
            s.Seek(-1, kPexaSeekCurrent);
        }
    }
}

TEST(PexaBufferedStream, SetBufferSizeFlushesAndResetsThePosition)
{
    VectorStream s;
    s.SetBufferSize(8);
    const auto bytes = Bytes(5, 1);
    s.Write(bytes.data(), 5);
    // Five bytes fit in the buffer of eight, so none has reached the raw level yet.
    EXPECT_TRUE(s.data.empty());
    EXPECT_EQ(s.GetSize(), 5);  // unflushed bytes count
    s.SetBufferSize(16);
    EXPECT_EQ(s.data, bytes);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(PexaBufferedStream, GrowingWithinTheBufferShowsAtOnceAndWritesZeros)
{
    VectorStream s;
    s.data = Bytes(4, 1);
    s.SetBufferSize(16);
    // Fill the buffer with other bytes first, so that stale contents would show.
    s.Seek(0, kPexaSeekStart);
    const auto junk = Bytes(12, 0x80);
    s.Write(junk.data(), 12);
    // The bytes 0x82 to 0x8B lie beyond the new end but may still stand in the buffer. They must
    // not come back when the size grows to 10.
    s.SetSize(2);
    EXPECT_EQ(s.GetSize(), 2);
    s.SetSize(10);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.data.size(), 2u) << "the raw size grows only at the flush";
    s.Flush();
    const std::vector<uint8_t> expected{0x80, 0x81, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(s.data, expected);
}

TEST(PexaBufferedStream, GrowingPastTheBufferSetsTheRawSize)
{
    VectorStream s;
    s.data = Bytes(4);
    s.SetBufferSize(8);
    // A size of 100 lies beyond the buffer of 8, so the raw size has to change at once; the test
    // calls no Flush before checking it.
    s.SetSize(100);
    EXPECT_EQ(s.data.size(), 100u);
    EXPECT_EQ(s.GetSize(), 100);
}

TEST(PexaBufferedStream, LargeTransfersBypassTheBuffer)
{
    VectorStream s;
    s.data = Bytes(100);
    s.SetBufferSize(8);
    std::vector<uint8_t> out(40);
    s.Seek(10, kPexaSeekStart);
    s.Read(out.data(), 40);
    EXPECT_EQ(out, Bytes(40, 10));
    // All 40 bytes were asked for in one raw read, not in pieces of 8.
    EXPECT_EQ(s.largestRawRead, 40);
    EXPECT_EQ(s.GetPosition(), 50);
    uint8_t next = 0;
    // The small read after the direct one must continue at byte 50, so the buffer may not keep a
    // window from before the transfer.
    s.Read(&next, 1);
    EXPECT_EQ(next, 50);
}

TEST(PexaBufferedStream, ReadPastTheEndFailsAndKeepsThePosition)
{
    for (int32_t length : {3, 12, 40}) {  // within the window, in pieces, and bypassing it
        VectorStream s;
        s.data = Bytes(30);
        s.SetBufferSize(8);
        // Two bytes are left from here, so even the shortest length, 3, is one too many.
        s.Seek(28, kPexaSeekStart);
        std::vector<uint8_t> out(static_cast<size_t>(length));
        try {
            s.Read(out.data(), length);
            ADD_FAILURE() << length << ": no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrOutOfRange);
        }
        EXPECT_EQ(s.GetPosition(), 28) << length;
    }
}

// Random reads, writes, seeks and resizes against a plain byte vector, with buffers smaller
// and larger than the transfers.
TEST(PexaBufferedStream, AFailedRawSeekLeavesNoStaleWindow)
{
    // A raw level that refuses positions before the start, as a file does.
    struct Refusing : VectorStream {
        // Throws before the base class stores the offset, so the raw position stays as it was.
        int32_t RawSeek(int32_t offset, int32_t mode) override
        {
            if (offset < 0)
                throw PexaError(kPexaErrOSError, 22, __FILE__, __LINE__);
            return VectorStream::RawSeek(offset, mode);
        }
    } s;
    s.data = Bytes(10, 100);
    s.SetBufferSize(4);
    uint8_t b = 0;
    s.Read(&b, 1);
    EXPECT_EQ(b, 100);
    EXPECT_THROW(s.Seek(-5, kPexaSeekStart), PexaError);
    // Nothing is read from the old window's bytes as if they stood at the refused position.
    EXPECT_THROW(s.Read(&b, 1), PexaError);
    // A valid seek makes the stream usable again after the refusal; the byte at 6 is 100 + 6.
    s.Seek(6, kPexaSeekStart);
    s.Read(&b, 1);
    EXPECT_EQ(b, 106);
}

// The model vector and pos describe what the stream should hold and where it should stand. After
// each step position and size are compared, so a mismatch is reported at the operation that caused
// it.
TEST(PexaBufferedStream, AgreesWithAByteVectorModel)
{
    // The fixed seed gives the same sequence on every run, so a failing step can be repeated.
    std::mt19937 rng(1234);
    for (int32_t capacity : {1, 3, 8, 64}) {
        VectorStream s;
        s.SetBufferSize(capacity);
        std::vector<uint8_t> model;
        int32_t pos = 0;
        for (int step = 0; step < 3000; ++step) {
            int op = static_cast<int>(rng() % 10);
            int32_t size = static_cast<int32_t>(model.size());
            // Of the ten values, four write, three read, two seek and one resizes.
            if (op < 4) {
                // Lengths run from 0 to three buffers plus 5, for example 0 to 29 with a capacity
                // of 8. That covers empty transfers, ones inside the buffer and ones larger than
                // it.
                int32_t n = static_cast<int32_t>(rng() % (3 * capacity + 6));
                std::vector<uint8_t> bytes(static_cast<size_t>(n));
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(rng());
                s.Write(bytes.data(), n);
                if (static_cast<size_t>(pos) + n > model.size())
                    model.resize(static_cast<size_t>(pos) + n);
                std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
                pos += n;
            } else if (op < 7) {
                int32_t n = static_cast<int32_t>(rng() % (3 * capacity + 6));
                std::vector<uint8_t> out(static_cast<size_t>(n));
                if (pos + n <= size) {
                    s.Read(out.data(), n);
                    ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin() + pos)) << "step " << step;
                    pos += n;
                } else if (n > 0) {
                    // pos is left alone here, so the check at the end of the step also proves that
                    // a failed read does not move the stream.
                    EXPECT_THROW(s.Read(out.data(), n), PexaError) << "step " << step;
                }
            } else if (op < 9) {
                pos = size == 0 ? 0 : static_cast<int32_t>(rng() % (size + 1));
                s.Seek(pos, kPexaSeekStart);
            } else {
                int32_t newSize = static_cast<int32_t>(rng() % (size + 2 * capacity + 2));
                s.SetSize(newSize);
                model.resize(static_cast<size_t>(newSize), 0);
                // The model's position is cut to the new size and the stream is sought there, so
                // this test does not depend on where SetSize leaves the position.
                pos = std::min(pos, newSize);
                s.Seek(pos, kPexaSeekStart);
            }
            ASSERT_EQ(s.GetPosition(), pos) << "step " << step;
            ASSERT_EQ(s.GetSize(), static_cast<int32_t>(model.size())) << "step " << step;
        }
        s.Flush();
        EXPECT_EQ(s.data, model) << "capacity " << capacity;
    }
}
