// Elements whose drawing is deferred during a render pass, each with the render matrix it was
// given, so that the viewport can sort them by depth before they draw.
#pragma once

#include "engine/Graphics/Core/PexaMatrix.h"

#include <vector>

class PexaElement;

struct PexaRenderBatchRecord {
    PexaElement* element = nullptr;
    PexaMatrix matrix;
};

struct PexaRenderBatch {
    std::vector<PexaRenderBatchRecord> records;
};
