// Reads arbitrary bytes as a GIF file.
#include "engine/Graphics/Canvas/PexaGIFConverter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadPicture<PexaGIFConverter>(data, size);
}
