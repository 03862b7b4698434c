// Reads arbitrary bytes as a PNG file. The first four bytes stand for the signature the
// reader factory has already checked, so mutations of them still reach the decoder.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter_test.h"
#include "engine/Graphics/Canvas/PexaPNGConverter.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace {

void TouchPixels(PexaCanvas& canvas)
{
    if (canvas.GetWidth() == 0 || canvas.GetHeight() == 0)
        return;
    canvas.Lock(kPexaLockRead);
    const uint8_t* p = canvas.GetPixels();
    const size_t n = size_t(canvas.GetWidth()) * size_t(canvas.GetHeight()) * 4;
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < n; i += 61)
        sum = sum + p[i];
    sum = sum + p[n - 1];
    canvas.Unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    PexaCanvasConverterTest::SetPixelLimit(1 << 18);
    PexaMemoryStream stream;
    stream.Write(data, int32_t(size));
    stream.Seek(4, kPexaSeekStart);
    PexaCanvas canvas;
    try {
        PexaPNGConverter reader(stream, canvas);
        reader.Convert();
    } catch (const PexaError&) {
    }
    if (canvas.GetLockCount() != 0)
        __builtin_trap();
    TouchPixels(canvas);
    return 0;
}
