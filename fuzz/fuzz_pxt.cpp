// Opens arbitrary bytes as a resource database file and reads every chunk of every class,
// then writes the file back, as a session that changed it would.
#include "engine/Core/PexaError.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    PexaMemoryStream file;
    if (size)
        file.Write(data, int32_t(size));
    file.Seek(0, 0);
    try {
        PexaFormattedStream fs(&file);
        std::vector<std::pair<uint32_t, int32_t>> chunks;
        for (auto& cls : fs.GetClasses())
            for (auto& chunk : cls->chunks)
                chunks.emplace_back(cls->classId, chunk->id);
        std::vector<uint8_t> buffer;
        for (auto [classId, id] : chunks) {
            try {
                fs.SelectChunk(classId, id);
                int32_t n = fs.GetSize();
                buffer.resize(size_t(n));
                if (n)
                    fs.Read(buffer.data(), n);
            } catch (const PexaError&) {
            }
        }
        fs.CloseCurrent();
        fs.SetDirectoryModified();
    } catch (const PexaError&) {
    }
    return 0;
}
