// Four floats: a position (w 1), a direction or normal (w 0), or a colour (red, green, blue,
// alpha) of a 3D shape.
#pragma once

struct PexaVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    PexaVector4() = default;
    PexaVector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};
