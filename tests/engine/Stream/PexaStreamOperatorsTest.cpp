/*
 * Tests the shift operators that store values in a stream and load them again. A table pairs each
 * value with its exact bytes: numbers go high byte first, a bool takes two bytes, and a string is
 * one length byte followed by its characters. The other tests cover words that count as true,
 * reads that run out of data, and the position after such a failure.
 */
#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Reads the whole stream from the start and leaves the position at the end, so a caller must seek
// back before reading values.
std::vector<uint8_t> Contents(PexaMemoryStream& stream)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// The stored form of a string made of one repeated character. Everything is filled first, then the
// first byte is replaced by the length: Prefixed(255, 'x') has 256 bytes.
std::vector<uint8_t> Prefixed(uint8_t length, char fill)
{
    std::vector<uint8_t> bytes(size_t(length) + 1, static_cast<uint8_t>(fill));
    bytes[0] = length;
    return bytes;
}

}  // namespace

TEST(PexaStreamOperators, WriteBigEndianAndReadBack)
{
    // Longer than the 255 that one length byte can express, so the stored text is cut to its first
    // 255 characters.
    const std::string longText(300, 'x');
    // One value with its writer, its expected bytes and its reader. The readers start from a value
    // other than the expected one, so an operator that stored nothing would be noticed.
    struct Case {
        const char* name;
        std::function<void(PexaStream&)> write;
        std::vector<uint8_t> bytes;
        std::function<bool(PexaStream&)> readBack;
    };
    const Case cases[] = {
        {"char", [](PexaStream& s) { s << 'A'; }, {0x41},
         [](PexaStream& s) { char c = 0; s >> c; return c == 'A'; }},
        {"short", [](PexaStream& s) { s << int16_t{-2}; }, {0xFF, 0xFE},
         [](PexaStream& s) { int16_t v = 0; s >> v; return v == -2; }},
        {"unsigned short", [](PexaStream& s) { s << uint16_t{0x0102}; }, {0x01, 0x02},
         [](PexaStream& s) { uint16_t v = 0; s >> v; return v == 0x0102; }},
        {"long", [](PexaStream& s) { s << int32_t{-3}; }, {0xFF, 0xFF, 0xFF, 0xFD},
         [](PexaStream& s) { int32_t v = 0; s >> v; return v == -3; }},
        {"unsigned long 258", [](PexaStream& s) { s << uint32_t{258}; }, {0x00, 0x00, 0x01, 0x02},
         [](PexaStream& s) { uint32_t v = 0; s >> v; return v == 258; }},
        {"float", [](PexaStream& s) { s << 1.5f; }, {0x3F, 0xC0, 0x00, 0x00},
         [](PexaStream& s) { float v = 0; s >> v; return v == 1.5f; }},
        {"bool true", [](PexaStream& s) { s << true; }, {0x00, 0x01},
         [](PexaStream& s) { bool v = false; s >> v; return v; }},
        {"bool false", [](PexaStream& s) { s << false; }, {0x00, 0x00},
         [](PexaStream& s) { bool v = true; s >> v; return !v; }},
        {"string", [](PexaStream& s) { s << std::string("abc"); }, {3, 'a', 'b', 'c'},
         [](PexaStream& s) { std::string t; s >> t; return t == "abc"; }},
        {"empty string", [](PexaStream& s) { s << std::string(); }, {0},
         [](PexaStream& s) { std::string t = "x"; s >> t; return t.empty(); }},
        {"300-byte string", [&](PexaStream& s) { s << longText; }, Prefixed(255, 'x'),
         [](PexaStream& s) { std::string t; s >> t; return t == std::string(255, 'x'); }},
        {"300-byte C string", [&](PexaStream& s) { s << longText.c_str(); }, Prefixed(255, 'x'),
         [](PexaStream& s) {
             // 255 characters and the closing zero fill this buffer exactly.
             char buffer[256];
             s >> buffer;
             return std::string(buffer) == std::string(255, 'x');
         }},
        {"string cut at a zero byte", [](PexaStream& s) { s << std::string("ab\0cd", 5); }, {2, 'a', 'b'},
         [](PexaStream& s) { std::string t; s >> t; return t == "ab"; }},
    };
    for (const Case& c : cases) {
        PexaMemoryStream stream;
        c.write(stream);
        EXPECT_EQ(Contents(stream), c.bytes) << c.name;
        // Contents left the position at the end.
        stream.Seek(0, kPexaSeekStart);
        EXPECT_TRUE(c.readBack(stream)) << c.name;
        // Reading must use up exactly the bytes that were written, or the next value in a stream
        // would start at the wrong place.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << c.name;
    }
}

TEST(PexaStreamOperators, NonZeroWordReadsAsTrue)
{
    PexaMemoryStream stream;
    // The low byte is zero and the high byte is not, so looking at the low byte alone would
    // wrongly give false.
    stream << uint16_t{0x0100};
    stream.Seek(0, kPexaSeekStart);
    bool value = false;
    stream >> value;
    EXPECT_TRUE(value);
}

TEST(PexaStreamOperators, ReadingPastTheEndFails)
{
    // Each entry holds fewer bytes than its read needs. In the last one the length byte promises
    // five characters and two follow.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<void(PexaStream&)> read;
    } cases[] = {
        {"long from 3 bytes", {1, 2, 3}, [](PexaStream& s) { int32_t v; s >> v; }},
        {"short from 1 byte", {1}, [](PexaStream& s) { int16_t v; s >> v; }},
        {"char from nothing", {}, [](PexaStream& s) { char v; s >> v; }},
        {"string longer than its data", {5, 'a', 'b'}, [](PexaStream& s) { std::string t; s >> t; }},
    };
    for (const auto& c : cases) {
        PexaMemoryStream stream;
        // An empty vector may have a null data pointer, so nothing is written for it.
        if (!c.bytes.empty())
            stream.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        stream.Seek(0, kPexaSeekStart);
        try {
            c.read(stream);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrOutOfRange) << c.name;
            EXPECT_EQ(e.osError, 0) << c.name;
        }
    }
}

TEST(PexaStreamOperators, FailedRawReadLeavesThePosition)
{
    PexaMemoryStream stream;
    // Six bytes in all: four for the first value, two for the second.
    stream << int32_t{7} << int16_t{1};
    stream.Seek(4, kPexaSeekStart);
    int32_t v = 0;
    // Only two bytes remain at position 4. The failed read uses up neither, so the short behind it
    // can still be read as 1.
    EXPECT_THROW(stream >> v, PexaError);
    EXPECT_EQ(stream.GetPosition(), 4);
    int16_t w = 0;
    stream >> w;
    EXPECT_EQ(w, 1);
}
