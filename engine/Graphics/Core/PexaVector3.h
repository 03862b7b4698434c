// Three floats: a position or a direction.
#pragma once

struct PexaVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    PexaVector3() = default;
    PexaVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    // Euclidean length up to the angle tables' resolution, without a square root.
    float FastLength() const;
};
