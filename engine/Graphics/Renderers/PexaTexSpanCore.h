// The machinery every textured span filler shares (PexaTexSpan16.h, PexaTexSpan32.h): the
// perspective walk over blocks of eight pixels and a remainder, the texel fetch of both texel
// formats, the modulated colour, the depth gate and the three pixel paths. Each public filler
// is one instantiation of Run, chosen by target format, texel format, shading and depth.
//
// Arithmetic is 32-bit two's complement throughout: sums, products and left shifts wrap, >> of
// a signed value is arithmetic and / is signed, truncating toward zero. The perspective
// divisions are integer divisions (not floating point), so every coordinate is the same on
// every processor; the running u/w, v/w and 1/w advance by whole eight-pixel steps and are
// divided again at each block end, and the remainder divides once at its own end.
#pragma once

#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PexaTexSpanCore {

constexpr int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t Shl(int32_t a, int32_t s)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}
// Signed division truncating toward zero. The callers never divide by 0 (1/w >> 9 is at least
// 1 at every division point); should it happen the quotient is 0 rather than a fault, and the
// one quotient that overflows (-2^31 / -1) wraps.
constexpr int32_t Div(int32_t a, int32_t b)
{
    if (b == 0) return 0;
    if (b == -1) return Sub(0, a);
    return a / b;
}
// A texel coordinate in 12.20 fixed point from u/w (or v/w) and 1/w: the quotient by
// 1/w >> 9 counts quarter texels.
constexpr int32_t Anchor(int32_t uw, int32_t w)
{
    return Shl(Div(uw, w >> 9), 18);
}

// The two anchors of a point, u and v sharing the divisor 1/w >> 9. For a positive divisor the
// quotients are taken in double precision, which gives exactly the truncated integer quotient
// of two 32-bit values: when a / d is not a whole number it lies at least 1 / d from the
// nearest one, while the rounding error of the double quotient is below |a / d| * 2^-53 <=
// 2^-22 / d, so truncating the double never crosses a whole number (and a whole quotient is
// exact). The processor's double divider is several times faster than its 32-bit integer
// divider, and the result is bit for bit that of the integer division on every machine.
inline void Anchors(int32_t uw, int32_t vw, int32_t w, int32_t& u, int32_t& v)
{
    const int32_t d = w >> 9;
    if (d <= 0) {  // never passed by the set-up; the integer form with its guards
        u = Anchor(uw, w);
        v = Anchor(vw, w);
        return;
    }
    const double dd = static_cast<double>(d);
    u = Shl(static_cast<int32_t>(static_cast<double>(uw) / dd), 18);
    v = Shl(static_cast<int32_t>(static_cast<double>(vw) / dd), 18);
}

enum class Shade { Gouraud, Flat, Decal };
enum class Path { Opaque, Alpha, Generic };

// Every argument a filler may take; the members without some leave them 0.
struct Args {
    void* dst;
    const void* texels;
    int32_t umask, vmask, pitchShift;
    int32_t uw0, vw0, w0, uw1, vw1, w1;
    int32_t A, R, G, B, dA, dR, dG, dB;
    int32_t SR, SG, SB, dSR, dSG, dSB;
    void* zrow;
    uint32_t z;
    int32_t dz, zfunc, ztest, zwrite;
    int32_t count, srcFactor, dstFactor;
};

// A fetched texel: the word as stored and its channels widened to 8 bits.
struct Texel {
    uint32_t word, r, g, b, a;
};

// 32-bit texels 0xAARRGGBB at byte offset ((u >> 18) & (umask << 2)) | (row << pitch shift).
struct Texels32 {
    static constexpr bool kIs1555 = false;
    static Texel Fetch(const uint8_t* texels, uint32_t umask, uint32_t vmask, int32_t pitchShift, int32_t u, int32_t v)
    {
        const uint32_t off = (static_cast<uint32_t>(u >> 18) & (umask << 2)) |
                             ((static_cast<uint32_t>(v >> 20) & vmask) << pitchShift);
        uint32_t t;
        std::memcpy(&t, texels + off, 4);
        return Texel{t, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF, t >> 24};
    }
};

