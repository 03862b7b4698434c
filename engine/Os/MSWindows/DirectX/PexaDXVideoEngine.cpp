/*
 * Drives the screen through DirectDraw 7, loaded from its library at run time. Construction turns
 * the devices found into cards with their modes; linking a card then creates the DirectDraw
 * object, the surfaces, Direct3D and the renderer list, each step needing the one before it. A
 * mode change drops the renderer and surfaces, switches the display and rebuilds them on the same
 * DirectDraw object. mExclusive records the cooperative level that was asked for, while mFlipping
 * says whether a back surface is in use and falls to false when a flip chain can't be made.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXOffscreenBuffer.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/User32.h"

#include <cstdio>
#include <cstring>

namespace {

const char kSource[] = "Os\\MSWindows\\DirectX\\PexaDXVideoEngine";

// The line comes from the caller's __LINE__, because using the macro in here would report this
// function for every error.
[[noreturn]] void Fail(int32_t code, int32_t os, int line, const char* message = "")
{
    throw PexaError(code, os, kSource, line, message);
}

// Takes the pointer by reference and nulls it, so releasing the same member twice, or one never
// created, does nothing.
template <typename T>
void Release(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

PexaDXVideoEngine::PexaDXVideoEngine(PexaEngineOwner* owner)
    : PexaVideoEngine(kPexaEngineDirectX, owner)
{
    mDisplay = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!mDisplay)
        Fail(kPexaErrOSError, static_cast<int32_t>(GetLastError()), __LINE__);
    try {
        mLibrary = LoadLibraryA("DDRAW.DLL");
        if (!mLibrary)
            Fail(kPexaErrCheckStringField, 0, __LINE__, "Can't load DirectDraw library");
        mCreateEx = reinterpret_cast<CreateExFn>(reinterpret_cast<void (*)()>(GetProcAddress(mLibrary, "DirectDrawCreateEx")));
        if (!mCreateEx)
            Fail(kPexaErrCheckStringField, 0, __LINE__, "Can't access DirectDrawCreateEx");
        // A missing DirectDrawEnumerateExA is not an error: the pointer stays null and
        // EnumerateCards takes the plain enumeration instead.
        mEnumerateEx =
            reinterpret_cast<EnumerateExFn>(reinterpret_cast<void (*)()>(GetProcAddress(mLibrary, "DirectDrawEnumerateExA")));
        EnumerateCards();
    } catch (...) {
        // The destructor does not run for a constructor that throws: let go of what was taken.
        if (mLibrary)
            FreeLibrary(mLibrary);
        DeleteDC(mDisplay);
        throw;
    }
}

PexaDXVideoEngine::~PexaDXVideoEngine()
{
    // Unlinking must come before FreeLibrary, since it releases COM objects whose code lives in
    // that library.
    UnlinkVideoCard();
    FreeLibrary(mLibrary);
    DeleteDC(mDisplay);
}

void PexaDXVideoEngine::ListenToMessage(PexaMessageID id, void* data)
{
    ForgetGoneRenderer(id, data);
}

// ---- cards and modes ----

void PexaDXVideoEngine::EnumerateCards()
{
    HRESULT hr;
    // Only the extended call hands over monitor handles and accepts flags for further devices. The
    // plain one passes a null monitor on, which leaves its cards at 0, 0.
    if (mEnumerateEx)
        hr = mEnumerateEx(CardCallback, this,
                          DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    else
        hr = DirectDrawEnumerateA(PlainCardCallback, this);
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
}

BOOL PexaDXVideoEngine::PlainCardCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context)
{
    return CardCallback(guid, description, name, context, nullptr);
}

BOOL PexaDXVideoEngine::CardCallback(GUID* guid, LPSTR description, LPSTR, LPVOID context, HMONITOR monitor)
{
    static_cast<PexaDXVideoEngine*>(context)->AddCard(guid, description, monitor);
    // TRUE keeps the enumeration going, even when AddCard skipped this device.
    return TRUE;
}

void PexaDXVideoEngine::AddCard(GUID* guid, const char* description, HMONITOR monitor)
{
    // This DirectDraw object serves only to question the device and is released before the method
    // ends; LinkVideoCard creates its own. A device that can't be created or won't report its
    // capabilities gets no card.
    void* out = nullptr;
    if (FAILED(mCreateEx(guid, &out, IID_IDirectDraw7, nullptr)) || !out)
        return;
    auto* dd = static_cast<IDirectDraw7*>(out);
    DDCAPS driver{}, emulation{};
    // DirectDraw checks dwSize to know the structure's version, so both sizes must be set before
    // GetCaps.
    driver.dwSize = emulation.dwSize = sizeof(DDCAPS);
    if (FAILED(dd->GetCaps(&driver, &emulation))) {
        dd->Release();
        return;
    }
    auto card = std::make_unique<PexaVideoCard>();
    card->name = description ? description : "";
    if (monitor) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoA(monitor, &info)) {  // a failure leaves the card at 0, 0
            card->left = info.rcMonitor.left;
            card->top = info.rcMonitor.top;
        }
    }
    // DirectDraw reports the primary display with a null GUID. It is remembered as deviceWord 0,
    // which LinkVideoCard turns back into a null GUID; other cards get -1 and keep their GUID
    // bytes.
    if (guid) {
        std::memcpy(card->deviceID, guid, sizeof card->deviceID);
        card->deviceWord = -1;
        card->flags = 0;
    } else {
        card->deviceWord = 0;
        card->flags = kPexaCardPrimary;
    }
    if (driver.dwCaps & DDCAPS_3D)
        card->flags |= kPexaCard3D;
    if (driver.dwCaps & DDCAPS_BLT)
        card->flags |= kPexaCardBlit;
    // The card object stays where it is when its owner moves into mCards, so this pointer remains
    // good for ModeCallback to add modes through.
    PexaVideoCard* raw = card.get();
    mCards.push_back(std::move(card));
    const HRESULT hr = dd->EnumDisplayModes(0, nullptr, raw, ModeCallback);
    // Released before the result is checked, so that a failed mode listing doesn't leak the
    // object.
    dd->Release();
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
}

HRESULT PexaDXVideoEngine::ModeCallback(DDSURFACEDESC2* desc, LPVOID context)
{
    PexaVideoMode mode;
    mode.width = static_cast<int16_t>(desc->dwWidth);
    mode.height = static_cast<int16_t>(desc->dwHeight);
    mode.depth = static_cast<int16_t>(desc->ddpfPixelFormat.dwRGBBitCount);
    mode.redMask = desc->ddpfPixelFormat.dwRBitMask;
    mode.greenMask = desc->ddpfPixelFormat.dwGBitMask;
    mode.blueMask = desc->ddpfPixelFormat.dwBBitMask;
    mode.refreshRate = desc->dwRefreshRate;
    static_cast<PexaVideoCard*>(context)->AddMode(mode);
    return DDENUMRET_OK;
}

// ---- linking ----

void PexaDXVideoEngine::LinkVideoCard(PexaVideoCard* card)
{
    // When TakeCard returns false, the method leaves DirectDraw, the modes and the surfaces as
    // they are.
    if (!TakeCard(card))
        return;

    GUID guid;
    std::memcpy(&guid, card->deviceID, sizeof guid);
    void* out = nullptr;
    const HRESULT hr = mCreateEx(card->deviceWord == 0 ? nullptr : &guid, &out, IID_IDirectDraw7, nullptr);
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
    mDirectDraw = static_cast<IDirectDraw7*>(out);

    // Exclusive use and page flipping are asked for only when the owner is a full-screen
    // PexaWinWindow. Any other owner shares the desktop at the normal level, with a plain primary
    // surface.
    auto* window = dynamic_cast<PexaWinWindow*>(GetEngineOwner());
    if (window && window->GetKind() == kPexaWindowFullScreen) {
        mDirectDraw->SetCooperativeLevel(window->GetHandle(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        mExclusive = mFlipping = true;
    } else {
        mDirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        mExclusive = mFlipping = false;
    }

    DDSURFACEDESC2 display{};
    display.dwSize = sizeof display;
    mDirectDraw->GetDisplayMode(&display);
    // Falls back to the card's first mode when no entry matches the desktop. With the display at
    // 1024 x 768, 32 bits and 60 Hz, an entry for 75 Hz is passed over, and the first one with 60
    // or 0 is taken. mStartMode and mCurrentMode point at the card's own entries, so they are good
    // only as long as those entries are.
    mStartMode = card->modes.empty() ? nullptr : &card->modes.front();
    for (const PexaVideoMode& m : card->modes) {
        if (m.width == static_cast<int16_t>(display.dwWidth) && m.height == static_cast<int16_t>(display.dwHeight) &&
            m.depth == static_cast<int16_t>(display.ddpfPixelFormat.dwRGBBitCount) &&
            (m.refreshRate == display.dwRefreshRate || m.refreshRate == 0)) {
            mStartMode = &m;
            break;
        }
    }
    mCurrentMode = mStartMode;

    CreateSurfaces();
    RebuildRendererDefs();
    BroadcastMessage(PexaMsgVideoCardLinked, static_cast<PexaVideoEngine*>(this));
}

void PexaDXVideoEngine::CreateSurfaces()
{
    // Tries for a primary surface with one back surface. If either step fails, mFlipping is
    // cleared and the block below makes a plain primary instead, so only a failure there is
    // thrown.
    if (mFlipping) {
        mFlipped = false;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        if (FAILED(mDirectDraw->CreateSurface(&d, &mPrimary, nullptr))) {
            mPrimary = nullptr;
            mFlipping = false;
        } else {
            DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
            if (FAILED(mPrimary->GetAttachedSurface(&caps, &mBack))) {
                mBack = nullptr;
                // The half-made flip chain has to go first, because the fallback creates another
                // primary surface in the same member.
                Release(mPrimary);
                mFlipping = false;
            }
        }
    }
    if (!mFlipping) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        const HRESULT hr = mDirectDraw->CreateSurface(&d, &mPrimary, nullptr);
        if (FAILED(hr)) {
            mPrimary = nullptr;
            Fail(kPexaErrOSError, hr, __LINE__);
        }
    }
    CreateDirect3D();
}

void PexaDXVideoEngine::CreateDirect3D()
{
    // An existing Direct3D interface is kept. ReleaseSurfaces drops it together with the surfaces,
    // so a rebuild after a mode change queries a new one.
    if (mDirect3D)
        return;
    void* d3d = nullptr;
    const HRESULT hr = mDirectDraw->QueryInterface(IID_IDirect3D7, &d3d);
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
    mDirect3D = static_cast<IDirect3D7*>(d3d);
}

IDirectDrawSurface7* PexaDXVideoEngine::GetBackSurface() const
{
    return mFlipping ? mBack : nullptr;
}

void PexaDXVideoEngine::ReleaseSurfaces()
{
    Release(mDirect3D);
    Release(mBack);
    Release(mPrimary);
}

void PexaDXVideoEngine::RebuildRendererDefs()
{
    // The software renderer comes first whenever a card is linked, and the Direct3D devices
    // follow. Without a linked card the list ends up empty, which UnlinkVideoCard relies on.
    mRendererDefs.clear();
    if (!mLinkedCard)
        return;
    mRendererDefs.push_back(PexaPXTRenderer::GetDefinition());
    if (!mDirect3D)
        return;
    const HRESULT hr = mDirect3D->EnumDevices(DeviceCallback, this);
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
}

HRESULT PexaDXVideoEngine::DeviceCallback(LPSTR, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context)
{
    const DWORD render = desc->dwDeviceRenderBitDepth;
    // A device that can't render at 16, 24 or 32 bits is left out of the list, and the enumeration
    // goes on.
    if ((render & (DDBD_16 | DDBD_24 | DDBD_32)) == 0)
        return DDENUMRET_OK;
    const D3DPRIMCAPS& tri = desc->dpcTriCaps;
    PexaRendererDef def;
    def.kind = kPexaRendererDirect3D;
    def.name = name ? name : "";
    std::memcpy(def.deviceID, &desc->deviceGUID, sizeof def.deviceID);
    // Bit 0x8 is set for every listed device. Of the tests below, only the one for 0x4 needs two
    // capabilities together, a source and a destination blend; the others accept any one bit of
    // their mask.
    uint32_t caps = 0x8;
    if (desc->dwDevCaps & 0x90000)
        caps |= 0x1;
    if ((tri.dwSrcBlendCaps & 0x20) && (tri.dwDestBlendCaps & 0x10))
        caps |= 0x4;
    if (tri.dwRasterCaps & (0x1 | 0x400 | 0x800 | 0x1000))
        caps |= 0x10;
    if (tri.dwTextureFilterCaps & 0x2)
        caps |= 0x20;
    if (desc->dwTextureOpCaps & 0x4)
        caps |= 0x40;
    if (tri.dwShadeCaps & 0xC0000)
        caps |= 0x80;
    if (tri.dwShadeCaps & 0x8)
        caps |= 0x100;
    if (tri.dwTextureFilterCaps & (0x4 | 0x8 | 0x20))
        caps |= 0x200;
    def.capabilities = caps;
    const DWORD z = desc->dwDeviceZBufferBitDepth;
    // Packs the depth flags into the low four bits: a device with 16-bit and 24-bit depth buffers
    // gives 2 | 4 = 6.
    def.zBufferDepths = static_cast<uint16_t>(((z & DDBD_8) ? 1 : 0) | ((z & DDBD_16) ? 2 : 0) | ((z & DDBD_24) ? 4 : 0) |
                                              ((z & DDBD_32) ? 8 : 0));
    // LinkRenderer tests these bits against the current mode's depth. A device for 16 and 32 bits
    // gives 0x7 | 0x18 = 0x1F, one for 24 bits alone gives 0x8.
    def.renderDepths = ((render & DDBD_16) ? 0x7u : 0u) | ((render & DDBD_24) ? 0x8u : 0u) | ((render & DDBD_32) ? 0x18u : 0u);
    static_cast<PexaDXVideoEngine*>(context)->mRendererDefs.push_back(def);
    return DDENUMRET_OK;
}

void PexaDXVideoEngine::ReleaseAll()
{
    // The DirectDraw object goes last, after the surfaces and the Direct3D interface that were
    // obtained from it.
    ReleaseSurfaces();
    Release(mDirectDraw);
    mExclusive = mFlipping = mFlipped = false;
}

void PexaDXVideoEngine::UnlinkVideoCard()
{
    // Makes a repeated call harmless, and lets the destructor call this whether or not a card is
    // linked.
    if (!mLinkedCard)
        return;
    // Listeners are told while the card, its renderer and its surfaces are still in place.
    BroadcastMessage(PexaMsgVideoCardUnlinking, static_cast<PexaVideoEngine*>(this));
    DeleteOffscreenBuffers();
    // The start mode is set again before the fields below are cleared, because SetVideoMode needs
    // both mLinkedCard and mStartMode.
    if ((mFlags & kPexaVideoModeChanged) && mDirectDraw) {
        try {
            SetVideoMode(nullptr);
        } catch (const PexaError& e) {
            // Unlinking goes on: releasing the DirectDraw object gives the desktop its mode back.
            std::fprintf(stderr, "video: the start mode could not be set again (error %d, %d)\n", e.code, e.osError);
        }
    }
    mStartMode = mCurrentMode = nullptr;
    mLinkedCard = nullptr;
    mFlags = 0;
    // The renderer is deleted before ReleaseAll takes away the surfaces and the Direct3D
    // interface.
    UnlinkRenderer();
    RebuildRendererDefs();
    ReleaseAll();
}

// ---- modes ----

const PexaVideoMode* PexaDXVideoEngine::GetCurrentVideoMode()
{
    if (!mLinkedCard)
        Fail(kPexaErrNoVideoCardLinked, 0, __LINE__);
    return mCurrentMode;
}

void PexaDXVideoEngine::SetVideoMode(const PexaVideoMode* mode)
{
    if (!mLinkedCard)
        Fail(kPexaErrNoVideoCardLinked, 0, __LINE__);
    auto* window = dynamic_cast<PexaWinWindow*>(GetEngineOwner());
    if (!window || window->GetKind() != kPexaWindowFullScreen)
        Fail(kPexaErrCantChangeVideoMode, 0, __LINE__);
    // Null never takes this shortcut: it asks for the start mode and goes through the whole
    // change, even when that mode is already current.
    if (mode && mode == mCurrentMode)
        return;
    // The renderer can't outlive the surfaces released below. It is not linked again here, so the
    // caller has to do that after the change.
    UnlinkRenderer();
    if (!mode)
        mode = mStartMode;
    BroadcastMessage(PexaMsgVideoModeChanging, static_cast<PexaVideoEngine*>(this));
    ReleaseSurfaces();
    if (!mode || !mDirectDraw)
        Fail(kPexaErrCantFindCurrentVideoMode, 0, __LINE__);
    // The result is kept rather than thrown at once, so that a refused mode still leaves the
    // engine with surfaces and a renderer list before the error is reported.
    const HRESULT set = mDirectDraw->SetDisplayMode(static_cast<DWORD>(mode->width), static_cast<DWORD>(mode->height),
                                                    static_cast<DWORD>(mode->depth), mode->refreshRate, 0);
    // Surfaces for the mode the display has now: the new one, or the old one when it refused.
    mFlipping = mExclusive;
    // With mFlipping just copied from mExclusive, an engine that had to settle for a plain primary
    // in the last mode gets another try at a flip chain.
    CreateSurfaces();
    // After a refusal mCurrentMode keeps naming the old mode, which is what the display still
    // shows.
    if (SUCCEEDED(set))
        NoteCurrentMode(mode);
    RebuildRendererDefs();
    BroadcastMessage(PexaMsgVideoModeChanged, static_cast<PexaVideoEngine*>(this));
    if (FAILED(set))
        Fail(kPexaErrOSError, set, __LINE__);
}

void PexaDXVideoEngine::GetScreenRect(PexaRect& out)
{
    out = ScreenRectOf(mLinkedCard, mCurrentMode);
}

bool PexaDXVideoEngine::IsFlipped()
{
    return mFlipped;
}

// ---- renderers, buffers, flipping ----

void PexaDXVideoEngine::LinkRenderer(const PexaRendererDef* definition, int32_t flag)
{
    // A null definition takes the software path too.
    if (!definition || definition->kind != kPexaRendererDirect3D) {
        LinkSoftwareRenderer(definition, flag);
        return;
    }
    UnlinkRenderer();
    if (mCurrentMode) {
        const int32_t depth = mCurrentMode->depth;
        const uint32_t render = definition->renderDepths;
        // A device with only 16-bit rendering has renderDepths 0x7: 0x7 & 0x27 is 0x7, so a 16-bit
        // mode is supported, but 0x7 & 0x18 is 0, so a 32-bit mode is not. The renderer is created
        // either way and is handed the answer.
        const bool supported = (depth == 16 && (render & 0x27) != 0) || ((depth == 24 || depth == 32) && (render & 0x18) != 0);
        mRenderer = new PexaDXRenderer(this, definition, flag, supported);
    }
    BroadcastMessage(PexaMsgRendererLinked, static_cast<PexaVideoEngine*>(this));
}

void PexaDXVideoEngine::UnlinkRenderer()
{
    DeleteRenderer();
}

PexaOffscreenBuffer* PexaDXVideoEngine::CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format)
{
    return new PexaDXOffscreenBuffer(this, this, width, height, format);
}

void PexaDXVideoEngine::Flip()
{
    FlipPage();
}

HRESULT PexaDXVideoEngine::FlipPage()
{
    if (!mFlipping || !mPrimary)
        return 0;
    HRESULT hr = mPrimary->Flip(nullptr, 0);
    // Asks again without pausing, so a flip that stays busy costs 1001 calls before its error is
    // returned.
    for (int retry = 0; hr == DDERR_WASSTILLDRAWING && retry < kStillDrawingRetries; ++retry)
        hr = mPrimary->Flip(nullptr, 0);
    // Restore brings back the surface memory but not the picture, so this frame is not shown and
    // mFlipped stays unchanged.
    if (hr == DDERR_SURFACELOST)
        return mPrimary->Restore();
    if (FAILED(hr))
        return hr;
    // CreateSurfaces starts a new flip chain at false, so successive flips return 1, 0, 1. A
    // result of 0 therefore doesn't tell a second flip from an engine that isn't flipping.
    mFlipped = !mFlipped;
    return mFlipped ? 1 : 0;
}
