// One renderer a video engine can link now: what it is, its name and its capabilities.
#pragma once

#include <cstdint>
#include <string>

enum PexaRendererKind : int32_t {
    kPexaRendererDirect3D = 2,
    kPexaRendererSoftware = 5,
};

struct PexaRendererDef {
    int32_t kind = 0;
    int32_t reserved = 0;
    std::string name;
    uint32_t capabilities = 0;
    uint16_t zBufferDepths = 0;  // 1 = 8 bits, 2 = 16, 4 = 24, 8 = 32
    uint32_t renderDepths = 0;   // display depths the renderer can draw into
    uint8_t deviceID[16] = {};
};
