// Integer rectangle of the engine: right and bottom are exclusive, so a rectangle covers
// x from left to right - 1 and y from top to bottom - 1.
#pragma once

#include <algorithm>
#include <cstdint>

struct PexaRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    bool operator==(const PexaRect&) const = default;
};

// The part both rectangles cover (empty when they do not meet).
inline PexaRect Intersection(const PexaRect& a, const PexaRect& b)
{
    return PexaRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
}

// Grows `into` to cover r as well: an empty r changes nothing, an empty `into` becomes r.
inline void Unite(PexaRect& into, const PexaRect& r)
{
    if (r.IsEmpty())
        return;
    if (into.IsEmpty()) {
        into = r;
        return;
    }
    into = PexaRect{std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
                    std::max(into.bottom, r.bottom)};
}
