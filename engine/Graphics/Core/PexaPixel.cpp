/*
 * Draws on images of four-byte pixels held in plain memory, where the image width is also the row
 * pitch. Rectangle draws are clipped first; ChoosePath then sorts the blend pair and channel mask
 * into a plain copy, an alpha blend or the general per-pixel operators. Unscaled draws end in
 * RunRect, whose alpha rows go through the shared pointer gBlendRow, while stretched draws, fills
 * and lines have loops of their own. The vector kernels pass leftover pixels to the next narrower
 * one, so all of them must round alike.
 */
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Graphics/Core/PexaPixel_test.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PEXA_PIXEL_X86 1
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Alpha-blend kernels: dst = (s * a + d * (255 - a)) / 255 per byte with a = the source alpha.
// a = 0 and a = 255 give the destination and the source exactly, so the vector kernels need
// no per-pixel special cases; they skip or copy whole groups that are fully clear or opaque.
// ---------------------------------------------------------------------------------------------

inline void BlendPixelAlpha(const uint8_t* s, uint8_t* d)
{
    uint32_t a = s[3];
    if (a == 0)
        return;
    if (a == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    // The division truncates, and the alpha byte is blended like the colours. With a = 128, source
    // 200 over destination 100 gives (25600 + 12700) / 255 = 150.
    uint32_t ia = 255 - a;
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>((s[i] * a + d[i] * ia) / 255);
}

void BlendRowScalar(const uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, s += 4, d += 4)
        BlendPixelAlpha(s, d);
}

#ifdef PEXA_PIXEL_X86

// x / 255 for 0 <= x <= 65025 is (x * 0x8081) >> 23 exactly.
inline __m128i Div255(__m128i x)
{
    // The high-half multiply already shifts by 16, leaving 7 of the 23. For 38300 the high half is
    // 19225, and 19225 >> 7 is 150, the same as the scalar division. The multiply must be the
    // unsigned one, since 0x8081 is negative as a short.
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Blends two pixels widened to 16 bits per channel.
inline __m128i BlendHalf(__m128i s16, __m128i d16)
{
    // Selector 0xFF repeats word 3, the alpha, over the four words of each pixel; the low and high
    // shuffles handle one pixel each.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The two products add up to at most 255 * 255 = 65025, so the sum fits an unsigned 16-bit
    // word and stays in the range Div255 needs.
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, ia));
    return Div255(x);
}

void BlendRowSSE2(const uint8_t* s, uint8_t* d, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, s += 16, d += 16) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i sa = _mm_and_si128(sv, alphaMask);
        // All sixteen mask bits set means all four alphas are 0, so the destination is neither
        // read nor written. The loop header still advances both pointers on continue.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
            continue;
        }
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i lo = BlendHalf(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        __m128i hi = BlendHalf(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        // Packing low then high undoes the unpacking order. Its saturation has no effect, as each
        // word is already at most 255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
    }
    // At most three pixels remain, and s and d already point at the first of them.
    BlendRowScalar(s, d, n - i);
}

// The target attribute lets this be built without AVX2 enabled for the whole file; it may run only
// on a processor that has it, which BestBlendRow and UseKernel check. The steps match BlendHalf,
// for four pixels at a time.
__attribute__((target("avx2"))) inline __m256i BlendHalf256(__m256i s16, __m256i d16, __m256i alphaShuffle)
{
    __m256i a = _mm256_shuffle_epi8(s16, alphaShuffle);
    __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, ia));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

__attribute__((target("avx2"))) void BlendRowAVX2(const uint8_t* s, uint8_t* d, int32_t n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Within each 16-bit pixel group of four words, repeat word 3 (the alpha).
    const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6,
                                                  7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, s += 32, d += 32) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i sa = _mm256_and_si256(sv, alphaMask);
        if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero))) == 0xFFFFFFFFu)
            continue;
        if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaMask))) == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
            continue;
        }
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        // Unpacking works inside each 128-bit half, so lo holds pixels 0, 1, 4, 5 and hi holds 2,
        // 3, 6, 7. The pack below works by halves too and so restores the order 0 to 7.
        __m256i lo = BlendHalf256(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), alphaShuffle);
        __m256i hi = BlendHalf256(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), alphaShuffle);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
    // Up to seven pixels remain. A row of 15 is done as 8 here, 4 in the SSE2 kernel and 3 in the
    // scalar one.
    BlendRowSSE2(s, d, n - i);
}

