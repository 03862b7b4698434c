// A memory stream that records whether it was changed: every Write and every SetSize marks it.
#pragma once

#include "engine/Stream/PexaMemoryStream.h"

class PexaChunkMemoryStream : public PexaMemoryStream {
public:
    PexaChunkMemoryStream() = default;
    ~PexaChunkMemoryStream() override;

    int32_t Write(const void* buffer, int32_t length) override;
    void SetSize(int32_t size) override;

    bool IsModified() const { return fModified; }
    void SetModified(bool modified) { fModified = modified; }

private:
    bool fModified = false;
};
