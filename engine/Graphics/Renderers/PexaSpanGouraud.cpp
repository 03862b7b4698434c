/*
 * Fills one horizontal run of pixels with a colour that changes linearly along it, with or without
 * a depth test, stored opaquely or blended. The public functions choose one of four private
 * templates: the opaque ones take a small policy that pairs a target with its word formula, while
 * the blending ones take the target itself and carry the running colour, alpha included, in a
 * Colour passed by value. Colour and depth advance on rejected pixels as well, so a pixel's values
 * depend only on its place in the run.
 */
#include "engine/Graphics/Renderers/PexaSpanGouraud.h"

#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Graphics/Renderers/PexaSpanPixel.h"

using PexaSpanPixel::Add;
using PexaSpanPixel::Generic;
using PexaSpanPixel::Mul;
using PexaSpanPixel::Target16;
using PexaSpanPixel::Target32;

namespace {

// The opaque gouraud words, unmasked.
inline uint32_t Gouraud8888(int32_t R, int32_t G, int32_t B)
{
    // Nothing cuts off a part outside 0..255: with G = -1 the right shift gives -1, and moved up
    // by 8 bits it sets green, red and the top byte to ones.
    return (static_cast<uint32_t>(R >> 16) << 16) | (static_cast<uint32_t>(G >> 16) << 8) |
           static_cast<uint32_t>(B >> 16);
}
inline uint16_t Gouraud555(int32_t R, int32_t G, int32_t B)
{
    // Shifting by 19 drops the 16 fraction bits and the low three bits of the channel: 200.0 is
    // 0x00C80000 and gives 25. Red within 0..255 leaves bit 15 clear.
    return static_cast<uint16_t>((static_cast<uint32_t>(R >> 19) << 10) | (static_cast<uint32_t>(G >> 19) << 5) |
                                 static_cast<uint32_t>(B >> 19));
}

// Pairs the target, which gives the pixel type, with the opaque word formula, so that one loop
// serves both formats through its O parameter.
struct Opaque32 {
    using T = Target32;
    static uint32_t Word(int32_t R, int32_t G, int32_t B) { return Gouraud8888(R, G, B); }
};
struct Opaque16 {
    using T = Target16;
    static uint16_t Word(int32_t R, int32_t G, int32_t B) { return Gouraud555(R, G, B); }
};

// The 16.16 colour of the running pixel.
struct Colour {
    // The public functions fill this struct by position, so the order of the fields must match
    // their brace lists: the values A, R, G, B first, then the steps.
    int32_t A, R, G, B;
    int32_t dA, dR, dG, dB;
    // Add wraps modulo 2^32, which keeps an overflowing step defined where plain signed addition
    // would not be.
    void Step()
    {
        A = Add(A, dA);
        R = Add(R, dR);
        G = Add(G, dG);
        B = Add(B, dB);
    }
    // Builds the source word for the generic path. Alpha's surplus bits fall off the top, but a
    // negative R, G or B would spill into the channels above it.
    uint32_t Packed() const
    {
        return (static_cast<uint32_t>(A >> 16) << 24) | (static_cast<uint32_t>(R >> 16) << 16) |
               (static_cast<uint32_t>(G >> 16) << 8) | static_cast<uint32_t>(B >> 16);
    }
    template <class T>
    typename T::Word Alpha(typename T::Word old) const
    {
        return T::Alpha(static_cast<uint32_t>(R >> 16), static_cast<uint32_t>(G >> 16), static_cast<uint32_t>(B >> 16),
                        static_cast<uint32_t>(A >> 16), old);
    }
};

template <class O>
void Gouraud(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, uint32_t count)
{
    const uint32_t n = count & 0xFFFF;
    auto* d = static_cast<typename O::T::Word*>(dst);
    // Four pixels a block, each formed from the block's start plus k steps, then the rest.
    uint32_t i = 0;
    // The block gives the same pixels as single steps because Add and Mul both wrap modulo 2^32.
    // With R = 16.0 and dR = 0.5 the red parts are 16, 16, 17, 17, and the next block starts at
    // 18.
    for (; i + 4 <= n; i += 4) {
        for (int32_t k = 0; k < 4; ++k)
            d[i + k] = O::Word(Add(R, Mul(k, dR)), Add(G, Mul(k, dG)), Add(B, Mul(k, dB)));
        R = Add(R, Mul(4, dR));
        G = Add(G, Mul(4, dG));
        B = Add(B, Mul(4, dB));
    }
    for (; i < n; ++i) {
        d[i] = O::Word(R, G, B);
        R = Add(R, dR);
        G = Add(G, dG);
        B = Add(B, dB);
    }
}

template <class O>
void GouraudZ(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, void* zrow, uint32_t z,
              int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, uint32_t count)
{
    const uint32_t n = count & 0xFFFF;
    auto* d = static_cast<typename O::T::Word*>(dst);
    auto* zp = static_cast<uint16_t*>(zrow);
    const uint32_t step = static_cast<uint32_t>(dz);
    // Worked out once, since the three settings hold for the whole run; the fast branch draws and
    // stores exactly as PexaZTestAndWrite would under the same settings.
    const bool fast = zfunc == kPexaZLess && ztest == 1 && zwrite == 1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t key = z >> 16;
        if (fast) {
            if (key < zp[i]) {
                zp[i] = static_cast<uint16_t>(key);
                d[i] = O::Word(R, G, B);
            }
        } else if (PexaZTestAndWrite(zp + i, key, zfunc, ztest, zwrite)) {
            d[i] = O::Word(R, G, B);
        }
        z += step;
        R = Add(R, dR);
        G = Add(G, dG);
        B = Add(B, dB);
    }
}

