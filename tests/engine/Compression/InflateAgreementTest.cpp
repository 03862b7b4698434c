// The whole-buffer inflater must take and refuse exactly what zlib's own streaming inflate does
// with Z_FINISH over the whole input, and produce the same bytes: zlib is the oracle here.
#include "engine/Compression/PexaCompress.h"
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/win32/Kernel32Paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What zlib makes of `data` in a room of `room` bytes: the bytes, or nothing when it refuses.
std::optional<std::vector<uint8_t>> ZlibInflate(const std::vector<uint8_t>& data, size_t room)
{
    // Value-initialising the stream leaves its allocator fields null, which tells zlib to use its
    // own allocator.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    std::vector<uint8_t> out(room + 1);  // a real pointer even for a room of 0, as callers pass
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    // Only `room` bytes are offered, not the spare one, so a stream that needs room + 1 bytes runs
    // out of output and is refused.
    zs.avail_out = uInt(room);
    // With Z_FINISH a single call has to reach the end of the stream. A cut stream, too little
    // room, damaged data and a wanted dictionary each give some other status, and all of them
    // count as one refusal.
    int status = inflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.resize(produced);
    return out;
}

// The engine's side of the comparison, shaped like ZlibInflate so that the two results compare
// directly. `length` carries the room in and the byte count out. Only a PexaError counts as a
// refusal; another exception would leave this helper and fail the test.
std::optional<std::vector<uint8_t>> EngineInflate(const std::vector<uint8_t>& data, size_t room)
{
    std::vector<uint8_t> out(room + 1);  // never a null pointer, even for a room of 0
    int32_t length = int32_t(room);
    try {
        PexaUncompress(data.data(), int32_t(data.size()), out.data(), length);
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrCompression);
        EXPECT_EQ(length, int32_t(room)) << "a refused stream reports no length";
        return std::nullopt;
    }
    out.resize(size_t(length));
    return out;
}

// Packs `raw` into a zlib stream. compressBound gives the worst-case size, so lack of room cannot
// make compress2 fail, and `length` then shrinks to the real size. An empty source still gives a
// non-empty stream, with a header, an empty block and a checksum.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int level)
{
    uLongf length = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(length);
    EXPECT_EQ(compress2(packed.data(), &length, raw.data(), uLong(raw.size()), level), Z_OK);
    packed.resize(length);
    return packed;
}

// Compares the verdicts first and the bytes only when both sides accept. The ASSERT leaves this
// helper alone, so a caller's loop goes on to its next case after a mismatch. Why zlib refused is
// not compared.
void ExpectAgreement(const std::vector<uint8_t>& data, size_t room, const std::string& what)
{
    auto expected = ZlibInflate(data, room);
    auto actual = EngineInflate(data, room);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what << " (room " << room << ")";
    if (expected) {
        EXPECT_EQ(*actual, *expected) << what;
    }
}

// Sources of the kinds the game stores: flat areas, gradients, text, noise, nothing.
std::vector<std::vector<uint8_t>> Sources()
{
    // The fixed seed makes the noise the same on every run, so a failing case can be reproduced.
    std::mt19937 rng(77);
    std::vector<std::vector<uint8_t>> sources;
    sources.push_back({});
    sources.push_back(std::vector<uint8_t>(5000, 0));
    std::vector<uint8_t> gradient(4096);
    // Steps up every 16 bytes with a small ripple of period 4: i = 37 gives 2 + 1 = 3. The last
    // values pass 255 and wrap, as i = 4095 gives 255 + 3 = 258, stored as 2.
    for (size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = uint8_t(i / 16 + (i & 3));
    sources.push_back(gradient);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "the princess opens the wardrobe " + std::to_string(i) + "\n";
    sources.emplace_back(text.begin(), text.end());
    std::vector<uint8_t> noise(3000);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    sources.push_back(noise);
    return sources;
}

}  // namespace

TEST(InflateAgreement, EveryLevelAndRoomSize)
{
    for (const auto& raw : Sources())
        for (int level = 0; level <= 9; ++level) {
            const auto packed = Deflate(raw, level);
            const std::string what = std::to_string(raw.size()) + " bytes at level " + std::to_string(level);
            // An exact fit, one byte spare, ample room and one byte short. For the empty source
            // the last entry is 0 again, because 0 - 1 would wrap to a huge size_t.
            for (size_t room : {raw.size(), raw.size() + 1, raw.size() + 100, raw.size() ? raw.size() - 1 : 0}) {
                ExpectAgreement(packed, room, what);
            }
        }
}

