// Test interface of the image readers: bound the pixel count a reader accepts, so that a fuzz
// driver can keep every picture it tries small. Larger pictures fail with code 1.
#pragma once

#include <cstdint>

namespace PexaCanvasConverterTest {

// pixels <= 0 restores the default (everything a 32-bit pixel block can hold).
void SetPixelLimit(int64_t pixels);

}  // namespace PexaCanvasConverterTest
