#include "engine/Compression/PexaCRC32.h"

#include <zlib.h>

uint32_t PexaCRC32(const void* buffer, int32_t length)
{
    if (length <= 0 || !buffer)
        return 0;
    // zlib's CRC-32 is this one, and it is already linked for the compression.
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(buffer), static_cast<uInt>(length)));
}
