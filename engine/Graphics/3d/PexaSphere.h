// A sphere: a centre (fourth word 1) and a radius.
#pragma once

#include "engine/Graphics/3d/PexaVector4.h"

struct PexaSphere {
    PexaVector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
};
