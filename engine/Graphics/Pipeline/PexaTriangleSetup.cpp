/*
 * Turns one screen triangle into horizontal spans and picks the pixel routine that fills each.
 * Draw passes a FillSink to Walk, which sorts the vertices, converts their values to fixed point
 * and steps a long edge (top to bottom) against a short edge (top to middle, then middle to
 * bottom). For each row EmitRow packs the left values and per-pixel steps into a span and gives it
 * to the sink, whose FillRow chooses by format, depth use, shading, blending and texture. Nothing
 * here clips, so the vertices must already be mapped inside the target buffer.
 */
#include "engine/Graphics/Pipeline/PexaTriangleSetup.h"

#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Graphics/Renderers/PexaSpanFlat.h"
#include "engine/Graphics/Renderers/PexaSpanGouraud.h"
#include "engine/Graphics/Renderers/PexaTexSpan16.h"
#include "engine/Graphics/Renderers/PexaTexSpan32.h"

#include <utility>

namespace {

// The scales set what fits in 32 bits: a depth of 1.0 becomes 0x80000000 and needs the unsigned
// word, u/w and v/w must stay below 256 in magnitude, and 1/w below 2.
constexpr double kDepthScale = 2147483648.0;  // 2^31
constexpr double kTexScale = 8388608.0;       // 2^23
constexpr double kOneOverWScale = 1073741824.0;  // 2^30

// The values a vertex gives its edges.
struct VertexValues {
    // Alpha, red, green, blue, then specular red, green, blue, in 16.16; all zero unless the
    // context asks for gouraud.
    int32_t c[7];
    uint32_t z;
    int32_t uw, vw, ww;
};

// One side of the triangle, from a start vertex down to an end vertex.
struct Edge {
    // Half-open row range: last is the first row the edge no longer covers, so an edge with first
    // equal to last covers none.
    int16_t first = 0, last = 0;
    float x = 0.0f, dx = 0.0f;
    int32_t c[7] = {}, dc[7] = {};
    uint32_t z = 0;
    int32_t dz = 0;
    int32_t uw = 0, vw = 0, ww = 0;
    int32_t duw = 0, dvw = 0, dww = 0;

    // Integer values step as 32-bit words (wrapping, as the fillers' own arithmetic does).
    static void Add(int32_t& v, int32_t d) { v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d)); }

    // Moves every value down one row. Both edges must step once per row, drawn or not, or their
    // values no longer belong to the row being emitted.
    void Step()
    {
        x += dx;
        for (int i = 0; i < 7; ++i)
            Add(c[i], dc[i]);
        // The signed step is added modulo 2^32, so falling depth works on the unsigned word:
        // 0x40000000 with a step of -0x10000000 gives 0x30000000.
        z += static_cast<uint32_t>(dz);
        Add(uw, duw);
        Add(vw, dvw);
        Add(ww, dww);
    }
};

// Truncates towards zero, so 7.9 is row 7, and keeps the low 16 bits. A y that is not a number
// becomes 0x80000000 in Truncate and therefore row 0.
int16_t RowOf(float y)
{
    return static_cast<int16_t>(PexaTriangleSetup::Truncate(y));
}

