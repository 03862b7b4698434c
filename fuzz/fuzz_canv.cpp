// Reads arbitrary bytes as the content of a 'Canv' chunk: the canvas form 'pxc2' or any
// picture form a reader takes. A canvas read back is written again and must read back the same.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter_test.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> PixelsOf(PexaCanvas& canvas)
{
    std::vector<uint8_t> bytes(size_t(canvas.GetWidth()) * size_t(canvas.GetHeight()) * 4);
    if (bytes.empty())
        return bytes;
    canvas.Lock(kPexaLockRead);
    std::memcpy(bytes.data(), canvas.GetPixels(), bytes.size());
    canvas.Unlock();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    PexaCanvasConverterTest::SetPixelLimit(1 << 18);
    PexaMemoryStream stream;
    if (size)
        stream.Write(data, int32_t(size));
    stream.Seek(0, kPexaSeekStart);
    PexaCanvas canvas;
    try {
        canvas.ReadClassData(stream);
    } catch (const PexaError&) {
        if (canvas.GetLockCount() != 0)
            __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> pixels = PixelsOf(canvas);
    PexaMemoryStream copy;
    canvas.WriteClassData(copy);
    copy.Seek(0, kPexaSeekStart);
    PexaCanvas back;
    back.ReadClassData(copy);
    // A canvas with no pixels (one of its sides 0) reads back as 0 x 0.
    const bool empty = pixels.empty();
    if (back.GetWidth() != (empty ? 0 : canvas.GetWidth()) || back.GetHeight() != (empty ? 0 : canvas.GetHeight()) ||
        PixelsOf(back) != pixels || back.GetTextureFormat() != canvas.GetTextureFormat())
        __builtin_trap();
    return 0;
}
