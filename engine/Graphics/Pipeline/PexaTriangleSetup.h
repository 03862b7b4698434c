// The software renderer's triangle set-up: sorts a triangle's three (pixel-mapped) vertices by
// height, steps its two sides one pixel row at a time and fills every covered row with one span
// filler call. Rows int(top.Y) <= row < int(bottom.Y) and pixels int(left x) <= x < int(right x)
// are covered: the top row and the left column are included, the bottom row and the right
// column are not. Interpolants travel in fixed point: colours 16.16, depth z * 2^31, u/w and
// v/w * 2^23, 1/w * 2^30.
#pragma once

#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"

#include <cstdint>

// What the render port works out once per primitive and hands to every triangle of it.
struct PexaRasterContext {
    // Target: format 1 a 32-bit buffer, 0 a 16-bit one; the row pointer of row y is
    // pixels + pitch * y.
    int32_t format = 0;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t srcFactor = 1;
    int32_t dstFactor = 0;

    // Depth: used when the shared z-buffer exists and the primitive tests or writes depth.
    bool zUsed = false;
    uint8_t* zbuffer = nullptr;
    int32_t zpitch = 0;
    int32_t zfunc = 0;
    int32_t ztest = 0;
    int32_t zwrite = 0;

    bool gouraud = false;
    // Flat colour 0xAARRGGBB of the primitive's first vertex, and its 16-bit fill pattern.
    uint32_t flatColour = 0;
    uint32_t fillPattern = 0;

    // Texturing: the tile's texels with their format, masks and row shift.
    bool textured = false;
    const void* texels = nullptr;
    int32_t umask = 0;
    int32_t vmask = 0;
    int32_t pitchShift = 0;
    bool texels1555 = false;
    // Textured flat values of the first vertex (int(value * 255), not clamped) and whether
    // they are plain white without specular (the decal fillers then copy texels).
    int32_t flatA = 0, flatR = 0, flatG = 0, flatB = 0;
    int32_t flatSR = 0, flatSG = 0, flatSB = 0;
    bool white = false;
};

// One covered row as the set-up hands it on: the row's start pixel, length and interpolants.
struct PexaSpanRow {
    int32_t row;
    int32_t xl, xr;  // count = xr - xl (0 possible: the right x was larger yet truncated alike)
    uint8_t* dst;    // row pointer + xl pixels
    uint8_t* zrow;   // z row pointer + xl words (null without depth)
    // Left edge values: A, R, G, B, specular R, G, B (16.16), z (2^31), u/w, v/w (2^23), 1/w
    // (2^30); and their per-pixel steps (right - left) / count, 0 when count is 0.
    int32_t c[7];
    int32_t dc[7];
    uint32_t z;
    int32_t dz;
    int32_t uw, vw, ww;
    // Right edge texture values (the textured fillers step their own perspective).
    int32_t uwRight, vwRight, wwRight;
};

class PexaTriangleSetup {
public:
    // Receives every covered row of a triangle, top to bottom.
    class RowSink {
    public:
        virtual ~RowSink();
        virtual void Row(const PexaRasterContext& context, const PexaSpanRow& row) = 0;
    };

    // Walks the triangle (vertices mapped to pixels: X, Y, Z in x, y, z; 1/w in oneOverW;
    // colours; u, v already scaled by the tile size and 1/w) and hands each row to sink.
    static void Walk(const PexaRasterContext& context, const PexaScreenVertex& a, const PexaScreenVertex& b,
                     const PexaScreenVertex& c, RowSink& sink);

    // Walks the triangle and fills each row with the span filler the context's family selects.
    static void Draw(const PexaRasterContext& context, const PexaScreenVertex& a, const PexaScreenVertex& b,
                     const PexaScreenVertex& c);

    // The filler call for one row.
    static void FillRow(const PexaRasterContext& context, const PexaSpanRow& row);

    // A colour value 0..1 as a byte channel: int(value * 255) taken as an unsigned 16-bit
    // number, 256 or more (negative values included) giving 255.
    static int32_t Channel(float value);
    // The same for the sum of a colour and its specular.
    static int32_t ChannelWithSpecular(float value, float specular);
    // The 16-bit opaque fill pattern of a packed colour (bit 15 from alpha >= 128), twice.
    static uint32_t FillPattern(uint32_t colour);
    // Writes byteCount bytes of the pattern in memory order (the memory fill of the pixel
    // routines, in pieces it can take).
    static void FillBytes(uint8_t* dst, uint32_t pattern, int32_t byteCount);
    // The truncating float-to-integer conversion of the fixed-point values: as the processor's
    // 32-bit conversion, a value out of the signed 32-bit range or not a number gives
    // 0x80000000.
    static int32_t Truncate(double value);
};
