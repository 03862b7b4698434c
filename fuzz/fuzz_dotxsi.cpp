// Reads arbitrary bytes with the XSIConverter model reader (see fuzz_models_common.h).
#include "engine/Stream/Converter/PexaXSIConverter.h"
#include "fuzz/fuzz_models_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_models::Run<PexaXSIConverter>(data, size);
    return 0;
}
