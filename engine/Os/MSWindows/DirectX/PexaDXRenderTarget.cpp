/*
 * Builds and tears down the surfaces and the Direct3D device behind one window. Refresh drives
 * each frame: PrepareWindow makes or drops the device, the base class renders the ports, and
 * Present brings the back surface to the screen. While mDevice is null Refresh draws nothing, and
 * PrepareWindow tries again at the next call. mFlipping decides who owns mBack: the video engine
 * while flipping, this target otherwise. The z-buffer format is chosen once, in the constructor,
 * and reused for every later z-buffer.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderPort.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "platform/win32/User32.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSource[] = "Os\\MSWindows\\DirectX\\PexaDXRenderer";

// Each call in PrepareWindow passes its own number, so the error tells which step failed as well
// as the HRESULT.
[[noreturn]] void Fail(HRESULT hr, int line)
{
    throw PexaError(kPexaErrOSError, static_cast<int32_t>(hr), kSource, line, "");
}

template <typename T>
void Release(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

int32_t NextPowerOfTwo(int32_t v)
{
    // Gives 1 for zero or negative input, and the second test stops the shift at 2^30, before p
    // could overflow.
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// The z depth the code of a z-buffer depth bit stands for.
DWORD DepthOfCode(uint16_t code)
{
    switch (code) {
    case 2: return 16;
    case 8: return 32;
    case 4: return 24;
    case 0x10: return 64;
    case 1: return 8;
    }
    // A mask of several bits, such as 6, matches no case, so mZDepthCode must hold a single bit
    // while the formats are enumerated.
    return 0;
}

}  // namespace

PexaDXRenderTarget::PexaDXRenderTarget(PexaDXRenderer* renderer)
    : PexaRenderTarget(renderer, kPexaRendererDirect3D), mDXRenderer(renderer)
{
    PexaDXVideoEngine* engine = renderer ? renderer->GetDXVideoEngine() : nullptr;
    if (engine) {
        // These pointers are borrowed: nothing here releases them, so the video engine has to
        // outlive the target.
        mDirect3D = engine->GetDirect3D();
        mDirectDraw = engine->GetDirectDraw();
        mPrimary = engine->GetPrimarySurface();
        mFlipping = engine->IsFlipping();
        if (mFlipping)
            mBack = engine->GetBackSurface();
    }
    if (mDirectDraw) {
        DDSURFACEDESC2 mode{};
        mode.dwSize = sizeof mode;
        if (SUCCEEDED(mDirectDraw->GetDisplayMode(&mode)))
            mDisplayDepth = static_cast<uint16_t>(mode.ddpfPixelFormat.dwRGBBitCount);
    }
    ChooseZBufferFormat();
}

PexaDXRenderTarget::~PexaDXRenderTarget()
{
    ReleaseDevice();
}

PexaRenderPort* PexaDXRenderTarget::CreatePort()
{
    return new PexaDXRenderPort(this);
}

void PexaDXRenderTarget::Refresh()
{
    PrepareWindow(dynamic_cast<PexaWinWindow*>(GetWindow()));
    if (!mDevice)
        return;
    PexaRenderTarget::Refresh();
    PexaRenderer* renderer = GetRenderer();
    // The device is tested again because it may be gone once the ports have run. A pick pass only
    // measures, so the picture on the screen is left alone.
    if (mDevice && !(renderer && renderer->GetPickRequest()))
        Present();
}

HRESULT PexaDXRenderTarget::ZFormatCallback(DDPIXELFORMAT* format, LPVOID context)
{
    auto* target = static_cast<PexaDXRenderTarget*>(context);
    // The flags must equal DDPF_ZBUFFER exactly, which passes over formats that also carry stencil
    // bits. Cancelling keeps the first match.
    if (format && format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth == DepthOfCode(target->mZDepthCode)) {
        target->mZFormat = *format;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

void PexaDXRenderTarget::ChooseZBufferFormat()
{
    std::memset(&mZFormat, 0, sizeof mZFormat);
    const uint16_t depths = mDXRenderer ? mDXRenderer->GetZBufferDepths() : 0;
    if (!mDirect3D)
        return;
    for (uint16_t code : {uint16_t{2}, uint16_t{8}, uint16_t{4}, uint16_t{0x10}, uint16_t{1}}) {
        if ((depths & code) == 0)
            continue;
        mZDepthCode = code;
        mDirect3D->EnumZBufferFormats(mDXRenderer->GetDeviceID(), ZFormatCallback, this);
        // The callback copies a whole format, so a dwSize that is no longer zero means one was
        // found. If no depth matches it stays zero, and PrepareWindow makes no z-buffer.
        if (mZFormat.dwSize != 0)
            return;
    }
}

void PexaDXRenderTarget::ClampTextureSize(int32_t& width, int32_t& height)
{
    // With a limit of 256, a width of 100 becomes 128 and one of 300 becomes 256. The outer limit
    // matters when the largest size is not itself a power of two.
    width = std::min(NextPowerOfTwo(std::min(width, mMaxTextureWidth)), mMaxTextureWidth);
    height = std::min(NextPowerOfTwo(std::min(height, mMaxTextureHeight)), mMaxTextureHeight);
}

void PexaDXRenderTarget::ReleaseDevice()
{
    if (!mDevice)
        return;
    // Textures and batches go first, while the device they were made for still exists; unbinding
    // stage 0 drops the device's own hold on its texture. The surfaces it draws into go last.
    DeleteImplementations();
    mDevice->SetTexture(0, nullptr);
    Release(mDevice);
    if (!mFlipping)
        Release(mBack);
    Release(mZBuffer);
}

bool PexaDXRenderTarget::WindowOnScreen() const
{
    auto* window = dynamic_cast<PexaWinWindow*>(GetWindow());
    PexaVideoEngine* engine = mDXRenderer ? mDXRenderer->GetVideoEngine() : nullptr;
    if (!window || !engine)
        return false;
    PexaRect screen;
    engine->GetScreenRect(screen);
    const int32_t x = window->GetClientX(), y = window->GetClientY();
    // Edges that merely touch do not count as overlap: on a screen 800 wide, a window at x = 800
    // is off it.
    return x < screen.right && x + window->GetClientWidth() > screen.left && y < screen.bottom &&
           y + window->GetClientHeight() > screen.top;
}

void PexaDXRenderTarget::PrepareWindow(PexaWinWindow* window)
{
    HWND hwnd = window ? window->GetHandle() : nullptr;
    if (!window || !hwnd || IsIconic(hwnd) || !IsWindowVisible(hwnd)) {
        ReleaseDevice();
        return;
    }
    const int16_t width = window->GetClientWidth(), height = window->GetClientHeight();
    // Only a change of size forces a rebuild; a moved window keeps its device, since Present reads
    // the position each time.
    if (mDevice && width == mWidth && height == mHeight)
        return;
    ReleaseDevice();
    SetWindow(window);
    mWidth = width;
    mHeight = height;
    mZDepthCode = mDXRenderer ? mDXRenderer->GetZBufferDepths() : 0;
    if (!mDirectDraw || !mDirect3D || width <= 0 || height <= 0)
        return;

    HRESULT hr;
    if (!mFlipping) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
        hr = mDirectDraw->CreateSurface(&d, &mBack, nullptr);
        if (FAILED(hr)) {
            mBack = nullptr;
            Fail(hr, 1998);
        }
    }
    IDirectDrawClipper* clipper = nullptr;
    hr = mDirectDraw->CreateClipper(0, &clipper, nullptr);
    if (FAILED(hr))
        Fail(hr, 2005);
    clipper->SetHWnd(0, hwnd);
    if (mPrimary)
        mPrimary->SetClipper(clipper);
    // The primary surface holds its own reference to the clipper, so the local one can go.
    clipper->Release();

    if (mZFormat.dwSize != 0) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.ddpfPixelFormat = mZFormat;
        // A software device cannot use a z-buffer in video memory.
        d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (mDXRenderer->IsHardware() ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        hr = mDirectDraw->CreateSurface(&d, &mZBuffer, nullptr);
        if (FAILED(hr)) {
            mZBuffer = nullptr;
            Fail(hr, 2031);
        }
        // The z-buffer has to be attached before CreateDevice, which takes its depth buffer from
        // the render target.
        hr = mBack->AddAttachedSurface(mZBuffer);
        if (FAILED(hr))
            Fail(hr, 2036);
    }

    hr = mDirect3D->CreateDevice(mDXRenderer->GetDeviceID(), mBack, &mDevice);
    // Falls back to Direct3D's software RGB device when the chosen one cannot be made on this back
    // surface.
    if (FAILED(hr))
        hr = mDirect3D->CreateDevice(IID_IDirect3DRGBDevice, mBack, &mDevice);
    if (FAILED(hr)) {
        mDevice = nullptr;
        Fail(hr, 2053);
    }
    D3DDEVICEDESC7 caps{};
    // If the query fails, the earlier limits stay, which are 128 by 128 at first.
    if (SUCCEEDED(mDevice->GetCaps(&caps))) {
        mSquareOnly = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
        mTextureStages = std::min<int32_t>(caps.wMaxTextureBlendStages, 3);
        mMaxTextureWidth = static_cast<int32_t>(caps.dwMaxTextureWidth);
        mMaxTextureHeight = static_cast<int32_t>(caps.dwMaxTextureHeight);
    }
}

void PexaDXRenderTarget::Present()
{
    if (!mPrimary)
        return;
    constexpr int kRetries = 1000;
    if (mFlipping) {
        HRESULT hr = mPrimary->Flip(nullptr, 0);
        // The retries are bounded, so a surface that stays busy costs this frame rather than
        // hanging the program.
        for (int i = 0; hr == DDERR_WASSTILLDRAWING && i < kRetries; ++i)
            hr = mPrimary->Flip(nullptr, 0);
        if (hr == DDERR_SURFACELOST) {
            mPrimary->Restore();
            if (mZBuffer)
                mZBuffer->Restore();
        }
        return;
    }
    auto* window = dynamic_cast<PexaWinWindow*>(GetWindow());
    if (!window || !mBack)
        return;
    RECT src{0, 0, mWidth, mHeight};
    RECT dst{window->GetClientX(), window->GetClientY(), window->GetClientX() + mWidth, window->GetClientY() + mHeight};
    // The primary covers the screen; the part of the window outside it is not shown.
    DDSURFACEDESC2 pd{};
    pd.dwSize = sizeof pd;
    if (SUCCEEDED(mPrimary->GetSurfaceDesc(&pd))) {
        const LONG pw = static_cast<LONG>(pd.dwWidth), ph = static_cast<LONG>(pd.dwHeight);
        // Both rectangles are trimmed by the same amount, so the blit never scales. A window 400
        // wide at x = -50 copies source columns 50 to 400 to screen columns 0 to 350.
        if (dst.left < 0) { src.left -= dst.left; dst.left = 0; }
        if (dst.top < 0) { src.top -= dst.top; dst.top = 0; }
        if (dst.right > pw) { src.right -= dst.right - pw; dst.right = pw; }
        if (dst.bottom > ph) { src.bottom -= dst.bottom - ph; dst.bottom = ph; }
        if (src.right <= src.left || src.bottom <= src.top)
            return;
    }
    HRESULT hr = mPrimary->Blt(&dst, mBack, &src, DDBLT_WAIT, nullptr);
    for (int i = 0; hr == DDERR_WASSTILLDRAWING && i < kRetries; ++i)
        hr = mPrimary->Blt(&dst, mBack, &src, DDBLT_WAIT, nullptr);
    // Restore brings back the memory but not the pixels, so the picture returns with the next
    // rendered frame. Here mBack is a separate surface and needs its own Restore.
    if (hr == DDERR_SURFACELOST) {
        mPrimary->Restore();
        mBack->Restore();
        if (mZBuffer)
            mZBuffer->Restore();
    }
}