#endif

using BlendRowFn = void (*)(const uint8_t*, uint8_t*, int32_t);

BlendRowFn BestBlendRow()
{
#ifdef PEXA_PIXEL_X86
    if (__builtin_cpu_supports("avx2"))
        return BlendRowAVX2;
    return BlendRowSSE2;
#else
    return BlendRowScalar;
#endif
}

// Starts with the narrow kernel (constant-initialised, so that a draw made while other static
// objects are built still works) and moves to the widest one during start-up.
#ifdef PEXA_PIXEL_X86
constinit BlendRowFn gBlendRow = BlendRowSSE2;
#else
constinit BlendRowFn gBlendRow = BlendRowScalar;
#endif
// The bool exists for its initialiser, whose comma expression assigns the pointer during start-up.
const bool gBlendRowChosen = (gBlendRow = BestBlendRow(), true);

// ---------------------------------------------------------------------------------------------
// Rectangle runs: one pass of a blend pair over w x h pixels, with pitches in pixels.
// ---------------------------------------------------------------------------------------------

enum class Path { Copy, Alpha, General };

// The copy and alpha paths write all four bytes of a pixel, so they are open only to a full
// channel mask; a partial mask takes the general path even for the same blend pair.
Path ChoosePath(int32_t srcFactor, int32_t dstFactor, uint32_t mask)
{
    if (mask == kPexaChannelMaskAll) {
        if (srcFactor == kPexaBlendOne && dstFactor == kPexaBlendZero)
            return Path::Copy;
        if (srcFactor == kPexaBlendSourceAlpha && dstFactor == kPexaBlendInvSourceAlpha)
            return Path::Alpha;
    }
    return Path::General;
}

// Expects a rectangle already clipped to both images, since it checks nothing but an empty size.
void RunRect(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t w, int32_t h,
             int32_t srcFactor, int32_t dstFactor, uint32_t mask)
{
    if (w <= 0 || h <= 0)
        return;
    const size_t srcStep = static_cast<size_t>(srcPitch) * 4;
    const size_t dstStep = static_cast<size_t>(dstPitch) * 4;
    switch (ChoosePath(srcFactor, dstFactor, mask)) {
    case Path::Copy:
        // memmove lets a source row and its destination row overlap, as they may when an image is
        // drawn onto itself.
        for (int32_t y = 0; y < h; ++y, src += srcStep, dst += dstStep)
            std::memmove(dst, src, static_cast<size_t>(w) * 4);
        return;
    case Path::Alpha:
        for (int32_t y = 0; y < h; ++y, src += srcStep, dst += dstStep)
            gBlendRow(src, dst, w);
        return;
    case Path::General: {
        // The operators are looked up once per rectangle and then applied to each pixel with the
        // mask.
        PexaBlendOperator srcOp = PexaGetBlendOperator(srcFactor);
        PexaBlendOperator dstOp = PexaGetBlendOperator(dstFactor);
        for (int32_t y = 0; y < h; ++y, src += srcStep, dst += dstStep)
            for (int32_t x = 0; x < w; ++x)
                PexaBlendPixel(srcOp, dstOp, src + x * 4, dst + x * 4, mask);
        return;
    }
    }
}

// Clips a rectangle to {0, 0, width, height}; the whole image when rect is null.
PexaRect ClipToImage(const PexaRect* rect, int32_t width, int32_t height)
{
    if (!rect)
        return {0, 0, width, height};
    // A rectangle wholly outside comes back with its edges crossed instead of as an error, so
    // callers must test for emptiness before using it.
    return {std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, width),
            std::min(rect->bottom, height)};
}

