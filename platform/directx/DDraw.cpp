// DirectDraw on an SDL window: surfaces are memory; the exclusive window shows the front
// buffer of the primary surface whenever it changes (flip, or drawing straight into it).
#include "platform/directx/DDraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/directx/D3D7.h"
#include "platform/directx/DDrawInternal.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Gdi32Internal.h"
#include "platform/win32/Kernel32Modules.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32Internal.h"

// Surfaces live in ordinary memory. A caller gets a DirectDraw object from DirectDrawCreateEx,
// must set a cooperative level before asking for a primary surface, and must be exclusive before
// changing the mode or building a flipping chain. Pixels change through Lock and Unlock, a device
// context, Blt, Flip or trn2ddraw::Written, and each path ends in Surface::Changed, which moves
// the version on and presents an exclusive primary. A mode change or a deactivated window only
// marks surfaces lost; Restore clears the mark. Objects, surfaces, the chosen mode and the test
// switches share one state, reached through D().
const IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const IID IID_IDirectDrawSurface7 = {0x06675a80, 0x3b9b, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const IID IID_IDirect3D7 = {0xf5049e77, 0x4861, 0x11d2, {0xa4, 0x07, 0x00, 0xa0, 0xc9, 0x06, 0x29, 0xa8}};

namespace {

class DirectDraw;
class Surface;

// Failures that tests can order. A positive stillDrawing is a countdown of busy answers, and a
// negative one stays busy until it is set again.
struct Switches {
    int stillDrawing = 0;
    bool refuseFlip = false;
    bool refusePrimary = false;
    bool failMode = false;
    bool failCreate = false;
};

struct Mode {
    uint32_t width, height, bpp;
};

struct DisplayState {
    Switches sw;
    // The one object in exclusive mode, not held. SetCooperativeLevel refuses exclusive mode to
    // any other object while this is set.
    DirectDraw* exclusiveOwner = nullptr;
    // While this is false, mode is stale and must not be read; CurrentMode falls back to the
    // desktop size.
    bool modeSet = false;
    Mode mode{0, 0, 0};
    // Plain pointers without references: constructors add themselves and destructors take
    // themselves out, so both lists hold just the live objects.
    std::vector<DirectDraw*> objects;
    std::vector<Surface*> surfaces;
    int made = 0;  // surfaces made since the program started
};

// A function-local static is built on first use, so the state exists however early in start-up
// something asks for it.
DisplayState& D() {
    static DisplayState d;
    return d;
}

// Each call uses up one busy answer: with stillDrawing at 2, two calls return true and the third
// returns false. Callers therefore ask only after their other checks, so that a call refused for
// another reason does not spend the count.
bool StillDrawing() {
    int& n = D().sw.stillDrawing;
    if (n == 0) return false;
    if (n > 0) --n;
    return true;
}

Mode DesktopMode() {
    int32_t w, h;
    trn2user::DesktopSize(w, h);
    return Mode{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 32};
}

// Lists three standard sizes plus the desktop size, each at 16 and 32 bits. SetDisplayMode accepts
// just what is listed here, so enumeration and mode setting cannot disagree.
std::vector<Mode> ModeList() {
    const Mode desk = DesktopMode();
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {800, 600}, {1024, 768}};
    // A desktop of 1024 x 768 is already in the list and must not be enumerated twice.
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(desk.width, desk.height)) == sizes.end())
        sizes.emplace_back(desk.width, desk.height);
    // Pairs sort by width and then by height, so a larger desktop comes last and a smaller one
    // takes its place in order.
    std::sort(sizes.begin(), sizes.end());
    std::vector<Mode> modes;
    for (auto [w, h] : sizes) {
        modes.push_back(Mode{w, h, 16});
        modes.push_back(Mode{w, h, 32});
    }
    return modes;
}

void FillFormat(DDPIXELFORMAT& pf, uint32_t bpp) {
    std::memset(&pf, 0, sizeof pf);
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = bpp;
    // 16-bit modes are described as 5-5-5 with the top bit unused: 0x7C00 is bits 10 to 14, 0x3E0
    // bits 5 to 9 and 0x1F bits 0 to 4.
    if (bpp == 16) { pf.dwRBitMask = 0x7C00; pf.dwGBitMask = 0x3E0; pf.dwBBitMask = 0x1F; }
    else { pf.dwRBitMask = 0xFF0000; pf.dwGBitMask = 0xFF00; pf.dwBBitMask = 0xFF; }
}

void FillModeDesc(DDSURFACEDESC2& d, const Mode& m) {
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = m.width;
    d.dwHeight = m.height;
    // Bytes in one row: 640 pixels at 16 bits give 640 * 2 = 1280.
    d.lPitch = static_cast<LONG>(m.width * (m.bpp / 8));
    // Zero leaves the rate unspecified; SetDisplayMode takes a rate of 0 or 60.
    d.dwRefreshRate = 0;
    FillFormat(d.ddpfPixelFormat, m.bpp);
}

