// The vertex a caller hands to DrawVertices, 21 words and a list of further texture
// coordinates. The fourth position word and the three words after the colour are read by
// neither pipeline; the extra (u, v) pairs are for further texture stages of the Direct3D
// pipeline.
#pragma once

#include <utility>
#include <vector>

struct PexaPipelineVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, unusedW = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
    float unused[3] = {0.0f, 0.0f, 0.0f};
    float u = 0.0f, v = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f, nw = 0.0f;
    std::vector<std::pair<float, float>> extraUV;
};
