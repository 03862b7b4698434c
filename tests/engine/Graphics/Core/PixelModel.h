// A tiny reference model of the blend arithmetic, written straight from the formulas, that the
// pixel tests hold the engine's tables and kernels to.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pixel_model {

// The float nearest to 1/255, used in double precision.
inline double K()
{
    float k;
    uint32_t bits = 0x3B808081u;
    std::memcpy(&k, &bits, 4);
    return k;
}

// Term i of operator `factor` for byte order 0 (alpha byte 3) or 1 (alpha byte 0).
inline uint16_t ModelTerm(int order, int32_t factor, const uint8_t* v, const uint8_t* s, const uint8_t* d, int i)
{
    const int a = order == 0 ? 3 : 0;
    const double k = K();
    const double x = v[i] * k;
    double t;
    switch (factor) {
    case 0: return 0;
    case 1: return v[i];
    case 2: t = x * (d[i] * k) * 255; break;
    case 3: t = x * (s[i] * k) * 255; break;
    case 4: t = (1 - d[i] * k) * x * 255; break;
    case 5: t = (1 - s[i] * k) * x * 255; break;
    case 6: t = x * (s[a] * k) * 255; break;
    case 7: t = (1 - s[a] * k) * x * 255; break;
    case 8: t = x * (d[a] * k) * 255; break;
    case 9: t = (1 - d[a] * k) * x * 255; break;
    default: {
        if (i == a)
            return 255;
        double g1 = s[a] * k;
        double g2 = float(1 - d[a] * k);
        t = (g1 < g2 ? g1 : g2) * x * 255;
    }
    }
    return uint16_t(int32_t(std::trunc(t)) & 0xFF);
}

// One canvas-order pixel blended under (sf, df, mask), fast paths included.
inline void ModelBlend(int32_t sf, int32_t df, uint32_t mask, const uint8_t* s, uint8_t* d)
{
    if (mask == 0xFFFFFFFFu && sf == 1 && df == 0) {
        std::memcpy(d, s, 4);
        return;
    }
    if (mask == 0xFFFFFFFFu && sf == 6 && df == 7) {
        const int al = s[3];
        for (int i = 0; i < 4; ++i)
            d[i] = uint8_t((s[i] * al + d[i] * (255 - al)) / 255);
        return;
    }
    uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        int sum = ModelTerm(0, sf, s, s, d, i) + ModelTerm(0, df, d, s, d, i);
        out[i] = uint8_t(sum > 255 ? 255 : sum);
    }
    for (int i = 0; i < 4; ++i)
        if ((mask >> (24 - 8 * i)) & 0xFF)
            d[i] = out[i];
}

// FNV-1a over a byte buffer, chained through `h`.
inline uint64_t Hash(const void* data, size_t n, uint64_t h = 1469598103934665603ull)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace pixel_model
