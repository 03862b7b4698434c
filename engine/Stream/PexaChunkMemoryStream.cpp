/*
 * Sets fModified before handing each write or resize to the memory stream, so one that throws
 * counts too.
 */
#include "engine/Stream/PexaChunkMemoryStream.h"

PexaChunkMemoryStream::~PexaChunkMemoryStream() = default;

int32_t PexaChunkMemoryStream::Write(const void* buffer, int32_t length)
{
    fModified = true;
    return PexaMemoryStream::Write(buffer, length);
}

void PexaChunkMemoryStream::SetSize(int32_t size)
{
    fModified = true;
    PexaMemoryStream::SetSize(size);
}
