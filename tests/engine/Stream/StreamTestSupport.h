// Helpers of the tests of streamed classes: an object's stored bytes and an object read back
// from bytes, through a memory stream, and the error code a call throws.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaClassStreamer.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace streamtest {

using Bytes = std::vector<uint8_t>;

// What the object writes as its class data.
inline Bytes Written(PexaClassStreamer& object)
{
    PexaMemoryStream stream;
    object.WriteClassData(stream);
    Bytes bytes(size_t(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    stream.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Reads the bytes into the object as its class data.
inline void ReadInto(PexaClassStreamer& object, const Bytes& bytes)
{
    PexaMemoryStream stream;
    stream.Write(bytes.data(), int32_t(bytes.size()));
    stream.Seek(0, kPexaSeekStart);
    object.ReadClassData(stream);
}

// The error code a call throws, or -1 when it returns.
inline int32_t ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        return e.code;
    }
    return -1;
}

}  // namespace streamtest
