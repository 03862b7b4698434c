// One corner of a 3D polygon: indices into its shape's positions, normals and colours, the
// main texture coordinates and one further (u, v) pair for each further texture stage.
#pragma once

#include <cstdint>
#include <vector>

struct PexaTexturePair {
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const PexaTexturePair&) const = default;
};

struct Pexa3DPolygonVertex {
    uint32_t position = 0;
    uint32_t normal = 0;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::vector<PexaTexturePair> extra;
};
