// How the window and DirectDraw stand-ins hand their pixel memory to device contexts.
// Not for the engine: it calls the functions of Gdi32.h only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/Win32Types.h"

namespace trn2gdi {

// A block of pixels a context draws into: rows top to bottom.
struct Pixels {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // bytes per row
    int32_t bpp = 0;    // 16, 24 or 32
    uint32_t rmask = 0, gmask = 0, bmask = 0;
};

// The owner of a context's pixels (a window's client area, a surface).
class Target {
public:
    virtual ~Target() = default;
    // Fills `out` with the pixels to draw into; false when they cannot be reached now.
    virtual bool Acquire(Pixels& out) = 0;
    // Called after a drawing call changed `changed` (in the target's pixels).
    virtual void Commit(const RECT& changed) = 0;
    // Pixels per inch across and down (GetDeviceCaps LOGPIXELSX and LOGPIXELSY).
    virtual int32_t PixelsPerInch(bool vertical) const { (void)vertical; return 96; }
};

// A context drawing into the target; DeleteDC (or ReleaseDC) frees it.
HDC CreateTargetDC(std::shared_ptr<Target> target);
// The target of a context made by CreateTargetDC, or none.
std::shared_ptr<Target> TargetOf(HDC dc);

// The pixels of a DIB section (rows top to bottom, a negative pitch for a bottom-up DIB);
// false for anything else.
bool BitmapPixels(HBITMAP bitmap, Pixels& out);

// Masks of the usual formats.
inline void SetFormat(Pixels& p, int32_t bpp, bool rgb565 = false) {
    p.bpp = bpp;
    if (bpp == 16 && rgb565) { p.rmask = 0xF800; p.gmask = 0x7E0; p.bmask = 0x1F; }
    else if (bpp == 16) { p.rmask = 0x7C00; p.gmask = 0x3E0; p.bmask = 0x1F; }
    else { p.rmask = 0xFF0000; p.gmask = 0xFF00; p.bmask = 0xFF; }
}

// Copies a rectangle between two pixel blocks of any supported formats, clipped to both.
// Returns the rectangle written in `dst` (empty when nothing was).
RECT CopyPixels(const Pixels& dst, int32_t dx, int32_t dy, const Pixels& src, int32_t sx, int32_t sy,
                int32_t width, int32_t height);
// Copies the source rectangle onto the destination rectangle, scaling by nearest pixel; the
// destination is clipped, source pixels outside the block are skipped. Returns what was written.
RECT StretchPixels(const Pixels& dst, const RECT& dstRect, const Pixels& src, const RECT& srcRect);
// Fills a rectangle (clipped) with a 0x00RRGGBB colour converted to the block's format.
RECT FillPixels(const Pixels& dst, const RECT& rect, uint32_t rgb);

}  // namespace trn2gdi
