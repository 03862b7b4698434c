// The engine's colours: 16-bit channels (users of 8-bit channels take the high byte of each)
// and float channels (normally 0.0-1.0).
#pragma once

#include <cstdint>

struct PexaRGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 0;
    bool operator==(const PexaRGBColor&) const = default;
};

struct PexaFloatColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    // Each channel times 65535, truncated toward zero.
    PexaRGBColor ToRGB() const
    {
        return {Channel(red), Channel(green), Channel(blue), Channel(alpha)};
    }

private:
    static uint16_t Channel(float v)
    {
        return static_cast<uint16_t>(static_cast<int32_t>(v * 65535.0f));
    }
};
