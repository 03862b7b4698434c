/*
 * Checks how an offscreen buffer copies itself onto a DirectDraw surface, without a display. Fake
 * surfaces hand out device contexts that draw into small memory bitmaps, so a test can read back
 * the pixels a copy wrote. The fake screen decides which surface is the target: the back one while
 * flipping, the primary one otherwise. The fakes count the calls they get and can be told to fail,
 * and the tests compare those counts with the retries, restores and releases they expect. A buffer
 * keeps using the screen it was built on, so bitmaps and screen are set up before the buffer and
 * outlive it.
 */
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXOffscreenBuffer.h"
#include "platform/directx/DDraw.h"
#include "platform/win32/Gdi32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A memory device context over a 32-bit DIB, standing for a surface's device context.
struct MemoryTarget {
    // Member initialisers run before the constructor body, so the context exists when the body
    // creates the bitmap and selects it here.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* bits = nullptr;
    MemoryTarget()
    {
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } info{};
        info.h.biSize = 40;
        info.h.biWidth = 8;
        // A negative height makes the bitmap top-down: bits[0] is the top-left pixel, and At can
        // count rows from the top without flipping y.
        info.h.biHeight = -4;
        info.h.biPlanes = 1;
        info.h.biBitCount = 32;
        // With BI_BITFIELDS, GDI reads three channel masks straight after the 40-byte header,
        // which is why the local struct places them there.
        info.h.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    }
    // GDI does not delete a bitmap that is still selected into a context, so the earlier object
    // goes back first, then the bitmap and the context are deleted.
    ~MemoryTarget()
    {
        SelectObject(dc, previous);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
        DeleteDC(dc);
    }
    // Rows of 32-bit pixels need no padding, so a row is 8 values long. There is no range check: x
    // must be 0 to 7 and y 0 to 3.
    uint32_t At(int x, int y) const { return bits[y * 8 + x]; }
};

struct FakeSurface : IDirectDrawSurface7 {
    HRESULT failure = DD_OK;  // what GetDC answers once it is done "still drawing"
    int stillDrawing = 0;     // calls that answer "still drawing" first (-1: all)
    int getDC = 0, releaseDC = 0, restores = 0;
    HDC dc = nullptr;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constant because the fakes are plain members of FakeScreen; Release must not
    // delete them.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetAttachedSurface(DDSCAPS2*, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    // Restoring is only counted. The failure value stays set, so a GetDC after the restore would
    // fail again.
    HRESULT Restore() override
    {
        ++restores;
        return DD_OK;
    }
    HRESULT IsLost() override { return DD_OK; }
    // The call is counted before its outcome is decided, so getDC includes refused calls. With
    // stillDrawing at 5, five calls are refused and the sixth reaches the failure check; -1 is
    // never counted down.
    HRESULT GetDC(HDC* out) override
    {
        ++getDC;
        if (stillDrawing != 0) {
            if (stillDrawing > 0)
                --stillDrawing;
            return DDERR_WASSTILLDRAWING;
        }
        if (FAILED(failure))
            return failure;
        *out = dc;
        return DD_OK;
    }
    HRESULT ReleaseDC(HDC) override
    {
        ++releaseDC;
        return DD_OK;
    }
    HRESULT Lock(RECT*, DDSURFACEDESC2*, DWORD, HANDLE) override { return E_NOTIMPL; }
    HRESULT Unlock(RECT*) override { return E_NOTIMPL; }
    HRESULT Blt(RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*) override { return E_NOTIMPL; }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2*) override { return E_NOTIMPL; }
    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
};

struct FakeScreen : PexaDXScreen {
    bool exclusive = true;
    bool flipping = true;
    FakeSurface primary, back;
    bool IsExclusive() const override { return exclusive; }
    bool IsFlipping() const override { return flipping; }
    // The getter is const but the interface's methods are not. The cast keeps the test and the
    // buffer on the same object, so the counters read later are the ones the buffer raised.
    IDirectDrawSurface7* GetPrimarySurface() const override { return const_cast<FakeSurface*>(&primary); }
    IDirectDrawSurface7* GetBackSurface() const override
    {
        return flipping ? const_cast<FakeSurface*>(&back) : nullptr;
    }
};

// The fill colour has 16 bits a channel and the bitmap keeps the high bytes: 0xFF00, 0x8000 and
// 0x1000 become 0xFF, 0x80 and 0x10.
constexpr uint32_t kColour = 0x00FF8010u;

// A screen of its own for one case of a table, its two pages drawing into memory.
struct CaseScreen {
    MemoryTarget primaryTarget, backTarget;
    FakeScreen s;
    explicit CaseScreen(bool flipping)
    {
        s.flipping = flipping;
        s.primary.dc = primaryTarget.dc;
        s.back.dc = backTarget.dc;
    }
};


class DXBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.primary.dc = primaryTarget.dc;
        screen.back.dc = backTarget.dc;
        buffer.Fill(PexaRGBColor{0xFF00, 0x8000, 0x1000, 0}, nullptr);
    }
    // The order matters: members are destroyed in reverse, so the buffer goes before the engine
    // and the screen whose addresses it was given.
    MemoryTarget primaryTarget, backTarget;
    FakeScreen screen;
    PexaVideoEngine engine{kPexaEngineDirectX, nullptr};
    PexaDXOffscreenBuffer buffer{&engine, &screen, 3, 2, 1};
};

}  // namespace

