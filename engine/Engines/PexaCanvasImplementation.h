// Base of the renderers' textures of a canvas: an engine implementation whose master is the
// canvas's implementation-master part.
#pragma once

#include "engine/Engines/PexaEngineImplementation.h"

class PexaCanvasImplementation : public PexaEngineImplementation {
public:
    PexaCanvasImplementation(PexaEngine* engine, PexaEngineImplementationMaster* canvas);
};