// ---- surfaces ----

class Surface final : public IDirectDrawSurface7 {
public:
    // Z-buffers, textures and wrappers of caller memory are all kOffscreen. The kind decides
    // whether Flip works, whether Changed presents and whether Restore compares the display mode.
    enum Kind { kPrimary, kBack, kOffscreen };

    Surface(DirectDraw* owner, Kind kind, uint32_t width, uint32_t height, const trn2gdi::Pixels& format, DWORD caps);
    ~Surface() override;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!(iid == IID_IDirectDrawSurface7)) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return DD_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // The count starts at one for the creator. The new count is kept in a local because no member
    // may be touched after the delete.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override {
        if (caps == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        Surface* found = nullptr;
        // When several caps bits are set, the back buffer is tried first, then the z-buffer, then
        // the next mip level. The surface found gains a reference, which the caller must release.
        if (caps->dwCaps & DDSCAPS_BACKBUFFER) found = back_;
        else if (caps->dwCaps & DDSCAPS_ZBUFFER) found = zbuffer_;
        else if (caps->dwCaps & DDSCAPS_MIPMAP) found = mip_;
        if (found == nullptr) return DDERR_NOTFOUND;
        found->AddRef();
        *out = found;
        return DD_OK;
    }

    HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;

    HRESULT Restore() override;
    HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }

    HRESULT GetDC(HDC* out) override;
    HRESULT ReleaseDC(HDC dc) override;

    // Gives out a pointer straight into the pixels. The lock flags are ignored, and one lock
    // covers the whole surface even when a rectangle is passed, so a second Lock fails until
    // Unlock.
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) override {
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        if (lost_) return DDERR_SURFACELOST;
        // A lock and a device context exclude each other, since both write to the same memory.
        if (locked_ || dc_ != nullptr) return DDERR_SURFACEBUSY;
        RECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        if (rect != nullptr) {
            // Right and bottom are exclusive, so they may equal the width and height; empty or
            // reversed rectangles are refused.
            if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom || rect->left >= rect->right ||
                rect->top >= rect->bottom)
                return DDERR_INVALIDRECT;
            r = *rect;
        }
        // This clears the whole descriptor, so the pointer and its flag must be filled in
        // afterwards. The size reported is that of the full surface, not of the rectangle.
        GetSurfaceDesc(desc);
        desc->dwFlags |= DDSD_LPSURFACE;
        // For a rectangle at left 10, top 2 on a 16-bit surface with a pitch of 1280, the pointer
        // is 2 * 1280 + 10 * 2 = 2580 bytes into the pixels.
        desc->lpSurface = Bits() + static_cast<size_t>(r.top) * pitch_ + static_cast<size_t>(r.left) * (format_.bpp / 8);
        locked_ = true;
        return DD_OK;
    }

    // Counts as a change even if the caller only read. A surface lost while it was locked can
    // still be unlocked, but it is not presented.
    HRESULT Unlock(RECT*) override {
        if (!locked_) return DDERR_NOTLOCKED;
        locked_ = false;
        Changed();
        return DD_OK;
    }

    HRESULT Blt(RECT* destRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) override;

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override {
        // The caller must set dwSize beforehand; it guards the memset against a structure of
        // another size.
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof *desc;
        desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc->dwWidth = width_;
        desc->dwHeight = height_;
        desc->lPitch = static_cast<LONG>(pitch_);
        desc->ddsCaps.dwCaps = caps_;
        desc->ddsCaps.dwCaps2 = caps2_;
        if (back_ != nullptr) {
            desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
            desc->dwBackBufferCount = 1;
        }
        desc->ddpfPixelFormat = pf_;
        return DD_OK;
    }

    // Pixels for device contexts and blits.
    trn2gdi::Pixels Pixels() const {
        // Only the description is copied; the bits still point at the live memory. Fetch it anew
        // after a Flip, because the buffers have changed places by then.
        trn2gdi::Pixels p = format_;
        p.bits = Bits();
        p.width = static_cast<int32_t>(width_);
        p.height = static_cast<int32_t>(height_);
        p.pitch = static_cast<int32_t>(pitch_);
        return p;
    }

    // Takes over the reference the back buffer was created with, so no AddRef is needed. The link
    // back to the primary is not counted, which avoids a cycle that would keep both alive.
    void Attach(Surface* back) { back_ = back; back_->front_ = this; }
    // The next smaller mip level (one reference held).
    void AttachLevel(Surface* level) { mip_ = level; }
    // The caller's memory instead of the surface's own (a system-memory wrapper).
    void UseMemory(uint8_t* bits, uint32_t pitch) {
        external_ = bits;
        pitch_ = pitch;
        // The surface's own buffer is freed, and Bits() answers with the caller's memory from now
        // on. That memory is never freed here and must outlive the use of the surface.
        memory_.reset();
    }
    void SetPixelFormat(const DDPIXELFORMAT& pf) { pf_ = pf; }
    void SetCaps2(DWORD caps2) { caps2_ = caps2; }
    uint8_t* Bits() const { return external_ != nullptr ? external_ : memory_->data(); }
    const DDPIXELFORMAT& PixelFormat() const { return pf_; }
    DWORD Caps() const { return caps_; }
    uint64_t Version() const { return version_; }
    Surface* ZBuffer() const { return zbuffer_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Pitch() const { return pitch_; }

    // Accepts one z-buffer of exactly the same size, and refuses to attach one to another
    // z-buffer. The reference taken here is given back in the destructor.
    HRESULT AddAttachedSurface(IDirectDrawSurface7* iface) override {
        auto* z = static_cast<Surface*>(iface);
        if (z == nullptr || z == this) return DDERR_INVALIDPARAMS;
        if ((z->caps_ & DDSCAPS_ZBUFFER) == 0 || (caps_ & DDSCAPS_ZBUFFER) != 0) return DDERR_CANNOTATTACHSURFACE;
        if (z->width_ != width_ || z->height_ != height_) return DDERR_CANNOTATTACHSURFACE;
        if (zbuffer_ != nullptr) return DDERR_SURFACEALREADYATTACHED;
        z->AddRef();
        zbuffer_ = z;
        return DD_OK;
    }
    HRESULT SetClipper(IDirectDrawClipper* clipper) override {
        // The new clipper gains its reference before the old one loses its own. Setting the same
        // clipper again would otherwise destroy it if this surface held the last reference.
        if (clipper != nullptr) clipper->AddRef();
        if (clipper_ != nullptr) clipper_->Release();
        clipper_ = clipper;
        return DD_OK;
    }
    void SetLost(bool lost) { lost_ = lost; }
    bool Lost() const { return lost_; }
    bool Busy() const { return locked_ || dc_ != nullptr; }
    DirectDraw* Owner() const { return owner_; }
    // The owner is going away before this surface: forget it.
    void Orphan() { owner_ = nullptr; }
    // Shows the front buffer when this surface is it (or draws straight into it).
    void Changed();

private:
    friend class SurfaceTarget;
    std::atomic<ULONG> refs_{1};
    DirectDraw* owner_;
    Kind kind_;
    uint32_t width_, height_, pitch_;
    trn2gdi::Pixels format_;
    DWORD caps_;
    std::shared_ptr<std::vector<uint8_t>> memory_;
    uint8_t* external_ = nullptr;  // the caller's memory, when the surface wraps it
    DDPIXELFORMAT pf_{};
    DWORD caps2_ = 0;
    // Starts at 1, so a reader that remembers 0 will see a fresh surface as changed.
    uint64_t version_ = 1;          // moves on whenever the pixels may have changed
    Surface* zbuffer_ = nullptr;    // attached z-buffer (one reference held)
    Surface* mip_ = nullptr;        // next mip level (one reference held)
    IDirectDrawClipper* clipper_ = nullptr;
    Surface* back_ = nullptr;   // primary: its back buffer (one reference held)
    Surface* front_ = nullptr;  // back buffer: its primary (not held)
    bool lost_ = false;
    bool locked_ = false;
    HDC dc_ = nullptr;
};

