// Reads arbitrary bytes as a PNG file through the toolkit's libpng reader (LxFileTypePng::Read),
// from a file as the game reads one. Whatever the bytes, Read gives one of its status codes,
// leaves the canvas unlocked with every pixel readable, and a picture it read whole has the
// size its header gives.
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Kernel32_test.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// The scratch folder the input is written to, as drive F:.
const std::string& ScratchFile()
{
    static const std::string file = [] {
        const std::filesystem::path shm = "/dev/shm";
        std::string pattern =
            ((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) / "trn2-fuzz-png-XXXXXX")
                .string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Kernel32Test::SetDriveRoot('F', pattern);
        static std::string scratch;  // removed when the run ends
        scratch = pattern;
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(scratch, ec); });
        return pattern + "/in.png";
    }();
    return file;
}

uint32_t BigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The refusal of pictures too large for a canvas has its own tests; here a large header
    // would only spend the run on allocating its pixels.
    uint32_t width = 0, height = 0;
    if (size >= 24) {
        width = BigEndian(data + 16);
        height = BigEndian(data + 20);
        if (uint64_t(width) * height > (1u << 20))
            return 0;
    }
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    PexaCanvas canvas;
    PexaCanvas* place = &canvas;
    LxFileTypePng png;
    const int32_t status = png.Read("F:\\in.png", &place);
    switch (status) {
    case kLxPngOK:
        if (uint32_t(canvas.GetWidth()) != width || uint32_t(canvas.GetHeight()) != height)
            std::abort();
        break;
    case kLxPngNoMemory:
    case kLxPngNotPng:
    case kLxPngReadLibraryError:
        break;
    default:
        std::abort();
    }
    if (place != &canvas || canvas.GetLockCount() != 0)
        std::abort();
    FuzzSupport::TouchPixels(canvas);
    return 0;
}