TEST(InflateAgreement, TruncatedFlippedAndTrailingData)
{
    std::mt19937 rng(5);
    for (const auto& raw : Sources()) {
        const auto packed = Deflate(raw, 6);
        const std::string size = std::to_string(raw.size()) + " bytes";
        // Every proper prefix, from no bytes at all to all but the last one. Cuts inside the final
        // four bytes keep all the compressed data and shorten only the checksum, which catches an
        // inflater that stops as soon as the output is full.
        for (size_t cut = 0; cut < packed.size(); ++cut)
            ExpectAgreement(std::vector<uint8_t>(packed.begin(), packed.begin() + long(cut)), raw.size(),
                            size + " cut at " + std::to_string(cut));
        // Each byte of the header, the data and the checksum is damaged in turn: lowest bit,
        // highest bit, then a random pattern. The `| 1` keeps that pattern from being 0, which
        // would leave the stream intact.
        for (size_t at = 0; at < packed.size(); ++at)
            for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(rng() | 1)}) {
                auto damaged = packed;
                damaged[at] ^= mask;
                ExpectAgreement(damaged, raw.size() + 16, size + " flipped at " + std::to_string(at));
            }
        auto trailing = packed;
        // zlib stops at the end of the first stream and ZlibInflate does not look at the input
        // left over, so the extra bytes do not cause a refusal.
        trailing.insert(trailing.end(), {0xde, 0xad, 0xbe, 0xef, 0x00});
        ExpectAgreement(trailing, raw.size(), size + " with trailing bytes");
        auto twice = packed;
        twice.insert(twice.end(), packed.begin(), packed.end());
        // The room would hold both copies, so an inflater that carried on into the second stream
        // would return twice the bytes and be noticed.
        ExpectAgreement(twice, raw.size() * 2 + 1, size + " followed by a second stream");
    }
    // Headers zlib refuses: a preset dictionary, a bad check value, another method, a window
    // larger than 32 KiB.
    for (std::vector<uint8_t> header : {std::vector<uint8_t>{0x78, 0xbb, 0, 0, 0, 1}, {0x78, 0x9d, 3, 0},
                                        {0x79, 0x9c, 3, 0}, {0x88, 0x98, 3, 0}})
        ExpectAgreement(header, 100, "refused header");
}

TEST(InflateAgreement, EveryCompressedChunkOfTheTestFiles)
{
    // Every .pxt the tests keep, plus a file of compressed chunks made here at every level;
    // both folders are roots of their own for the file calls.
    Kernel32AddFolderRoot(std::filesystem::temp_directory_path().string());
    Kernel32AddFolderRoot(TRN2_SOURCE_DIR "/tests");
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    const std::filesystem::path made = std::filesystem::temp_directory_path() /
                                       ("inflate_agreement_" + std::to_string(::getpid()) + ".pxt");
    {
        // The inner scope destroys the formatted stream and the file before the same path is
        // opened again for reading.
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(made.string(), 0, 0));
        file.Open(kPexaFileReadWrite, true, false);
        PexaFormattedStream fs(&file);
        int32_t id = 0;
        for (const auto& raw : Sources())
            for (uint16_t level = 1; level <= 9; ++level, ++id) {
                fs.SelectChunk(PexaFourCC("Canv"), id);
                fs.SetCompression(PexaFourCC("Canv"), id, level);
                // The empty source writes nothing for its 9 chunks, which leaves 45 - 9 = 36
                // chunks with data, the minimum expected at the end.
                if (!raw.empty())
                    fs.Write(raw.data(), int32_t(raw.size()));
            }
        fs.CloseCurrent();
    }
    std::vector<std::filesystem::path> files{made};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TRN2_SOURCE_DIR "/tests"))
        if (entry.path().extension() == ".pxt")
            files.push_back(entry.path());

    int compressed = 0;
    for (const auto& path : files) {
        // The file is read twice over: here as plain bytes, and below through the formatted
        // stream, which supplies only the chunk list. The packed bytes thus reach both inflaters
        // untouched.
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path.string(), 0, 0));
        file.Open(kPexaFileRead, false, false);
        PexaFormattedStream fs(&file);
        for (const auto& chunkClass : fs.GetClasses())
            for (const auto& chunk : chunkClass->chunks) {
                // A chunk shorter than 4 bytes cannot hold the length read below.
                if (chunk->level == 0 || chunk->size < 4 || chunkClass->classId == PexaFormattedStream::kDirectoryClass)
                    continue;
                // Checked before any pointer into `bytes` is formed; the sum is made in size_t to
                // keep a large offset from wrapping in a narrower type.
                ASSERT_LE(size_t(chunk->offset) + chunk->size, bytes.size()) << path;
                const uint8_t* stored = bytes.data() + chunk->offset;
                // The chunk starts with its unpacked length, high byte first: 00 00 13 88 gives
                // 0x1388 = 5000. The casts come before the shifts because a uint8_t would
                // otherwise be promoted to a signed int.
                const uint32_t raw = (uint32_t(stored[0]) << 24) | (uint32_t(stored[1]) << 16) |
                                     (uint32_t(stored[2]) << 8) | stored[3];
                // The zlib stream starts after the 4 length bytes, and the stored length is given
                // as the exact room, with nothing to spare.
                ExpectAgreement(std::vector<uint8_t>(stored + 4, stored + chunk->size), raw,
                                path.filename().string() + " chunk " + std::to_string(chunk->id));
                ++compressed;
            }
    }
    std::filesystem::remove(made);
    EXPECT_GE(compressed, 36);  // the made file's non-empty chunks, at least
}