// 1-5-5-5 texels at byte offset ((u >> 19) & (umask * 2)) | (row << pitch shift); channels
// c5 << 3, alpha 255 where bit 15 is set, else 0.
struct Texels1555 {
    static constexpr bool kIs1555 = true;
    static Texel Fetch(const uint8_t* texels, uint32_t umask, uint32_t vmask, int32_t pitchShift, int32_t u, int32_t v)
    {
        const uint32_t off = (static_cast<uint32_t>(u >> 19) & (umask << 1)) |
                             ((static_cast<uint32_t>(v >> 20) & vmask) << pitchShift);
        uint16_t t;
        std::memcpy(&t, texels + off, 2);
        return Texel{t, (static_cast<uint32_t>(t) >> 7) & 0xF8, (static_cast<uint32_t>(t) >> 2) & 0xF8,
                     (static_cast<uint32_t>(t) & 0x1F) << 3, (t & 0x8000) ? 255u : 0u};
    }
};

// The colour of a pixel from its texel: channels r, g, b (0..255) and alpha a.
struct Colour {
    uint32_t r, g, b, a;
};

// A modulated channel with its specular sum added: the low 16 bits of the sum, taken as
// unsigned, above 255 give 255.
constexpr uint32_t Saturate(int32_t sum)
{
    const uint32_t low = static_cast<uint32_t>(sum) & 0xFFFF;
    return low > 255 ? 255 : low;
}

template <Shade S>
struct Shading;

// 16.16 colour and specular with per-pixel steps.
template <>
struct Shading<Shade::Gouraud> {
    int32_t A, R, G, B, SR, SG, SB;
    int32_t dA, dR, dG, dB, dSR, dSG, dSB;
    explicit Shading(const Args& a)
        : A(a.A), R(a.R), G(a.G), B(a.B), SR(a.SR), SG(a.SG), SB(a.SB), dA(a.dA), dR(a.dR), dG(a.dG), dB(a.dB),
          dSR(a.dSR), dSG(a.dSG), dSB(a.dSB)
    {
    }
    static uint32_t Channel(uint32_t t, int32_t c, int32_t s)
    {
        return Saturate(Add(Mul(static_cast<int32_t>(t), c >> 16) >> 8, s >> 16));
    }
    Colour Of(const Texel& t) const
    {
        return Colour{Channel(t.r, R, SR), Channel(t.g, G, SG), Channel(t.b, B, SB),
                      static_cast<uint32_t>(Mul(static_cast<int32_t>(t.a), A >> 16) >> 8)};
    }
    void Step8()
    {
        A = Add(A, Mul(8, dA));
        R = Add(R, Mul(8, dR));
        G = Add(G, Mul(8, dG));
        B = Add(B, Mul(8, dB));
        SR = Add(SR, Mul(8, dSR));
        SG = Add(SG, Mul(8, dSG));
        SB = Add(SB, Mul(8, dSB));
    }
    void Step()
    {
        A = Add(A, dA);
        R = Add(R, dR);
        G = Add(G, dG);
        B = Add(B, dB);
        SR = Add(SR, dSR);
        SG = Add(SG, dSG);
        SB = Add(SB, dSB);
    }
};

// Constant colour and specular: the low 16 bits of each argument.
template <>
struct Shading<Shade::Flat> {
    uint32_t A, R, G, B, SR, SG, SB;
    explicit Shading(const Args& a)
        : A(a.A & 0xFFFF), R(a.R & 0xFFFF), G(a.G & 0xFFFF), B(a.B & 0xFFFF), SR(a.SR & 0xFFFF), SG(a.SG & 0xFFFF),
          SB(a.SB & 0xFFFF)
    {
    }
    static uint32_t Channel(uint32_t t, uint32_t c, uint32_t s)
    {
        return Saturate(static_cast<int32_t>(s + ((t * c) >> 8)));
    }
    Colour Of(const Texel& t) const
    {
        return Colour{Channel(t.r, R, SR), Channel(t.g, G, SG), Channel(t.b, B, SB), (t.a * A) >> 8};
    }
    void Step() {}
};

// The texel's own colour and alpha.
template <>
struct Shading<Shade::Decal> {
    explicit Shading(const Args&) {}
    Colour Of(const Texel& t) const { return Colour{t.r, t.g, t.b, t.a}; }
    void Step() {}
};

