// Integer rectangle of the engine: right and bottom are exclusive, so a rectangle covers
// x from left to right - 1 and y from top to bottom - 1.
#pragma once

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
