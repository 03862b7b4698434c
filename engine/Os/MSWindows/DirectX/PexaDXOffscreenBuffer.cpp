/*
 * Copies the offscreen image to the DirectDraw surface, or to the window when the screen is not
 * held exclusively, and tracks whether the surfaces still show what was copied. Both draw methods
 * go through Copy, which records the primary surface and a run of good copies. The two query
 * methods judge from that record, so a failed or windowed copy makes both answer false.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXOffscreenBuffer.h"

#include "platform/directx/DDraw.h"

PexaDXOffscreenBuffer::PexaDXOffscreenBuffer(PexaVideoEngine* engine, const PexaDXScreen* screen, int32_t width,
                                             int32_t height, int32_t format)
    : PexaWinOffscreenBuffer(engine, width, height, format), mScreen(screen)
{
}

void PexaDXOffscreenBuffer::DrawTo(HWND window, int32_t x, int32_t y)
{
    Copy(window, x, y, nullptr);
}

void PexaDXOffscreenBuffer::DrawPartTo(HWND window, int32_t x, int32_t y, const PexaRect& part)
{
    Copy(window, x, y, &part);
}

void PexaDXOffscreenBuffer::Copy(HWND window, int32_t x, int32_t y, const PexaRect* part)
{
    const IDirectDrawSurface7* previous = mCopiedFor;
    // Cleared up front so that every early return below counts as a failed copy.
    mCopiedFor = nullptr;
    if (!mScreen || !mScreen->IsExclusive()) {
        mGoodCopies = 0;
        PexaWinOffscreenBuffer::DrawTo(window, x, y);
        return;
    }
    const int32_t goodCopies = mGoodCopies;
    mGoodCopies = 0;  // until this copy succeeds
    const bool flipping = mScreen->IsFlipping();
    IDirectDrawSurface7* surface = flipping ? mScreen->GetBackSurface() : mScreen->GetPrimarySurface();
    if (!surface)
        return;

    HDC dc = nullptr;
    HRESULT hr = surface->GetDC(&dc);
    for (int retry = 0; hr == DDERR_WASSTILLDRAWING && retry < kStillDrawingRetries; ++retry)
        hr = surface->GetDC(&dc);
    if (hr == DDERR_SURFACELOST) {
        if (IDirectDrawSurface7* primary = mScreen->GetPrimarySurface())
            primary->Restore();
        if (flipping)
            if (IDirectDrawSurface7* back = mScreen->GetBackSurface())
                back->Restore();
        return;
    }
    if (FAILED(hr))
        return;
    if (part ? BlitPartTo(dc, x, y, *part) : BlitTo(dc, x, y)) {
        mCopiedFor = mScreen->GetPrimarySurface();
        // The run continues only on the same primary surface. After two good copies a third makes
        // 3, while a recreated primary starts again at 1.
        mGoodCopies = mCopiedFor == previous ? goodCopies + 1 : 1;
    }
    // A device context obtained from a surface keeps it locked, so it is given back even when the
    // blit failed.
    surface->ReleaseDC(dc);
}

bool PexaDXOffscreenBuffer::ScreenShowsLastCopy() const
{
    if (!mCopiedFor || !mScreen || !mScreen->IsExclusive())
        return false;
    IDirectDrawSurface7* primary = mScreen->GetPrimarySurface();
    return primary == mCopiedFor && primary->IsLost() == DD_OK;
}

bool PexaDXOffscreenBuffer::PagesHoldLastCopies() const
{
    // When flipping, two pages alternate, so both hold known contents only after two good copies
    // in a row.
    return ScreenShowsLastCopy() && mGoodCopies >= (mScreen->IsFlipping() ? 2 : 1);
}
