// The Direct3D renderer's target for one engine window: a back surface (the video engine's
// while it flips pages, else one of the target's own of the window's client size), an optional
// z-buffer surface attached to it, and a Direct3D device drawing into it. The device exists
// only while the window is usable; every change of device first deletes the textures and
// polygon batches made for the target. A frame renders every port and then presents: a page
// flip, or a blit of the back surface onto the primary surface at the window's place.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "platform/directx/D3D7.h"

#include <cstdint>

class PexaDXRenderer;
class PexaWinWindow;

class PexaDXRenderTarget : public PexaRenderTarget {
public:
    // Takes the video engine's DirectDraw and Direct3D objects and surfaces, reads the display
    // depth and chooses the z-buffer format; no device yet.
    explicit PexaDXRenderTarget(PexaDXRenderer* renderer);
    // Releases the device and its surfaces, then ends the target.
    ~PexaDXRenderTarget() override;

    // A Direct3D render port of this target.
    PexaRenderPort* CreatePort() override;
    // PrepareWindow; with a device every port renders, then (unless a pick pass runs) Present.
    void Refresh() override;

    // Deletes the textures and batches, and releases the device, the target's own back surface
    // and the z-buffer surface.
    virtual void ReleaseDevice();
    // Makes the surfaces and the device for the window's client size when needed; releases
    // them when the window is gone, minimised or hidden.
    virtual void PrepareWindow(PexaWinWindow* window);
    // Each side limited to the largest texture, raised to a power of two and limited again.
    virtual void ClampTextureSize(int32_t& width, int32_t& height);
    virtual void Present();
    // The first z-buffer format of the depths asked for, tried in the order 16, 32, 24, 64, 8.
    virtual void ChooseZBufferFormat();

    IDirect3D7* GetDirect3D() const { return mDirect3D; }
    IDirect3DDevice7* GetDevice() const { return mDevice; }
    IDirectDraw7* GetDirectDraw() const { return mDirectDraw; }
    IDirectDrawSurface7* GetBackSurface() const { return mBack; }
    IDirectDrawSurface7* GetZBufferSurface() const { return mZBuffer; }
    IDirectDrawSurface7* GetPrimarySurface() const { return mPrimary; }
    PexaDXRenderer* GetDXRenderer() const { return mDXRenderer; }
    const DDPIXELFORMAT& GetZBufferFormat() const { return mZFormat; }
    uint16_t GetDisplayDepth() const { return mDisplayDepth; }
    bool IsSquareTexturesOnly() const { return mSquareOnly; }
    bool IsFlipping() const { return mFlipping; }
    int32_t GetTextureStages() const { return mTextureStages; }
    int32_t GetMaxTextureWidth() const { return mMaxTextureWidth; }
    int32_t GetMaxTextureHeight() const { return mMaxTextureHeight; }
    int16_t GetWidth() const { return mWidth; }
    int16_t GetHeight() const { return mHeight; }
    // Whether the window's screen rectangle overlaps the video engine's screen.
    bool WindowOnScreen() const;

private:
    static HRESULT ZFormatCallback(DDPIXELFORMAT* format, LPVOID context);

    PexaDXRenderer* mDXRenderer;
    IDirect3D7* mDirect3D = nullptr;
    IDirect3DDevice7* mDevice = nullptr;
    IDirectDrawSurface7* mBack = nullptr;
    IDirectDrawSurface7* mZBuffer = nullptr;
    IDirectDrawSurface7* mPrimary = nullptr;
    IDirectDraw7* mDirectDraw = nullptr;
    int16_t mWidth = 0;
    int16_t mHeight = 0;
    DDPIXELFORMAT mZFormat{};
    uint16_t mZDepthCode = 0;
    uint16_t mDisplayDepth = 0;
    bool mSquareOnly = false;
    bool mFlipping = false;
    int32_t mTextureStages = 0;
    int32_t mMaxTextureWidth = 128;
    int32_t mMaxTextureHeight = 128;
};
