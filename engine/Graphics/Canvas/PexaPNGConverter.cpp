#include "engine/Graphics/Canvas/PexaPNGConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define PEXA_PNG_SSE2 1
#endif

namespace {

constexpr uint32_t kIHDR = PexaFourCC("IHDR");
constexpr uint32_t kPLTE = PexaFourCC("PLTE");
constexpr uint32_t kIDAT = PexaFourCC("IDAT");
constexpr uint32_t kIEND = PexaFourCC("IEND");
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr int32_t kInputPiece = 1 << 16;
constexpr size_t kMaxInflateRatio = 1032;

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

// Eight-bit RGB rows to RGBA, four pixels a step with a byte shuffle. Reads 16 bytes for
// the 12 of four pixels, so it stops while 16 bytes remain inside the row.
__attribute__((target("ssse3"))) uint32_t RgbToRgbaSSSE3(const uint8_t* row, uint8_t* px, uint32_t width)
{
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    uint32_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + size_t(x) * 4),
                         _mm_or_si128(_mm_shuffle_epi8(in, shuffle), opaque));
    }
    return x;
}

bool HaveSSSE3()
{
    static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return have;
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
    fNextHeader = false;
    for (;;) {
        uint32_t length;
        uint32_t type;
        if (fNextHeader) {
            // The chunk after the image data, whose header the image reader already took.
            length = fNextLength;
            type = fNextType;
            fNextHeader = false;
        } else {
            length = ReadBE32();
            type = ReadBE32();
        }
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
            continue;  // the image reader took the CRCs of its chunks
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

void PexaPNGConverter::CollectImageData(uint32_t length)
{
    // Takes the image data of the run of IDAT chunks that starts here into one buffer, up to
    // the header of the first other chunk, which is kept for the chunk loop. A read that fails
    // on the way (a file cut short, an IDAT too long) is kept too: it is thrown where the data
    // would first have been needed, so that every file fails exactly as a chunk-by-chunk read
    // of it would.
    fData.clear();
    fDataError = nullptr;
    try {
        for (;;) {
            // In pieces: a length in a damaged file never allocates more than the file holds.
            for (uint32_t left = length; left > 0;) {
                const uint32_t n = std::min<uint32_t>(left, kInputPiece);
                const size_t old = fData.size();
                fData.resize(old + n);
                ReadBytes(fData.data() + old, int32_t(n));
                left -= n;
            }
            ReadBE32();  // CRC, not checked
            const uint32_t nextLength = ReadBE32();
            const uint32_t nextType = ReadBE32();
            if (nextType != kIDAT) {
                fNextHeader = true;
                fNextLength = nextLength;
                fNextType = nextType;
                return;
            }
            if (nextLength > kMaxChunkLength)
                PEXA_THROW(kPexaErrBadFormat);
            length = nextLength;
        }
    } catch (const PexaError&) {
        fDataError = std::current_exception();
    }
}

bool PexaPNGConverter::InflateWhole(uint8_t* rows, size_t size)
{
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    thread_local Decompressor state;
    if (!state.d)
        return false;
    size_t consumed = 0;
    size_t produced = 0;
    return libdeflate_zlib_decompress_ex(state.d, fData.data(), fData.size(), rows, size, &consumed, &produced) ==
               LIBDEFLATE_SUCCESS &&
           produced == size;
}

void PexaPNGConverter::InflateStreaming(uint8_t* rows, size_t size)
{
    // The rows are taken from the start of the data, and whatever follows them is never looked
    // at: data that goes on past the image, or a stream without its end, still reads.
    Inflater inflater;
    size_t done = 0;
    size_t fed = 0;
    while (done < size) {
        const size_t room = std::min<size_t>(size - done, 1u << 30);
        inflater->next_out = rows + done;
        inflater->avail_out = uInt(room);
        if (inflater->avail_in == 0) {
            if (fed == fData.size()) {
                // The data ended before the image: the chunk-by-chunk read would now have hit
                // the failed read, or a chunk that is not image data.
                if (fDataError)
                    std::rethrow_exception(fDataError);
                PEXA_THROW(kPexaErrBadFormat);
            }
            const size_t n = std::min<size_t>(fData.size() - fed, kInputPiece);
            inflater->next_in = fData.data() + fed;
            inflater->avail_in = uInt(n);
            fed += n;
        }
        const int result = inflate(inflater.get(), Z_NO_FLUSH);
        done += room - inflater->avail_out;
        if (result == Z_STREAM_END) {
            if (done < size)
                PEXA_THROW(kPexaErrBadFormat);
            break;
        }
        if (result == Z_MEM_ERROR)
            PEXA_THROW(kPexaErrOutOfMemory);
        if (result != Z_OK && result != Z_BUF_ERROR)
            PEXA_THROW(kPexaErrBadFormat);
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

    CollectImageData(length);
    // The whole filtered image: a filter byte and rowBytes bytes a row. Its size is bounded by
    // the pixel limit the header was checked against.
    const size_t stride = rowBytes + 1;
    const size_t total = stride * height;
    // Deflate expands a byte into at most 1032: data that cannot fill the image fails the way
    // running out of it would, before room for the rows is taken.
    if (total / kMaxInflateRatio > fData.size() + 1) {
        if (fDataError)
            std::rethrow_exception(fDataError);
        PEXA_THROW(kPexaErrBadFormat);
    }
    // The room is kept from one picture to the next: a screen reads many pictures in a row,
    // and fresh pages for each would cost more than the inflating.
    // Only rooms up to a few full screens are kept; a larger picture takes one of its own.
    constexpr size_t kKeptRoom = size_t(8) << 20;
    thread_local std::vector<uint8_t> kept;
    std::vector<uint8_t> own;
    std::vector<uint8_t>& room = total <= kKeptRoom ? kept : own;
    if (room.size() < total) {
        room.clear();
        room.shrink_to_fit();
        try {
            room.resize(total);
        } catch (const std::bad_alloc&) {
            PEXA_THROW(kPexaErrOutOfMemory);
        }
    }
    uint8_t* rows = room.data();
    // One whole-buffer inflate does nearly every file; a stream it does not take whole (one
    // that goes on past the image, lacks its end, or is damaged) is read the streaming way,
    // which keeps exactly the rows a chunk-by-chunk read would have given or refused.
    if (!InflateWhole(rows, total))
        InflateStreaming(rows, total);

    fCanvas.SetSize(int32_t(width), int32_t(height), nullptr);
    const std::vector<uint8_t> zeroRow(rowBytes, 0);
    fCanvas.Lock(kPexaLockWrite);
    try {
        uint8_t* pixels = fCanvas.GetPixels();
        const size_t pitch = size_t(width) * 4;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = rows + y * stride;
            const uint8_t filter = row[0];
            if (direct) {
                uint8_t* out = pixels + y * pitch;
                const uint8_t* prior = y == 0 ? zeroRow.data() : out - pitch;
                Unfilter(filter, row + 1, out, prior, rowBytes, bpp);
            } else {
                const uint8_t* prior = y == 0 ? zeroRow.data() : row - stride + 1;
                Unfilter(filter, row + 1, row + 1, prior, rowBytes, bpp);
                ConvertRow(row + 1, pixels + y * pitch);
            }
        }
    } catch (...) {
        fCanvas.Unlock();
        // Never leave a half-decoded picture behind.
        fCanvas.Clear();
        throw;
    }
    fCanvas.Unlock();
    fData.clear();
    fData.shrink_to_fit();
    // A read that failed after the image data was complete still fails the file, as it did
    // when the chunks after the image were read.
    if (fDataError)
        std::rethrow_exception(fDataError);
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
            uint32_t x = 0;
#ifdef PEXA_PNG_SSE2
            if (HaveSSSE3()) {
                x = RgbToRgbaSSSE3(row, px, width);
                px += size_t(x) * 4;
                row += size_t(x) * 3;
            }
#endif
            for (; x < width; ++x, px += 4, row += 3)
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
