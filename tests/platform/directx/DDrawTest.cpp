// The DirectDraw stand-in, loaded by name as the engine loads it: display modes, the
// exclusive full-screen window, a flipping primary surface shown exactly, drawing through
// device contexts, lost surfaces and the driver's refusals.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/directx/D3D7.h"
#include "platform/directx/DDraw.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// Gives every message its default handling; the tests watch DirectDraw, not the window's own
// behaviour.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

using CreateEx = HRESULT (*)(GUID*, void**, REFIID, IUnknown*);

// Shows a 640 x 480 popup window and creates DirectDraw through LoadLibraryA and GetProcAddress.
// No cooperative level is set here: tests of the full-screen path call FullScreen640x480x16, the
// others choose a level or check what happens without one.
class DDraw : public ::testing::Test {
protected:
    void SetUp() override {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "Screen";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(WS_EX_TOPMOST, "Screen", "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        // The window is created with default placement, so its final size is set here before it is
        // shown.
        MoveWindow(hwnd, 0, 0, 640, 480, FALSE);
        ShowWindow(hwnd, SW_SHOW);

        HMODULE lib = LoadLibraryA("DDRAW.DLL");
        ASSERT_NE(lib, nullptr);
        // CreateEx must match the exported function's signature, as nothing checks it. The step
        // through void (*)() is the usual way to change function pointer types without a compiler
        // warning.
        auto create = reinterpret_cast<CreateEx>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "DirectDrawCreateEx")));
        ASSERT_NE(create, nullptr);
        void* out = nullptr;
        ASSERT_EQ(create(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
        dd = static_cast<IDirectDraw7*>(out);
        // The library handle is given back while dd lives on, so the object must keep working
        // without it.
        FreeLibrary(lib);
    }

    // Drops the surfaces before the object that made them, then checks that nothing is left alive.
    // Most tests never leave full screen themselves, so the last Release of dd must also end the
    // window's exclusive state.
    void TearDown() override {
        if (back != nullptr) back->Release();
        if (primary != nullptr) primary->Release();
        if (dd != nullptr) dd->Release();
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        EXPECT_EQ(DDrawTest::LiveObjects(), 0);
        EXPECT_FALSE(User32Test::IsExclusive(hwnd));
        User32Test::Reset();
        DDrawTest::Reset();
    }

    // The order matters: the exclusive level allows the mode change, and the chain takes its size
    // and format from the mode, since the description names neither. The primary and back buffer
    // references belong to the fixture afterwards.
    void FullScreen640x480x16() {
        ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    }

    // One value for each 8 x 8 block, so scaled output can be sampled in a block's middle. The
    // mask keeps bit 15 clear: at (639, 479) the sum 79 x 1021 + 59 x 331 = 100188 becomes 1884.
    static uint16_t Pattern(int x, int y) { return static_cast<uint16_t>(((x / 8) * 1021 + (y / 8) * 331) & 0x7FFF); }

    HWND hwnd = nullptr;
    IDirectDraw7* dd = nullptr;
    // Null until a test creates them; TearDown releases whatever is still set, so a test that
    // releases one itself must clear it.
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawSurface7* back = nullptr;
};

