// One display device a video engine found, with the modes it offers.
#pragma once

#include "engine/Engines/PexaVideoMode.h"

#include <cstdint>
#include <string>
#include <vector>

enum PexaVideoCardFlags : uint16_t {
    kPexaCard3D = 1,       // 3D hardware
    kPexaCardBlit = 2,     // blit hardware
    kPexaCardPrimary = 4,  // the primary display
};

struct PexaVideoCard {
    std::string name;          // the driver's description, or "MS-Windows GUI"
    uint16_t flags = 0;
    std::vector<PexaVideoMode> modes;  // in the order the system reports them
    int32_t left = 0;          // position on the desktop; 0, 0 for the primary display
    int32_t top = 0;
    int32_t deviceWord = 0;    // DirectDraw: 0 primary, -1 own identifier; GDI: the display context
    uint8_t deviceID[16] = {}; // DirectDraw device identifier; all zero for the primary display

    PexaVideoCard() = default;
    PexaVideoCard(const PexaVideoCard&) = delete;
    PexaVideoCard& operator=(const PexaVideoCard&) = delete;

    // Appends a mode that points back at this card.
    PexaVideoMode& AddMode(PexaVideoMode mode)
    {
        mode.card = this;
        modes.push_back(mode);
        return modes.back();
    }
};
