/*
 * Copies or stretches a rectangle of a 32-bit R, G, B, A canvas into a 16-bit 5-5-5 or 32-bit
 * target, with a blend pair and an optional test against a 16-bit z buffer. The exported blits
 * differ in target format, depth and scaling and all go through Draw, which settles the geometry.
 * Dispatch then picks one row functor for the whole blit from the blend factors and depth rule,
 * and RunUnscaled or RunStretched clips and calls that functor once per row or chunk. The functors
 * reach the pixels through Px16 or Px32. The 16-bit rows without depth go through the global
 * kernel pair gRow16, which start-up code or the test hook may replace and which must not change
 * during a blit.
 */
#include "engine/Graphics/Renderers/PexaCanvasBlit.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit_test.h"

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The shifts below take red from bits 0 to 7 and alpha from bits 24 to 31 of a loaded word: bytes
// 11 22 33 44 (hex) must load as 0x44332211.
static_assert(std::endian::native == std::endian::little, "canvas words are read as little-endian R, G, B, A");

namespace {

// The copy through memcpy lets p have any alignment and avoids reading bytes through a pointer of
// another type; the same holds for the three helpers after it.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Texel word (little-endian R, G, B, A) to the targets' opaque forms.
inline uint16_t TexelTo555(uint32_t t)
{
    // Keeps the top five bits of each channel, with red in bits 10 to 14, and leaves bit 15 clear.
    // R 255, G 128, B 8 give 31, 16 and 1, packed as 0x7E01.
    return static_cast<uint16_t>((((t >> 3) & 0x1F) << 10) | (((t >> 11) & 0x1F) << 5) | ((t >> 19) & 0x1F));
}
// Swaps red and blue and drops the texel's alpha, so the top byte is 0: 0xAA332211 becomes
// 0x00112233.
inline uint32_t TexelTo8888(uint32_t t) { return ((t & 0xFF) << 16) | (t & 0xFF00) | ((t >> 16) & 0xFF); }

// ---------------------------------------------------------------------------------------------
// Row kernels. Each draws n texels (bytes R, G, B, A) into n target pixels; the z kernels also
// take the row's first z word. They are the pixel operations of the header, one row at a time.

inline uint16_t Alpha555(uint32_t t, uint16_t old, uint32_t p)
{
    // The weight tops out at 254, since 255 * 255 >> 8 is 254. A blend therefore cannot reproduce
    // the texel exactly, which is why AlphaPixel handles fully opaque texels apart.
    const uint32_t w = ((t >> 24) * p) >> 8;
    // The stored five bits are widened by a plain shift, so 31 counts as 248 and not 255. The wide
    // rows widen the same way and must keep doing so to match.
    const uint32_t r = PexaBlendChannel(t & 0xFF, ((old >> 10) & 0x1F) << 3, w) >> 3;
    const uint32_t g = PexaBlendChannel((t >> 8) & 0xFF, ((old >> 5) & 0x1F) << 3, w) >> 3;
    const uint32_t b = PexaBlendChannel((t >> 16) & 0xFF, (old & 0x1F) << 3, w) >> 3;
    // Bit 15 of the old pixel is not carried over; a blended pixel has it clear, like an opaque
    // one.
    return static_cast<uint16_t>((r << 10) | (g << 5) | b);
}
inline uint32_t Alpha8888(uint32_t t, uint32_t old, uint32_t p)
{
    const uint32_t w = ((t >> 24) * p) >> 8;
    const uint32_t r = PexaBlendChannel(t & 0xFF, (old >> 16) & 0xFF, w);
    const uint32_t g = PexaBlendChannel((t >> 8) & 0xFF, (old >> 8) & 0xFF, w);
    const uint32_t b = PexaBlendChannel((t >> 16) & 0xFF, old & 0xFF, w);
    // The top byte comes out as 0 whatever the target held there; the SSE2 row masks its result to
    // agree.
    return (r << 16) | (g << 8) | b;
}

// The generic path: both operators of the canvas-order set on the texel (its alpha weighted by
// the primitive alpha) and the target pixel in canvas order.
struct Operators {
    // Both operators and the primitive alpha are fixed for a whole blit, so the lookup by factor
    // is done once and not per pixel.
    PexaBlendOperator src;
    PexaBlendOperator dst;
    uint32_t p;

