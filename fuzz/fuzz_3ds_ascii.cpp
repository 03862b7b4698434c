// Reads arbitrary bytes with the ASEConverter model reader (see fuzz_models_common.h).
#include "engine/Stream/Converter/PexaASEConverter.h"
#include "fuzz/fuzz_models_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_models::Run<PexaASEConverter>(data, size);
    return 0;
}
