// An offscreen buffer that is a top-down GDI DIB section selected into a memory device
// context: the renderer writes straight into the memory that one BitBlt copies to the window.
#pragma once

#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "platform/win32/Gdi32.h"

class PexaWinOffscreenBuffer : public PexaOffscreenBuffer {
public:
    // Makes the DIB section: its width is the requested width rounded up to a multiple of
    // 8 bytes of pixels. Throws PexaError 15 (with GetLastError) when a GDI call fails, after
    // deleting what was made so far.
    PexaWinOffscreenBuffer(PexaVideoEngine* engine, int32_t width, int32_t height, int32_t format);
    ~PexaWinOffscreenBuffer() override;

    // The first lock finishes pending GDI drawing into the DIB.
    void Lock() override;
    void Unlock() override;
    void GetPixels(uint8_t*& bits, int32_t& pitch) override;
    // GetDC of the window, BitBlt of the whole DIB, ReleaseDC. A failed BitBlt throws
    // PexaError 15 with GetLastError.
    void DrawTo(HWND window, int32_t x, int32_t y) override;

    int32_t GetLockCount() const { return mLockCount; }
    // The DIB as Windows reports it.
    const BITMAP& GetBitmap() const { return mBitmap; }
    HDC GetDC() const { return mDC; }

protected:
    // Copies the whole DIB onto a device context.
    BOOL BlitTo(HDC target, int32_t x, int32_t y);
    // Copies the part of the DIB inside `part`, clipped to it, to (x + part.left, y + part.top);
    // an empty part copies nothing and succeeds.
    BOOL BlitPartTo(HDC target, int32_t x, int32_t y, const PexaRect& part);

private:
    void Release();

    int32_t mLockCount = 0;
    HDC mDC = nullptr;
    BITMAP mBitmap{};
    HBITMAP mDIB = nullptr;
    HGDIOBJ mPreviousBitmap = nullptr;
};