// 16-bit 5-5-5 target. Opaque: 5-5-5 with bit 15 clear (decal 1-5-5-5: the texel word as it
// is). Alpha: a texel of alpha 0 leaves the pixel; others blend over c5 << 3, bit 15 clear.
// Generic: alpha-first operators on (a, r, g, b) and the pixel as c5 << 3 with alpha 0.
struct Target16 {
    using Word = uint16_t;
    static PexaBlendOperator Operator(int32_t factor) { return PexaGetBlendOperatorSwapped(factor); }
    template <class Tx, Shade S>
    static void Opaque(Word* d, const Texel& t, const Colour& c)
    {
        if constexpr (S == Shade::Decal && Tx::kIs1555)
            *d = static_cast<Word>(t.word);
        else
            *d = static_cast<Word>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    }
    static void Alpha(Word* d, const Texel& t, const Colour& c)
    {
        if (t.a == 0) return;
        const uint32_t old = *d;
        const uint32_t r = PexaBlendChannel(c.r, ((old >> 10) & 0x1F) << 3, c.a) >> 3;
        const uint32_t g = PexaBlendChannel(c.g, ((old >> 5) & 0x1F) << 3, c.a) >> 3;
        const uint32_t b = PexaBlendChannel(c.b, (old & 0x1F) << 3, c.a) >> 3;
        *d = static_cast<Word>((r << 10) | (g << 5) | b);
    }
    static void Generic(Word* d, const Colour& c, PexaBlendOperator opS, PexaBlendOperator opD)
    {
        uint8_t s[4] = {static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                        static_cast<uint8_t>(c.b)};
        uint8_t v[4];
        PexaSpanOperandFrom555(*d, false, v);
        PexaBlendPixel(opS, opD, s, v, kPexaChannelMaskAll);
        *d = PexaSpanResultTo555(v);
    }
};

// 32-bit 0xAARRGGBB target. Opaque: r << 16 | g << 8 | b, alpha 0 (decal 32-bit texels: the
// texel word whole). Alpha: every pixel blends over the target's channels, alpha 0. Generic:
// the operators that take alpha from a pixel's last byte in memory, on the bytes of the source
// colour a << 24 | r << 16 | g << 8 | b and of the target word as they lie in memory, each
// result byte stored into its own byte of the pixel.
struct Target32 {
    using Word = uint32_t;
    static PexaBlendOperator Operator(int32_t factor) { return PexaGetBlendOperator(factor); }
    template <class Tx, Shade S>
    static void Opaque(Word* d, const Texel& t, const Colour& c)
    {
        if constexpr (S == Shade::Decal && !Tx::kIs1555)
            *d = t.word;
        else
            *d = (c.r << 16) | (c.g << 8) | c.b;
    }
    static void Alpha(Word* d, const Texel&, const Colour& c)
    {
        const uint32_t old = *d;
        *d = (PexaBlendChannel(c.r, (old >> 16) & 0xFF, c.a) << 16) |
             (PexaBlendChannel(c.g, (old >> 8) & 0xFF, c.a) << 8) | PexaBlendChannel(c.b, old & 0xFF, c.a);
    }
    static void Generic(Word* d, const Colour& c, PexaBlendOperator opS, PexaBlendOperator opD)
    {
        static_assert(std::endian::native == std::endian::little, "target words are read as bytes B, G, R, A");
        uint8_t s[4] = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r),
                        static_cast<uint8_t>(c.a)};
        uint8_t v[4];
        std::memcpy(v, d, 4);
        PexaBlendPixel(opS, opD, s, v, kPexaChannelMaskAll);
        std::memcpy(d, v, 4);
    }
};

#if defined(__SSE2__)
// Eight pixels of a 16-bit target side by side in 16-bit lanes, for the sprites' common cases:
// decal or flat colour (with every flat value inside 0..255) under (1, 0) or (6, 7). Every
// product and sum fits a lane: t * C <= 255 * 255, the specular sum stays below 511 before its
// clamp, c * a + d * (255 - a) <= 255 * 255, and ((x >> 8) >> 3) is x >> 11; so the lanes give
// exactly the pixels of the scalar form.
struct FlatLanes {
    __m128i a, r, g, b, sr, sg, sb;
};