// Converts a vertex once, so that the two edges that start or end at it use identical integers.
void ValuesOf(const PexaRasterContext& context, const PexaScreenVertex& v, VertexValues& out)
{
    for (int32_t& c : out.c)
        c = 0;
    // Flat primitives leave the colours at zero, because FillRow takes their colour from the
    // context instead.
    if (context.gouraud) {
        out.c[0] = PexaTriangleSetup::Channel(v.alpha) << 16;
        // The textured fillers take specular as separate channels. The untextured ones have no
        // specular arguments, so it has to be added into the colour here.
        if (context.textured) {
            out.c[1] = PexaTriangleSetup::Channel(v.red) << 16;
            out.c[2] = PexaTriangleSetup::Channel(v.green) << 16;
            out.c[3] = PexaTriangleSetup::Channel(v.blue) << 16;
            out.c[4] = PexaTriangleSetup::Channel(v.specRed) << 16;
            out.c[5] = PexaTriangleSetup::Channel(v.specGreen) << 16;
            out.c[6] = PexaTriangleSetup::Channel(v.specBlue) << 16;
        } else {
            out.c[1] = PexaTriangleSetup::ChannelWithSpecular(v.red, v.specRed) << 16;
            out.c[2] = PexaTriangleSetup::ChannelWithSpecular(v.green, v.specGreen) << 16;
            out.c[3] = PexaTriangleSetup::ChannelWithSpecular(v.blue, v.specBlue) << 16;
        }
    }
    // A depth of 1.0 scales to 2^31, just outside the signed range; Truncate answers 0x80000000,
    // which read as unsigned is exactly 2^31. A depth of 0.5 gives 0x40000000.
    out.z = static_cast<uint32_t>(PexaTriangleSetup::Truncate(static_cast<double>(v.z) * kDepthScale));
    out.uw = PexaTriangleSetup::Truncate(static_cast<double>(v.u) * kTexScale);
    out.vw = PexaTriangleSetup::Truncate(static_cast<double>(v.v) * kTexScale);
    out.ww = PexaTriangleSetup::Truncate(static_cast<double>(v.oneOverW) * kOneOverWScale);
}

// A depth difference as a fixed-point step. A full unit (2^31) does not fit the signed 32-bit
// conversion; it is carried wider, so that the step adds up modulo 2^32 to the right depth.
int32_t DepthStep(float difference, int32_t rows)
{
    // For a difference of 1.0 over 4 rows, v is 2^31 and the step 0x20000000, and four steps add
    // up to 0x80000000. Values beyond 2^32 in magnitude, or not a number, fall back to INT32_MIN
    // before the division.
    const double v = static_cast<double>(difference) * kDepthScale;
    int64_t d;
    if (v >= -4294967296.0 && v <= 4294967296.0)
        d = static_cast<int64_t>(v);
    else
        d = INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(d / rows)));
}

// Sets e to p's values and to the per-row steps that lead to q. p has to be the upper vertex,
// since the edge is only ever stepped downwards.
void BuildEdge(const PexaScreenVertex& p, const VertexValues& pv, const PexaScreenVertex& q, const VertexValues& qv,
               Edge& e)
{
    e.first = RowOf(p.y);
    e.last = RowOf(q.y);
    e.x = p.x;
    for (int i = 0; i < 7; ++i)
        e.c[i] = pv.c[i];
    e.z = pv.z;
    e.uw = pv.uw;
    e.vw = pv.vw;
    e.ww = pv.ww;
    // Steps are divided by the number of whole rows crossed, not by the exact height: y from 2.9
    // to 6.1 covers rows 2 to 5 and divides by 4. The start values are likewise not adjusted for
    // the fraction of y.
    const int32_t rows = static_cast<int32_t>(e.last) - static_cast<int32_t>(e.first);
    // Both vertices on one row: the edge covers nothing, and the zero steps avoid a division by
    // zero below.
    if (rows == 0) {
        e.dx = 0.0f;
        for (int32_t& d : e.dc)
            d = 0;
        e.dz = e.duw = e.dvw = e.dww = 0;
        return;
    }
    e.dx = (q.x - p.x) / static_cast<float>(rows);
    for (int i = 0; i < 7; ++i)
        e.dc[i] = (qv.c[i] - pv.c[i]) / rows;
    e.dz = DepthStep(q.z - p.z, rows);
    // Texture values are subtracted as floats and then scaled, unlike the colours above, which
    // subtract the integers already converted.
    e.duw = PexaTriangleSetup::Truncate(static_cast<double>(q.u - p.u) * kTexScale) / rows;
    e.dvw = PexaTriangleSetup::Truncate(static_cast<double>(q.v - p.v) * kTexScale) / rows;
    e.dww = PexaTriangleSetup::Truncate(static_cast<double>(q.oneOverW - p.oneOverW) * kOneOverWScale) / rows;
}