    void Blend(uint32_t t, uint8_t* out) const  // out: the destination operand, then the result
    {
        // Only the alpha operand is scaled by p; the colour bytes go in as they are. Alpha 128
        // with p 255 enters as 127.
        const uint8_t sv[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
                               static_cast<uint8_t>(((t >> 24) * p) >> 8)};
        PexaBlendPixel(src, dst, sv, out, kPexaChannelMaskAll);
    }
};

// The two target formats pixel by pixel: the opaque form of a texel, the (6, 7) blend and the
// generic operators onto a target pixel. Their whole-row (1, 0) and (6, 7) kernels follow below.
struct Px16 {
    using Word = uint16_t;
    static constexpr int32_t kSize = 2;
    static Word Load(const uint8_t* p) { return Load16(p); }
    static void Store(uint8_t* p, Word v) { Store16(p, v); }
    static Word Opaque(uint32_t t) { return TexelTo555(t); }
    static Word Alpha(uint32_t t, Word old, uint32_t p) { return Alpha555(t, old, p); }
    static Word Generic(const Operators& ops, uint32_t t, Word old)
    {
        // The target's alpha operand is 0 here whatever bit 15 holds, so an operator that reads
        // destination alpha sees 0 on a 16-bit target.
        uint8_t v[4] = {static_cast<uint8_t>(((old >> 10) & 0x1F) << 3), static_cast<uint8_t>(((old >> 5) & 0x1F) << 3),
                        static_cast<uint8_t>((old & 0x1F) << 3), 0};
        ops.Blend(t, v);
        // The colours are truncated to five bits, and the result's alpha becomes bit 15, set from
        // 128 upwards. This is the one 16-bit path that can set that bit.
        return static_cast<uint16_t>(((v[0] >> 3) << 10) | ((v[1] >> 3) << 5) | (v[2] >> 3) | (v[3] >= 128 ? 0x8000 : 0));
    }
    static void OpaqueRow(const uint8_t* s, uint8_t* d, int32_t n);
    static void AlphaRow(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p);
};

struct Px32 {
    using Word = uint32_t;
    static constexpr int32_t kSize = 4;
    static Word Load(const uint8_t* p) { return Load32(p); }
    static void Store(uint8_t* p, Word v) { Store32(p, v); }
    static Word Opaque(uint32_t t) { return TexelTo8888(t); }
    static Word Alpha(uint32_t t, Word old, uint32_t p) { return Alpha8888(t, old, p); }
    static Word Generic(const Operators& ops, uint32_t t, Word old)
    {
        // Unlike the 16-bit form, the target's top byte is used as its alpha operand, and the
        // resulting alpha is stored back there.
        uint8_t v[4] = {static_cast<uint8_t>(old >> 16), static_cast<uint8_t>(old >> 8), static_cast<uint8_t>(old),
                        static_cast<uint8_t>(old >> 24)};
        ops.Blend(t, v);
        return (static_cast<uint32_t>(v[3]) << 24) | (static_cast<uint32_t>(v[0]) << 16) |
               (static_cast<uint32_t>(v[1]) << 8) | v[2];
    }
    static void OpaqueRow(const uint8_t* s, uint8_t* d, int32_t n);
    static void AlphaRow(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p);
};

// The (6, 7) operation on one pixel.
template <class F>
inline void AlphaPixel(const uint8_t* s, uint8_t* d, uint32_t p)
{
    const uint32_t t = Load32(s);
    const uint32_t ta = t >> 24;
    // A clear texel must leave the target untouched. Blending with weight 0 would still multiply
    // the old channel by 255 and shift by 8, turning 200 into 199, and would clear the top bits.
    // The test is on the texel's alpha, not on the weight, and the wide rows test the same thing.
    if (ta == 0) return;
    // At full alpha the weight would be 254, so 255 over 0 would give 253 in a 32-bit target;
    // storing the opaque form keeps the exact colour.
    F::Store(d, ta == 255 && p == 255 ? F::Opaque(t) : F::Alpha(t, F::Load(d), p));
}

// Serves as the whole row without SSE2 and as the tail of the wide rows, so it defines the result
// the others must match.
void OpaqueRow16Scalar(const uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) Store16(d + 2 * i, TexelTo555(Load32(s + 4 * i)));
}


// Also finishes the last pixels of the wide alpha rows; n may be 0, which draws nothing.
void AlphaRow16Scalar(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p)
{
    for (int32_t i = 0; i < n; ++i) AlphaPixel<Px16>(s + 4 * i, d + 2 * i, p);
}

// The (1, 0) and (6, 7) rows into a 16-bit target, eight pixels at a time with SSE2 (part of
// every x86-64 processor) and sixteen at a time with AVX2 where the processor has it. Both give
// exactly the scalar results: every product and sum of the blend, c * w + d * (255 - w) with
// w <= 254, stays below 2^16, so unsigned 16-bit lanes compute it without loss. Runs of clear
// texels are skipped and runs of opaque texels at full primitive alpha are stored directly.
#if defined(__SSE2__)
inline __m128i Pack555x4(__m128i t)  // four texels to four 5-5-5 values in 32-bit lanes
{
    // The lanes stay 32 bits wide, and the largest value is 0x7FFF, so the callers' signed
    // saturating pack to 16 bits leaves them unchanged.
    const __m128i m5 = _mm_set1_epi32(0x1F);
    const __m128i r = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(t, 3), m5), 10);
    const __m128i g = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(t, 11), m5), 5);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(t, 19), m5);
    return _mm_or_si128(_mm_or_si128(r, g), b);
}

void OpaqueRow16Sse2(const uint8_t* s, uint8_t* d, int32_t n)
{
    int32_t i = 0;
    // Whole blocks of eight only, so no load or store reaches past the row. A row of 19 pixels
    // takes two blocks and leaves 3 to the scalar row.
    for (; i + 8 <= n; i += 8) {
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_packs_epi32(Pack555x4(t0), Pack555x4(t1)));
    }
    OpaqueRow16Scalar(s + 4 * i, d + 2 * i, n - i);
}