template <class T>
void GouraudBlend(void* dst, Colour c, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    const uint32_t n = count & 0xFFFF;
    if (n == 0) return;
    auto* d = static_cast<typename T::Word*>(dst);
    if (srcFactor == kPexaBlendSourceAlpha && dstFactor == kPexaBlendInvSourceAlpha) {
        for (uint32_t i = 0; i < n; ++i, c.Step()) d[i] = c.Alpha<T>(d[i]);
        return;
    }
    const Generic ops(srcFactor, dstFactor);
    for (uint32_t i = 0; i < n; ++i, c.Step()) d[i] = ops.Blend<T>(c.Packed(), d[i], true);
}

template <class T>
void GouraudZBlend(void* dst, Colour c, void* zrow, uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest,
                   int32_t zwrite, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    const uint32_t n = count & 0xFFFF;
    if (n == 0) return;
    auto* d = static_cast<typename T::Word*>(dst);
    auto* zp = static_cast<uint16_t*>(zrow);
    const uint32_t step = static_cast<uint32_t>(dz);
    // zwrite is left out of this condition, unlike the one in GouraudZ, because the loop covers
    // both cases through write.
    if (zfunc == kPexaZLess && ztest == 1 && srcFactor == kPexaBlendSourceAlpha &&
        dstFactor == kPexaBlendInvSourceAlpha) {
        const bool write = zwrite == 1;
        for (uint32_t i = 0; i < n; ++i, z += step, c.Step()) {
            const uint32_t key = z >> 16;
            // A rejected pixel leaves both rows untouched, yet the loop header still steps z and
            // all four channels.
            if (key >= zp[i]) continue;
            if (write) zp[i] = static_cast<uint16_t>(key);
            d[i] = c.Alpha<T>(d[i]);
        }
        return;
    }
    const Generic ops(srcFactor, dstFactor);
    for (uint32_t i = 0; i < n; ++i, z += step, c.Step())
        if (PexaZTestAndWrite(zp + i, z >> 16, zfunc, ztest, zwrite)) d[i] = ops.Blend<T>(c.Packed(), d[i], true);
}

}  // namespace

void PexaSpanGouraud32(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, uint32_t count)
{
    Gouraud<Opaque32>(dst, R, G, B, dR, dG, dB, count);
}

void PexaSpanGouraud16(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, uint32_t count)
{
    Gouraud<Opaque16>(dst, R, G, B, dR, dG, dB, count);
}

void PexaSpanGouraudZ32(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, void* zrow,
                        uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, uint32_t count)
{
    GouraudZ<Opaque32>(dst, R, G, B, dR, dG, dB, zrow, z, dz, zfunc, ztest, zwrite, count);
}

void PexaSpanGouraudZ16(void* dst, int32_t R, int32_t G, int32_t B, int32_t dR, int32_t dG, int32_t dB, void* zrow,
                        uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, uint32_t count)
{
    GouraudZ<Opaque16>(dst, R, G, B, dR, dG, dB, zrow, z, dz, zfunc, ztest, zwrite, count);
}

void PexaSpanGouraudBlend32(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG,
                            int32_t dB, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    GouraudBlend<Target32>(dst, Colour{A, R, G, B, dA, dR, dG, dB}, count, srcFactor, dstFactor);
}

void PexaSpanGouraudBlend16(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG,
                            int32_t dB, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    GouraudBlend<Target16>(dst, Colour{A, R, G, B, dA, dR, dG, dB}, count, srcFactor, dstFactor);
}

// count comes after zwrite here, whereas PexaSpanFlatZBlend32 takes it before zfunc; all of these
// are integers, so arguments in the wrong order would still compile.
void PexaSpanGouraudZBlend32(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR,
                             int32_t dG, int32_t dB, void* zrow, uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest,
                             int32_t zwrite, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    GouraudZBlend<Target32>(dst, Colour{A, R, G, B, dA, dR, dG, dB}, zrow, z, dz, zfunc, ztest, zwrite, count,
                            srcFactor, dstFactor);
}

void PexaSpanGouraudZBlend16(void* dst, int32_t A, int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR,
                             int32_t dG, int32_t dB, void* zrow, uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest,
                             int32_t zwrite, uint32_t count, int32_t srcFactor, int32_t dstFactor)
{
    GouraudZBlend<Target16>(dst, Colour{A, R, G, B, dA, dR, dG, dB}, zrow, z, dz, zfunc, ztest, zwrite, count,
                            srcFactor, dstFactor);
}
