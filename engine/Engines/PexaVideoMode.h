// One display mode of a video card.
#pragma once

#include <cstdint>

struct PexaVideoCard;

struct PexaVideoMode {
    uint16_t reserved = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t depth = 0;         // bits per pixel
    uint32_t redMask = 0;      // channel masks of the pixel format, 0 where the system gives none
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t refreshRate = 0;  // Hz; 0 is the system's default rate
    PexaVideoCard* card = nullptr;
};
