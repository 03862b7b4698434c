/*
 * Defines the abstract font's virtual destructor, through which derived fonts are destroyed.
 */
#include "engine/Graphics/Core/PexaFont.h"

PexaFont::~PexaFont() = default;
