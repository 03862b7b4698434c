#include "engine/Compression/PexaCompress.h"

#include "engine/Core/PexaError.h"

#include <libdeflate.h>
#include <zlib.h>

namespace {

[[noreturn]] void ThrowFor(int status)
{
    switch (status) {
    case Z_MEM_ERROR:
        PEXA_THROW(kPexaErrOutOfMemory);
    case Z_STREAM_ERROR:
    case Z_VERSION_ERROR:
        PEXA_THROW(kPexaErrCantBuild);
    default:
        PEXA_THROW(kPexaErrCompression);
    }
}

bool BadArguments(const void* source, int32_t sourceLength, const void* destination, int32_t destinationLength)
{
    return sourceLength < 0 || destinationLength < 0 || (sourceLength > 0 && !source) ||
           (destinationLength > 0 && !destination);
}

// Points the stream at the whole source and the whole room.
void SetBuffers(z_stream& zs, const void* source, int32_t sourceLength, void* destination, int32_t destinationLength)
{
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = static_cast<uInt>(sourceLength);
    zs.next_out = static_cast<Bytef*>(destination);
    zs.avail_out = static_cast<uInt>(destinationLength);
}

}  // namespace

void PexaCompress(const void* source, int32_t sourceLength, void* destination, int32_t& destinationLength,
                  int16_t level)
{
    if (BadArguments(source, sourceLength, destination, destinationLength))
        PEXA_THROW(kPexaErrCantBuild);
    z_stream zs{};
    int status = deflateInit(&zs, level);
    if (status != Z_OK)
        ThrowFor(status);
    SetBuffers(zs, source, sourceLength, destination, destinationLength);
    status = deflate(&zs, Z_FINISH);
    uLong produced = zs.total_out;
    deflateEnd(&zs);
    if (status != Z_STREAM_END)
        ThrowFor(status == Z_OK ? Z_BUF_ERROR : status);  // Z_OK: the room ran out
    destinationLength = static_cast<int32_t>(produced);
}

void PexaUncompress(const void* source, int32_t sourceLength, void* destination, int32_t& destinationLength)
{
    if (BadArguments(source, sourceLength, destination, destinationLength))
        PEXA_THROW(kPexaErrCantBuild);
    // The whole stream and the whole room are at hand, so one call of a whole-buffer inflater
    // does it. It reads the same zlib streams and refuses the same ones: a bad header, a
    // dictionary, corrupt data, a wrong checksum, a missing end, or more output than the room.
    // A stream that ends early gives its shorter length, and bytes after its end are ignored.
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    thread_local Decompressor state;
    if (!state.d)
        PEXA_THROW(kPexaErrOutOfMemory);
    size_t consumed = 0;
    size_t produced = 0;
    libdeflate_result status =
        libdeflate_zlib_decompress_ex(state.d, source, size_t(sourceLength), destination,
                                      size_t(destinationLength), &consumed, &produced);
    if (status != LIBDEFLATE_SUCCESS)
        PEXA_THROW(kPexaErrCompression);
    destinationLength = static_cast<int32_t>(produced);
}
