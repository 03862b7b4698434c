// The pixel memory a frame is drawn into before it is shown: 16 bits per pixel (1-5-5-5:
// red in bits 10-14, green 5-9, blue 0-4, bit 15 ignored) or 32 bits per pixel (0x00RRGGBB),
// little-endian words, rows top to bottom. A video engine makes it; it stands in that engine's
// list of buffers, and tells its listeners of its deletion with -351 (no data).
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <list>

class PexaVideoEngine;

class PexaOffscreenBuffer : public PexaBroadcaster {
public:
    // Joins the engine's list of buffers (format 0: 16 bits, 1: 32 bits).
    PexaOffscreenBuffer(PexaVideoEngine* engine, int32_t width, int32_t height, int32_t format);
    // Broadcasts -351, then leaves the engine's list.
    ~PexaOffscreenBuffer() override;

    // The pixels may be written only between Lock and Unlock; locks nest.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // While locked: the first row's address and the bytes per row; otherwise null and 0.
    virtual void GetPixels(uint8_t*& bits, int32_t& pitch) = 0;
    // Copies the whole buffer to (x, y) of the window's client area.
    virtual void DrawTo(HWND window, int32_t x, int32_t y) = 0;
    // Whether the screen still shows what the last DrawTo copied there, untouched since, so that
    // a frame equal to the last one need not be copied or shown again. A buffer that cannot
    // tell answers no.
    virtual bool ScreenShowsLastCopy() const { return false; }
    // Copies the part of the buffer inside `part` (buffer coordinates) to the same place
    // relative to (x, y) of the window's client area: for a buffer whose pages hold its last
    // copies, as only what changed since need be copied. The base copies the whole buffer.
    virtual void DrawPartTo(HWND window, int32_t x, int32_t y, const PexaRect& part)
    {
        (void)part;
        DrawTo(window, x, y);
    }
    // Whether every page a copy may go to holds the buffer as it was at the last copy made into
    // that page, untouched since: both pages of a flipping screen have had a good copy since
    // the screen was made or lost. The next copy then need only carry what changed since the
    // older of those copies. A buffer that cannot tell answers no.
    virtual bool PagesHoldLastCopies() const { return false; }
    // Fills a rectangle (the whole buffer when rect is null), clipped to the buffer, with the
    // colour's high bytes (its alpha is not used), under the buffer's own lock.
    virtual void Fill(const PexaRGBColor& colour, const PexaRect* rect);

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetFormat() const { return mFormat; }
    int32_t GetBytesPerPixel() const { return mFormat == 0 ? 2 : 4; }
    // The engine that made it; null once that engine is gone.
    PexaVideoEngine* GetVideoEngine() const { return mEngine; }

private:
    friend class PexaVideoEngine;

    int32_t mWidth;
    int32_t mHeight;
    int32_t mFormat;
    std::list<PexaOffscreenBuffer*>::iterator mEnginePosition;
    PexaVideoEngine* mEngine;
};