void AlphaRow16Sse2(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i m8 = _mm_set1_epi32(0xFF);
    const __m128i m5 = _mm_set1_epi16(0x1F);
    const __m128i v255 = _mm_set1_epi16(255);
    // p must be 0..255, which PrimitiveAlpha guarantees; the products with alpha depend on it to
    // fit 16 bits.
    const __m128i vp = _mm_set1_epi16(static_cast<int16_t>(p));
    const bool full = p == 255;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
        // Alphas are at most 255, so the signed pack is exact and each of the eight 16-bit lanes
        // lines up with its target pixel.
        const __m128i a = _mm_packs_epi32(_mm_srli_epi32(t0, 24), _mm_srli_epi32(t1, 24));
        const __m128i clear = _mm_cmpeq_epi16(a, zero);
        // When the whole block is clear, the target is neither read nor written.
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        // Below full primitive alpha no texel may count as opaque, so the mask is empty and each
        // non-clear pixel is blended.
        const __m128i solid = full ? _mm_cmpeq_epi16(a, v255) : zero;
        const __m128i opaque = _mm_packs_epi32(Pack555x4(t0), Pack555x4(t1));
        if (_mm_movemask_epi8(solid) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), opaque);
            continue;
        }
        const __m128i r = _mm_packs_epi32(_mm_and_si128(t0, m8), _mm_and_si128(t1, m8));
        const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 8), m8), _mm_and_si128(_mm_srli_epi32(t1, 8), m8));
        const __m128i b = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 16), m8), _mm_and_si128(_mm_srli_epi32(t1, 16), m8));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
        const __m128i dr = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(old, 10), m5), 3);
        const __m128i dg = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(old, 5), m5), 3);
        const __m128i db = _mm_slli_epi16(_mm_and_si128(old, m5), 3);
        // The product can reach 65025, which sets the lane's top bit. The low half from mullo is
        // still the full unsigned value, and the shift has to be the logical one.
        const __m128i w = _mm_srli_epi16(_mm_mullo_epi16(a, vp), 8);
        const __m128i iw = _mm_sub_epi16(v255, w);
        // The shift by 11 joins the blend's >> 8 with the >> 3 that reduces to five bits, with the
        // same truncation. For c 255, dc 0 and w 127: 32385 >> 11 is 15, just as 32385 >> 8 is 126
        // and 126 >> 3 is 15.
        auto mix = [&](__m128i c, __m128i dc) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, w), _mm_mullo_epi16(dc, iw)), 11);
        };
        const __m128i blended =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mix(r, dr), 10), _mm_slli_epi16(mix(g, dg), 5)), mix(b, db));
        // A block may mix clear, opaque and blended pixels, so all results are worked out and the
        // masks choose per lane, as AlphaPixel chooses per pixel.
        __m128i out = _mm_or_si128(_mm_and_si128(solid, opaque), _mm_andnot_si128(solid, blended));
        // Clear lanes get the old word back, including its bit 15, which the blended value has
        // lost.
        out = _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), out);
    }
    AlphaRow16Scalar(s + 4 * i, d + 2 * i, n - i, p);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Tells BestKernels and the test hook that the AVX2 rows exist in this build.
#define PEXA_BLIT_AVX2 1
// Lets single functions use AVX2 while the rest of the file keeps the build's own instruction set.
// Such a function may run only after the processor check in BestKernels.
#define PEXA_AVX2 __attribute__((target("avx2")))

// Eight texels to 5-5-5 values, still in 32-bit lanes; the two halves are joined in order by
// Pack32To16.
PEXA_AVX2 inline __m256i Pack555x8(__m256i t)
{
    const __m256i m5 = _mm256_set1_epi32(0x1F);
    const __m256i r = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(t, 3), m5), 10);
    const __m256i g = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(t, 11), m5), 5);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(t, 19), m5);
    return _mm256_or_si256(_mm256_or_si256(r, g), b);
}

// Sixteen 32-bit lanes to sixteen 16-bit lanes in order (the pack works per 128-bit half).
PEXA_AVX2 inline __m256i Pack32To16(__m256i lo, __m256i hi)
{
    // The pack yields the quarters lo0, hi0, lo1, hi1; 0xD8 picks quarters 0, 2, 1, 3 and so
    // restores lo0, lo1, hi0, hi1. Without it pixels 4 to 7 and 8 to 11 would change places.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

PEXA_AVX2 void OpaqueRow16Avx2(const uint8_t* s, uint8_t* d, int32_t n)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), Pack32To16(Pack555x8(t0), Pack555x8(t1)));
    }
    // Fewer than sixteen pixels remain, and the SSE2 row may still take eight of them: 29 pixels
    // split into 16, 8 and 5.
    OpaqueRow16Sse2(s + 4 * i, d + 2 * i, n - i);
}

// Follows AlphaRow16Sse2 step by step at twice the width. A change to the arithmetic or the masks
// of one has to be made in the other and in Alpha555 too, or the result would depend on the
// processor and on a pixel's place in the row.
PEXA_AVX2 void AlphaRow16Avx2(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m8 = _mm256_set1_epi32(0xFF);
    const __m256i m5 = _mm256_set1_epi16(0x1F);
    const __m256i v255 = _mm256_set1_epi16(255);
    const __m256i vp = _mm256_set1_epi16(static_cast<int16_t>(p));
    const bool full = p == 255;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 32));
        const __m256i a = Pack32To16(_mm256_srli_epi32(t0, 24), _mm256_srli_epi32(t1, 24));
        const __m256i clear = _mm256_cmpeq_epi16(a, zero);
        // The byte mask has 32 bits here, so all lanes set reads as -1 in an int.
        if (_mm256_movemask_epi8(clear) == -1) continue;
        const __m256i solid = full ? _mm256_cmpeq_epi16(a, v255) : zero;
        const __m256i opaque = Pack32To16(Pack555x8(t0), Pack555x8(t1));
        if (_mm256_movemask_epi8(solid) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), opaque);
            continue;
        }
        const __m256i r = Pack32To16(_mm256_and_si256(t0, m8), _mm256_and_si256(t1, m8));
        const __m256i g = Pack32To16(_mm256_and_si256(_mm256_srli_epi32(t0, 8), m8),
                                     _mm256_and_si256(_mm256_srli_epi32(t1, 8), m8));
        const __m256i b = Pack32To16(_mm256_and_si256(_mm256_srli_epi32(t0, 16), m8),
                                     _mm256_and_si256(_mm256_srli_epi32(t1, 16), m8));
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 2 * i));
        const __m256i dr = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(old, 10), m5), 3);
        const __m256i dg = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(old, 5), m5), 3);
        const __m256i db = _mm256_slli_epi16(_mm256_and_si256(old, m5), 3);
        const __m256i w = _mm256_srli_epi16(_mm256_mullo_epi16(a, vp), 8);
        const __m256i iw = _mm256_sub_epi16(v255, w);
        // As in mix above, the shift by 11 is the blend's >> 8 and the cut to five bits in one.
        const __m256i rr = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, w), _mm256_mullo_epi16(dr, iw)), 11);
        const __m256i rg = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, w), _mm256_mullo_epi16(dg, iw)), 11);
        const __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, w), _mm256_mullo_epi16(db, iw)), 11);
        const __m256i blended =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(rr, 10), _mm256_slli_epi16(rg, 5)), rb);
        // blendv chooses by the top bit of each byte; a comparison sets whole lanes, so both bytes
        // of a pixel come from the same side. solid takes opaque, the rest blended.
        __m256i out = _mm256_blendv_epi8(blended, opaque, solid);
        out = _mm256_blendv_epi8(out, old, clear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), out);
    }
    AlphaRow16Sse2(s + 4 * i, d + 2 * i, n - i, p);
}
#endif