TEST_F(DDraw, ListsThePrimaryDisplayAndItsModes) {
    struct Found {
        int devices = 0;
        bool primaryHasNoGuid = false;
    } found;
    ASSERT_EQ(DirectDrawEnumerateExA(
                  [](GUID* g, LPSTR, LPSTR, LPVOID ctx, HMONITOR) -> BOOL {
                      auto* f = static_cast<Found*>(ctx);
                      ++f->devices;
                      // The primary display is reported with a null GUID. With exactly one device
                      // expected, the last value written is the only one.
                      f->primaryHasNoGuid = g == nullptr;
                      return TRUE;
                  },
                  &found, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES),
              DD_OK);
    EXPECT_EQ(found.devices, 1);
    EXPECT_TRUE(found.primaryHasNoGuid);

    std::vector<DDSURFACEDESC2> modes;
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes,
                                   [](DDSURFACEDESC2* m, LPVOID ctx) -> HRESULT {
                                       static_cast<std::vector<DDSURFACEDESC2>*>(ctx)->push_back(*m);
                                       return DDENUMRET_OK;
                                   }),
              DD_OK);
    bool m16 = false, m32 = false;
    for (const auto& m : modes) {
        // The 16-bit mode has to be 1-5-5-5; a 5-6-5 mode would have 0xF800 as its red mask and
        // leave m16 false.
        if (m.dwWidth == 640 && m.dwHeight == 480 && m.ddpfPixelFormat.dwRGBBitCount == 16)
            m16 = m.ddpfPixelFormat.dwRBitMask == 0x7C00 && m.ddpfPixelFormat.dwGBitMask == 0x3E0 && m.ddpfPixelFormat.dwBBitMask == 0x1F;
        if (m.dwWidth == 640 && m.dwHeight == 480 && m.ddpfPixelFormat.dwRGBBitCount == 32) m32 = m.ddpfPixelFormat.dwRBitMask == 0xFF0000;
    }
    EXPECT_TRUE(m16);
    EXPECT_TRUE(m32);

    DDCAPS driver{}, emulation{};
    // DirectX structures state their own size, and both must be filled in before the call.
    driver.dwSize = emulation.dwSize = sizeof(DDCAPS);
    ASSERT_EQ(dd->GetCaps(&driver, &emulation), DD_OK);
    // Masking both bits and comparing with one checks two things at once: blitting is offered and
    // 3D is not.
    EXPECT_EQ(driver.dwCaps & (DDCAPS_BLT | DDCAPS_3D), DDCAPS_BLT);

    // The display starts in the desktop's own mode; Direct3D is there with its two devices.
    DDSURFACEDESC2 now{};
    now.dwSize = sizeof now;
    ASSERT_EQ(dd->GetDisplayMode(&now), DD_OK);
    EXPECT_EQ(now.ddpfPixelFormat.dwRGBBitCount, 32u);
    IDirect3D7* d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    int devices = 0;
    // The 1 returned here is DDENUMRET_OK, which asks for the next device; stopping early would
    // leave the count at one.
    EXPECT_EQ(d3d->EnumDevices([](LPSTR, LPSTR, D3DDEVICEDESC7*, LPVOID c) -> HRESULT { ++*static_cast<int*>(c); return 1; }, &devices), DD_OK);
    EXPECT_EQ(devices, 2);
    d3d->Release();
}

