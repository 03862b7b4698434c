/*
 * Exercises the engine's compressor, inflater and CRC-32 on small fixed inputs. Both compression
 * calls take a length by reference that holds the room on entry and the byte count after success,
 * so it has to be set again before each call. Failures arrive as thrown PexaError objects, which
 * CodeOf turns into plain codes that can be compared in one line.
 */
#include "engine/Compression/PexaCRC32.h"
#include "engine/Compression/PexaCompress.h"
#include "engine/Core/PexaError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Repeatable bytes that deflate cannot shrink, used to overflow an output room as large as the
// input.
std::vector<uint8_t> Noise(size_t n)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Runs `f` and returns the code of the PexaError it throws, or -1 when it returns normally.
// Exceptions of other types pass through.
int32_t CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        return e.code;
    }
    return -1;
}

}  // namespace

TEST(PexaCompress, RoundTrip)
{
    std::vector<uint8_t> source(5000);
    // Squares modulo 17 repeat every 17 bytes (i = 5 gives 25 % 17 = 8), so each level has
    // something to shrink.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>((i * i) % 17);
    for (int16_t level : {1, 6, 9}) {
        std::vector<uint8_t> packed(source.size() + 100);
        int32_t packedLength = static_cast<int32_t>(packed.size());
        PexaCompress(source.data(), 5000, packed.data(), packedLength, level);
        ASSERT_GT(packedLength, 2);
        ASSERT_LT(packedLength, 5000);
        EXPECT_EQ(packed[0] & 0x0F, 8) << "a zlib stream (deflate method)";
        std::vector<uint8_t> back(5000);
        int32_t backLength = 5000;
        PexaUncompress(packed.data(), packedLength, back.data(), backLength);
        EXPECT_EQ(backLength, 5000);
        EXPECT_EQ(back, source);
    }
}

TEST(PexaCompress, RoomForTheResult)
{
    std::vector<uint8_t> zeros(1000, 0);
    std::vector<uint8_t> room(1100);
    int32_t length = 1100;
    PexaCompress(zeros.data(), 1000, room.data(), length, 9);
    EXPECT_LT(length, 100);

    auto noise = Noise(1000);
    // The call above replaced `length` with its packed size, so the room is set anew. Noise does
    // not shrink and the zlib header and checksum come on top, so 1000 bytes cannot suffice;
    // `room` itself has 1100, which shows that the stated length is the limit.
    length = 1000;
    EXPECT_EQ(CodeOf([&] { PexaCompress(noise.data(), 1000, room.data(), length, 6); }), kPexaErrCompression);
    // Level 10 lies just past zlib's highest level, 9, and is reported with a different code from
    // lack of room.
    EXPECT_EQ(CodeOf([&] { PexaCompress(noise.data(), 1000, room.data(), length, 10); }), kPexaErrCantBuild);
}

TEST(PexaCompress, CorruptOrShortInputIsACompressionError)
{
    std::vector<uint8_t> source(3000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i / 7);
    std::vector<uint8_t> packed(4000);
    int32_t packedLength = 4000;
    PexaCompress(source.data(), 3000, packed.data(), packedLength, 6);

    std::vector<uint8_t> flipped(packed.begin(), packed.begin() + packedLength);
    flipped[static_cast<size_t>(packedLength) / 2] ^= 0x55;
    std::vector<uint8_t> badChecksum(packed.begin(), packed.begin() + packedLength);
    // The last byte belongs to the checksum, so all the data still unpacks and only the final
    // comparison can refuse it.
    badChecksum.back() ^= 1;
    const std::vector<uint8_t> garbage{0x12, 0x34, 0x56, 0x78};

    // The truncated case loses the 4 checksum bytes and 6 bytes of packed data. In the last case
    // the stream is intact and the room is one byte short of 3000.
    const struct {
        const char* name;
        const uint8_t* data;
        int32_t length;
        int32_t room;
    } cases[] = {
        {"truncated", packed.data(), packedLength - 10, 3000},
        {"empty", packed.data(), 0, 3000},
        {"flipped bits", flipped.data(), packedLength, 3000},
        {"bad checksum", badChecksum.data(), packedLength, 3000},
        {"not zlib", garbage.data(), 4, 3000},
        {"room too small", packed.data(), packedLength, 2999},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(3000);
        // Set afresh for every case, since the check below relies on a refusal leaving it at the
        // room passed in.
        int32_t outLength = c.room;
        EXPECT_EQ(CodeOf([&] { PexaUncompress(c.data, c.length, out.data(), outLength); }), kPexaErrCompression)
            << c.name;
        EXPECT_EQ(outLength, c.room) << c.name << ": no partial result reported";
    }
}

TEST(PexaCRC32, KnownVectors)
{
    const struct { const char* text; uint32_t crc; } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"IEND", 0xAE426082u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PexaCRC32(c.text, static_cast<int32_t>(std::strlen(c.text))), c.crc) << c.text;
    // A negative length gives the same result as empty input.
    EXPECT_EQ(PexaCRC32("abc", -1), 0u);
}