// x and y must not be negative, because they are converted to size_t. The conversion comes before
// the multiplication so that the offset of a large image is not computed in 32 bits.
inline uint8_t* PixelAt(uint8_t* pixels, int32_t width, int32_t x, int32_t y)
{
    return pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

inline const uint8_t* PixelAt(const uint8_t* pixels, int32_t width, int32_t x, int32_t y)
{
    return pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

}  // namespace

namespace PexaPixelTest {

// Swaps the kernel behind every later alpha row drawn through RunRect; stretched draws and fills
// do not go through the pointer. A kernel that cannot run here returns false and leaves the
// current one in place.
bool UseKernel(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Best:
        gBlendRow = BestBlendRow();
        return true;
    case Kernel::Scalar:
        gBlendRow = BlendRowScalar;
        return true;
#ifdef PEXA_PIXEL_X86
    case Kernel::SSE2:
        gBlendRow = BlendRowSSE2;
        return true;
    case Kernel::AVX2:
        if (!__builtin_cpu_supports("avx2"))
            return false;
        gBlendRow = BlendRowAVX2;
        return true;
#else
    default:
        return false;
#endif
    }
    return false;
}

}  // namespace PexaPixelTest

// The bounds tests add in 64 bits, so a large x or y cannot wrap round and appear to fit. Whatever
// fails them, including an empty canvas, goes to PexaPixelDrawRect, which clips or rejects it.
void PexaPixelDrawCanvas(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstWidth,
                         int32_t dstHeight, int32_t x, int32_t y, int32_t srcFactor, int32_t dstFactor,
                         uint32_t mask)
{
    // A canvas wholly inside the destination, the common case, needs no clipping.
    if (srcWidth > 0 && srcHeight > 0 && x >= 0 && y >= 0 && int64_t{x} + srcWidth <= dstWidth &&
        int64_t{y} + srcHeight <= dstHeight) {
        RunRect(src, srcWidth, PixelAt(dst, dstWidth, x, y), dstWidth, srcWidth, srcHeight, srcFactor, dstFactor,
                mask);
        return;
    }
    PexaPixelDrawRect(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, PexaRect{0, 0, srcWidth, srcHeight}, x, y,
                      srcFactor, dstFactor, mask);
}

// Trims dstRect to clip and moves the start of srcRect to match, for copies at equal scale. A
// destination left of -3 against a clip left of 0 moves the source left by 3. The source's right
// and bottom are not trimmed, so callers must take the size from dstRect.
void PexaPixelClipToRect(PexaRect& srcRect, PexaRect& dstRect, const PexaRect& clip)
{
    if (dstRect.left < clip.left) {
        srcRect.left += clip.left - dstRect.left;
        dstRect.left = clip.left;
    }
    if (dstRect.top < clip.top) {
        srcRect.top += clip.top - dstRect.top;
        dstRect.top = clip.top;
    }
    if (dstRect.right > clip.right)
        dstRect.right = clip.right;
    if (dstRect.bottom > clip.bottom)
        dstRect.bottom = clip.bottom;
}

// Clips first against the source image and then against clip. Only left and top of the incoming
// dstRect matter, as its size is rebuilt from the source. Returns false when nothing is left to
// copy, in which case the rectangles may be partly changed.
bool PexaPixelClipCopy(PexaRect& srcRect, PexaRect& dstRect, const PexaRect& clip, int32_t srcWidth,
                       int32_t srcHeight)
{
    if (srcRect.IsEmpty() || srcRect.left >= srcWidth || srcRect.top >= srcHeight || srcRect.right <= 0 ||
        srcRect.bottom <= 0)
        return false;
    if (srcRect.left < 0) {
        // Source columns before the image are missing, not shifted: a source left of -2 moves the
        // destination right by 2, so the remaining pixels land where they would have.
        dstRect.left -= srcRect.left;
        srcRect.left = 0;
    }
    if (srcRect.top < 0) {
        dstRect.top -= srcRect.top;
        srcRect.top = 0;
    }
    srcRect.right = std::min(srcRect.right, srcWidth);
    srcRect.bottom = std::min(srcRect.bottom, srcHeight);
    // The size is set only after the source has been trimmed on all four sides.
    dstRect.right = dstRect.left + srcRect.Width();
    dstRect.bottom = dstRect.top + srcRect.Height();
    PexaPixelClipToRect(srcRect, dstRect, clip);
    return !dstRect.IsEmpty();
}