template <class Tx, Shade S, bool Blend>
inline void Block16(uint16_t* d, const void* words, const FlatLanes& f)
{
    __m128i r, g, b, ta;
    __m128i raw = _mm_setzero_si128();
    if constexpr (Tx::kIs1555) {
        raw = _mm_load_si128(static_cast<const __m128i*>(words));
        const __m128i f8 = _mm_set1_epi16(0xF8);
        r = _mm_and_si128(_mm_srli_epi16(raw, 7), f8);
        g = _mm_and_si128(_mm_srli_epi16(raw, 2), f8);
        b = _mm_slli_epi16(_mm_and_si128(raw, _mm_set1_epi16(0x1F)), 3);
        ta = _mm_srli_epi16(_mm_srai_epi16(raw, 15), 8);  // 255 where bit 15 is set
    } else {
        const __m128i t0 = _mm_load_si128(static_cast<const __m128i*>(words));
        const __m128i t1 = _mm_load_si128(static_cast<const __m128i*>(words) + 1);
        const __m128i m8 = _mm_set1_epi32(0xFF);
        auto channel = [&](int shift) {
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, shift), m8),
                                   _mm_and_si128(_mm_srli_epi32(t1, shift), m8));
        };
        r = channel(16);
        g = channel(8);
        b = channel(0);
        ta = _mm_packs_epi32(_mm_srli_epi32(t0, 24), _mm_srli_epi32(t1, 24));
    }
    __m128i a = ta;
    if constexpr (S == Shade::Flat) {
        const __m128i c255 = _mm_set1_epi16(255);
        auto modulate = [&](__m128i t, __m128i c, __m128i sp) {
            return _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(t, c), 8), sp), c255);
        };
        r = modulate(r, f.r, f.sr);
        g = modulate(g, f.g, f.sg);
        b = modulate(b, f.b, f.sb);
        a = _mm_srli_epi16(_mm_mullo_epi16(ta, f.a), 8);
    }
    if constexpr (!Blend) {
        __m128i px;
        if constexpr (S == Shade::Decal && Tx::kIs1555)
            px = raw;  // the texel word as it is
        else
            px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 10), _mm_slli_epi16(_mm_srli_epi16(g, 3), 5)),
                              _mm_srli_epi16(b, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
    } else {
        const __m128i clear = _mm_cmpeq_epi16(ta, _mm_setzero_si128());
        if (_mm_movemask_epi8(clear) == 0xFFFF) return;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i m5 = _mm_set1_epi16(0x1F);
        const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
        auto mix = [&](__m128i c, int shift) {
            const __m128i dc = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(old, shift), m5), 3);
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(dc, ia)), 11);
        };
        const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mix(r, 10), 10), _mm_slli_epi16(mix(g, 5), 5)), mix(b, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, px)));
    }
}
#endif

// One pixel after another: the depth gate, then the pixel path, then every value steps on.
template <class Tgt, class Tx, Shade S, bool Z, Path P>
struct Pixels {
    using Word = typename Tgt::Word;
    Word* d;
    uint16_t* zp;
    uint32_t z;
    uint32_t dz;
    int32_t zfunc, ztest, zwrite;
    const uint8_t* texels;
    uint32_t umask, vmask;
    int32_t pitchShift;
    Shading<S> shading;
    PexaBlendOperator opS = nullptr, opD = nullptr;
    // Whether blocks of eight go through Block16: 16-bit targets without depth under (1, 0) or
    // (6, 7), with (flat) every colour value inside 0..255; a gouraud block goes through it when
    // every value's integer part stays inside 0..255 over its eight pixels.
    static constexpr bool kLanes = std::is_same_v<Tgt, Target16> && !Z && P != Path::Generic;
    bool lanes = false;
#if defined(__SSE2__)
    FlatLanes flat{};
#endif

