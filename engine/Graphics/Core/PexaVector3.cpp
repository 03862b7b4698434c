#include "engine/Graphics/Core/PexaVector3.h"

#include "engine/Graphics/Core/PexaTrigTables.h"

#include <cmath>
#include <limits>

float PexaVector3::FastLength() const
{
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return std::numeric_limits<float>::quiet_NaN();
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (std::isinf(ax) || std::isinf(ay) || std::isinf(az)) return std::numeric_limits<float>::infinity();

    // L is the largest component; s the sum of the squares of the other two.
    float l;
    double s;
    if (ax > ay) {
        l = ax;
        s = static_cast<double>(ay) * ay;
    } else {
        l = ay;
        s = static_cast<double>(ax) * ax;
    }
    if (!(az < l)) {
        s = static_cast<double>(ax) * ax + static_cast<double>(ay) * ay;
        l = az;
    } else {
        s += static_cast<double>(az) * az;
    }
    if (l == 0.0f) return 0.0f;

    // cos(theta) = L / length, so 16384 * cos^2(theta) indexes the half-angle table at theta.
    const double l2 = static_cast<double>(l) * l;
    const int32_t t = PexaTrigIndex(16384.0 * l2 / (s + l2));
    const int32_t theta = gPexaTrigTables.halfAngle[t] & kPexaAngleMask;
    return l / gPexaTrigTables.cosine[theta];
}