void PexaPixelDrawRect(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t dstWidth,
                       int32_t dstHeight, const PexaRect& srcRect, int32_t x, int32_t y, int32_t srcFactor,
                       int32_t dstFactor, uint32_t mask)
{
    if (srcRect.IsEmpty())
        return;
    PexaRect s = srcRect;
    // The zero right and bottom are placeholders that PexaPixelClipCopy fills in.
    PexaRect d{x, y, 0, 0};
    if (!PexaPixelClipCopy(s, d, PexaRect{0, 0, dstWidth, dstHeight}, srcWidth, srcHeight))
        return;
    // The size comes from d, whose four sides are all clipped by now.
    RunRect(PixelAt(src, srcWidth, s.left, s.top), srcWidth, PixelAt(dst, dstWidth, d.left, d.top), dstWidth,
            d.Width(), d.Height(), srcFactor, dstFactor, mask);
}

void PexaPixelDrawStretched(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                            int32_t dstWidth, int32_t dstHeight, const PexaRect& srcRect, const PexaRect& dstRect,
                            int32_t srcFactor, int32_t dstFactor, uint32_t mask)
{
    // Equal sizes need no scaling, so the row-based path with its vector kernels can be used.
    if (srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height()) {
        PexaPixelDrawRect(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, srcRect, dstRect.left, dstRect.top,
                          srcFactor, dstFactor, mask);
        return;
    }
    auto outside = [](const PexaRect& r, int32_t w, int32_t h) {
        return r.IsEmpty() || r.left >= w || r.top >= h || r.right <= 0 || r.bottom <= 0;
    };
    if (outside(srcRect, srcWidth, srcHeight) || outside(dstRect, dstWidth, dstHeight))
        return;

    const PexaRect s = ClipToImage(&srcRect, srcWidth, srcHeight);
    const PexaRect d = ClipToImage(&dstRect, dstWidth, dstHeight);
    // The step divides the clipped source by the unclipped destination, so whatever is left of the
    // source spreads over the whole of dstRect. Clipping the destination hides part of the picture
    // without changing its scale.
    const float xStep = static_cast<float>(s.Width()) / static_cast<float>(dstRect.Width());
    const float yStep = static_cast<float>(s.Height()) / static_cast<float>(dstRect.Height());
    // Skips the source part that falls before the image. For a source 100 wide drawn to -50..150,
    // the step is 0.5 and the start is 25, so the first visible column shows source column 25.
    const float xStart = dstRect.left < 0 ? static_cast<float>(-dstRect.left) * xStep : 0.0f;
    const float yStart = dstRect.top < 0 ? static_cast<float>(-dstRect.top) * yStep : 0.0f;
    // 16.16 fixed point: a step of 0.5 becomes 32768, so the column moves on at every second
    // pixel.
    const uint32_t xStep16 = static_cast<uint32_t>(xStep * 65536.0f);
    const uint32_t yStep16 = static_cast<uint32_t>(yStep * 65536.0f);
    const uint32_t xStart16 = static_cast<uint32_t>(xStart * 65536.0f);
    const uint32_t yStart16 = static_cast<uint32_t>(yStart * 65536.0f);

    // The source column of every destination column, stepped in 16.16 as the rows are. The
    // indexes are held inside the clipped source so that float rounding can never step past it.
    const int32_t w = d.Width();
    std::vector<int32_t> columns(static_cast<size_t>(w));
    {
        // Whole part and fraction are kept apart, and the fraction carries into the column once it
        // passes 0xFFFF.
        int32_t column = s.left + static_cast<int32_t>(xStart16 >> 16);
        uint32_t fraction = xStart16 & 0xFFFF;
        for (int32_t i = 0; i < w; ++i) {
            columns[static_cast<size_t>(i)] = std::min(column, s.right - 1);
            fraction += xStep16;
            if (fraction > 0xFFFF) {
                column += static_cast<int32_t>(fraction >> 16);
                fraction &= 0xFFFF;
            }
        }
    }

    const Path path = ChoosePath(srcFactor, dstFactor, mask);
    PexaBlendOperator srcOp = PexaGetBlendOperator(srcFactor);
    PexaBlendOperator dstOp = PexaGetBlendOperator(dstFactor);
    int32_t row = s.top + static_cast<int32_t>(yStart16 >> 16);
    uint32_t yFraction = yStart16 & 0xFFFF;
    for (int32_t y = d.top; y < d.bottom; ++y) {
        // The row starts at x = 0 because the column table already holds positions counted from
        // the image's left edge.
        const uint8_t* srcRow = PixelAt(src, srcWidth, 0, std::min(row, s.bottom - 1));
        uint8_t* out = PixelAt(dst, dstWidth, d.left, y);
        switch (path) {
        case Path::Copy:
            for (int32_t i = 0; i < w; ++i)
                std::memcpy(out + i * 4, srcRow + columns[static_cast<size_t>(i)] * 4, 4);
            break;
        case Path::Alpha:
            // The source pixels are picked from scattered columns, so the row kernels, which read
            // neighbouring pixels, cannot be used.
            for (int32_t i = 0; i < w; ++i)
                BlendPixelAlpha(srcRow + columns[static_cast<size_t>(i)] * 4, out + i * 4);
            break;
        case Path::General:
            for (int32_t i = 0; i < w; ++i)
                PexaBlendPixel(srcOp, dstOp, srcRow + columns[static_cast<size_t>(i)] * 4, out + i * 4, mask);
            break;
        }
        yFraction += yStep16;
        // A step above 1 can skip several rows at once, which is why the whole high half is added
        // and not just 1.
        if (yFraction > 0xFFFF) {
            row += static_cast<int32_t>(yFraction >> 16);
            yFraction &= 0xFFFF;
        }
    }
}

