// A small GIF writer for the tests: LZW coding as GIF files use it, built from the format's
// description (clear code first, a clear whenever the table fills).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace canvastest {

// Describes the file around the image data; the pixel indices are passed separately, and nothing
// checks that their number matches width times height.
struct GifPicture {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> globalTable;  // triples; size a power of two >= 2 entries
    std::vector<uint8_t> localTable;
    uint8_t background = 0;
    int transparent = -1;              // graphic control extension when >= 0
    // Sets only the flag in the file. The rows are not reordered, so the caller supplies the
    // indices in interlaced order.
    bool interlaced = false;
    // Indices must be below 1 << minimumCodeSize, because the codes from there on are the clear
    // code, the end code and the table entries.
    int minimumCodeSize = 8;
    bool comment = false;              // a comment and an application extension before the image
};

// Packs codes of varying width into bytes, lowest bit first. With width 3, the codes 4, 1, 5 give
// the bytes 0x4C, 0x01.
class GifBits {
public:
    // The code must fit in width bits, or its upper bits would mix with the next code. Fewer than
    // 8 bits remain pending afterwards.
    void Put(uint32_t code, int width)
    {
        fBits |= uint64_t(code) << fCount;
        fCount += width;
        while (fCount >= 8) {
            fBytes.push_back(uint8_t(fBits));
            fBits >>= 8;
            fCount -= 8;
        }
    }
    std::vector<uint8_t> Finish()
    {
        // The last partial byte is padded with zero bits at the top.
        if (fCount > 0)
            fBytes.push_back(uint8_t(fBits));
        fCount = 0;
        fBits = 0;
        return fBytes;
    }

private:
    std::vector<uint8_t> fBytes;
    uint64_t fBits = 0;
    int fCount = 0;
};

inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, int m)
{
    const uint32_t clear = 1u << m;
    const uint32_t end = clear + 1;
    GifBits bits;
    // Maps a known string's code and the index that follows it to the code of the longer string.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = clear + 2;
    int width = m + 1;
    bits.Put(clear, width);
    if (indices.empty()) {
        bits.Put(end, width);
        return bits.Finish();
    }
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint8_t k = indices[i];
        auto it = table.find({prefix, k});
        if (it != table.end()) {
            // Keeps extending the string while it is known. With m = 2, the indices 1, 1, 1 are
            // coded as 1 and then 6, the entry just made for the pair.
            prefix = it->second;
            continue;
        }
        bits.Put(prefix, width);
        table[{prefix, k}] = next;
        // The width grows only once the first code that needs it is assigned, because a decoder
        // builds its table one entry behind. With m = 2, assigning code 8 moves from 3 to 4 bits.
        if (next == (1u << width) && width < 12)
            ++width;
        ++next;
        // Codes have at most 12 bits, so 4095 is the last. The clear code is still written at the
        // old width, before the reset.
        if (next == 4096) {
            bits.Put(clear, width);
            table.clear();
            next = clear + 2;
            width = m + 1;
        }
        prefix = k;
    }
    // The loop writes a string only when the next index breaks it, so the last one is still
    // pending here.
    bits.Put(prefix, width);
    bits.Put(end, width);
    return bits.Finish();
}

inline void PutLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Gives the smallest n for which 2 << n entries hold the table: 6 bytes give 0, 12 give 1, 768
// give 7. The field has three bits, so 768 bytes is the limit.
inline int TableBits(size_t bytes)
{
    int n = 0;
    while ((size_t(2) << n) * 3 < bytes)
        ++n;
    return n;
}

// A whole GIF file whose image data codes `codeBytes` (already LZW-coded) in sub-blocks.
inline std::vector<uint8_t> GifFileWithData(const GifPicture& picture, const std::vector<uint8_t>& codeBytes,
                                            bool terminate = true)
{
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE16(out, picture.width);
    PutLE16(out, picture.height);
    // The top bit announces the table and the low three bits its size; 256 entries give 0xF7.
    out.push_back(picture.globalTable.empty() ? 0 : uint8_t(0x80 | 0x70 | TableBits(picture.globalTable.size())));
    out.push_back(picture.background);
    out.push_back(0);
    out.insert(out.end(), picture.globalTable.begin(), picture.globalTable.end());
    if (picture.comment) {
        // The comment text is split over two sub-blocks, so a reader has to follow the chain to
        // the zero length.
        out.insert(out.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0});
        out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
        out.insert(out.end(), {3, 1, 0, 0, 0});  // the loop sub-block and the terminator
    }
    // Has to precede the image descriptor, since it applies to the image that follows.
    if (picture.transparent >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 10, 0, uint8_t(picture.transparent), 0});
    out.push_back(0x2C);
    PutLE16(out, 0);
    PutLE16(out, 0);
    PutLE16(out, picture.width);
    PutLE16(out, picture.height);
    uint8_t flags = picture.interlaced ? 0x40 : 0;
    if (!picture.localTable.empty())
        flags |= uint8_t(0x80 | TableBits(picture.localTable.size()));
    out.push_back(flags);
    out.insert(out.end(), picture.localTable.begin(), picture.localTable.end());
    out.push_back(uint8_t(picture.minimumCodeSize));
    // A sub-block's length is one byte, so 600 bytes are split into 255, 255 and 90.
    for (size_t i = 0; i < codeBytes.size(); i += 255) {
        size_t n = std::min<size_t>(255, codeBytes.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), codeBytes.begin() + i, codeBytes.begin() + i + n);
    }
    // Without this the file stops after the last data sub-block, with neither the zero-length
    // block nor the trailer.
    if (terminate) {
        out.push_back(0);
        out.push_back(0x3B);
    }
    return out;
}

inline std::vector<uint8_t> GifFile(const GifPicture& picture, const std::vector<uint8_t>& indices)
{
    return GifFileWithData(picture, LzwEncode(indices, picture.minimumCodeSize));
}

}  // namespace canvastest
