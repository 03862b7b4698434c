/*
 * Keeps an offscreen picture in a DIB section, so that code can write its pixels directly and GDI
 * can copy them to a window. The constructor selects the bitmap into a memory DC of its own, which
 * the blits then use as their source. Pixel access is meant to happen between Lock and Unlock, and
 * GetPixels gives out the address only while the lock count is above 0.
 */
#include "engine/Os/MSWindows/Graphics/Core/PexaWinOffscreenBuffer.h"

#include "engine/Core/PexaError.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/User32.h"

namespace {

// BITMAPINFO with the three channel masks of BI_BITFIELDS after the header.
struct DIBInfo {
    // GDI reads the masks directly behind the 40-byte header, so the two members must stay
    // adjacent and in this order.
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

}  // namespace

PexaWinOffscreenBuffer::PexaWinOffscreenBuffer(PexaVideoEngine* engine, int32_t width, int32_t height,
                                               int32_t format)
    : PexaOffscreenBuffer(engine, width, height, format)
{
    // Format 0 means 16 bits; any other value gives 32.
    const bool is16 = format == 0;
    const WORD bitCount = is16 ? 16 : 32;

    mDC = CreateCompatibleDC(nullptr);
    if (!mDC)
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());

    // Rows of a whole number of 8-byte groups: 4 pixels at 16 bits, 2 at 32 bits.
    const int32_t group = is16 ? 4 : 2;
    // A width of 5 becomes 8 pixels at 16 bits (16 bytes) and 6 pixels at 32 bits (24 bytes).
    const int32_t dibWidth = (width + group - 1) / group * group;

    DIBInfo info{};
    info.header.biSize = 40;
    info.header.biWidth = dibWidth;
    // A negative height makes the rows run from the top down, so the pixel address is that of the
    // top row.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bitCount;
    info.header.biCompression = BI_BITFIELDS;
    if (is16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    } else {
        info.masks[0] = 0xFF0000;
        info.masks[1] = 0x00FF00;
        info.masks[2] = 0x0000FF;
    }

    void* bits = nullptr;
    mDIB = CreateDIBSection(mDC, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!mDIB) {
        // The error is read before Release, whose own GDI calls could replace it. Release is
        // called by hand because a throwing constructor gets no destructor call.
        DWORD error = GetLastError();
        Release();
        PEXA_THROW_OS(kPexaErrOSError, error);
    }
    mPreviousBitmap = SelectObject(mDC, reinterpret_cast<HGDIOBJ>(mDIB));
    // The description is asked for at its full size here (pointers are 8 bytes wide).
    if (!mPreviousBitmap || GetObjectA(reinterpret_cast<HGDIOBJ>(mDIB), sizeof(BITMAP), &mBitmap) == 0) {
        DWORD error = GetLastError();
        Release();
        PEXA_THROW_OS(kPexaErrOSError, error);
    }
}

PexaWinOffscreenBuffer::~PexaWinOffscreenBuffer()
{
    Release();
}

void PexaWinOffscreenBuffer::Release()
{
    // The old bitmap is selected back first, since GDI can't delete one that is still selected
    // into a DC. The checks also let this clean up a half-built buffer.
    if (mPreviousBitmap) {
        SelectObject(mDC, mPreviousBitmap);
        mPreviousBitmap = nullptr;
    }
    if (mDIB) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(mDIB));
        mDIB = nullptr;
    }
    if (mDC) {
        DeleteDC(mDC);
        mDC = nullptr;
    }
}

void PexaWinOffscreenBuffer::Lock()
{
    // GDI may still hold queued drawing; the first lock flushes it, and nested locks only count.
    if (mLockCount++ == 0)
        GdiFlush();
}

void PexaWinOffscreenBuffer::Unlock()
{
    // An unlock without a lock leaves the count at 0, so a later lock still gives the pixels.
    if (mLockCount > 0)
        --mLockCount;
}

void PexaWinOffscreenBuffer::GetPixels(uint8_t*& bits, int32_t& pitch)
{
    if (mLockCount > 0) {
        bits = static_cast<uint8_t*>(mBitmap.bmBits);
        pitch = mBitmap.bmWidthBytes;
    } else {
        bits = nullptr;
        pitch = 0;
    }
}

BOOL PexaWinOffscreenBuffer::BlitTo(HDC target, int32_t x, int32_t y)
{
    return BitBlt(target, x, y, mBitmap.bmWidth, mBitmap.bmHeight, mDC, 0, 0, SRCCOPY);
}

BOOL PexaWinOffscreenBuffer::BlitPartTo(HDC target, int32_t x, int32_t y, const PexaRect& part)
{
    // Clipping keeps the picture aligned: with x = 100, a part starting at 10 lands at 110, and
    // one starting at -5 is cut to 0 and lands at 100.
    const PexaRect r = Intersection(part, PexaRect{0, 0, mBitmap.bmWidth, mBitmap.bmHeight});
    if (r.IsEmpty())
        return TRUE;
    return BitBlt(target, x + r.left, y + r.top, r.Width(), r.Height(), mDC, r.left, r.top, SRCCOPY);
}

void PexaWinOffscreenBuffer::DrawTo(HWND window, int32_t x, int32_t y)
{
    HDC dc = ::GetDC(window);
    BOOL ok = BlitTo(dc, x, y);
    // Saved before ReleaseDC, which must run even when the blit failed.
    DWORD error = ok ? 0 : GetLastError();
    ReleaseDC(window, dc);
    if (!ok)
        PEXA_THROW_OS(kPexaErrOSError, error);
}