// What a surface's device context draws into.
class SurfaceTarget : public trn2gdi::Target {
public:
    explicit SurfaceTarget(Surface* s) : surface_(s) {}
    // Asks the surface for its pixels on each call, so the context draws into the current memory.
    // It fails once the surface is lost or detached.
    bool Acquire(trn2gdi::Pixels& out) override {
        if (surface_ == nullptr || surface_->Lost()) return false;
        out = surface_->Pixels();
        return true;
    }
    // Nothing is shown per drawing call; ReleaseDC reports the change once for all of them.
    void Commit(const RECT&) override {}
    void Detach() { surface_ = nullptr; }

private:
    Surface* surface_;
};

// ---- clippers ----

class Clipper final : public IDirectDrawClipper {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // A null window is allowed and clears the setting; any other handle must be a live window.
    HRESULT SetHWnd(DWORD, HWND hwnd) override {
        if (hwnd != nullptr && !IsWindow(hwnd)) return DDERR_INVALIDPARAMS;
        hwnd_ = hwnd;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = hwnd_;
        return hwnd_ != nullptr ? DD_OK : DDERR_NOCLIPLIST;
    }

private:
    std::atomic<ULONG> refs_{1};
    HWND hwnd_ = nullptr;
};

// ---- the DirectDraw object ----

