/*
 * Draws a one-colour line by moving a target pointer, and with depth a z-buffer pointer beside it,
 * along two error terms. One template does the work for all four entry points, which choose only
 * the pixel format and whether depth takes part. Nothing is clipped here, so the end points must
 * already lie inside the target.
 */
#include "engine/Graphics/Renderers/PexaLine.h"

#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Graphics/Renderers/PexaSpanPixel.h"

#include <cstddef>
#include <cstring>

using PexaSpanPixel::Generic;
using PexaSpanPixel::Target16;
using PexaSpanPixel::Target32;

namespace {

struct Depth {
    uint8_t* q;
    int32_t zpitch;
    float z0, z1;
    int32_t zfunc, ztest, zwrite;
};

template <class T, bool Z>
void Line(void* target, int32_t pitch, int32_t x0Arg, int32_t y0Arg, int32_t x1Arg, int32_t y1Arg, uint32_t colour,
          int32_t srcFactor, int32_t dstFactor, const Depth& depth)
{
    using Word = typename T::Word;
    const bool opaque = srcFactor == kPexaBlendOne && dstFactor == kPexaBlendZero;
    const Generic ops(opaque ? kPexaBlendOne : srcFactor, opaque ? kPexaBlendZero : dstFactor);
    const Word opaqueWord = T::Packed(colour);

    const int16_t x0 = static_cast<int16_t>(x0Arg), y0 = static_cast<int16_t>(y0Arg);
    int32_t dx = static_cast<int16_t>(static_cast<int16_t>(x1Arg) - x0);
    int32_t dy = static_cast<int16_t>(static_cast<int16_t>(y1Arg) - y0);
    ptrdiff_t sx = T::kSize, sy = pitch, zsx = 2, zsy = depth.zpitch;
    // A zero extent flips its strides too, without effect, since an axis of extent 0 is never
    // stepped.
    if (dx <= 0) {
        sx = -sx;
        zsx = -zsx;
        dx = -dx;
    }
    if (dy <= 0) {
        sy = -sy;
        zsy = -zsy;
        dy = -dy;
    }
    const int32_t n = dx > dy ? dx : dy;
    int32_t ex = n >> 1, ey = n >> 1;
    uint8_t* p = static_cast<uint8_t*>(target) + static_cast<ptrdiff_t>(y0) * pitch + static_cast<ptrdiff_t>(x0) * T::kSize;
    uint8_t* q = nullptr;
    uint32_t z = 0;
    uint32_t zstep = 0;
    if constexpr (Z) {
        q = depth.q + static_cast<ptrdiff_t>(y0) * depth.zpitch + static_cast<ptrdiff_t>(x0) * 2;
        z = PexaDepthFromFloat(depth.z0);
        // A falling depth wraps as unsigned, so adding it still subtracts. From 0.25 to 0.75 over
        // n = 4 the step is 268435456 and the tested words are 8192, 12288, 16384, 20480 and
        // 24576. Equal end points give n = 0, which must not divide.
        zstep = n == 0 ? 0u : static_cast<uint32_t>(PexaLineDepthChange(depth.z0, depth.z1) / n);
    }

    auto plot = [&] {
        if constexpr (Z) {
            uint16_t word;
            std::memcpy(&word, q, 2);
            const bool pass = PexaZTestAndWrite(&word, z >> 16, depth.zfunc, depth.ztest, depth.zwrite);
            std::memcpy(q, &word, 2);
            if (!pass) return;
        }
        Word v;
        if (opaque) {
            v = opaqueWord;
        } else {
            std::memcpy(&v, p, sizeof v);
            v = ops.Blend<T>(colour, v, false);
        }
        std::memcpy(p, &v, sizeof v);
    };

    for (int32_t i = 0; i < n; ++i) {
        plot();
        ex += dx;
        // The equality test keeps the longer axis moving on every step: with n = 1 the error
        // starts at 0 and only reaches 1, which is not above n.
        if (ex > n || dx == n) {
            p += sx;
            if constexpr (Z) q += zsx;
            ex -= n;
        }
        ey += dy;
        // From (0, 0) to (4, 2), ey starts at 2 and reaches 4, 6, 4, 6 before any subtraction, so
        // y steps after the second and fourth pixel and ends on 2.
        if (ey > n || dy == n) {
            p += sy;
            if constexpr (Z) q += zsy;
            ey -= n;
        }
        z += zstep;
    }
    // The end point is plotted outside the loop, so the pointers are never moved past it.
    plot();
}

}  // namespace

int32_t PexaLineDepthChange(float z0, float z1)
{
    const double v = (static_cast<double>(z1) - static_cast<double>(z0)) * 2147483648.0;
    // Not a number fails both range tests below, and converting it to an integer would be
    // undefined, so it is caught first.
    if (v != v) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void PexaDrawLine32(void* target, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                    int32_t srcFactor, int32_t dstFactor)
{
    // Without depth the template reads only zpitch from this empty Depth and never touches its
    // null q.
    Line<Target32, false>(target, pitch, x0, y0, x1, y1, colour, srcFactor, dstFactor, Depth{});
}

void PexaDrawLine16(void* target, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                    int32_t srcFactor, int32_t dstFactor)
{
    Line<Target16, false>(target, pitch, x0, y0, x1, y1, colour, srcFactor, dstFactor, Depth{});
}

void PexaDrawLineZ32(void* target, int32_t pitch, int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1,
                     uint32_t colour, int32_t srcFactor, int32_t dstFactor, void* zbuffer, int32_t zpitch,
                     int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    Line<Target32, true>(target, pitch, x0, y0, x1, y1, colour, srcFactor, dstFactor,
                         Depth{static_cast<uint8_t*>(zbuffer), zpitch, z0, z1, zfunc, ztest, zwrite});
}

void PexaDrawLineZ16(void* target, int32_t pitch, int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1,
                     uint32_t colour, int32_t srcFactor, int32_t dstFactor, void* zbuffer, int32_t zpitch,
                     int32_t zfunc, int32_t ztest, int32_t zwrite)
{
    Line<Target16, true>(target, pitch, x0, y0, x1, y1, colour, srcFactor, dstFactor,
                         Depth{static_cast<uint8_t*>(zbuffer), zpitch, z0, z1, zfunc, ztest, zwrite});
}