using OpaqueRow16Fn = void (*)(const uint8_t*, uint8_t*, int32_t);
using AlphaRow16Fn = void (*)(const uint8_t*, uint8_t*, int32_t, uint32_t);

// The two pointers are replaced together, so that both kinds of row run at the same width.
struct Row16Kernels {
    OpaqueRow16Fn opaque;
    AlphaRow16Fn alpha;
};


// Has to stay constexpr, because gRow16 is constinit. On x86-64 the narrow pair is SSE2; the
// scalar pair is used where SSE2 is not compiled in.
constexpr Row16Kernels NarrowKernels()
{
#if defined(__SSE2__)
    return {OpaqueRow16Sse2, AlphaRow16Sse2};
#else
    return {OpaqueRow16Scalar, AlphaRow16Scalar};
#endif
}

Row16Kernels BestKernels()
{
#if defined(PEXA_BLIT_AVX2)
    __builtin_cpu_init();  // may run before the run-time library's own start-up code
    // This check is what permits the AVX2 pointers to be handed out; a processor without the
    // feature would fault on their instructions.
    if (__builtin_cpu_supports("avx2")) return {OpaqueRow16Avx2, AlphaRow16Avx2};
#endif
    return NarrowKernels();
}

// Starts with the narrow kernels (constant-initialised, so that a blit made while other static
// objects are built still works) and moves to the widest ones during start-up.
constinit Row16Kernels gRow16 = NarrowKernels();
// The flag exists for its initialiser, which assigns the wide pair during dynamic initialisation
// and then yields true through the comma operator. A blit before that point runs on the narrow
// pair with the same pixels as result.
const bool gRow16Chosen = (gRow16 = BestKernels(), true);

// The kernel is looked up at every call, so a switch by UseWideKernels takes effect with the next
// row.
void Px16::OpaqueRow(const uint8_t* s, uint8_t* d, int32_t n) { gRow16.opaque(s, d, n); }
void Px16::AlphaRow(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p) { gRow16.alpha(s, d, n, p); }
void Px32::OpaqueRow(const uint8_t* s, uint8_t* d, int32_t n)
{
    // i carries over from the SSE2 loop to the scalar loop, which takes the 0 to 3 pixels left
    // over, or the whole row without SSE2.
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i m8 = _mm_set1_epi32(0xFF);
    const __m128i mg = _mm_set1_epi32(0xFF00);
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        // The same swap of red and blue as TexelTo8888, with the top byte left 0 since no term
        // sets it.
        const __m128i o = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(t, m8), 16), _mm_and_si128(t, mg)),
                                       _mm_and_si128(_mm_srli_epi32(t, 16), m8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), o);
    }
#endif
    for (; i < n; ++i) Store32(d + 4 * i, TexelTo8888(Load32(s + 4 * i)));
}

// The (6, 7) row into a 32-bit target, four pixels at a time in 16-bit lanes (exact, as above).
void Px32::AlphaRow(const uint8_t* s, uint8_t* d, int32_t n, uint32_t p)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i m8 = _mm_set1_epi32(0xFF);
    const __m128i mg = _mm_set1_epi32(0xFF00);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i v255 = _mm_set1_epi16(255);
    const __m128i v255x32 = _mm_set1_epi32(255);
    // p sits in the low 16 bits of each 32-bit lane with zeros above, so the 16-bit multiply by a
    // gives one full product per pixel.
    const __m128i vp = _mm_set1_epi32(static_cast<int32_t>(p));
    const bool full = p == 255;
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i a = _mm_srli_epi32(t, 24);
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        // As in the 16-bit rows, opaque storing is allowed only at full primitive alpha.
        const __m128i solid = full ? _mm_cmpeq_epi32(a, v255x32) : zero;
        const __m128i opaque = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(t, m8), 16), _mm_and_si128(t, mg)),
            _mm_and_si128(_mm_srli_epi32(t, 16), m8));
        if (_mm_movemask_epi8(solid) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), opaque);
            continue;
        }
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        // w = (ta * p) >> 8 per pixel, spread over the pixel's four 16-bit lanes.
        const __m128i w32 = _mm_srli_epi32(_mm_mullo_epi16(a, vp), 8);
        // Doubles each pixel's weight: w0, w1, w2, w3 become w0, w0, w1, w1 here and w2, w2, w3,
        // w3 in the next line.
        const __m128i w2lo = _mm_unpacklo_epi32(w32, w32);
        const __m128i w2hi = _mm_unpackhi_epi32(w32, w32);
        // Copies each weight into the upper half of its lane too, giving w0 four times and then w1
        // four times, one for each channel of the two pixels in clo.
        const __m128i wlo = _mm_or_si128(w2lo, _mm_slli_epi32(w2lo, 16));
        const __m128i whi = _mm_or_si128(w2hi, _mm_slli_epi32(w2hi, 16));
        // The texel's bytes in the target's order B, G, R, A.
        const __m128i bgra = _mm_or_si128(_mm_and_si128(opaque, rgb), _mm_andnot_si128(rgb, t));
        // Interleaving with zero widens bytes to 16 bits: the lo halves hold pixels 0 and 1, the
        // hi halves 2 and 3, matching wlo and whi.
        const __m128i clo = _mm_unpacklo_epi8(bgra, zero), chi = _mm_unpackhi_epi8(bgra, zero);
        const __m128i dlo = _mm_unpacklo_epi8(old, zero), dhi = _mm_unpackhi_epi8(old, zero);
        const __m128i rlo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(clo, wlo), _mm_mullo_epi16(dlo, _mm_sub_epi16(v255, wlo))), 8);
        const __m128i rhi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(chi, whi), _mm_mullo_epi16(dhi, _mm_sub_epi16(v255, whi))), 8);
        // Each lane is at most 65025 >> 8, that is 254, so the pack back to bytes does not
        // saturate. The alpha lanes were blended along with the colours; the mask drops them, so
        // the top byte is 0 as in Alpha8888.
        const __m128i blended = _mm_and_si128(_mm_packus_epi16(rlo, rhi), rgb);
        __m128i out = _mm_or_si128(_mm_and_si128(solid, opaque), _mm_andnot_si128(solid, blended));
        // Clear pixels keep their whole old word, top byte included.
        out = _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), out);
    }