class DirectDraw final : public IDirectDraw7 {
public:
    DirectDraw() { D().objects.push_back(this); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (iid == IID_IDirectDraw7) {
            AddRef();
            *out = static_cast<IDirectDraw7*>(this);
            return DD_OK;
        }
        if (iid == IID_IDirect3D7) {
            *out = trn2ddraw::CreateDirect3D(this);
            return *out != nullptr ? DD_OK : E_NOINTERFACE;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
        if (driver == nullptr && emulation == nullptr) return DDERR_INVALIDPARAMS;
        for (DDCAPS* c : {driver, emulation}) {
            if (c == nullptr) continue;
            // Driver is checked and filled before emulation, so a wrong size in the second still
            // leaves the first one filled.
            if (c->dwSize != sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
            std::memset(c, 0, sizeof *c);
            c->dwSize = sizeof *c;
            c->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL;
            c->dwVidMemTotal = c->dwVidMemFree = 64u << 20;
            c->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_BACKBUFFER |
                                DDSCAPS_FRONTBUFFER | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY;
        }
        return DD_OK;
    }

    HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override {
        if (callback == nullptr) return DDERR_INVALIDPARAMS;
        for (const Mode& m : ModeList()) {
            // A filter field counts only if its flag is set. With just DDSD_WIDTH set and a width
            // of 800, both the 16-bit and the 32-bit 800 x 600 modes pass.
            if (filter != nullptr) {
                if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width) continue;
                if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height) continue;
                if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != m.bpp) continue;
            }
            DDSURFACEDESC2 d;
            // The descriptor is filled afresh for each mode, so whatever the callback writes into
            // it does not reach the next call.
            FillModeDesc(d, m);
            if (callback(&d, context) == DDENUMRET_CANCEL) break;
        }
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        DisplayState& ds = D();
        if (flags & DDSCL_EXCLUSIVE) {
            if ((flags & DDSCL_FULLSCREEN) == 0 || !IsWindow(hwnd)) return DDERR_INVALIDPARAMS;
            if (ds.exclusiveOwner != nullptr && ds.exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
            // Moving to another window first leaves exclusive mode on the old one, which also
            // drops the set mode and marks the surfaces lost.
            if (exclusive_ && window_ != hwnd) LeaveExclusive();
            ds.exclusiveOwner = this;
            exclusive_ = true;
            window_ = hwnd;
            trn2user::EnterExclusive(hwnd);
            // Repeating the call for the same window would otherwise leave two hooks registered,
            // with only the newer one known and removable.
            if (hook_ != 0) trn2user::RemoveActivationHook(hook_);
            hook_ = trn2user::AddActivationHook([this](HWND h, bool active) {
                // When the exclusive window loses activation, all surfaces of this object are
                // lost, offscreen ones included. The hook captures this, so it must be removed
                // before the object dies.
                if (h == window_ && !active) LoseAll();
            });
        } else if (flags & DDSCL_NORMAL) {
            if (exclusive_) LeaveExclusive();
            window_ = hwnd;
        } else {
            return DDERR_INVALIDPARAMS;
        }
        // Kept only once the call has succeeded; CreateSurface reads zero as no level set and
        // refuses a primary.
        level_ = flags;
        return DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override {
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
        FillModeDesc(*desc, CurrentMode());
        return DD_OK;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD) override {
        if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
        const auto modes = ModeList();
        const bool listed = std::any_of(modes.begin(), modes.end(),
                                        [&](const Mode& m) { return m.width == width && m.height == height && m.bpp == bpp; });
        if (!listed || (refresh != 0 && refresh != 60)) return DDERR_INVALIDMODE;
        // Tested after the arguments, so a bad mode still reports DDERR_INVALIDMODE while the
        // switch is on.
        if (D().sw.failMode) return DDERR_UNSUPPORTED;
        D().modeSet = true;
        D().mode = Mode{width, height, bpp};
        LoseAll();  // surfaces made for the old mode are gone
        return DD_OK;
    }

    HRESULT RestoreDisplayMode() override {
        if (exclusive_ && D().modeSet) {
            D().modeSet = false;
            LoseAll();
        }
        return DD_OK;
    }

    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) override {
        if (desc == nullptr || out == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC2) ||
            (desc->dwFlags & DDSD_CAPS) == 0)
            return DDERR_INVALIDPARAMS;
        *out = nullptr;
        const DWORD caps = desc->ddsCaps.dwCaps;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            // A primary takes its size and depth from the current mode, not from the descriptor.
            // There is at most one per DirectDraw object.
            if (level_ == 0) return DDERR_NOCOOPERATIVELEVELSET;
            if (primary_ != nullptr) return DDERR_PRIMARYSURFACEALREADYEXISTS;
            if (D().sw.refusePrimary) return DDERR_OUTOFVIDEOMEMORY;
            const Mode m = CurrentMode();
            trn2gdi::Pixels fmt;
            trn2gdi::SetFormat(fmt, static_cast<int32_t>(m.bpp));
            const bool flip = (caps & DDSCAPS_FLIP) != 0;
            if (flip) {
                // A flipping chain has exactly one back buffer, is marked complex and needs
                // exclusive mode.
                if ((caps & DDSCAPS_COMPLEX) == 0 || (desc->dwFlags & DDSD_BACKBUFFERCOUNT) == 0 || desc->dwBackBufferCount != 1)
                    return DDERR_INVALIDPARAMS;
                if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
                if (D().sw.refuseFlip) return DDERR_OUTOFVIDEOMEMORY;
            }
            auto* primary = new Surface(this, Surface::kPrimary, m.width, m.height, fmt,
                                        caps | DDSCAPS_FRONTBUFFER | DDSCAPS_VIDEOMEMORY);
            // Both buffers get the same size and format, which Flip relies on when it swaps their
            // memory.
            if (flip) primary->Attach(new Surface(this, Surface::kBack, m.width, m.height, fmt, DDSCAPS_BACKBUFFER |
                                                  DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | (caps & DDSCAPS_3DDEVICE)));
            primary_ = primary;
            *out = primary;
            return DD_OK;
        }
        if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        // The limit also keeps the sizes small: the largest row is 8192 * 4 = 32768 bytes.
        if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 8192 || desc->dwHeight > 8192) return DDERR_INVALIDPARAMS;
        trn2gdi::Pixels fmt;
        if (caps & DDSCAPS_ZBUFFER) {
            const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
            if ((desc->dwFlags & DDSD_PIXELFORMAT) == 0 || (pf.dwFlags & DDPF_ZBUFFER) == 0) return DDERR_INVALIDPIXELFORMAT;
            const DWORD depth = pf.dwZBufferBitDepth;
            if (depth != 16 && depth != 24 && depth != 32) return DDERR_INVALIDPIXELFORMAT;
            // 24-bit depth is stored in 32-bit cells, while the reported format keeps the depth
            // that was asked for.
            trn2gdi::SetFormat(fmt, depth == 16 ? 16 : 32);
            auto* z = new Surface(this, Surface::kOffscreen, desc->dwWidth, desc->dwHeight, fmt, caps);
            z->SetPixelFormat(pf);
            *out = z;
            return DD_OK;
        }
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
            if ((pf.dwFlags & DDPF_RGB) == 0 || (pf.dwRGBBitCount != 16 && pf.dwRGBBitCount != 32)) return DDERR_INVALIDPIXELFORMAT;
            fmt.bpp = static_cast<int32_t>(pf.dwRGBBitCount);
            fmt.rmask = pf.dwRBitMask;
            fmt.gmask = pf.dwGBitMask;
            fmt.bmask = pf.dwBBitMask;
            // Conversion needs all three colour masks, so a format lacking one is refused.
            if (fmt.rmask == 0 || fmt.gmask == 0 || fmt.bmask == 0) return DDERR_INVALIDPIXELFORMAT;
        } else {
            trn2gdi::SetFormat(fmt, static_cast<int32_t>(CurrentMode().bpp));
        }
        DDPIXELFORMAT pf{};
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            pf = desc->ddpfPixelFormat;
            pf.dwSize = sizeof pf;
            // Without the alpha flag the mask has no meaning, so it is cleared and cannot be taken
            // for real alpha by readers of the format.
            if ((pf.dwFlags & DDPF_ALPHAPIXELS) == 0) pf.dwRGBAlphaBitMask = 0;
        }
        const bool texture = (caps & DDSCAPS_TEXTURE) != 0;
        const DWORD kind = texture ? 0 : DDSCAPS_OFFSCREENPLAIN;
        if (desc->dwFlags & DDSD_LPSURFACE) {
            const uint32_t row = desc->dwWidth * static_cast<uint32_t>(fmt.bpp / 8);
            // The comparison is signed, so a negative pitch is refused too. For 100 pixels at 32
            // bits the pitch must be at least 400.
            if (desc->lpSurface == nullptr || (desc->dwFlags & DDSD_PITCH) == 0 || desc->lPitch < static_cast<LONG>(row))
                return DDERR_INVALIDPARAMS;
            auto* wrapper = new Surface(this, Surface::kOffscreen, desc->dwWidth, desc->dwHeight, fmt, caps | kind);
            wrapper->UseMemory(static_cast<uint8_t*>(desc->lpSurface), static_cast<uint32_t>(desc->lPitch));
            if (desc->dwFlags & DDSD_PIXELFORMAT) wrapper->SetPixelFormat(pf);
            *out = wrapper;
            return DD_OK;
        }
        // A mip-map chain: every level half the size of the one before, down to 1 x 1.
        uint32_t levels = 1;
        if (texture && (caps & DDSCAPS_MIPMAP) && (caps & DDSCAPS_COMPLEX)) {
            uint32_t full = 1;
            // An 8 x 2 texture goes 8 x 2, 4 x 1, 2 x 1, 1 x 1, so full ends at 4. A side that
            // reaches 1 stays there while the other keeps halving.
            for (uint32_t w = desc->dwWidth, h = desc->dwHeight; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
                ++full;
            // A requested count can shorten the chain but not lengthen it; a count of zero means
            // the full chain.
            levels = (desc->dwFlags & DDSD_MIPMAPCOUNT) && desc->dwMipMapCount > 0 ? std::min(full, desc->dwMipMapCount) : full;
        }
        Surface* top = nullptr;
        Surface* previous = nullptr;
        uint32_t w = desc->dwWidth, h = desc->dwHeight;
        for (uint32_t level = 0; level < levels; ++level) {
            auto* surface = new Surface(this, Surface::kOffscreen, w, h, fmt, caps | kind);
            if (desc->dwFlags & DDSD_PIXELFORMAT) surface->SetPixelFormat(pf);
            surface->SetCaps2(desc->ddsCaps.dwCaps2);
            // Each level is owned by the one above it, and only the top level is handed to the
            // caller.
            if (previous != nullptr) previous->AttachLevel(surface);
            else top = surface;
            previous = surface;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        *out = top;
        return DD_OK;
    }

    HRESULT CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) override {
        if (out == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
        *out = new Clipper();
        return DD_OK;
    }

    // The set mode is visible only to the object in exclusive mode; any other object sees the
    // desktop.
    Mode CurrentMode() const { return exclusive_ && D().modeSet ? D().mode : DesktopMode(); }
    bool Exclusive() const { return exclusive_; }
    HWND Window() const { return window_; }
    // Without exclusive mode the window does not matter, and surfaces can be restored at any time.
    bool WindowActive() const { return !exclusive_ || GetForegroundWindow() == window_; }
    void PrimaryGone(Surface* s) {
        if (primary_ == s) primary_ = nullptr;
    }

    // Sets only the flag; the pixel memory stays allocated, and each surface must be restored
    // before it can be used again.
    void LoseAll() {
        for (Surface* s : D().surfaces)
            if (s->Owner() == this) s->SetLost(true);
    }

private:
    // Private, so the object goes away only through Release. Leaving exclusive mode comes first,
    // because it removes the hook that captures this object and frees the exclusive slot for
    // another.
    ~DirectDraw() override {
        if (exclusive_) LeaveExclusive();
        for (Surface* s : D().surfaces)
            if (s->Owner() == this) s->Orphan();
        auto& v = D().objects;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    void LeaveExclusive() {
        if (D().exclusiveOwner == this) {
            D().exclusiveOwner = nullptr;
            D().modeSet = false;  // the desktop gets its own mode back
        }
        trn2user::RemoveActivationHook(hook_);
        hook_ = 0;
        trn2user::LeaveExclusive(window_);
        exclusive_ = false;
        LoseAll();
    }

    std::atomic<ULONG> refs_{1};
    DWORD level_ = 0;
    bool exclusive_ = false;
    HWND window_ = nullptr;
    int hook_ = 0;
    Surface* primary_ = nullptr;  // not held
};

Surface::Surface(DirectDraw* owner, Kind kind, uint32_t width, uint32_t height, const trn2gdi::Pixels& format, DWORD caps)
    : owner_(owner), kind_(kind), width_(width), height_(height), format_(format), caps_(caps) {
    // Rows are rounded up to four bytes: 5 pixels at 16 bits take 10 bytes, and (10 + 3) & ~3 =
    // 12.
    pitch_ = (width_ * static_cast<uint32_t>(format_.bpp / 8) + 3) & ~3u;
    memory_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(pitch_) * height_, 0);
    pf_.dwSize = sizeof pf_;
    pf_.dwFlags = DDPF_RGB;
    pf_.dwRGBBitCount = static_cast<DWORD>(format_.bpp);
    pf_.dwRBitMask = format_.rmask;
    pf_.dwGBitMask = format_.gmask;
    pf_.dwBBitMask = format_.bmask;
    owner_->AddRef();  // a surface keeps its DirectDraw object
    D().surfaces.push_back(this);
    ++D().made;
}

