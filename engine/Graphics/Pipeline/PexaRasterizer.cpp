/*
 * Gives the abstract render port its out-of-line destructor, which releases nothing.
 */
#include "engine/Graphics/Pipeline/PexaRasterizer.h"

PexaRasterizer::~PexaRasterizer() = default;