#endif
    for (; i < n; ++i) AlphaPixel<Px32>(s + 4 * i, d + 4 * i, p);
}

// Row operations for each blend pair and depth rule, over either target format.
template <class F>
struct OpaqueRows {
    // All row functors share this signature, so that the runners can call any of them; those
    // without depth ignore the z pointer, which is then null.
    void operator()(const uint8_t* s, uint8_t* d, uint8_t*, int32_t n) const { F::OpaqueRow(s, d, n); }
};

// p has already been clamped by Dispatch, as the 16-bit lane arithmetic requires.
template <class F>
struct AlphaRows {
    uint32_t p;
    void operator()(const uint8_t* s, uint8_t* d, uint8_t*, int32_t n) const { F::AlphaRow(s, d, n, p); }
};

// Has no shortcut for clear texels: with an arbitrary blend pair even alpha 0 may change the
// target, so each pixel is read, blended and stored.
template <class F>
struct GenericRows {
    Operators ops;
    void operator()(const uint8_t* s, uint8_t* d, uint8_t*, int32_t n) const
    {
        for (int32_t i = 0; i < n; ++i)
            F::Store(d + F::kSize * i, F::Generic(ops, Load32(s + 4 * i), F::Load(d + F::kSize * i)));
    }
};

// Depth fast path (zfunc less, ztest 1): a pixel passes when the word is below the stored one.
inline bool ZLess(uint8_t* z, uint32_t word, bool write)
{
    // The comparison is strict, so a pixel at equal depth fails and what was drawn first stays.
    if (!(word < Load16(z))) return false;
    if (write) Store16(z, static_cast<uint16_t>(word));
    return true;
}

template <class F>
struct OpaqueZRows {
    uint32_t word;
    bool write;
    void operator()(const uint8_t* s, uint8_t* d, uint8_t* z, int32_t n) const
    {
        // Goes pixel by pixel, because each depth word decides whether its pixel is drawn; the
        // gRow16 kernels take no part here.
        for (int32_t i = 0; i < n; ++i)
            if (ZLess(z + 2 * i, word, write)) F::Store(d + F::kSize * i, F::Opaque(Load32(s + 4 * i)));
    }
};

template <class F>
struct AlphaZRows {
    uint32_t word;
    bool write;
    uint32_t p;
    void operator()(const uint8_t* s, uint8_t* d, uint8_t* z, int32_t n) const
    {
        // The depth word is tested and written before the texel is looked at, so a clear texel
        // that passes still stores its depth, although AlphaPixel then leaves the colour alone.
        for (int32_t i = 0; i < n; ++i)
            if (ZLess(z + 2 * i, word, write)) AlphaPixel<F>(s + 4 * i, d + F::kSize * i, p);
    }
};

// Every other depth case: the full depth test of each pixel, then the operators.
struct DepthTest {
    uint32_t word;
    int32_t zfunc, ztest, zwrite;
    bool Pass(uint8_t* z) const
    {
        // The test works on a local copy, so z needs no alignment. The copy is stored back whether
        // the pixel passes or not, which leaves the decision about writing to PexaZTestAndWrite.
        uint16_t old = Load16(z);
        const bool pass = PexaZTestAndWrite(&old, word, zfunc, ztest, zwrite);
        Store16(z, old);
        return pass;
    }
};

template <class F>
struct GenericZRows {
    DepthTest depth;
    Operators ops;
    void operator()(const uint8_t* s, uint8_t* d, uint8_t* z, int32_t n) const
    {
        // A pixel that fails the test is neither read nor written in the colour target.
        for (int32_t i = 0; i < n; ++i)
            if (depth.Pass(z + 2 * i))
                F::Store(d + F::kSize * i, F::Generic(ops, Load32(s + 4 * i), F::Load(d + F::kSize * i)));
    }
};

// ---------------------------------------------------------------------------------------------
// Geometry of the two kinds of blit.

struct Target {
    uint8_t* base;
    // width and height count pixels and bound the clipping; pitch is the distance in bytes from
    // one row to the next.
    int32_t width, height, pitch;
    // Carries F::kSize as a run-time value, so the runners depend on the row functor alone and not
    // on the pixel format.
    int32_t pixelSize;
    uint8_t* zbase;  // null without depth
    int32_t zpitch;
};

