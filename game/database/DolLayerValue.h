// One layer's state of the dressed model: a plain value copied freely. Entries made by a first
// access have empty texts and zero numbers.
#pragma once

#include <cstdint>
#include <string>

struct DolLayerValue {
    int32_t layer = 0;       // layer index (IDDolLayer)
    std::string key;         // picture key; empty when nothing is drawn
    std::string Name;        // layer name
    std::string Ref;         // what the layer shows; empty when nothing is worn
    std::string Texture;     // texture code
    std::string Colour;      // colour code
    std::string Frame;       // current frame number, decimal text
    std::string DefaultRef;  // default reference and texture joined by a comma
    std::string FrameCount;  // number of frames, decimal text
    int32_t Type = 0;        // 1 look layers, 2 garments
    int32_t ZFront = 0;
    int32_t ZLeft = 0;
    int32_t ZBack = 0;
    int32_t ZRight = 0;
};
