#include "engine/Graphics/Core/PexaTrigTables.h"

#include <cmath>

// Built ahead of the other static objects of the engine, whose constructors may read angles.
__attribute__((init_priority(101))) const PexaTrigTables gPexaTrigTables;

PexaTrigTables::PexaTrigTables()
{
    for (int32_t i = 0; i < kEntries; ++i) {
        sine[i] = static_cast<float>(std::sin(i * kStep));
        cosine[i] = static_cast<float>(std::cos(i * kStep));
    }
    sine[4096] = 1.0f;
    sine[8192] = 0.0f;
    sine[12288] = -1.0f;
    cosine[4096] = 0.0f;
    cosine[8192] = -1.0f;
    cosine[12288] = 0.0f;

    for (int32_t i = 0; i < kPexaAngleTurn; ++i) {
        const double a = std::acos(i / 8192.0 - 1.0);
        halfAngle[i] = static_cast<int16_t>(a * kToAngle * 0.5);
        arcCos[i] = static_cast<int16_t>(a * kToAngle);
    }
    for (int32_t i = 0; i < kPexaAngleTurn; ++i)
        arcSin[i] = static_cast<int16_t>(std::asin(i / 16384.0) * kToAngle);

    sine[16384] = sine[0];
    cosine[16384] = cosine[0];
    halfAngle[16384] = 0;
    arcCos[16384] = 0;
    arcSin[16384] = 4096;
}

int32_t PexaArcSin(float x)
{
    if (!(x >= -1.0f && x <= 1.0f)) return 0;  // out of range or NaN
    if (x >= 0.0f) return gPexaTrigTables.arcSin[PexaTrigIndex(static_cast<double>(x) * 16384.0)];
    return -gPexaTrigTables.arcSin[PexaTrigIndex(-static_cast<double>(x) * 16384.0)];
}

int32_t PexaArcTan2(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) return 0;
    // An infinite component is the limit direction: the infinite parts count as +-1, the finite as 0.
    if (std::isinf(a) || std::isinf(b)) {
        a = std::isinf(a) ? std::copysign(1.0f, a) : 0.0f;
        b = std::isinf(b) ? std::copysign(1.0f, b) : 0.0f;
    }
    if (a == 0.0f && b == 0.0f) return 0;
    // In double precision the squares of any finite floats neither overflow nor vanish.
    const double a2 = static_cast<double>(a) * a;
    const double b2 = static_cast<double>(b) * b;
    const int32_t f = gPexaTrigTables.halfAngle[PexaTrigIndex(16384.0 * b2 / (a2 + b2))];
    // A vector just off the b axis on the negative side has f = 0: a full turn, which is 0.
    if (b >= 0.0f) return a >= 0.0f ? f : (16384 - f) & kPexaAngleMask;
    return a >= 0.0f ? 8192 - f : 8192 + f;
}
