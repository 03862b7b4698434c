// Conversions of a 16-bit-per-channel colour into packed forms.
#pragma once

#include "engine/Graphics/Core/PexaColor.h"

#include <cstdint>

// (red / 257) << 16 | (green / 257) << 8 | blue / 257.
uint32_t PexaColorTo888(const PexaRGBColor& colour);
// (red * 31 / 65535) << 10 | (green * 31 / 65535) << 5 | blue * 31 / 65535; bit 15 clear.
uint16_t PexaColorTo555(const PexaRGBColor& colour);
// (blue / 257) << 16 | (green / 257) << 8 | red / 257: the Windows COLORREF form.
uint32_t PexaColorToColorRef(const PexaRGBColor& colour);