Surface::~Surface() {
    if (dc_ != nullptr) {
        // The target is detached first, so if anything else still shares it, it holds no pointer
        // to the dying surface.
        if (auto t = trn2gdi::TargetOf(dc_)) static_cast<SurfaceTarget*>(t.get())->Detach();
        DeleteDC(dc_);
    }
    if (back_ != nullptr) {
        // The caller may hold its own reference to the back buffer, which then outlives the
        // primary and must not point back to it.
        back_->front_ = nullptr;
        back_->Release();
    }
    if (zbuffer_ != nullptr) zbuffer_->Release();
    if (mip_ != nullptr) mip_->Release();
    if (clipper_ != nullptr) clipper_->Release();
    if (front_ != nullptr) front_->back_ = nullptr;
    auto& v = D().surfaces;
    // The surface must leave the list before the owner is released: that release may destroy the
    // owner, whose destructor walks this list.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (owner_ != nullptr) {
        // Must come before the Release below, after which the owner may no longer exist. Clearing
        // its pointer lets a new primary be created.
        if (kind_ == kPrimary) owner_->PrimaryGone(this);
        owner_->Release();
    }
}

void Surface::Changed() {
    // The version moves even when nothing is shown, so readers of offscreen surfaces and textures
    // notice new pixels too.
    ++version_;
    if (owner_ == nullptr || !owner_->Exclusive() || lost_) return;
    if (kind_ == kPrimary) {
        const trn2gdi::Pixels p = Pixels();
        trn2user::Present(owner_->Window(), p.bits, p.width, p.height, p.pitch, p.bpp);
    }
}