TEST_F(DDraw, FlippedFrameIsShownPixelForPixel) {
    FullScreen640x480x16();
    EXPECT_TRUE(User32Test::IsExclusive(hwnd));
    uint32_t w, h, bpp;
    DDrawTest::CurrentMode(w, h, bpp);
    // Packs three checks into one number: 640 x 10000 + 480 x 10 + 16 / 16 = 6404801.
    EXPECT_EQ(w * 10000 + h * 10 + bpp / 16, 6404801u);

    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0x7C00u);
    for (int y = 0; y < 480; ++y) {
        // lPitch counts bytes, so the row address is worked out on a byte pointer before it
        // becomes a pixel pointer.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch);
        for (int x = 0; x < 640; ++x) row[x] = Pattern(x, y);
    }
    // A locked surface refuses a second lock, and the first one stays valid for the Unlock below.
    EXPECT_EQ(back->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    EXPECT_EQ(User32Test::ShownFrame(hwnd).serial, 0u);  // nothing shown before the flip
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);

    User32Test::Frame f = User32Test::ShownFrame(hwnd);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    ASSERT_EQ(f.bpp, 16);
    // Differences are counted and checked once, so a broken frame gives one failure instead of up
    // to 307200.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) wrong += f.Pixel(x, y) != Pattern(x, y);
    EXPECT_EQ(wrong, 0);

    // What SDL puts on the (scaled) screen: the middle of each 8 x 8 block keeps its colour,
    // as SDL's own conversion of a 1-5-5-5 pixel says.
    int32_t sw, sh;
    std::vector<uint32_t> screen = User32Test::RenderedPixels(hwnd, sw, sh);
    ASSERT_GT(sw, 0);
    // The picture is fitted into the window with its shape kept, and the rest is split into equal
    // borders. On a 1280 x 1024 screen the scale is 2, ox is 0 and oy is (1024 - 960) / 2 = 32.
    const double scale = std::min(sw / 640.0, sh / 480.0);
    const int ox = static_cast<int>((sw - 640 * scale) / 2), oy = static_cast<int>((sh - 480 * scale) / 2);
    for (auto [bx, by] : {std::pair{0, 0}, {37, 11}, {79, 59}, {5, 40}}) {
        // Four pixels into the block, away from its edges, where scaling could mix neighbouring
        // colours. Block (37, 11) is sampled at (300, 92).
        const int x = bx * 8 + 4, y = by * 8 + 4;
        const uint16_t p = Pattern(x, y);
        uint32_t want = 0;
        ASSERT_EQ(SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGB555, &p, 2, SDL_PIXELFORMAT_RGB888, &want, 4), 0);
        // Screen rows are sw pixels wide, borders included, so the offsets are added after
        // scaling. The mask drops the byte that carries no colour.
        EXPECT_EQ(screen[static_cast<size_t>(oy + static_cast<int>(y * scale)) * sw + ox + static_cast<int>(x * scale)],
                  want & 0xFFFFFF) << bx << "," << by;
    }

    // The old front buffer is the back buffer now.
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(d.lpSurface), 0);
    back->Unlock(nullptr);
}

TEST_F(DDraw, DrawingThroughTheSurfacesDeviceContext) {
    FullScreen640x480x16();
    HDC sdc = nullptr;
    ASSERT_EQ(back->GetDC(&sdc), DD_OK);
    HDC second = nullptr;
    // One device context at a time: the second request fails while sdc is still out.
    EXPECT_EQ(back->GetDC(&second), DDERR_DCALREADYCREATED);
    // With BI_BITFIELDS the three colour masks must follow the header directly in memory, which
    // this struct ensures. The negative height stores the rows from top to bottom, as in the
    // surface.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{{40, 640, -480, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0x7C00, 0x3E0, 0x1F}};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    // The bitmap can be filled as one run: DIB rows are padded to four bytes, and 640 x 2 = 1280
    // needs no padding.
    for (int i = 0; i < 640 * 480; ++i) static_cast<uint16_t*>(bits)[i] = Pattern(i % 640, i / 640);
    ASSERT_TRUE(BitBlt(sdc, 0, 0, 640, 480, mem, 0, 0, SRCCOPY));
    ASSERT_EQ(back->ReleaseDC(sdc), DD_OK);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    User32Test::Frame f = User32Test::ShownFrame(hwnd);
    EXPECT_EQ(f.Pixel(639, 479), Pattern(639, 479));
    EXPECT_EQ(f.Pixel(123, 321), Pattern(123, 321));
    // All 614400 bytes must match, so the copy may not alter a single pixel on its way through the
    // device context.
    EXPECT_EQ(std::memcmp(f.bytes.data(), bits, 640 * 480 * 2), 0);
    // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
}

