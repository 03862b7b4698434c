// Reads arbitrary bytes as the engine's native packed canvas data; the first four bytes stand
// for the form tag.
#include "engine/Graphics/Canvas/PexaNativeCanvasConverter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSupport::ReadPicture<PexaNativeCanvasConverter>(data, size);
}