template <class Row>
void RunUnscaled(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, const Target& t,
                 PexaRect* srcRect, int32_t x, int32_t y, const Row& row)
{
    // Only the corner is set. The size is read from dst after the clip, and the source offset from
    // srcRect after it, so both must be used as the clip leaves them; srcRect is the caller's own
    // object.
    PexaRect dst{x, y, 0, 0};
    const PexaRect bounds{0, 0, t.width, t.height};
    if (!PexaPixelClipCopy(*srcRect, dst, bounds, canvasWidth, canvasHeight)) return;
    const int32_t width = dst.right - dst.left;
    const int32_t rows = dst.bottom - dst.top;
    // Canvas rows follow each other without padding. The 64-bit product avoids overflow on large
    // canvases: width 640, top 2, left 3 gives (1280 + 3) * 4 = 5132 bytes.
    const uint8_t* s = pixels + (static_cast<int64_t>(srcRect->top) * canvasWidth + srcRect->left) * 4;
    uint8_t* d = t.base + static_cast<int64_t>(dst.top) * t.pitch + static_cast<int64_t>(dst.left) * t.pixelSize;
    uint8_t* z = t.zbase ? t.zbase + static_cast<int64_t>(dst.top) * t.zpitch + static_cast<int64_t>(dst.left) * 2
                         : nullptr;
    for (int32_t j = 0; j < rows; ++j) {
        row(s, d, z, width);
        s += static_cast<int64_t>(canvasWidth) * 4;
        d += t.pitch;
        // A null z stays null for every row and is not stepped.
        if (z) z += t.zpitch;
    }
}

struct StretchPlan {
    // The clipped source rectangle; right and bottom are exclusive.
    int32_t sx0, sy0, sx1, sy1;
    int32_t dx0, dy0, columns, rows;
    // x and y are distances from sx0 and sy0, not canvas positions, and grow when the destination
    // starts left of or above the target. A step of 32768 moves half a texel per pixel.
    int64_t x, y, xstep, ystep;  // 16.16
};

bool PlanStretch(int32_t canvasWidth, int32_t canvasHeight, const Target& t, const PexaRect& s, const PexaRect& d,
                 StretchPlan& plan)
{
    // Each rectangle clipped to its image; an empty one, or one wholly outside, leaves nothing.
    plan.sx0 = std::max(s.left, 0);
    plan.sy0 = std::max(s.top, 0);
    plan.sx1 = std::min(s.right, canvasWidth);
    plan.sy1 = std::min(s.bottom, canvasHeight);
    if (!(plan.sx0 < plan.sx1 && plan.sy0 < plan.sy1)) return false;

    plan.dx0 = std::max(d.left, 0);
    plan.dy0 = std::max(d.top, 0);
    const int32_t dx1 = std::min(d.right, t.width);
    const int32_t dy1 = std::min(d.bottom, t.height);
    // Passing this check also proves d.right > d.left and d.bottom > d.top, so the divisions below
    // have positive divisors.
    if (!(plan.dx0 < dx1 && plan.dy0 < dy1)) return false;
    plan.columns = dx1 - plan.dx0;
    plan.rows = dy1 - plan.dy0;

    // The set-up works in x87 extended precision (long double here, 64-bit mantissa): the
    // horizontal scale and both skips are computed and truncated in it. The vertical scale is
    // the extended quotient rounded to a float (the same as a correctly rounded float division,
    // since the extended format has more than twice the float's precision); the products with
    // it are extended.
    const long double xs = static_cast<long double>(plan.sx1 - plan.sx0) /
                           static_cast<long double>(static_cast<int64_t>(d.right) - d.left);
    // The scale is the clipped source size over the full, unclipped destination size: clipping the
    // source stretches what remains, while clipping the destination leaves the scale alone.
    const float ys = static_cast<float>(static_cast<long double>(plan.sy1 - plan.sy0) /
                                        static_cast<long double>(static_cast<int64_t>(d.bottom) - d.top));
    // Pixels cut off at the left still use up source. With 100 texels over d.left -50 to d.right
    // 150, xs is 0.5 and the skip 25 texels, so x becomes 1638400 and xstep 32768.
    const long double xskip = d.left < 0 ? -static_cast<long double>(d.left) * xs : 0.0L;
    const long double yskip = d.top < 0 ? -static_cast<long double>(d.top) * static_cast<long double>(ys) : 0.0L;
    plan.x = static_cast<int64_t>(xskip * 65536.0L);
    plan.y = static_cast<int64_t>(yskip * 65536.0L);
    // Truncation keeps the step from running ahead: 3 texels over 7 pixels give 28086, and the
    // last pixel lands at 6 * 28086 >> 16 = 2, still the last texel.
    plan.xstep = static_cast<int64_t>(xs * 65536.0L);
    plan.ystep = static_cast<int64_t>(static_cast<long double>(ys) * 65536.0L);
    return true;
}