TEST_F(DXBufferTest, DrawsOntoTheBackSurfaceWhenFlippingElseThePrimary)
{
    buffer.DrawTo(nullptr, 1, 1);
    EXPECT_EQ(backTarget.At(1, 1), kColour);
    // A 3 by 2 buffer placed at (1, 1) covers x 1 to 3 and y 1 to 2, so this is its far corner,
    // while (0, 0) lies outside.
    EXPECT_EQ(backTarget.At(3, 2), kColour);
    EXPECT_EQ(backTarget.At(0, 0), 0u);
    EXPECT_EQ(screen.back.releaseDC, 1);
    EXPECT_EQ(screen.primary.getDC, 0);

    // The buffer was built while the screen was flipping, so this demands that the target is
    // chosen at each draw and not remembered.
    screen.flipping = false;
    buffer.DrawTo(nullptr, 0, 0);
    EXPECT_EQ(primaryTarget.At(0, 0), kColour);
    EXPECT_EQ(screen.primary.releaseDC, 1);
}

TEST_F(DXBufferTest, SurfaceFailuresSkipTheFrame)
{
    // Only "still drawing" is tried again: five refusals and one success give 6 calls. A lost
    // surface is restored but not drawn to in the same call, and any other failure ends the frame
    // after one call.
    const struct {
        const char* what;
        bool flipping;
        int stillDrawing;
        HRESULT failure;
        int wantGetDC, wantPrimaryRestores, wantBackRestores;
        bool drawn;
    } cases[] = {
        {"still drawing a few times", true, 5, DD_OK, 6, 0, 0, true},
        {"still drawing for ever", true, -1, DD_OK, 1 + PexaDXOffscreenBuffer::kStillDrawingRetries, 0, 0, false},
        {"lost while flipping", true, 0, DDERR_SURFACELOST, 1, 1, 1, false},
        {"lost, not flipping", false, 0, DDERR_SURFACELOST, 1, 1, 0, false},
        {"other failure", true, 0, DDERR_GENERIC, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        // A new screen for each row starts the counters at zero and the bitmaps without the colour
        // of the row before.
        CaseScreen screen2(c.flipping);
        FakeScreen& s = screen2.s;
        FakeSurface& target = c.flipping ? s.back : s.primary;
        target.stillDrawing = c.stillDrawing;
        target.failure = c.failure;
        PexaDXOffscreenBuffer b(&engine, &s, 2, 2, 1);
        b.Fill(PexaRGBColor{0xFF00, 0x8000, 0x1000, 0}, nullptr);
        b.DrawTo(nullptr, 0, 0);
        const MemoryTarget& drawnInto = c.flipping ? screen2.backTarget : screen2.primaryTarget;
        EXPECT_EQ(target.getDC, c.wantGetDC) << c.what;
        EXPECT_EQ(s.primary.restores, c.wantPrimaryRestores) << c.what;
        EXPECT_EQ(s.back.restores, c.wantBackRestores) << c.what;
        EXPECT_EQ(drawnInto.At(0, 0) == kColour, c.drawn) << c.what;
        // A context is given back exactly when one was obtained; a release after a failed GetDC
        // would show up as 1 here.
        EXPECT_EQ(target.releaseDC, c.drawn ? 1 : 0) << c.what;
    }
}

// A part may be copied only while every page holds the last copy: with two pages that takes two
// good copies in a row (the page a flip brings back holds the copy before the last), with one
// page the last good copy is enough; a failed copy starts the count again.
TEST_F(DXBufferTest, PagesHoldTheLastCopyOnlyAfterAGoodCopyIntoEachPage)
{
    const struct {
        const char* what;
        bool flipping;
        const char* copies;  // o: a good copy, x: a failed one
        bool hold;
    } cases[] = {
        {"flipping, no copy", true, "", false},
        {"flipping, one good copy", true, "o", false},
        {"flipping, two good copies", true, "oo", true},
        {"flipping, good copies around a failed one", true, "oxo", false},
        {"flipping, two good copies then a failed one", true, "oox", false},
        {"flipping, two good copies after a failed one", true, "xoo", true},
        {"one page, no copy", false, "", false},
        {"one page, one good copy", false, "o", true},
        {"one page, a good copy then a failed one", false, "ox", false},
    };
    for (const auto& c : cases) {
        CaseScreen screen2(c.flipping);
        FakeScreen& s = screen2.s;
        FakeSurface& target = c.flipping ? s.back : s.primary;
        PexaDXOffscreenBuffer b(&engine, &s, 2, 2, 1);
        for (const char* copy = c.copies; *copy; ++copy) {
            // The generic failure is not retried, so each x stands for one refused copy and the
            // next letter starts afresh.
            target.failure = *copy == 'o' ? DD_OK : DDERR_GENERIC;
            b.DrawTo(nullptr, 0, 0);
        }
        // Counting good copies in a row, "oxo" goes 1, 0, 1 and stays below the two that flipping
        // needs, while "xoo" goes 0, 1, 2 and reaches it.
        EXPECT_EQ(b.PagesHoldLastCopies(), c.hold) << c.what;
    }
}