    explicit Pixels(const Args& a)
        : d(static_cast<Word*>(a.dst)), zp(static_cast<uint16_t*>(a.zrow)), z(a.z), dz(static_cast<uint32_t>(a.dz)),
          zfunc(a.zfunc), ztest(a.ztest), zwrite(a.zwrite), texels(static_cast<const uint8_t*>(a.texels)),
          umask(static_cast<uint32_t>(a.umask)), vmask(static_cast<uint32_t>(a.vmask)), pitchShift(a.pitchShift),
          shading(a)
    {
        if constexpr (P == Path::Generic) {
            opS = Tgt::Operator(a.srcFactor);
            opD = Tgt::Operator(a.dstFactor);
        }
#if defined(__SSE2__)
        if constexpr (kLanes) {
            if constexpr (S == Shade::Flat) {
                const Shading<S>& c = shading;
                lanes = c.A <= 255 && c.R <= 255 && c.G <= 255 && c.B <= 255 && c.SR <= 255 && c.SG <= 255 && c.SB <= 255;
                auto lane = [](uint32_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); };
                flat = FlatLanes{lane(c.A), lane(c.R), lane(c.G), lane(c.B), lane(c.SR), lane(c.SG), lane(c.SB)};
            } else {
                lanes = true;
            }
            if constexpr (S == Shade::Gouraud) lanes = true;
        }
#endif
    }

    void operator()(int32_t u, int32_t v)
    {
        bool pass = true;
        if constexpr (Z) {
            const uint32_t key = z >> 16;
            if constexpr (P == Path::Generic) {
                pass = PexaZTestAndWrite(zp, key, zfunc, ztest, zwrite);
            } else {
                // Less, test on: the opaque path runs only with z write on; the alpha path
                // writes the word before the texel is looked at.
                pass = key < *zp;
                if (pass && (P == Path::Opaque || zwrite == 1)) *zp = static_cast<uint16_t>(key);
            }
        }
        if (pass) {
            const Texel t = Tx::Fetch(texels, umask, vmask, pitchShift, u, v);
            const Colour c = shading.Of(t);
            if constexpr (P == Path::Opaque)
                Tgt::template Opaque<Tx, S>(d, t, c);
            else if constexpr (P == Path::Alpha)
                Tgt::Alpha(d, t, c);
            else
                Tgt::Generic(d, c, opS, opD);
        }
        ++d;
        if constexpr (Z) {
            ++zp;
            z += dz;
        }
        shading.Step();
    }

#if defined(__SSE2__)
    // The integer parts of the gouraud values over the next eight pixels as lanes, when they
    // all lie inside 0..255 (the values then run linearly, without wrapping, between the first
    // pixel and the eighth).
    bool GouraudLanes(FlatLanes& out) const
    {
        auto lane = [](int32_t c, int32_t dc, __m128i& v) {
            const int64_t first = c, last = int64_t(c) + 7 * int64_t(dc);
            if (first < 0 || last < 0 || first >= (256 << 16) || last >= (256 << 16)) return false;
            const __m128i lo = _mm_set_epi32(c + 3 * dc, c + 2 * dc, c + dc, c);
            const __m128i hi = _mm_add_epi32(lo, _mm_set1_epi32(4 * dc));
            v = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
            return true;
        };
        const Shading<S>& c = shading;
        return lane(c.A, c.dA, out.a) && lane(c.R, c.dR, out.r) && lane(c.G, c.dG, out.g) && lane(c.B, c.dB, out.b) &&
               lane(c.SR, c.dSR, out.sr) && lane(c.SG, c.dSG, out.sg) && lane(c.SB, c.dSB, out.sb);
    }
#endif

    // Eight pixels at u + k * du, v + k * dv.
    void Block(int32_t u, int32_t du, int32_t v, int32_t dv)
    {
#if defined(__SSE2__)
        if constexpr (kLanes) {
            if constexpr (S == Shade::Gouraud) {
                if (!GouraudLanes(flat)) {
                    for (int32_t k = 0; k < 8; ++k) (*this)(Add(u, Mul(k, du)), Add(v, Mul(k, dv)));
                    return;
                }
            }
            if (lanes) {
                alignas(16) typename std::conditional_t<Tx::kIs1555, uint16_t, uint32_t> t[8];
                for (int32_t k = 0; k < 8; ++k)
                    t[k] = static_cast<std::remove_reference_t<decltype(t[0])>>(
                        Tx::Fetch(texels, umask, vmask, pitchShift, Add(u, Mul(k, du)), Add(v, Mul(k, dv))).word);
                Block16<Tx, S == Shade::Gouraud ? Shade::Flat : S, P == Path::Alpha>(reinterpret_cast<uint16_t*>(d), t,
                                                                                         flat);
                d += 8;
                if constexpr (S == Shade::Gouraud) shading.Step8();
                return;
            }
        }
#endif
        for (int32_t k = 0; k < 8; ++k) (*this)(Add(u, Mul(k, du)), Add(v, Mul(k, dv)));
    }
};

