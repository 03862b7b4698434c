// Four floats x, y, z, w: positions (w 1), directions and normals (w 0).
#pragma once

struct PexaVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    bool operator==(const PexaVector4&) const = default;
};
