#include "engine/Graphics/Canvas/PexaPNGConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PEXA_PNG_SSE2 1
#endif

namespace {

constexpr uint32_t kIHDR = PexaFourCC("IHDR");
constexpr uint32_t kPLTE = PexaFourCC("PLTE");
constexpr uint32_t kIDAT = PexaFourCC("IDAT");
constexpr uint32_t kIEND = PexaFourCC("IEND");
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr int32_t kInputPiece = 1 << 16;

enum RowFilter : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

int32_t Channels(uint8_t colorType)
{
    switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool ValidDepth(uint8_t colorType, uint8_t depth)
{
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

inline uint8_t Paeth(int a, int b, int c)
{
    int p = b - c;
    int q = a - c;
    int pa = p < 0 ? -p : p;
    int pb = q < 0 ? -q : q;
    int pc = p + q < 0 ? -(p + q) : p + q;
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

#ifdef PEXA_PNG_SSE2

// Pixels of BPP bytes (3 or 4) in the low lanes of a vector register.
template <size_t BPP>
inline __m128i LoadPixel(const uint8_t* p)
{
    // Three bytes are gathered in a register: a partial copy through memory would stall the
    // load behind the stores.
    uint32_t v;
    if constexpr (BPP == 4)
        std::memcpy(&v, p, 4);
    else
        v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return _mm_cvtsi32_si128(int(v));
}

template <size_t BPP>
inline void StorePixel(uint8_t* p, __m128i v)
{
    uint32_t w = uint32_t(_mm_cvtsi128_si32(v));
    std::memcpy(p, &w, BPP);
}

// Sub, average and Paeth for 3- and 4-byte pixels, one pixel per step in vector lanes.
template <size_t BPP>
void UnfilterSubSSE2(const uint8_t* in, uint8_t* out, size_t n)
{
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i + BPP <= n; i += BPP) {
        a = _mm_add_epi8(LoadPixel<BPP>(in + i), a);
        StorePixel<BPP>(out + i, a);
    }
}

template <size_t BPP>
void UnfilterAverageSSE2(const uint8_t* in, uint8_t* out, const uint8_t* prior, size_t n)
{
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i + BPP <= n; i += BPP) {
        __m128i b = LoadPixel<BPP>(prior + i);
        __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<BPP>(in + i), avg);
        StorePixel<BPP>(out + i, a);
    }
}

inline __m128i Abs16(__m128i x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

template <size_t BPP>
void UnfilterPaethSSE2(const uint8_t* in, uint8_t* out, const uint8_t* prior, size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;  // left pixel, 16-bit lanes
    __m128i c = zero;  // upper-left pixel
    for (size_t i = 0; i + BPP <= n; i += BPP) {
        __m128i b = _mm_unpacklo_epi8(LoadPixel<BPP>(prior + i), zero);
        __m128i p = _mm_sub_epi16(b, c);
        __m128i q = _mm_sub_epi16(a, c);
        __m128i pa = Abs16(p);
        __m128i pb = Abs16(q);
        __m128i pc = Abs16(_mm_add_epi16(p, q));
        __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i useA = _mm_cmpeq_epi16(smallest, pa);
        __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(smallest, pb));
        __m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
        __m128i pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                                    _mm_and_si128(useC, c));
        __m128i x = _mm_add_epi8(LoadPixel<BPP>(in + i), _mm_packus_epi16(pred, zero));
        StorePixel<BPP>(out + i, x);
        a = _mm_unpacklo_epi8(x, zero);
        c = b;
    }
}

#endif