// Flips frames into the back buffer and onto the screen: only the rectangle around what
// changed since the frame shown last is widened and uploaded, an unchanged frame is not shown
// again, and the screen always shows the widened frame (every 1-5-5-5 value, as SDL widens it).
TEST_F(DDraw, OnlyWhatChangedIsUploadedAndTheScreenShowsTheWidenedFrame) {
    FullScreen640x480x16();
    // The test's own copy of the picture. Changes build up in it from case to case, and it is what
    // the screen is compared with.
    std::vector<uint16_t> frame(640 * 480);
    // 4 x 4 blocks, 19200 a frame: two frames hold all 32768 values, some with bit 15 set.
    const auto blocks = [&](int first) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // The block number, 160 to a row and 120 rows, so 0 to 19199.
                const int i = (y / 4) * 160 + x / 4;
                // Odd blocks get bit 15, which carries no colour and must not show on the screen.
                // With first = 19200 the values run to 32767 and wrap round to 0, which completes
                // the set begun by the first frame.
                frame[static_cast<size_t>(y) * 640 + x] = static_cast<uint16_t>(((first + i) & 0x7FFF) | ((i & 1) << 15));
            }
    };
    const auto flip = [&] {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        // The whole frame is written each time, because after a flip the back buffer holds an
        // older picture, not the one just shown.
        for (int y = 0; y < 480; ++y) std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch, &frame[y * 640], 640 * 2);
        ASSERT_EQ(back->Unlock(nullptr), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    };
    // Every block's middle on the screen against SDL's own widening of the frame's value.
    const auto screenShowsFrame = [&] {
        int32_t sw, sh;
        std::vector<uint32_t> screen = User32Test::RenderedPixels(hwnd, sw, sh);
        // No picture at all gives -1, which can never pass for zero wrong blocks.
        if (sw <= 0) return -1;
        const double scale = std::min(sw / 640.0, sh / 480.0);
        const int ox = static_cast<int>((sw - 640 * scale) / 2), oy = static_cast<int>((sh - 480 * scale) / 2);
        int wrong = 0;
        // Starts at 2 and steps by 4, so one pixel near the middle of each 4 x 4 block is
        // compared.
        for (int y = 2; y < 480; y += 4)
            for (int x = 2; x < 640; x += 4) {
                const uint16_t p = frame[static_cast<size_t>(y) * 640 + x];
                uint32_t want = 0;
                SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGB555, &p, 2, SDL_PIXELFORMAT_RGB888, &want, 4);
                wrong += screen[static_cast<size_t>(oy + static_cast<int>(y * scale)) * sw + ox + static_cast<int>(x * scale)] !=
                         (want & 0xFFFFFF);
            }
        return wrong;
    };
    const auto uploaded = [&] {
        const User32Test::Frame f = User32Test::ShownFrame(hwnd);
        // Left, top, right and bottom of the last upload, with right and bottom just outside it as
        // in a RECT.
        return std::vector<int32_t>(f.uploaded, f.uploaded + 4);
    };

    blocks(0);
    flip();
    // Nothing was shown before the first frame, so all of it has to be uploaded.
    EXPECT_EQ(uploaded(), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(screenShowsFrame(), 0);
    blocks(19200);
    flip();
    EXPECT_EQ(screenShowsFrame(), 0);

    struct Case {
        const char* what;
        std::vector<RECT> changes;  // filled with a colour of their own
        std::vector<int32_t> upload;  // none: nothing uploaded
    };
    // The upload is the smallest single rectangle around all changes. For the two spots, left is
    // min(300, 20) = 20, top min(10, 400) = 10, right max(302, 24) = 302 and bottom max(12, 401) =
    // 401.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"one block", {{100, 50, 108, 56}}, {100, 50, 108, 56}},
        {"a pixel in each corner", {{0, 0, 1, 1}, {639, 479, 640, 480}}, {0, 0, 640, 480}},
        {"two spots", {{300, 10, 302, 12}, {20, 400, 24, 401}}, {20, 10, 302, 401}},
        {"the last column", {{639, 200, 640, 300}}, {639, 200, 640, 300}},
    };
    uint16_t colour = 0x1234;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const RECT& r : c.changes)
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) frame[static_cast<size_t>(y) * 640 + x] = colour;
        // Adds one to each five-bit channel, so no two cases paint with the same colour and a
        // repainted pixel really changes.
        colour = static_cast<uint16_t>(colour + 0x0421);
        const User32Test::Frame before = User32Test::ShownFrame(hwnd);
        flip();
        const User32Test::Frame after = User32Test::ShownFrame(hwnd);
        // The serial counts flips, even those that change nothing; uploads counts only the times
        // pixels were sent, which is checked separately below.
        EXPECT_EQ(after.serial, before.serial + 1);
        // The frame kept for display must be complete, not just the part that was uploaded.
        EXPECT_EQ(std::memcmp(after.bytes.data(), frame.data(), frame.size() * 2), 0);
        if (c.upload.empty()) {
            EXPECT_EQ(after.uploads, before.uploads);
        } else {
            // Exactly one upload for a flip, even when the changes lie far apart.
            EXPECT_EQ(after.uploads, before.uploads + 1);
            EXPECT_EQ(uploaded(), c.upload);
        }
        EXPECT_EQ(screenShowsFrame(), 0);
    }
}

