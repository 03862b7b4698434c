// Byte helpers for the 3D shape tests: big-endian builders of stored records and a round trip
// through a memory stream.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaClassStreamer.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace shapetest {

using Bytes = std::vector<uint8_t>;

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

inline Bytes Written(PexaClassStreamer& object)
{
    PexaMemoryStream stream;
    object.WriteClassData(stream);
    Bytes bytes(size_t(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    stream.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

inline void ReadInto(PexaClassStreamer& object, const Bytes& bytes)
{
    PexaMemoryStream stream;
    stream.Write(bytes.data(), int32_t(bytes.size()));
    stream.Seek(0, kPexaSeekStart);
    object.ReadClassData(stream);
}

inline int32_t ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        return e.code;
    }
    return -1;
}

}  // namespace shapetest