// The perspective walk: blocks of eight pixels between exact divisions, then the remainder.
// The division at the end of the next block is started before the pixels of the current one
// are drawn (it depends only on the running u/w, v/w and 1/w), so that the divider works while
// the pixels are drawn.
template <class Op>
inline void Walk(const Args& a, Op& op)
{
    const int32_t count = a.count;
    const int32_t su8 = Shl(Div(Sub(a.uw1, a.uw0), count), 3);
    const int32_t sv8 = Shl(Div(Sub(a.vw1, a.vw0), count), 3);
    const int32_t sw8 = Shl(Div(Sub(a.w1, a.w0), count), 3);
    int32_t uw = a.uw0, vw = a.vw0, w = a.w0;
    int32_t u, v;
    Anchors(uw, vw, w, u, v);
    int32_t blocks = count >> 3;
    int32_t un = 0, vn = 0;
    if (blocks > 0) {
        uw = Add(uw, su8);
        vw = Add(vw, sv8);
        w = Add(w, sw8);
        Anchors(uw, vw, w, un, vn);
    }
    for (; blocks > 0; --blocks) {
        const int32_t du = Sub(un, u) >> 3, dv = Sub(vn, v) >> 3;
        int32_t uNext = 0, vNext = 0;
        if (blocks > 1) {
            uw = Add(uw, su8);
            vw = Add(vw, sv8);
            w = Add(w, sw8);
            Anchors(uw, vw, w, uNext, vNext);
        }
        op.Block(u, du, v, dv);
        u = un;
        v = vn;
        un = uNext;
        vn = vNext;
    }
    const int32_t r = count & 7;
    if (r == 0) return;
    const int32_t wE = Add(w, Mul(r, sw8 >> 3));
    int32_t uE, vE;
    Anchors(Add(uw, Mul(r, su8 >> 3)), Add(vw, Mul(r, sv8 >> 3)), wE, uE, vE);
    const int32_t du = Div(Sub(uE, u), r), dv = Div(Sub(vE, v), r);
    for (int32_t k = 0; k < r; ++k) op(Add(u, Mul(k, du)), Add(v, Mul(k, dv)));
}

template <class Tgt, class Tx, Shade S, bool Z, Path P>
void RunPath(const Args& a)
{
    Pixels<Tgt, Tx, S, Z, P> op(a);
    Walk(a, op);
}

// Chooses the path once per call. Without depth the pair alone decides; with depth the (1, 0)
// and (6, 7) paths need zfunc 2 (less) and ztest 1, (1, 0) also zwrite 1, and everything else
// runs the generic path behind the full depth test.
template <class Tgt, class Tx, Shade S, bool Z>
void Run(const Args& a)
{
    if (a.count <= 0) return;
    const bool opaquePair = a.srcFactor == kPexaBlendOne && a.dstFactor == kPexaBlendZero;
    const bool alphaPair = a.srcFactor == kPexaBlendSourceAlpha && a.dstFactor == kPexaBlendInvSourceAlpha;
    const bool lessTest = !Z || (a.zfunc == kPexaZLess && a.ztest == 1);
    if (lessTest && opaquePair && (!Z || a.zwrite == 1))
        RunPath<Tgt, Tx, S, Z, Path::Opaque>(a);
    else if (lessTest && alphaPair)
        RunPath<Tgt, Tx, S, Z, Path::Alpha>(a);
    else
        RunPath<Tgt, Tx, S, Z, Path::Generic>(a);
}

}  // namespace PexaTexSpanCore