// Reverses a row filter: out[i] = in[i] + predictor, where the predictor reads the bytes of
// out already done (a, bpp bytes back) and the row above (prior). in and out may be the same.
void Unfilter(uint8_t filter, const uint8_t* in, uint8_t* out, const uint8_t* prior, size_t n, size_t bpp)
{
    switch (filter) {
    case kFilterNone:
        if (in != out)
            std::memcpy(out, in, n);
        return;
    case kFilterSub:
#ifdef PEXA_PNG_SSE2
        if (bpp == 3 || bpp == 4) {
            bpp == 3 ? UnfilterSubSSE2<3>(in, out, n) : UnfilterSubSSE2<4>(in, out, n);
            return;
        }
#endif
        for (size_t i = 0; i < bpp && i < n; ++i)
            out[i] = in[i];
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(in[i] + out[i - bpp]);
        return;
    case kFilterUp:
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(in[i] + prior[i]);
        return;
    case kFilterAverage:
#ifdef PEXA_PNG_SSE2
        if (bpp == 3 || bpp == 4) {
            bpp == 3 ? UnfilterAverageSSE2<3>(in, out, prior, n) : UnfilterAverageSSE2<4>(in, out, prior, n);
            return;
        }
#endif
        for (size_t i = 0; i < bpp && i < n; ++i)
            out[i] = uint8_t(in[i] + (prior[i] >> 1));
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(in[i] + ((out[i - bpp] + prior[i]) >> 1));
        return;
    case kFilterPaeth:
#ifdef PEXA_PNG_SSE2
        if (bpp == 3 || bpp == 4) {
            bpp == 3 ? UnfilterPaethSSE2<3>(in, out, prior, n) : UnfilterPaethSSE2<4>(in, out, prior, n);
            return;
        }
#endif
        for (size_t i = 0; i < bpp && i < n; ++i)
            out[i] = uint8_t(in[i] + prior[i]);
        for (size_t i = bpp; i < n; ++i)
            out[i] = uint8_t(in[i] + Paeth(out[i - bpp], prior[i], prior[i - bpp]));
        return;
    default:
        PEXA_THROW(kPexaErrBadFormat);
    }
}