// Takes 64-bit ends so that unsigned depths subtract with the right sign: from 0x40000000 to
// 0x20000000 over 16 pixels the step is -33554432. A 32-bit unsigned subtraction would wrap to a
// large positive number before the division.
int32_t PerPixel(int64_t left, int64_t right, int32_t count)
{
    return count == 0 ? 0 : static_cast<int32_t>((right - left) / count);
}

void EmitRow(const PexaRasterContext& context, const Edge& left, const Edge& right, int32_t row, uint8_t* rowPtr,
             uint8_t* zrowPtr, PexaTriangleSetup::RowSink& sink)
{
    // Written as a negated comparison so that a row whose x is not a number is dropped along with
    // empty and crossed rows.
    if (!(right.x > left.x))
        return;
    PexaSpanRow span;
    span.row = row;
    // Edges at 3.7 and 8.2 give xl 3 and xr 8, five pixels from 3 to 7. Edges at 10.2 and 10.8
    // give a count of 0, and that row still goes to the sink.
    span.xl = PexaTriangleSetup::Truncate(left.x);
    span.xr = PexaTriangleSetup::Truncate(right.x);
    const int32_t count = span.xr - span.xl;
    const int32_t bytesPerPixel = context.format == 1 ? 4 : 2;
    span.dst = rowPtr ? rowPtr + static_cast<ptrdiff_t>(span.xl) * bytesPerPixel : nullptr;
    span.zrow = zrowPtr ? zrowPtr + static_cast<ptrdiff_t>(span.xl) * 2 : nullptr;
    for (int i = 0; i < 7; ++i) {
        span.c[i] = left.c[i];
        span.dc[i] = PerPixel(left.c[i], right.c[i], count);
    }
    span.z = left.z;
    span.dz = PerPixel(left.z, right.z, count);
    span.uw = left.uw;
    span.vw = left.vw;
    span.ww = left.ww;
    // The right-hand texture values go along whole instead of as per-pixel steps, because u/w, v/w
    // and 1/w need a division to give texture coordinates.
    span.uwRight = right.uw;
    span.vwRight = right.vw;
    span.wwRight = right.ww;
    sink.Row(context, span);
}

class FillSink : public PexaTriangleSetup::RowSink {
public:
    void Row(const PexaRasterContext& context, const PexaSpanRow& row) override
    {
        PexaTriangleSetup::FillRow(context, row);
    }
};

}  // namespace

// The memory fill takes at most 32767 bytes a call; longer runs are filled in whole-word pieces.
void PexaTriangleSetup::FillBytes(uint8_t* dst, uint32_t pattern, int32_t byteCount)
{
    constexpr int32_t kPiece = 32764;  // a multiple of 4: the pattern stays in phase
    // 10000 pixels of 4 bytes are 40000 bytes: one piece of 32764, then 7236 in the call after the
    // loop.
    while (byteCount > kPiece) {
        PexaPixelFillSpan(dst, pattern, kPiece);
        dst += kPiece;
        byteCount -= kPiece;
    }
    PexaPixelFillSpan(dst, pattern, byteCount);
}

PexaTriangleSetup::RowSink::~RowSink() = default;