void PexaPixelDrawStretchedWhole(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                                 int32_t dstWidth, int32_t dstHeight, const PexaRect& dstRect, int32_t srcFactor,
                                 int32_t dstFactor, uint32_t mask)
{
    PexaPixelDrawStretched(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, PexaRect{0, 0, srcWidth, srcHeight},
                           dstRect, srcFactor, dstFactor, mask);
}

void PexaPixelFillRect(uint32_t colour, uint8_t* dst, int32_t width, int32_t height, const PexaRect* rect,
                       int32_t srcFactor, int32_t dstFactor, uint32_t mask)
{
    // The rectangle is clipped before any path runs, so all three loops can index freely.
    const PexaRect r = ClipToImage(rect, width, height);
    if (r.IsEmpty())
        return;
    uint8_t c[4];
    // The colour is used as its bytes lie in memory, so on a little-endian machine c[3], the
    // alpha, is its top byte.
    std::memcpy(c, &colour, 4);
    const int32_t w = r.Width();
    switch (ChoosePath(srcFactor, dstFactor, mask)) {
    case Path::Copy:
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* p = PixelAt(dst, width, r.left, y);
            for (int32_t i = 0; i < w; ++i)
                std::memcpy(p + i * 4, c, 4);
        }
        return;
    case Path::Alpha: {
        const uint32_t a = c[3];
        if (a == 0)
            return;
        if (a == 255) {
            // An opaque fill is a plain store. The mask is known to be full here, so the inner
            // call takes the copy path and goes no deeper.
            PexaPixelFillRect(colour, dst, width, height, &r, kPexaBlendOne, kPexaBlendZero, mask);
            return;
        }
        // The colour's share is the same for every pixel and is multiplied out once. Rounding
        // matches BlendPixelAlpha.
        uint32_t sa[4];
        for (int i = 0; i < 4; ++i)
            sa[i] = c[i] * a;
        const uint32_t ia = 255 - a;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* p = PixelAt(dst, width, r.left, y);
            // p starts on a pixel boundary, so i & 3 is the channel.
            for (int32_t i = 0; i < w * 4; ++i)
                p[i] = static_cast<uint8_t>((sa[i & 3] + p[i] * ia) / 255);
        }
        return;
    }
    case Path::General: {
        PexaBlendOperator srcOp = PexaGetBlendOperator(srcFactor);
        PexaBlendOperator dstOp = PexaGetBlendOperator(dstFactor);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* p = PixelAt(dst, width, r.left, y);
            for (int32_t i = 0; i < w; ++i)
                PexaBlendPixel(srcOp, dstOp, c, p + i * 4, mask);
        }
        return;
    }
    }
}