template <class Row>
void RunStretched(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, const Target& t,
                  const PexaRect& s, const PexaRect& d, const Row& row)
{
    StretchPlan plan;
    if (!PlanStretch(canvasWidth, canvasHeight, t, s, d, plan)) return;

    // Sampled texels of a row are gathered in chunks and drawn by the unscaled row kernel. When
    // a row fits one chunk, its column offsets are worked out once for all rows, and a row that
    // samples the same canvas row as the one before reuses its gathered texels.
    constexpr int32_t kChunk = 1024;
    // Both buffers live on the stack, 4096 bytes each, so kChunk bounds the stack use whatever the
    // target width.
    uint32_t texels[kChunk];
    int32_t offsets[kChunk];
    const bool wholeRow = plan.columns <= kChunk;

    // The stepping never leaves the clipped source; the indices are bounded all the same.
    const int64_t lastColumn = plan.sx1 - 1;
    const int64_t lastRow = plan.sy1 - 1;
    const int64_t firstColumn = plan.sx0 + (plan.x >> 16);
    const int64_t xfrac = plan.x & 0xFFFF;
    // Each column is worked out from its index and not by adding steps, so a chunk may start
    // anywhere and both paths sample alike. With firstColumn 10, xfrac 0 and xstep 32768, pixel 5
    // gives 163840 >> 16 = 2, hence column 12.
    auto column = [&](int64_t i) { return std::min(firstColumn + ((xfrac + i * plan.xstep) >> 16), lastColumn); };
    if (wholeRow)
        for (int32_t i = 0; i < plan.columns; ++i) offsets[i] = static_cast<int32_t>(column(i) * 4);
    int64_t srcRow = plan.sy0 + (plan.y >> 16);
    int64_t yfrac = plan.y & 0xFFFF;
    // No source row is negative, so -1 forces the first row to be gathered.
    int64_t gatheredRow = -1;

    uint8_t* dRow = t.base + static_cast<int64_t>(plan.dy0) * t.pitch + static_cast<int64_t>(plan.dx0) * t.pixelSize;
    uint8_t* zRow = t.zbase ? t.zbase + static_cast<int64_t>(plan.dy0) * t.zpitch + static_cast<int64_t>(plan.dx0) * 2
                            : nullptr;
    for (int32_t j = 0; j < plan.rows; ++j) {
        const uint8_t* sRow = pixels + std::min(srcRow, lastRow) * canvasWidth * 4;
        if (wholeRow) {
            // When stretching upwards, several target rows share one source row and skip the
            // gathering. This relies on the row functors not writing to their source.
            if (gatheredRow != srcRow) {
                for (int32_t i = 0; i < plan.columns; ++i) texels[i] = Load32(sRow + offsets[i]);
                gatheredRow = srcRow;
            }
            // The kernel still runs for each target row, since the old pixels and depth words
            // differ from row to row.
            row(reinterpret_cast<const uint8_t*>(texels), dRow, zRow, plan.columns);
        } else {
            // Wider rows are gathered afresh for every target row, as one buffer cannot hold them:
            // 2500 columns go in pieces of 1024, 1024 and 452.
            for (int32_t c0 = 0; c0 < plan.columns; c0 += kChunk) {
                const int32_t n = std::min(kChunk, plan.columns - c0);
                for (int32_t i = 0; i < n; ++i) texels[i] = Load32(sRow + column(c0 + i) * 4);
                row(reinterpret_cast<const uint8_t*>(texels), dRow + static_cast<int64_t>(c0) * t.pixelSize,
                    zRow ? zRow + static_cast<int64_t>(c0) * 2 : nullptr, n);
            }
        }
        // Rows advance by accumulation: the whole part moves srcRow and the rest is kept. With
        // ystep 98304 (1.5) from 0, the first step moves one row and keeps 32768, the next moves
        // two and keeps 0.
        yfrac += plan.ystep;
        srcRow += yfrac >> 16;
        yfrac &= 0xFFFF;
        dRow += t.pitch;
        if (zRow) zRow += t.zpitch;
    }
}

// ---------------------------------------------------------------------------------------------
// Choice of row kernel by blend pair and depth rule.

// The primitive alpha is 0..255; a value outside is taken as the nearer end, so that every
// path (wide, narrow and per pixel) sees the same weight.
uint32_t PrimitiveAlpha(int32_t alpha) { return static_cast<uint32_t>(std::clamp(alpha, 0, 255)); }

Operators MakeOperators(int32_t srcFactor, int32_t dstFactor, int32_t alpha)
{
    return {PexaGetBlendOperator(srcFactor), PexaGetBlendOperator(dstFactor), PrimitiveAlpha(alpha)};
}

// The depth arguments of the z members.
struct Depth {
    // One depth serves the whole blit, so it is converted to a z word once in Dispatch.
    float z;
    int32_t zfunc, ztest, zwrite;
};

template <class F, class Runner>
void Dispatch(int32_t srcFactor, int32_t dstFactor, int32_t alpha, const Depth* depth, const Runner& run)
{
    // These two pairs have their own kernels. The opaque pair ignores the primitive alpha
    // entirely, so an alpha of 0 still draws it in full.
    const bool opaque = srcFactor == kPexaBlendOne && dstFactor == kPexaBlendZero;
    const bool blend = srcFactor == kPexaBlendSourceAlpha && dstFactor == kPexaBlendInvSourceAlpha;
    if (!depth) {
        if (opaque)
            run(OpaqueRows<F>{});
        else if (blend)
            run(AlphaRows<F>{PrimitiveAlpha(alpha)});
        else
            run(GenericRows<F>{MakeOperators(srcFactor, dstFactor, alpha)});
        // Without depth arguments the runners pass a null z, so none of the z rows below may be
        // chosen.
        return;
    }
    // The z buffer holds 16-bit words, so the converted depth is shifted down by 16 before it is
    // compared or stored.
    const uint32_t word = PexaDepthFromFloat(depth->z) >> 16;
    // Only the exact value 1 turns on writing in the fast rows; the generic rows hand the raw
    // zwrite on to the full test.
    const bool write = depth->zwrite == 1;
    // Any other comparison or a ztest other than 1 goes to GenericZRows, even for the opaque and
    // alpha pairs.
    const bool less = depth->zfunc == kPexaZLess && depth->ztest == 1;
    if (less && opaque)
        run(OpaqueZRows<F>{word, write});
    else if (less && blend)
        run(AlphaZRows<F>{word, write, PrimitiveAlpha(alpha)});
    else
        run(GenericZRows<F>{{word, depth->zfunc, depth->ztest, depth->zwrite},
                            MakeOperators(srcFactor, dstFactor, alpha)});
}