// The range test comes first because converting an out-of-range double to an integer is undefined
// in C++. Its negated form also catches values that are not numbers.
int32_t PexaTriangleSetup::Truncate(double value)
{
    if (!(value >= -2147483648.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// 0.5 gives 127 and 1.2 gives 306, hence 255. -0.1 gives -25, which as an unsigned 16-bit number
// is 65511 and so also ends as 255.
int32_t PexaTriangleSetup::Channel(float value)
{
    const uint16_t c = static_cast<uint16_t>(Truncate(value * 255.0f));
    return c >= 256 ? 255 : c;
}

// Adds before truncating and limiting: 0.5 with a specular of 0.75 is 318.75, so 318 and then 255.
int32_t PexaTriangleSetup::ChannelWithSpecular(float value, float specular)
{
    const uint16_t c = static_cast<uint16_t>(Truncate(value * 255.0f + specular * 255.0f));
    return c >= 256 ? 255 : c;
}

// Keeps the top five bits of each colour channel. 0xFF8040C0 gives 0x8000 + 0x4000 + 0x0100 +
// 0x0018 = 0xC118, returned as 0xC118C118.
uint32_t PexaTriangleSetup::FillPattern(uint32_t colour)
{
    const uint32_t p = ((colour >> 24) >= 128 ? 0x8000u : 0u) | (((colour >> 19) & 0x1F) << 10) |
                       (((colour >> 11) & 0x1F) << 5) | ((colour >> 3) & 0x1F);
    return p | (p << 16);
}

void PexaTriangleSetup::Walk(const PexaRasterContext& context, const PexaScreenVertex& a, const PexaScreenVertex& b,
                             const PexaScreenVertex& c, RowSink& sink)
{
    const PexaScreenVertex* top = &a;
    const PexaScreenVertex* middle = &b;
    const PexaScreenVertex* bottom = &c;
    // Three compare-and-swap steps order the vertices by y; vertices of equal height are not
    // swapped with each other by a direct comparison. Heights 5, 2, 3 become 2, 5, 3 after the
    // first step and 2, 3, 5 after the last.
    if (middle->y < top->y) std::swap(top, middle);
    if (bottom->y < top->y) std::swap(top, bottom);
    if (!(bottom->y >= middle->y)) std::swap(middle, bottom);

    VertexValues tv, mv, bv;
    ValuesOf(context, *top, tv);
    ValuesOf(context, *middle, mv);
    ValuesOf(context, *bottom, bv);

    Edge longEdge, shortEdge;
    BuildEdge(*top, tv, *bottom, bv, longEdge);
    BuildEdge(*top, tv, *middle, mv, shortEdge);

    // Finds the long edge's x at the middle vertex's height to tell which side it is on. With top
    // (10,0), middle (4,5) and bottom (12,10), dx is 0.2 and sideX is 11; 11 >= 4 puts the long
    // edge on the right. When top and middle round to the same column, the bottom vertex's x
    // decides instead.
    float sideX;
    if (static_cast<int16_t>(Truncate(top->x + 0.5f)) == static_cast<int16_t>(Truncate(middle->x + 0.5f)))
        sideX = bottom->x;
    else
        sideX = top->x + (middle->y - top->y) * longEdge.dx;
    const bool longIsRight = sideX >= middle->x;

    int32_t row = longEdge.first;
    // A missing buffer keeps its pointer null for the whole walk, so the sink still receives rows
    // and columns.
    uint8_t* rowPtr = context.pixels ? context.pixels + static_cast<ptrdiff_t>(context.pitch) * row : nullptr;
    uint8_t* zrowPtr =
        context.zUsed && context.zbuffer ? context.zbuffer + static_cast<ptrdiff_t>(context.zpitch) * row : nullptr;
    auto advance = [&]() {
        if (rowPtr) rowPtr += context.pitch;
        if (zrowPtr) zrowPtr += context.zpitch;
        longEdge.Step();
        shortEdge.Step();
    };

    const int32_t middleRow = RowOf(middle->y);
    // With heights 1.5, 4.2 and 6.9 this loop emits rows 1 to 3 and the second one rows 4 and 5. A
    // flat top, with top and middle on one row, skips it altogether.
    for (; row < middleRow; ++row) {
        EmitRow(context, longIsRight ? shortEdge : longEdge, longIsRight ? longEdge : shortEdge, row, rowPtr, zrowPtr,
                sink);
        advance();
    }
    // Only the short edge is rebuilt, starting from the middle vertex's own values. The long edge
    // has already been stepped to this row and must carry on as it is; its side does not change
    // either.
    BuildEdge(*middle, mv, *bottom, bv, shortEdge);
    const int32_t bottomRow = RowOf(bottom->y);
    for (; row < bottomRow; ++row) {
        EmitRow(context, longIsRight ? shortEdge : longEdge, longIsRight ? longEdge : shortEdge, row, rowPtr, zrowPtr,
                sink);
        advance();
    }
}

void PexaTriangleSetup::Draw(const PexaRasterContext& context, const PexaScreenVertex& a, const PexaScreenVertex& b,
                             const PexaScreenVertex& c)
{
    // Walk itself does not check the format, and EmitRow counts 2 bytes per pixel for everything
    // but 1, so other formats have to stop here.
    if (context.format != 0 && context.format != 1)
        return;
    FillSink sink;
    Walk(context, a, b, c, sink);
}

void PexaTriangleSetup::FillRow(const PexaRasterContext& ctx, const PexaSpanRow& r)
{
    const int32_t count = r.xr - r.xl;
    const int32_t sf = ctx.srcFactor, df = ctx.dstFactor;
    // Only the untextured branches use this shortcut to fillers without blend factors; the
    // textured fillers receive sf and df in every case.
    const bool opaque = sf == 1 && df == 0;
    void* dst = r.dst;
    void* zrow = r.zrow;
    const int32_t A = r.c[0], R = r.c[1], G = r.c[2], B = r.c[3];
    const int32_t dA = r.dc[0], dR = r.dc[1], dG = r.dc[2], dB = r.dc[3];

    if (!ctx.textured) {
        const uint32_t colour = ctx.flatColour;
        const uint32_t n = static_cast<uint32_t>(count);
        if (ctx.format == 1) {
            if (ctx.zUsed) {
                if (ctx.gouraud) {
                    if (opaque)
                        PexaSpanGouraudZ32(dst, R, G, B, dR, dG, dB, zrow, r.z, r.dz, ctx.zfunc, ctx.ztest, ctx.zwrite, n);
                    else
                        PexaSpanGouraudZBlend32(dst, A, R, G, B, dA, dR, dG, dB, zrow, r.z, r.dz, ctx.zfunc, ctx.ztest,
                                                ctx.zwrite, n, sf, df);
                } else if (opaque) {
                    // The flat depth fillers take the count before the z function, the gouraud
                    // ones after the z write flag. All are integers, so a mix-up would compile
                    // silently.
                    PexaSpanFlatZ32(dst, colour, zrow, r.z, r.dz, n, ctx.zfunc, ctx.ztest, ctx.zwrite);
                } else {
                    PexaSpanFlatZBlend32(dst, colour, zrow, r.z, r.dz, n, ctx.zfunc, ctx.ztest, ctx.zwrite, sf, df);
                }
            } else if (ctx.gouraud) {
                if (opaque)
                    PexaSpanGouraud32(dst, R, G, B, dR, dG, dB, n);
                else
                    PexaSpanGouraudBlend32(dst, A, R, G, B, dA, dR, dG, dB, n, sf, df);
            } else if (opaque) {
                FillBytes(r.dst, colour, count * 4);
            } else {
                PexaSpanFlatBlend32(dst, colour, n, sf, df);
            }
        } else if (ctx.format == 0) {
            if (ctx.zUsed) {
                if (ctx.gouraud) {
                    if (opaque)
                        PexaSpanGouraudZ16(dst, R, G, B, dR, dG, dB, zrow, r.z, r.dz, ctx.zfunc, ctx.ztest, ctx.zwrite, n);
                    else
                        PexaSpanGouraudZBlend16(dst, A, R, G, B, dA, dR, dG, dB, zrow, r.z, r.dz, ctx.zfunc, ctx.ztest,
                                                ctx.zwrite, n, sf, df);
                } else if (opaque) {
                    PexaSpanFlatZ16(dst, colour, zrow, r.z, r.dz, n, ctx.zfunc, ctx.ztest, ctx.zwrite);
                } else {
                    PexaSpanFlatZBlend16(dst, colour, zrow, r.z, r.dz, n, ctx.zfunc, ctx.ztest, ctx.zwrite, sf, df);
                }
            } else if (ctx.gouraud) {
                if (opaque)
                    PexaSpanGouraud16(dst, R, G, B, dR, dG, dB, n);
                else
                    PexaSpanGouraudBlend16(dst, A, R, G, B, dA, dR, dG, dB, n, sf, df);
            } else if (opaque) {
                // The pattern holds the 16-bit pixel twice, so an odd count works too: 3 pixels
                // are 6 bytes, one whole pattern and half of the next.
                FillBytes(r.dst, ctx.fillPattern, count * 2);
            } else {
                PexaSpanFlatBlend16(dst, colour, n, sf, df);
            }
        }
        return;
    }

    const void* tx = ctx.texels;
    const int32_t um = ctx.umask, vm = ctx.vmask, ps = ctx.pitchShift;
    const int32_t u0 = r.uw, v0 = r.vw, w0 = r.ww, u1 = r.uwRight, v1 = r.vwRight, w1 = r.wwRight;
    // Per-pixel colour and specular serve the gouraud fillers; the flat fillers use the context's
    // values read below.
    const int32_t SR = r.c[4], SG = r.c[5], SB = r.c[6], dSR = r.dc[4], dSG = r.dc[5], dSB = r.dc[6];
    const int32_t fA = ctx.flatA, fR = ctx.flatR, fG = ctx.flatG, fB = ctx.flatB;
    const int32_t fSR = ctx.flatSR, fSG = ctx.flatSG, fSB = ctx.flatSB;
    const uint32_t z = r.z;
    const int32_t dz = r.dz, zf = ctx.zfunc, zt = ctx.ztest, zw = ctx.zwrite;

// One textured family: gouraud, flat white (decal) or flat, with or without depth.
#define PEXA_TEXTURED_FAMILY(T)                                                                                      \
    do {                                                                                                             \
        if (ctx.zUsed) {                                                                                             \
            if (ctx.gouraud)                                                                                         \
                PexaTexSpanGouraudZ##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, A, R, G, B, dA, dR, dG, dB, SR, \
                                       SG, SB, dSR, dSG, dSB, zrow, z, dz, zf, zt, zw, count, sf, df);               \
            else if (ctx.white)                                                                                      \
                PexaTexSpanDecalZ##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, zrow, z, dz, zf, zt, zw, count,   \
                                     sf, df);                                                                        \
            else                                                                                                     \
                PexaTexSpanFlatZ##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, fA, fR, fG, fB, fSR, fSG, fSB,     \
                                    zrow, z, dz, zf, zt, zw, count, sf, df);                                         \
        } else {                                                                                                     \
            if (ctx.gouraud)                                                                                         \
                PexaTexSpanGouraud##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, A, R, G, B, dA, dR, dG, dB, SR,  \
                                      SG, SB, dSR, dSG, dSB, count, sf, df);                                         \
            else if (ctx.white)                                                                                      \
                PexaTexSpanDecal##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, count, sf, df);                     \
            else                                                                                                     \
                PexaTexSpanFlat##T(dst, tx, um, vm, ps, u0, v0, w0, u1, v1, w1, fA, fR, fG, fB, fSR, fSG, fSB,      \
                                   count, sf, df);                                                                   \
        }                                                                                                            \
    } while (0)

    // The suffix names the target's pixel size first and the texel's second, so a 32-bit target
    // with 1555 texels uses 32x16. Inside the family gouraud is tested before white, so white
    // matters only to flat primitives.
    if (ctx.format == 0) {
        if (ctx.texels1555)
            PEXA_TEXTURED_FAMILY(16x16);
        else
            PEXA_TEXTURED_FAMILY(16x32);
    } else if (ctx.format == 1) {
        if (ctx.texels1555)
            PEXA_TEXTURED_FAMILY(32x16);
        else
            PEXA_TEXTURED_FAMILY(32x32);
    }
#undef PEXA_TEXTURED_FAMILY
}
