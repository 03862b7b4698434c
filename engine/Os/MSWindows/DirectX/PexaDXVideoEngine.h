// The DirectDraw video engine: lists the display devices through DirectDraw 7, takes the
// screen for itself when its engine owner is the full-screen engine window, changes the display
// mode, keeps a primary surface (with one back surface when it can flip pages) and flips each
// finished frame onto the screen.
#pragma once

#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXScreen.h"
#include "platform/directx/D3D7.h"
#include "platform/directx/DDraw.h"
#include "platform/win32/Win32Types.h"

class PexaDXVideoEngine : public PexaVideoEngine, public PexaDXScreen {
public:
    // Loads "DDRAW.DLL" and lists its devices with their modes.
    explicit PexaDXVideoEngine(PexaEngineOwner* owner);
    ~PexaDXVideoEngine() override;

    // -701: the linked renderer is gone; everything else is ignored.
    void ListenToMessage(PexaMessageID id, void* data) override;

    const PexaVideoMode* GetCurrentVideoMode() override;
    bool IsFlipped() override;
    void LinkVideoCard(PexaVideoCard* card) override;
    void UnlinkVideoCard() override;
    void SetVideoMode(const PexaVideoMode* mode) override;
    void GetScreenRect(PexaRect& out) override;
    void LinkRenderer(const PexaRendererDef* definition, int32_t flag) override;
    void UnlinkRenderer() override;
    PexaOffscreenBuffer* CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format) override;
    void Flip() override;
    // Flip with its result: 0 when not flipping; the new flipped state after a flip; the
    // restore's result for a lost surface; the failure otherwise.
    HRESULT FlipPage();

    bool IsExclusive() const override { return mExclusive; }
    bool IsFlipping() const override { return mFlipping; }
    IDirectDrawSurface7* GetPrimarySurface() const override { return mPrimary; }
    // The back surface while flipping pages, else none.
    IDirectDrawSurface7* GetBackSurface() const override;
    IDirectDraw7* GetDirectDraw() const { return mDirectDraw; }
    IDirect3D7* GetDirect3D() const { return mDirect3D; }

    // How many times a busy flip is asked again before the frame is given up.
    static constexpr int kStillDrawingRetries = 1000;

private:
    using CreateExFn = HRESULT (*)(GUID*, void**, REFIID, IUnknown*);
    using EnumerateExFn = HRESULT (*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD);

    static BOOL CardCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
    static BOOL PlainCardCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
    static HRESULT ModeCallback(DDSURFACEDESC2* mode, LPVOID context);
    static HRESULT DeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context);

    void EnumerateCards();
    void AddCard(GUID* guid, const char* description, HMONITOR monitor);
    void CreateSurfaces();
    void CreateDirect3D();
    void ReleaseSurfaces();
    void RebuildRendererDefs();
    void ReleaseAll();

    bool mFlipped = false;
    IDirect3D7* mDirect3D = nullptr;
    CreateExFn mCreateEx = nullptr;
    EnumerateExFn mEnumerateEx = nullptr;
    IDirectDraw7* mDirectDraw = nullptr;
    IDirectDrawSurface7* mPrimary = nullptr;
    IDirectDrawSurface7* mBack = nullptr;
    HMODULE mLibrary = nullptr;
    HDC mDisplay = nullptr;
    bool mExclusive = false;
    bool mFlipping = false;
};
