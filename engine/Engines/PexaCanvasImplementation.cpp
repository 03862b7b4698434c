/*
 * Passes the engine and canvas on to the base constructor, adding nothing.
 */
#include "engine/Engines/PexaCanvasImplementation.h"

PexaCanvasImplementation::PexaCanvasImplementation(PexaEngine* engine, PexaEngineImplementationMaster* canvas)
    : PexaEngineImplementation(engine, canvas)
{
}
