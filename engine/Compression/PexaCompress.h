// One-shot zlib compression of whole buffers. The output is a zlib stream (header, deflate
// data, Adler-32). On entry the destination length holds the room available, on return the
// number of bytes produced.
//
// Failures throw PexaError: code 1 when zlib cannot get memory, code 6 for invalid parameters
// (such as a level above 9), code 51 "Compression Error" when the room is too small for the
// whole result or, when inflating, when the data is corrupt or truncated. No partial result
// is ever handed out as a success.
#pragma once

#include <cstdint>

void PexaCompress(const void* source, int32_t sourceLength, void* destination, int32_t& destinationLength,
                  int16_t level);
void PexaUncompress(const void* source, int32_t sourceLength, void* destination, int32_t& destinationLength);