inline void Put(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

inline void PutWord(uint8_t* p, uint32_t word)
{
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
}

// Reads a chunk length or type: 32 bits, big-endian.
inline uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Frees the inflate state on every way out.
class Inflater {
public:
    Inflater()
    {
        std::memset(&fStream, 0, sizeof fStream);
        int result = inflateInit(&fStream);
        if (result == Z_MEM_ERROR)
            PEXA_THROW(kPexaErrOutOfMemory);
        if (result != Z_OK)
            PEXA_THROW(kPexaErrCompression);
    }
    ~Inflater() { inflateEnd(&fStream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &fStream; }
    z_stream* get() { return &fStream; }

private:
    z_stream fStream;
};

}  // namespace

PexaPNGConverter::PexaPNGConverter(PexaStream& stream, PexaCanvas& canvas) : PexaCanvasConverter(stream, canvas)
{
    for (uint32_t& entry : fPalette)
        entry = PexaPackPixel(0, 0, 0, 255);
}

uint32_t PexaPNGConverter::ReadBE32()
{
    uint8_t bytes[4];
    ReadBytes(bytes, 4);
    return BE32(bytes);
}

void PexaPNGConverter::ReadHeader(uint32_t length)
{
    if (length < 13)
        PEXA_THROW(kPexaErrBadFormat);
    uint8_t data[13];
    ReadBytes(data, 13);
    SkipBytes(length - 13);
    fHeader.width = BE32(data);
    fHeader.height = BE32(data + 4);
    fHeader.depth = data[8];
    fHeader.colorType = data[9];
    fHeader.compression = data[10];
    fHeader.filter = data[11];
    fHeader.interlace = data[12];
    if (fHeader.width == 0 || fHeader.height == 0 || fHeader.width > kMaxChunkLength ||
        fHeader.height > kMaxChunkLength)
        PEXA_THROW(kPexaErrBadFormat);
    if (!ValidDepth(fHeader.colorType, fHeader.depth) || fHeader.compression != 0 || fHeader.filter != 0 ||
        fHeader.interlace != 0)
        PEXA_THROW(kPexaErrBadFormat);
    CheckImageSize(fHeader.width, fHeader.height);
}

void PexaPNGConverter::ReadPalette(uint32_t length)
{
    const uint32_t count = std::min<uint32_t>(length / 3, 256);
    uint8_t triples[256 * 3];
    ReadBytes(triples, int32_t(count * 3));
    SkipBytes(length - count * 3);
    for (uint32_t i = 0; i < count; ++i)
        fPalette[i] = PexaPackPixel(triples[i * 3], triples[i * 3 + 1], triples[i * 3 + 2], 255);
}

void PexaPNGConverter::Convert()
{
    fCanvas.Clear();
    uint8_t tail[4];
    ReadBytes(tail, 4);
    if (tail[0] != 13 || tail[1] != 10 || tail[2] != 26 || tail[3] != 10)
        PEXA_THROW(kPexaErrBadFormat);

    bool haveHeader = false;
    bool haveImage = false;
    for (;;) {
        const uint32_t length = ReadBE32();
        const uint32_t type = ReadBE32();
        if (length > kMaxChunkLength)
            PEXA_THROW(kPexaErrBadFormat);
        if (type == kIHDR) {
            if (haveHeader)
                PEXA_THROW(kPexaErrBadFormat);
            ReadHeader(length);
            haveHeader = true;
        } else if (!haveHeader) {
            // IHDR comes first.
            PEXA_THROW(kPexaErrBadFormat);
        } else if (type == kPLTE) {
            ReadPalette(length);
        } else if (type == kIDAT && !haveImage) {
            DecodeImage(length);
            haveImage = true;
        } else if (type == kIEND) {
            SkipBytes(length);
            ReadBE32();
            return;
        } else {
            SkipBytes(length);
        }
        ReadBE32();  // CRC, not checked
    }
}

void PexaPNGConverter::DecodeImage(uint32_t length)
{
    const uint32_t width = fHeader.width;
    const uint32_t height = fHeader.height;
    const size_t bitsPerPixel = size_t(Channels(fHeader.colorType)) * fHeader.depth;
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
    // RGBA with 8-bit samples is the canvas's own layout: rows are unfiltered straight into it.
    const bool direct = fHeader.colorType == 6 && fHeader.depth == 8;
    if (rowBytes + 1 > kMaxChunkLength)
        PEXA_THROW(kPexaErrOutOfMemory);

    fCanvas.SetSize(int32_t(width), int32_t(height), nullptr);
    std::vector<uint8_t> rows(2 * (rowBytes + 1), 0);
    const std::vector<uint8_t> zeroRow(rowBytes, 0);
    uint8_t* current = rows.data();
    uint8_t* previous = rows.data() + rowBytes + 1;
    fInput.resize(kInputPiece);
    uint32_t chunkLeft = length;

    Inflater inflater;
    fCanvas.Lock(kPexaLockWrite);
    try {
        uint8_t* pixels = fCanvas.GetPixels();
        const size_t pitch = size_t(width) * 4;
        for (uint32_t y = 0; y < height; ++y) {
            inflater->next_out = current;
            inflater->avail_out = uInt(rowBytes + 1);
            while (inflater->avail_out > 0) {
                if (inflater->avail_in == 0) {
                    while (chunkLeft == 0) {
                        // The image data goes on in the next chunk, which must be an IDAT.
                        ReadBE32();
                        chunkLeft = ReadBE32();
                        if (ReadBE32() != kIDAT || chunkLeft > kMaxChunkLength)
                            PEXA_THROW(kPexaErrBadFormat);
                    }
                    const int32_t n = int32_t(std::min<uint32_t>(chunkLeft, kInputPiece));
                    ReadBytes(fInput.data(), n);
                    chunkLeft -= uint32_t(n);
                    inflater->next_in = fInput.data();
                    inflater->avail_in = uInt(n);
                }
                const int result = inflate(inflater.get(), Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    if (inflater->avail_out > 0)
                        PEXA_THROW(kPexaErrBadFormat);
                    break;
                }
                if (result == Z_MEM_ERROR)
                    PEXA_THROW(kPexaErrOutOfMemory);
                if (result != Z_OK && result != Z_BUF_ERROR)
                    PEXA_THROW(kPexaErrBadFormat);
            }
            const uint8_t filter = current[0];
            if (direct) {
                uint8_t* out = pixels + y * pitch;
                const uint8_t* prior = y == 0 ? zeroRow.data() : out - pitch;
                Unfilter(filter, current + 1, out, prior, rowBytes, bpp);
            } else {
                const uint8_t* prior = y == 0 ? zeroRow.data() : previous + 1;
                Unfilter(filter, current + 1, current + 1, prior, rowBytes, bpp);
                ConvertRow(current + 1, pixels + y * pitch);
                std::swap(current, previous);
            }
        }
        SkipBytes(chunkLeft);
    } catch (...) {
        fCanvas.Unlock();
        // Never leave a half-decoded picture behind.
        fCanvas.Clear();
        throw;
    }
    fCanvas.Unlock();
}

void PexaPNGConverter::ConvertRow(const uint8_t* row, uint8_t* px) const
{
    const uint32_t width = fHeader.width;
    const uint8_t depth = fHeader.depth;
    switch (fHeader.colorType) {
    case 0:
        if (depth == 16) {
            for (uint32_t x = 0; x < width; ++x, px += 4)
                Put(px, row[x * 2], row[x * 2], row[x * 2], 255);
        } else if (depth == 8) {
            for (uint32_t x = 0; x < width; ++x, px += 4)
                Put(px, row[x], row[x], row[x], 255);
        } else {
            // Low-depth grey spreads its levels over 0-255: 1 bit x 255, 2 bits x 85, 4 bits x 17.
            const uint32_t perByte = 8u / depth;
            const uint32_t mask = (1u << depth) - 1;
            const uint32_t scale = 255u / mask;
            for (uint32_t x = 0; x < width; ++x, px += 4) {
                const uint32_t shift = 8 - depth * (x % perByte + 1);
                const uint8_t g = uint8_t(((row[x / perByte] >> shift) & mask) * scale);
                Put(px, g, g, g, 255);
            }
        }
        return;
    case 2:
        if (depth == 16) {
            for (uint32_t x = 0; x < width; ++x, px += 4, row += 6)
                Put(px, row[0], row[2], row[4], 255);
        } else {
            for (uint32_t x = 0; x < width; ++x, px += 4, row += 3)
                Put(px, row[0], row[1], row[2], 255);
        }
        return;
    case 3:
        if (depth == 8) {
            for (uint32_t x = 0; x < width; ++x, px += 4)
                PutWord(px, fPalette[row[x]]);
        } else {
            const uint32_t perByte = 8u / depth;
            const uint32_t mask = (1u << depth) - 1;
            for (uint32_t x = 0; x < width; ++x, px += 4) {
                const uint32_t shift = 8 - depth * (x % perByte + 1);
                PutWord(px, fPalette[(row[x / perByte] >> shift) & mask]);
            }
        }
        return;
    case 4:
        if (depth == 16) {
            for (uint32_t x = 0; x < width; ++x, px += 4, row += 4)
                Put(px, row[0], row[0], row[0], row[2]);
        } else {
            for (uint32_t x = 0; x < width; ++x, px += 4, row += 2)
                Put(px, row[0], row[0], row[0], row[1]);
        }
        return;
    case 6:
        // 16-bit RGBA; 8-bit RGBA never comes here.
        for (uint32_t x = 0; x < width; ++x, px += 4, row += 8)
            Put(px, row[0], row[2], row[4], row[6]);
        return;
    default:
        PEXA_THROW(kPexaErrBadFormat);
    }
}
