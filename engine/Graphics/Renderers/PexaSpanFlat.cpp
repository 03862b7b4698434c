/*
 * Fills one horizontal run of pixels with a single packed colour, with or without a depth test,
 * stored whole or blended with what is there. Three private templates hold the loops, and each
 * public function picks one of them together with a target format, whose traits supply the pixel
 * type, the packing and the blend. The common depth and blend set-ups get loops of their own, and
 * the rest go through PexaZTestAndWrite and the Generic operators.
 */
#include "engine/Graphics/Renderers/PexaSpanFlat.h"

#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Graphics/Renderers/PexaSpanPixel.h"

using PexaSpanPixel::Generic;
using PexaSpanPixel::Target16;
using PexaSpanPixel::Target32;

namespace {

template <class T>
void FlatZ(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
           int32_t ztest, int32_t zwrite)
{
    // The mask makes 65536 an empty run and 65537 a run of one; with n at most 65535, i + 8 below
    // cannot overflow.
    const uint32_t n = count & 0xFFFF;
    auto* d = static_cast<typename T::Word*>(dst);
    auto* zp = static_cast<uint16_t*>(zrow);
    const typename T::Word word = T::Packed(colour);
    // A negative step still works as an unsigned value, by wrapping: dz = -65536 becomes
    // 0xFFFF0000, and adding it lowers the key z >> 16 by one.
    const uint32_t step = static_cast<uint32_t>(dz);
    if (zfunc == kPexaZLess && ztest == 1 && zwrite == 1) {
        // Eight pixels a block, each with z + k * dz, then the rest.
        uint32_t i = 0;
        // z stays at the block's first pixel while k runs, so it moves by eight steps at once;
        // with dz = 0x10000 and a first key of 100 the block tests keys 100 to 107.
        for (; i + 8 <= n; i += 8, z += 8 * step)
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t key = (z + k * step) >> 16;
                if (key < zp[i + k]) {
                    zp[i + k] = static_cast<uint16_t>(key);
                    d[i + k] = word;
                }
            }
        for (; i < n; ++i, z += step) {
            const uint32_t key = z >> 16;
            if (key < zp[i]) {
                zp[i] = static_cast<uint16_t>(key);
                d[i] = word;
            }
        }
        return;
    }
    // With ztest other than 1 each pixel is drawn, and its depth is still stored when zwrite is 1.
    for (uint32_t i = 0; i < n; ++i, z += step)
        if (PexaZTestAndWrite(zp + i, z >> 16, zfunc, ztest, zwrite)) d[i] = word;
}

template <class T>
void FlatBlend(void* dst, uint32_t colour, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    const uint32_t n = count & 0xFFFF;
    if (n == 0) return;
    auto* d = static_cast<typename T::Word*>(dst);
    // Channel 200 over 100 at alpha 128 gives (200 * 128 + 100 * 127) >> 8 = 149. The weights add
    // up to 255 but the divisor is 256, so 255 over 255 gives 254.
    if (srcFactor == kPexaBlendSourceAlpha && dstFactor == kPexaBlendInvSourceAlpha) {
        const uint32_t a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        for (uint32_t i = 0; i < n; ++i) d[i] = T::Alpha(r, g, b, a, d[i]);
        return;
    }
    // The operators are looked up once for the run; the final true lets bit 15 of a 16-bit pixel
    // count as destination alpha 255, and the 32-bit target ignores it.
    const Generic ops(srcFactor, dstFactor);
    for (uint32_t i = 0; i < n; ++i) d[i] = ops.Blend<T>(colour, d[i], true);
}

template <class T>
void FlatZBlend(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
                int32_t ztest, int32_t zwrite, int32_t srcFactor, int32_t dstFactor)
{
    const uint32_t n = count & 0xFFFF;
    if (n == 0) return;
    auto* d = static_cast<typename T::Word*>(dst);
    auto* zp = static_cast<uint16_t*>(zrow);
    const uint32_t step = static_cast<uint32_t>(dz);
    if (zfunc == kPexaZLess && ztest == 1 && srcFactor == kPexaBlendSourceAlpha &&
        dstFactor == kPexaBlendInvSourceAlpha) {
        const uint32_t a = colour >> 24, r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        const bool write = zwrite == 1;
        for (uint32_t i = 0; i < n; ++i, z += step) {
            const uint32_t key = z >> 16;
            // An equal key fails too. The continue still runs the loop's increment, so z stays in
            // step with the pixel after a rejected one.
            if (key >= zp[i]) continue;
            if (write) zp[i] = static_cast<uint16_t>(key);
            d[i] = T::Alpha(r, g, b, a, d[i]);
        }
        return;
    }
    const Generic ops(srcFactor, dstFactor);
    for (uint32_t i = 0; i < n; ++i, z += step)
        if (PexaZTestAndWrite(zp + i, z >> 16, zfunc, ztest, zwrite)) d[i] = ops.Blend<T>(colour, d[i], true);
}

}  // namespace

void PexaSpanFlatZ32(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
                     int32_t ztest, int32_t zwrite)
{
    FlatZ<Target32>(dst, colour, zrow, z, dz, count, zfunc, ztest, zwrite);
}

void PexaSpanFlatZ16(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count, int32_t zfunc,
                     int32_t ztest, int32_t zwrite)
{
    FlatZ<Target16>(dst, colour, zrow, z, dz, count, zfunc, ztest, zwrite);
}

void PexaSpanFlatBlend32(void* dst, uint32_t colour, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    FlatBlend<Target32>(dst, colour, count, srcFactor, dstFactor);
}

void PexaSpanFlatBlend16(void* dst, uint32_t colour, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    FlatBlend<Target16>(dst, colour, count, srcFactor, dstFactor);
}

void PexaSpanFlatZBlend32(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count,
                          int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t srcFactor, int32_t dstFactor)
{
    FlatZBlend<Target32>(dst, colour, zrow, z, dz, count, zfunc, ztest, zwrite, srcFactor, dstFactor);
}

void PexaSpanFlatZBlend16(void* dst, uint32_t colour, void* zrow, uint32_t z, int32_t dz, uint32_t count,
                          int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t srcFactor, int32_t dstFactor)
{
    FlatZBlend<Target16>(dst, colour, zrow, z, dz, count, zfunc, ztest, zwrite, srcFactor, dstFactor);
}
