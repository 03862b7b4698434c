// Helpers of the 3D shape tests: big-endian builders of stored records, a round trip through a
// memory stream, and points and polygons of a shape.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Stream/Database/PexaClassStreamer.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace shapetest {

using streamtest::Bytes;
using streamtest::ErrorCode;
using streamtest::ReadInto;
using streamtest::Written;

inline void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void Put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

inline void PutFloat(Bytes& b, float f) { Put32(b, std::bit_cast<uint32_t>(f)); }

inline void PutFloats(Bytes& b, std::initializer_list<float> values)
{
    for (float f : values)
        PutFloat(b, f);
}

// A position (w = 1).
inline PexaVector4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

// Adds a polygon of these corners to the shape, each corner's normal numbered as its position.
inline void AddPolygon(Pexa3DShape& s, std::initializer_list<uint32_t> ring, uint16_t flags = 0)
{
    Pexa3DPolygon p;
    for (uint32_t i : ring) {
        Pexa3DPolygonVertex c;
        c.position = c.normal = i;
        p.corners.push_back(c);
    }
    p.flags = flags;
    s.polygons.push_back(std::move(p));
}

}  // namespace shapetest