void PexaPixelSetAlpha(uint32_t alpha, uint8_t* dst, int32_t width, int32_t height, const PexaRect* rect)
{
    const PexaRect r = ClipToImage(rect, width, height);
    if (r.IsEmpty())
        return;
    // Only the low eight bits of alpha are stored.
    const uint8_t a = static_cast<uint8_t>(alpha);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Points at the alpha byte of the first pixel; steps of four then leave the colour bytes
        // untouched.
        uint8_t* p = PixelAt(dst, width, r.left, y) + 3;
        for (int32_t i = 0; i < r.Width(); ++i)
            p[i * 4] = a;
    }
}

namespace {

enum : int { kOutLeft = 1, kOutRight = 2, kOutBottom = 4, kOutTop = 8 };

// Gives one bit for each edge the point lies beyond, and 0 inside. Right and bottom are exclusive:
// with right = 10, x = 9 is inside and x = 10 is out.
int OutCode(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    int code = 0;
    if (x < left)
        code |= kOutLeft;
    if (x >= right)
        code |= kOutRight;
    if (y >= bottom)
        code |= kOutBottom;
    if (y < top)
        code |= kOutTop;
    return code;
}

}  // namespace

// Shortens the line in place to the part inside clip, and returns false when no part is. The
// endpoints may come back swapped, with the smaller x first, and may have been moved even when the
// result is false. A null clip accepts the line unchanged.
bool PexaPixelClipLine(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, const PexaRect* clip)
{
    if (!clip)
        return true;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The edges are narrowed to 16 bits like the endpoints, so the clip's coordinates must fit
    // that range.
    const int32_t left = static_cast<int16_t>(clip->left);
    const int32_t top = static_cast<int16_t>(clip->top);
    const int32_t right = static_cast<int16_t>(clip->right);
    const int32_t bottom = static_cast<int16_t>(clip->bottom);
    int c1 = OutCode(x1, y1, left, top, right, bottom);
    int c2 = OutCode(x2, y2, left, top, right, bottom);
    // Each round puts one endpoint on an edge it was outside of; eight rounds cover every
    // edge of both endpoints, so more can only come from degenerate input.
    for (int round = 0; (c1 | c2) != 0; ++round) {
        // A shared bit means both ends lie beyond the same edge, so the line cannot cross the
        // rectangle.
        if ((c1 & c2) != 0 || round >= 8)
            return false;
        const bool first = c1 != 0;
        const int code = first ? c1 : c2;
        int32_t x;
        int32_t y;
        if (code & kOutLeft) {
            // The other end is not beyond this edge, or the shared-bit test would have ended the
            // loop, so the x values differ and the division is defined. From (-10, 0) to (10, 20)
            // with left 0, y = 0 + 20 / 20 * 10 = 10.
            x = left;
            y = y1 + static_cast<int32_t>(static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1) *
                                          static_cast<float>(x - x1));
        } else if (code & kOutRight) {
            // The last column inside, since right itself is excluded.
            x = right - 1;
            y = y1 + static_cast<int32_t>(static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1) *
                                          static_cast<float>(x - x1));
        } else if (code & kOutBottom) {
            y = bottom - 1;
            x = x1 + static_cast<int32_t>(static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1) *
                                          static_cast<float>(y - y1));
        } else {
            // Top is the one bit left, as a non-zero code has at least one set.
            y = top;
            x = x1 + static_cast<int32_t>(static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1) *
                                          static_cast<float>(y - y1));
        }
        if (first) {
            x1 = static_cast<int16_t>(x);
            y1 = static_cast<int16_t>(y);
            // The moved end may still be beyond another edge, so its code is worked out afresh for
            // the next round.
            c1 = OutCode(x1, y1, left, top, right, bottom);
        } else {
            x2 = static_cast<int16_t>(x);
            y2 = static_cast<int16_t>(y);
            c2 = OutCode(x2, y2, left, top, right, bottom);
        }
    }
    return true;
}