HRESULT Surface::Flip(IDirectDrawSurface7* target, DWORD flags) {
    if (target != nullptr) return DDERR_INVALIDPARAMS;
    if (kind_ != kPrimary || back_ == nullptr) return DDERR_NOTFLIPPABLE;
    if (lost_ || back_->lost_) return DDERR_SURFACELOST;
    if (Busy() || back_->Busy()) return DDERR_SURFACEBUSY;
    // With DDFLIP_WAIT the busy test is skipped altogether, and the countdown is left as it was.
    if ((flags & DDFLIP_WAIT) == 0 && StillDrawing()) return DDERR_WASSTILLDRAWING;
    // Only the buffers change places; both surface objects keep their identity, so pointers held
    // by the caller stay valid. Both versions must move on: the back buffer's here, the primary's
    // in Changed.
    std::swap(memory_, back_->memory_);
    ++back_->version_;
    Changed();
    return DD_OK;
}

HRESULT Surface::Restore() {
    if (owner_ == nullptr) return DDERR_INVALIDOBJECT;
    if (!owner_->WindowActive()) return DDERR_WRONGMODE;
    // A primary made for another display mode cannot come back.
    const Mode m = owner_->CurrentMode();
    // A 640 x 480 primary fails here once the mode is 800 x 600 and has to be created again.
    // Offscreen surfaces do not depend on the mode.
    if (kind_ != kOffscreen && (m.width != width_ || m.height != height_ || m.bpp != static_cast<uint32_t>(format_.bpp)))
        return DDERR_WRONGMODE;
    lost_ = false;
    // The back buffer and the mip levels below come back with this surface; an attached z-buffer
    // must be restored by its own call.
    if (back_ != nullptr) back_->lost_ = false;
    for (Surface* level = mip_; level != nullptr; level = level->mip_) level->lost_ = false;
    return DD_OK;
}

