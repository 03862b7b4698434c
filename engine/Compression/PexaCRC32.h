// The standard CRC-32 (reflected polynomial 0xEDB88320, register started at all ones, result
// complemented), as PNG files carry it. A non-positive length gives the CRC of no bytes, 0.
#pragma once

#include <cstdint>

uint32_t PexaCRC32(const void* buffer, int32_t length);
