/*
 * Keeps a buffer registered with its engine for as long as it lives, and fills rectangles through
 * the pixel access that derived classes supply.
 */
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Core/PexaPixel.h"

#include <algorithm>
#include <cstddef>

PexaOffscreenBuffer::PexaOffscreenBuffer(PexaVideoEngine* engine, int32_t width, int32_t height, int32_t format)
    : mWidth(width), mHeight(height), mFormat(format), mEngine(engine)
{
    // A list iterator stays valid while other buffers come and go, so the destructor can erase
    // this entry without a search.
    if (mEngine)
        mEnginePosition = mEngine->mBuffers.insert(mEngine->mBuffers.end(), this);
}

PexaOffscreenBuffer::~PexaOffscreenBuffer()
{
    // The derived part is already destroyed here, so a listener must not lock the buffer or ask
    // for pixels.
    BroadcastMessage(PexaMsgOffscreenBufferGone, nullptr);
    if (mEngine)
        mEngine->mBuffers.erase(mEnginePosition);
}

void PexaOffscreenBuffer::Fill(const PexaRGBColor& colour, const PexaRect* rect)
{
    Lock();
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    GetPixels(bits, pitch);

    uint32_t pattern;
    int32_t bytesPerPixel;
    if (mFormat == 0) {
        // The top five bits of each 16-bit channel are kept: full red gives 0x7C00, doubled to
        // 0x7C007C00 so one four-byte pattern covers two pixels.
        uint32_t c = ((colour.red >> 11) << 10) | ((colour.green >> 11) << 5) | (colour.blue >> 11);
        pattern = c | (c << 16);
        bytesPerPixel = 2;
    } else {
        pattern = ((colour.red >> 8) << 16) | ((colour.green >> 8) << 8) | (colour.blue >> 8);
        bytesPerPixel = 4;
    }

    PexaRect r = rect ? *rect : PexaRect{0, 0, mWidth, mHeight};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, mWidth);
    r.bottom = std::min(r.bottom, mHeight);
    if (bits && !r.IsEmpty()) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            PexaPixelFillSpan(bits + static_cast<std::ptrdiff_t>(y) * pitch + r.left * bytesPerPixel, pattern,
                              r.Width() * bytesPerPixel);
    }
    Unlock();
}