HRESULT Surface::GetDC(HDC* out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (lost_) return DDERR_SURFACELOST;
    if (dc_ != nullptr) return DDERR_DCALREADYCREATED;
    if (locked_) return DDERR_SURFACEBUSY;
    // Asked last, so a call refused by the checks above does not use up a busy answer.
    if (StillDrawing()) return DDERR_WASSTILLDRAWING;
    dc_ = trn2gdi::CreateTargetDC(std::make_shared<SurfaceTarget>(this));
    if (dc_ == nullptr) return DDERR_NODC;
    *out = dc_;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    if (dc == nullptr || dc != dc_) return DDERR_INVALIDPARAMS;
    // Cuts the link to the surface before the context goes, so later drawing through a shared
    // target fails in Acquire.
    if (auto t = trn2gdi::TargetOf(dc_)) static_cast<SurfaceTarget*>(t.get())->Detach();
    DeleteDC(dc_);
    dc_ = nullptr;
    Changed();
    return DD_OK;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface7* srcIface, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
    if (lost_) return DDERR_SURFACELOST;
    if (Busy()) return DDERR_SURFACEBUSY;
    const trn2gdi::Pixels dp = Pixels();
    const RECT whole{0, 0, dp.width, dp.height};
    const RECT d = destRect != nullptr ? *destRect : whole;
    if (d.left < 0 || d.top < 0 || d.right > whole.right || d.bottom > whole.bottom || d.left >= d.right || d.top >= d.bottom)
        return DDERR_INVALIDRECT;
    // A fill needs no source, so this case is handled before the source pointer is looked at.
    if (flags & DDBLT_COLORFILL) {
        if (fx == nullptr || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
        const int bytes = dp.bpp / 8;
        for (LONG y = d.top; y < d.bottom; ++y) {
            uint8_t* row = dp.bits + static_cast<size_t>(y) * dp.pitch;
            // The colour is already a pixel in the surface's own format and is not converted. On a
            // 16-bit surface only its first two bytes are copied, the low half on a little-endian
            // machine.
            for (LONG x = d.left; x < d.right; ++x) std::memcpy(row + x * bytes, &fx->dwFillColor, static_cast<size_t>(bytes));
        }
        Changed();
        return DD_OK;
    }
    auto* src = static_cast<Surface*>(srcIface);
    if (src == nullptr) return DDERR_INVALIDPARAMS;
    if (src->lost_) return DDERR_SURFACELOST;
    // A blit within one surface skips this test, because Busy was already checked for the
    // destination.
    if (src != this && src->Busy()) return DDERR_SURFACEBUSY;
    const trn2gdi::Pixels sp = src->Pixels();
    const RECT s = srcRect != nullptr ? *srcRect : RECT{0, 0, sp.width, sp.height};
    if (s.left < 0 || s.top < 0 || s.right > sp.width || s.bottom > sp.height || s.left >= s.right || s.top >= s.bottom)
        return DDERR_INVALIDRECT;
    trn2gdi::StretchPixels(dp, d, sp, s);
    Changed();
    return DD_OK;
}

template <typename F>
FARPROC Export(F* fn) {
    // GCC treats void (*)() as matching any function type, so the step through it keeps its cast
    // warning quiet.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

// Registers the module for LoadLibraryA("DDRAW.DLL").
struct Registrar {
    // Runs while static objects are being built, so the module is registered before main starts.
    Registrar() {
        Kernel32RegisterModule("DDRAW.DLL", {{"DirectDrawCreateEx", Export(&DirectDrawCreateEx)},
                                             {"DirectDrawEnumerateA", Export(&DirectDrawEnumerateA)},
                                             {"DirectDrawEnumerateExA", Export(&DirectDrawEnumerateExA)}});
    }
} registrar;

// Writable arrays, because the callbacks take plain char pointers, to which a string literal does
// not convert.
char kDescription[] = "Primary Display";
char kName[] = "display";

}  // namespace

HRESULT DirectDrawCreateEx(GUID* guid, void** out, REFIID iid, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr || !(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
    if (guid != nullptr) return DDERR_INVALIDPARAMS;  // one device: the primary display
    if (D().sw.failCreate) return DDERR_GENERIC;
    // Video is brought up before the object exists, and only after every refusal above has been
    // passed.
    trn2user::EnsureVideo();
    *out = static_cast<IDirectDraw7*>(new DirectDraw());
    return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    // The null GUID is the one value DirectDrawCreateEx accepts, so a program can pass on what it
    // receives here. With a single device, the callback's wish to stop makes no difference.
    callback(nullptr, kDescription, kName, context);
    return DD_OK;
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    callback(nullptr, kDescription, kName, context, nullptr);
    return DD_OK;
}

namespace DDrawTest {

// Marks the surfaces of every DirectDraw object, with no change of mode or window.
void LoseSurfaces() {
    for (Surface* s : D().surfaces) s->SetLost(true);
}
void SetStillDrawing(int count) { D().sw.stillDrawing = count; }
void RefuseFlippingChain(bool refuse) { D().sw.refuseFlip = refuse; }
void RefusePrimarySurface(bool refuse) { D().sw.refusePrimary = refuse; }
void FailSetDisplayMode(bool fail) { D().sw.failMode = fail; }
void FailCreate(bool fail) { D().sw.failCreate = fail; }
int LiveObjects() { return static_cast<int>(D().objects.size()); }
int LiveSurfaces() { return static_cast<int>(D().surfaces.size()); }
int SurfacesMade() { return D().made; }
void CurrentMode(uint32_t& width, uint32_t& height, uint32_t& bpp) {
    // Zeros mean that no mode is set and the desktop's own is in use.
    const Mode m = D().modeSet ? D().mode : Mode{0, 0, 0};
    width = m.width;
    height = m.height;
    bpp = m.bpp;
}
// Only the switches go back; lost marks, a set display mode and the count of surfaces made stay as
// they are.
void Reset() { D().sw = Switches{}; }

}  // namespace DDrawTest

namespace trn2ddraw {

// The bits point into live memory and the z-buffer comes without a reference, so neither may be
// kept beyond the surface's life or across a Flip. A lost surface is still described, with lost
// set. The interface must be one of this program's own surfaces, since it is cast without a check.
bool Describe(IDirectDrawSurface7* iface, SurfaceInfo& out) {
    auto* s = static_cast<Surface*>(iface);
    if (s == nullptr) return false;
    const trn2gdi::Pixels p = s->Pixels();
    out.bits = p.bits;
    out.width = s->Width();
    out.height = s->Height();
    out.pitch = s->Pitch();
    out.format = s->PixelFormat();
    out.caps = s->Caps();
    out.lost = s->Lost();
    out.version = s->Version();
    out.zbuffer = s->ZBuffer();
    return true;
}

// Whoever writes through the bits from Describe must call this afterwards, or the version stays
// put and a primary is not presented. Null is ignored.
void Written(IDirectDrawSurface7* iface) {
    if (auto* s = static_cast<Surface*>(iface)) s->Changed();
}

}  // namespace trn2ddraw
