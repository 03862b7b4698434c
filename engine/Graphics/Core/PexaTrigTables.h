// Angles in units of 1/16384 of a turn (4096 = 90 degrees) and the lookup tables behind them.
// Every angle operation of the engine is a table lookup; nothing calls a trigonometric function
// after start-up.
#pragma once

#include <cstdint>

constexpr int32_t kPexaAngleTurn = 16384;
constexpr int32_t kPexaAngleMask = 0x3FFF;

// The tables are built once, before any other engine code runs, and never change.
struct PexaTrigTables {
    static constexpr int32_t kEntries = kPexaAngleTurn + 1;
    // Angle step and its inverse, from the engine's own value of pi (3.1415926535).
    static constexpr double kStep = 2.0 * 3.1415926535 / 16384.0;   // 0.0003834951969604492
    static constexpr double kToAngle = 2607.5945876921437;          // 1 / kStep

    float sine[kEntries];
    float cosine[kEntries];
    int16_t halfAngle[kEntries];  // trunc(acos(i/8192 - 1) * kToAngle * 0.5)
    int16_t arcCos[kEntries];     // trunc(acos(i/8192 - 1) * kToAngle)
    int16_t arcSin[kEntries];     // trunc(asin(i/16384) * kToAngle)

    PexaTrigTables();
};

extern const PexaTrigTables gPexaTrigTables;

inline float PexaSin(int32_t angle) { return gPexaTrigTables.sine[angle & kPexaAngleMask]; }
inline float PexaCos(int32_t angle) { return gPexaTrigTables.cosine[angle & kPexaAngleMask]; }

// Index 0..16384 for trunc(v); NaN and values outside the table give the nearest end.
inline int32_t PexaTrigIndex(double v)
{
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 16384.0) return 16384;
    return static_cast<int32_t>(v);
}

// Arc-sine as an angle: 0 for |x| > 1 or NaN.
int32_t PexaArcSin(float x);

// Angle 0..16383 of the vector (a, b), measured from the b axis toward the a axis.
int32_t PexaArcTan2(float a, float b);
