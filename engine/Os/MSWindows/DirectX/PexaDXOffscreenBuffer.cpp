#include "engine/Os/MSWindows/DirectX/PexaDXOffscreenBuffer.h"

#include "platform/directx/DDraw.h"

PexaDXOffscreenBuffer::PexaDXOffscreenBuffer(PexaVideoEngine* engine, const PexaDXScreen* screen, int32_t width,
                                             int32_t height, int32_t format)
    : PexaWinOffscreenBuffer(engine, width, height, format), mScreen(screen)
{
}

void PexaDXOffscreenBuffer::DrawTo(HWND window, int32_t x, int32_t y)
{
    if (!mScreen || !mScreen->IsExclusive()) {
        PexaWinOffscreenBuffer::DrawTo(window, x, y);
        return;
    }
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
    BlitTo(dc, x, y);
    surface->ReleaseDC(dc);
}
