// What a pick pass fills in: the pointer as the world saw it and as the layer placed it, every
// canvas element drawn under the pointer (one hit each) and the hit the layer chose. The world,
// the layer, its viewports and the canvas elements share one record per pass.
#pragma once

#include <cstdint>
#include <vector>

class PexaCanvas;
class PexaElement;

enum : int32_t {
    kPexaPickLocate = 2,  // mode: locate the pointer inside every hit quad
};

enum : uint32_t {
    kPexaPickInsideOnly = 0x1,  // flags: only hits whose pointer lies inside the quad count
};

struct PexaPickHit {
    PexaElement* element = nullptr;
    PexaCanvas* canvas = nullptr;
    float nearest = 0.0f;   // depth range drawn for the element
    float farthest = 0.0f;
    float depth = 1.0f;     // depth of the quad under the pointer
    float u = 0.0f;         // the pointer within the quad, 0-1 (v = 0 at the canvas's top row)
    float v = 0.0f;
    uint8_t found = 0;      // 1 when the pointer lies inside the quad
};

struct PexaPickRecord {
    int32_t mode = 0;
    uint32_t flags = 0;
    float x = 0.0f;         // pointer relative to the layer's rectangle, y downward
    float y = 0.0f;
    int16_t screenX = 0;    // pointer on the screen
    int16_t screenY = 0;
    float pickWidth = 0.5f; // the pick window around the pointer, in pixels
    float pickHeight = 0.5f;
    float normalX = 0.0f;   // the pointer in the viewport's projected space (-1..1, y up)
    float normalY = 0.0f;
    uint32_t buttons = 0;   // bit 0: the mouse button is down
    uint8_t answered = 0;
    std::vector<PexaPickHit> hits;
    int32_t kind = 0;       // 1 when an element was chosen
    PexaPickHit result;     // the chosen hit
};