// Compares the sizes before any clipping, in 64 bits so that extreme coordinates cannot overflow
// the subtraction.
bool SameSize(const PexaRect& s, const PexaRect& d)
{
    return static_cast<int64_t>(s.right) - s.left == static_cast<int64_t>(d.right) - d.left &&
           static_cast<int64_t>(s.bottom) - s.top == static_cast<int64_t>(d.bottom) - d.top;
}

// Every member: srcRect at (x, y) when dstRect is null, stretched into dstRect otherwise (an
// equal size is drawn unscaled at dstRect's top-left); depth is null for the members without z.
template <class F>
void Draw(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target, int32_t targetWidth,
          int32_t targetHeight, int32_t pitch, PexaRect* srcRect, const PexaRect* dstRect, int32_t x, int32_t y,
          int32_t srcFactor, int32_t dstFactor, int32_t alpha, void* zbuffer, int32_t zpitch, const Depth* depth)
{
    // Clearing dstRect here is what selects RunUnscaled below, because the lambda captures it by
    // reference along with x and y. Only that path hands on the caller's srcRect as modifiable;
    // the stretched one takes it as const.
    if (dstRect && SameSize(*srcRect, *dstRect)) {
        x = dstRect->left;
        y = dstRect->top;
        dstRect = nullptr;
    }
    const Target t{static_cast<uint8_t*>(target), targetWidth, targetHeight, pitch, F::kSize,
                   depth ? static_cast<uint8_t*>(zbuffer) : nullptr, zpitch};
    // The generic lambda is instantiated for each row functor type, so the choice of kernel costs
    // nothing per row.
    Dispatch<F>(srcFactor, dstFactor, alpha, depth, [&](const auto& row) {
        if (dstRect)
            RunStretched(pixels, canvasWidth, canvasHeight, t, *srcRect, *dstRect, row);
        else
            RunUnscaled(pixels, canvasWidth, canvasHeight, t, srcRect, x, y, row);
    });
}

}  // namespace

// The null destination rectangle selects the unscaled path at (x, y), and the null depth makes the
// zero z pitch irrelevant.
void PexaBlitCanvas32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                      int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                      int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha)
{
    Draw<Px32>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, nullptr, x, y,
               srcFactor, dstFactor, alpha, nullptr, 0, nullptr);
}

void PexaBlitCanvas16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                      int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                      int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha)
{
    Draw<Px16>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, nullptr, x, y,
               srcFactor, dstFactor, alpha, nullptr, 0, nullptr);
}

// depth lives on this stack frame, which is enough since Draw finishes the blit before returning.
void PexaBlitCanvasZ32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                       int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                       int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z, void* zbuffer,
                       int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    const Depth depth{z, zfunc, ztest, zwrite};
    Draw<Px32>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, nullptr, x, y,
               srcFactor, dstFactor, alpha, zbuffer, zpitch, &depth);
}

// zpitch is in bytes like pitch, and z words are 16 bits wide for either target format.
void PexaBlitCanvasZ16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                       int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect, int32_t x,
                       int32_t y, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z, void* zbuffer,
                       int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    const Depth depth{z, zfunc, ztest, zwrite};
    Draw<Px16>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, nullptr, x, y,
               srcFactor, dstFactor, alpha, zbuffer, zpitch, &depth);
}

// The 0, 0 passed for x and y is replaced by dstRect's corner when the sizes match and goes unused
// when scaling. With a null dstRect it would count, and srcRect would be drawn unscaled at the
// target's top-left.
void PexaStretchCanvas32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                         int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                         const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha)
{
    Draw<Px32>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, dstRect, 0, 0,
               srcFactor, dstFactor, alpha, nullptr, 0, nullptr);
}

void PexaStretchCanvas16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                         int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                         const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha)
{
    Draw<Px16>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, dstRect, 0, 0,
               srcFactor, dstFactor, alpha, nullptr, 0, nullptr);
}

void PexaStretchCanvasZ32(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                          int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                          const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z,
                          void* zbuffer, int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    const Depth depth{z, zfunc, ztest, zwrite};
    Draw<Px32>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, dstRect, 0, 0,
               srcFactor, dstFactor, alpha, zbuffer, zpitch, &depth);
}

// The depth buffer is clipped and stepped with the destination and is not scaled: one z word
// belongs to each target pixel, whatever the stretch.
void PexaStretchCanvasZ16(const uint8_t* pixels, int32_t canvasWidth, int32_t canvasHeight, void* target,
                          int32_t targetWidth, int32_t targetHeight, int32_t pitch, PexaRect* srcRect,
                          const PexaRect* dstRect, int32_t srcFactor, int32_t dstFactor, int32_t alpha, float z,
                          void* zbuffer, int32_t zpitch, int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    const Depth depth{z, zfunc, ztest, zwrite};
    Draw<Px16>(pixels, canvasWidth, canvasHeight, target, targetWidth, targetHeight, pitch, srcRect, dstRect, 0, 0,
               srcFactor, dstFactor, alpha, zbuffer, zpitch, &depth);
}

// Switches the 16-bit rows of all later blits and returns whether the AVX2 pair is now in use.
// Asking for wide without AVX2 gives the narrow pair and false, so a caller can tell that both
// settings would run the same code.
bool PexaCanvasBlitTest::UseWideKernels(bool wide)
{
    gRow16 = wide ? BestKernels() : NarrowKernels();
#if defined(PEXA_BLIT_AVX2)
    return wide && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
