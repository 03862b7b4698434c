/*
 * Packs colours by integer division that rounds down, so 32896 / 257 gives 128 and a channel
 * reaches its packed maximum only at 65535.
 */
#include "engine/Graphics/Canvas/PexaColorConversion.h"

uint32_t PexaColorTo888(const PexaRGBColor& colour)
{
    return (uint32_t(colour.red / 257) << 16) | (uint32_t(colour.green / 257) << 8) | uint32_t(colour.blue / 257);
}

// A middle value of 32768 gives 32768 * 31 / 65535 = 15.
uint16_t PexaColorTo555(const PexaRGBColor& colour)
{
    return uint16_t(((uint32_t(colour.red) * 31 / 65535) << 10) | ((uint32_t(colour.green) * 31 / 65535) << 5) |
                    (uint32_t(colour.blue) * 31 / 65535));
}

uint32_t PexaColorToColorRef(const PexaRGBColor& colour)
{
    return (uint32_t(colour.blue / 257) << 16) | (uint32_t(colour.green / 257) << 8) | uint32_t(colour.red / 257);
}