// Draws both endpoints and one pixel per step along the longer axis. Coordinates are taken as
// 16-bit values. With a null clip nothing is trimmed, so the caller must keep the line inside the
// image.
void PexaPixelDrawLine(uint8_t* pixels, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t colour, const PexaRect* clip, int32_t srcFactor, int32_t dstFactor)
{
    int16_t ax = static_cast<int16_t>(x1);
    int16_t ay = static_cast<int16_t>(y1);
    int16_t bx = static_cast<int16_t>(x2);
    int16_t by = static_cast<int16_t>(y2);
    if (!PexaPixelClipLine(ax, ay, bx, by, clip))
        return;
    int32_t dx = static_cast<int16_t>(bx - ax);
    int32_t dy = static_cast<int16_t>(by - ay);
    const std::ptrdiff_t xStep = dx > 0 ? 4 : -4;
    const std::ptrdiff_t yStep = (dy > 0 ? 4 : -4) * static_cast<std::ptrdiff_t>(width);
    dx = dx > 0 ? dx : -dx;
    dy = dy > 0 ? dy : -dy;
    const int32_t n = std::max(dx, dy);
    // Both error terms start at half of n, which centres the steps of the shorter axis. From (0,
    // 0) to (4, 2), n is 4 and ey runs 2, 4, 6: y first moves on the second step, giving (0,0),
    // (1,0), (2,1), (3,1), (4,2).
    int32_t ex = n >> 1;
    int32_t ey = n >> 1;

    uint8_t c[4];
    std::memcpy(c, &colour, 4);
    const bool store = srcFactor == kPexaBlendOne && dstFactor == kPexaBlendZero;
    PexaBlendOperator srcOp = PexaGetBlendOperator(srcFactor);
    PexaBlendOperator dstOp = PexaGetBlendOperator(dstFactor);
    auto plot = [&](uint8_t* p) {
        if (store)
            std::memcpy(p, c, 4);
        else
            PexaBlendPixel(srcOp, dstOp, c, p, kPexaChannelMaskAll);
    };

    uint8_t* p = pixels + (static_cast<std::ptrdiff_t>(ay) * width + ax) * 4;
    for (int32_t i = 0; i < n; ++i) {
        plot(p);
        ex += dx;
        // The dx == n test makes the longer axis move on every step. Without it a line with n = 1
        // would stay put, as ex only reaches 1, which is not above n.
        if (ex > n || dx == n) {
            ex -= n;
            p += xStep;
        }
        ey += dy;
        if (ey > n || dy == n) {
            ey -= n;
            p += yStep;
        }
    }
    // The loop plots before it moves, so the end point is still due; a line of zero length gets
    // its single pixel here.
    plot(p);
}

// Repeats the pattern's four bytes from dst on. The count is held in 16 bits, so a span may be at
// most 32767 bytes; zero or less writes nothing.
void PexaPixelFillSpan(void* dst, uint32_t pattern, int32_t byteCount)
{
    const int32_t count = static_cast<int16_t>(byteCount);
    if (count <= 0)
        return;
    uint8_t* p = static_cast<uint8_t*>(dst);
    uint8_t bytes[4];
    std::memcpy(bytes, &pattern, 4);
    if (count < 8) {
        for (int32_t i = 0; i < count; ++i)
            p[i] = bytes[i & 3];
        return;
    }
    // Whole words from the start (the pattern repeats every four bytes from dst itself,
    // aligned or not), then the tail byte by byte.
    const int32_t words = count >> 2;
    int32_t i = 0;
    // Blocks of 32 words come first, then single words. A span of 139 bytes is 34 words: one
    // block, two single words and a tail of 3 bytes.
    for (; i + 32 <= words; i += 32)
        for (int32_t k = 0; k < 32; ++k)
            std::memcpy(p + (i + k) * 4, &pattern, 4);
    for (; i < words; ++i)
        std::memcpy(p + i * 4, &pattern, 4);
    for (int32_t b = words * 4; b < count; ++b)
        p[b] = bytes[b & 3];
}

// Packs byte 0 into bits 10 to 14, byte 1 into 5 to 9 and byte 2 into 0 to 4, dropping the low
// three bits of each. Bytes 255, 128, 8 with alpha 1 give 0x7E01, and 0xFE01 with the top bit.
void PexaPixelTo1555(const uint8_t* pixels, uint16_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, pixels += 4) {
        uint16_t v = static_cast<uint16_t>(((pixels[0] >> 3) << 10) | ((pixels[1] >> 3) << 5) | (pixels[2] >> 3));
        // One bit is all the alpha gets, and any value but 0 sets it, so a faint pixel counts the
        // same as an opaque one.
        if (pixels[3] != 0)
            v |= 0x8000;
        out[i] = v;
    }
}