// Goes through three ways of losing surfaces: by the test hook, by losing the focus and by a mode
// change. They differ in when Restore may succeed.
TEST_F(DDraw, LostSurfacesRefuseWorkUntilRestored) {
    FullScreen640x480x16();
    DDrawTest::LoseSurfaces();
    HDC sdc = nullptr;
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(back->GetDC(&sdc), DDERR_SURFACELOST);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), DD_OK);
    // Restoring the primary surface brings back the attached back buffer with it; there is no
    // separate Restore call for it.
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);

    // Losing the keyboard to another program loses the surfaces; they come back only when
    // the program is active again.
    User32Test::Focus(hwnd, false);
    // The queue is emptied before the surfaces are looked at, so that messages caused by the focus
    // change have been handled. The same is done after the focus returns.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    User32Test::Focus(hwnd, true);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(primary->Restore(), DD_OK);

    // A mode change loses the surfaces made for the old mode for good.
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    // The chain was made for 640 x 480 in 16 bits and the display now runs 800 x 600 in 32, so it
    // can only be released, not restored.
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
}

TEST_F(DDraw, BusyBlitterAnswersStillDrawingAsOftenAsTold) {
    FullScreen640x480x16();
    // The two busy answers are shared by all calls: the Flip uses one, the GetDC the other, and
    // the next Flip goes through.
    DDrawTest::SetStillDrawing(2);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_WASSTILLDRAWING);
    HDC sdc = nullptr;
    EXPECT_EQ(back->GetDC(&sdc), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
    // -1 has no end, so every plain Flip is refused. A caller that passes DDFLIP_WAIT still gets
    // its flip instead of waiting for ever.
    DDrawTest::SetStillDrawing(-1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
}

// Walks from no cooperative level through the normal one to the exclusive one, checking at each
// stage what is refused and with which code. The steps build on each other, so their order has to
// stay.
TEST_F(DDraw, RefusalsOfModesLevelsAndFlippingChains) {
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    EXPECT_EQ(dd->CreateSurface(&d, &primary, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    // Exclusive access is accepted only together with full screen.
    EXPECT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);

    // The normal level: no flipping chain, the primary surface is the desktop.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    // A copy of the plain primary description with one back buffer added. Both are used again
    // further down, at the exclusive level.
    DDSURFACEDESC2 flip = d;
    flip.dwFlags |= DDSD_BACKBUFFERCOUNT;
    flip.dwBackBufferCount = 1;
    flip.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    EXPECT_EQ(dd->CreateSurface(&flip, &primary, nullptr), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    // Only one primary surface may exist, so the first has to be released before the next part can
    // create its own.
    EXPECT_EQ(dd->CreateSurface(&d, &back, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    primary->Release();
    primary = nullptr;

    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // A width of 641 and a depth of 24 bits are each enough to make the mode invalid, although the
    // other values are fine.
    EXPECT_EQ(dd->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 24, 0, 0), DDERR_INVALIDMODE);
    DDrawTest::FailSetDisplayMode(true);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_UNSUPPORTED);
    uint32_t w, h, bpp;
    // The failed change must leave the display as it was; three zeros are how CurrentMode reports
    // that no mode has been set.
    DDrawTest::CurrentMode(w, h, bpp);
    EXPECT_EQ(w + h + bpp, 0u);  // still the desktop's own mode
    DDrawTest::FailSetDisplayMode(false);

    DDrawTest::RefuseFlippingChain(true);
    EXPECT_EQ(dd->CreateSurface(&flip, &primary, nullptr), DDERR_OUTOFVIDEOMEMORY);
    // The refused chain leaves nothing behind, so the plain primary can be made through the same
    // pointer.
    EXPECT_EQ(primary, nullptr);
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);  // a single primary still works
    // Drawing straight into the exclusive primary shows at once.
    DDBLTFX fx{sizeof(DDBLTFX), 0x00ABCDEF};
    // Covers pixels 10 to 19 each way, so (15, 15) lies inside and (9, 9) just outside.
    RECT r{10, 10, 20, 20};
    ASSERT_EQ(primary->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    User32Test::Frame f = User32Test::ShownFrame(hwnd);
    // No mode was set since the exclusive level was taken, so the frame still has the desktop's 32
    // bits.
    EXPECT_EQ(f.bpp, 32);
    EXPECT_EQ(f.Pixel(15, 15), 0xABCDEFu);
    EXPECT_EQ(f.Pixel(9, 9), 0u);

    // Leaving the exclusive level gives the desktop its mode back.
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    // The primary surface is still held here; giving up the exclusive level must work regardless
    // and reset the mode by itself.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDrawTest::CurrentMode(w, h, bpp);
    EXPECT_EQ(w + h + bpp, 0u);
    EXPECT_FALSE(User32Test::IsExclusive(hwnd));
}

TEST_F(DDraw, OffscreenSurfacesBlitWithScaling) {
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    // Makes a 1-5-5-5 surface and hands its reference to the caller; the fixture does not track
    // it, so both are released at the end.
    auto make = [&](DWORD w, DWORD h) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        d.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0};
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    };
    IDirectDrawSurface7* small = make(2, 1);
    IDirectDrawSurface7* big = make(4, 2);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(small->Lock(nullptr, &d, 0, nullptr), DD_OK);
    static_cast<uint16_t*>(d.lpSurface)[0] = 0x1111;
    static_cast<uint16_t*>(d.lpSurface)[1] = 0x2222;
    small->Unlock(nullptr);
    // Null rectangles mean both whole surfaces, so 2 x 1 is stretched to 4 x 2 and each source
    // pixel fills a 2 x 2 block.
    ASSERT_EQ(big->Blt(nullptr, small, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The right edge, 5, lies beyond the width of 4. The blit must be refused, not cut to fit, and
    // the comparison below shows that the earlier contents survive.
    RECT outside{3, 0, 5, 1};
    EXPECT_EQ(big->Blt(&outside, small, nullptr, 0, nullptr), DDERR_INVALIDRECT);
    ASSERT_EQ(big->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // The two source values appear unmixed: scaling repeats pixels and does not blend them.
    const uint16_t want[2][4] = {{0x1111, 0x1111, 0x2222, 0x2222}, {0x1111, 0x1111, 0x2222, 0x2222}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x], want[y][x]);
    big->Unlock(nullptr);
    small->Release();
    big->Release();
}

// Does not use the fixture, whose SetUp needs the module to be found.
TEST(DDrawModule, HiddenModuleIsNotFound) {
    Kernel32Test::HideModule("DDRAW.DLL", true);
    EXPECT_EQ(LoadLibraryA("DDRAW.DLL"), nullptr);
    // Made visible again at once, because the hiding would otherwise carry over to later tests
    // that load it in the same process.
    Kernel32Test::HideModule("DDRAW.DLL", false);
    // The name is found in lower case and without its extension too.
    HMODULE lib = LoadLibraryA("ddraw");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(GetProcAddress(lib, "DirectDrawEnumerateExA"), nullptr);
    FreeLibrary(lib);
}

}  // namespace
