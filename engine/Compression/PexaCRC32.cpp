/*
 * Computes the checksum one byte at a time, each byte picking an entry from a 256-word table that
 * is shared by all calls and holds eight bit-steps worked out in advance.
 */
#include "engine/Compression/PexaCRC32.h"

#include <array>

namespace {

const std::array<uint32_t, 256>& Table()
{
    // Built on first use.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            // For n = 128, seven shifts leave 1 and the eighth step gives 0xEDB88320 itself.
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

uint32_t PexaCRC32(const void* buffer, int32_t length)
{
    // A null buffer gives 0 too, whatever the length.
    if (length <= 0 || !buffer)
        return 0;
    const auto& table = Table();
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t c = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
