// Reads arbitrary bytes as a PNG file.
#include "engine/Graphics/Canvas/PexaPNGConverter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadPicture<PexaPNGConverter>(data, size);
}
