// The Direct3D renderer chain on the stand-ins: linking, z-buffer formats by the link flag,
// texture size limits, a minimised window releasing the device and its textures, pick passes
// that present nothing, copies of a port into a canvas (also off the screen and after a lost
// surface), a lost device restored, and the software renderer as the fall-back without OpenGL.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaWinEngineFactory.h"
#include "engine/Os/MSWindows/DirectX/PexaDXCanvas.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderPort.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"
#include "engine/World/PexaPickRecord.h"
#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"
#include "tests/engine/Os/MSWindows/DirectX/DXFixture.h"
#include "tests/engine/Os/MSWindows/DirectX/DXRig.h"

namespace {

using DXRenderer = DXFixture;

// Gives null when the rig's target is of another kind. Callers use the result unchecked, so they
// first make sure that the rig is ready.
PexaDXRenderTarget* DX(DXRig& rig)
{
    return dynamic_cast<PexaDXRenderTarget*>(rig.target);
}

// Fills the whole port with one colour.
std::function<void(PexaRenderPipeline*)> ClearTo(float r, float g, float b)
{
    // The colour is captured by value because the returned function runs after ClearTo has ended.
    return [=](PexaRenderPipeline* p) {
        const PexaFloatColor c{r, g, b, 1.0f};
        p->Clear(&c);
    };
}

TEST_F(DXRenderer, LinksTheDevicesTheVideoEngineLists)
{
    DXRig rig(kPexaRendererDirect3D, 0, 64, 48);
    ASSERT_TRUE(rig.Ready());
    const auto& defs = rig.engine->GetRendererDefs();
    ASSERT_EQ(defs.size(), 3u);  // the software renderer, then the two Direct3D devices
    EXPECT_EQ(defs[0].kind, kPexaRendererSoftware);
    EXPECT_EQ(defs[1].kind, kPexaRendererDirect3D);
    EXPECT_EQ(defs[1].name, "Direct3D HAL");
    // Bit 0x1 separates the two devices: it is set for the first and clear for the second, and
    // IsHardware gives the matching answers below.
    EXPECT_EQ(defs[1].capabilities & 0x1u, 0x1u);
    EXPECT_EQ(defs[2].capabilities & 0x1u, 0u);
    // The same bits as in the link flag: 2 stands for 16 bits, 4 for 24 and 8 for 32.
    EXPECT_EQ(defs[1].zBufferDepths, 2 | 4 | 8);
    auto* renderer = dynamic_cast<PexaDXRenderer*>(rig.renderer);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->IsSupported());  // a 32-bit desktop
    EXPECT_TRUE(renderer->IsHardware());
    EXPECT_EQ(rig.target->GetEngineID(), kPexaRendererDirect3D);
    EXPECT_EQ(dynamic_cast<PexaDXRenderPort*>(rig.port)->GetKind(), kPexaPipelineDirect3D);

    // The software device is not hardware, whatever the display.
    rig.engine->LinkRenderer(&defs[2], 0);
    // Linking again replaces the renderer, so the pointers taken from the first link are not used
    // after this.
    auto* rgb = dynamic_cast<PexaDXRenderer*>(rig.engine->GetLinkedRenderer());
    ASSERT_NE(rgb, nullptr);
    EXPECT_FALSE(rgb->IsHardware());
}

TEST_F(DXRenderer, ZBufferFormatsByTheLinkFlag)
{
    // When a flag names several depths, the smallest wins: 0x0A is 8 | 2 and gives 16, and 0x06 is
    // 4 | 2 and gives 16 too. The flags 0x01 and 0x10 name no listed depth, so they link without a
    // z-buffer.
    struct Case {
        int32_t flag;
        DWORD depth;  // 0: no z-buffer
    } cases[] = {{0, 0}, {0x0A, 16}, {0x08, 32}, {0x04, 24}, {0x06, 16}, {0x01, 0}, {0x10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        DXRig rig(kPexaRendererDirect3D, c.flag, 64, 48);
        ASSERT_TRUE(rig.Ready());
        PexaDXRenderTarget* target = DX(rig);
        // The format is settled by linking and can be read before a frame is drawn; a dwSize of
        // zero marks that none was chosen.
        EXPECT_EQ(target->GetZBufferFormat().dwSize != 0 ? target->GetZBufferFormat().dwZBufferBitDepth : 0u, c.depth);
        // Starts as true so that, in the rows without a z-buffer, the check below fails if the
        // frame's function never ran.
        bool zPresent = true;
        rig.Frame([&](PexaRenderPipeline* p) {
            zPresent = dynamic_cast<PexaDXRenderPort*>(p)->HasZBuffer();
            const PexaFloatColor c{0, 0, 0, 1};
            p->Clear(&c);  // drops the z-buffer bit without one
        });
        ASSERT_NE(target->GetDevice(), nullptr);
        // The surface itself is made along with the device, so it is looked for only after a
        // frame.
        EXPECT_EQ(target->GetZBufferSurface() != nullptr, c.depth != 0);
        EXPECT_EQ(zPresent, c.depth != 0);
    }
}

TEST_F(DXRenderer, TextureSizesAreClampedToPowersOfTwoWithinTheDeviceLimit)
{
    DXRig rig(kPexaRendererDirect3D, 0, 64, 48);
    ASSERT_TRUE(rig.Ready());
    PexaDXRenderTarget* target = DX(rig);
    // No device exists before the first frame, and a limit of 128 applies: 300 would round up to
    // 512 and is held at 128. A side of 1 stays 1, because that is a power of two already.
    struct Case {
        int32_t w, h, cw, ch;
    } before[] = {{100, 300, 128, 128}, {64, 33, 64, 64}, {1, 128, 1, 128}};
    for (const Case& c : before) {
        int32_t w = c.w, h = c.h;
        target->ClampTextureSize(w, h);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
    rig.Frame(ClearTo(0, 0, 0));  // the device's own limit, 2048
    // 300 rounds up to 512, within the limit now; 2049 would round up to 4096 and is held at 2048.
    int32_t w = 300, h = 2049;
    target->ClampTextureSize(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 2048);
}

TEST_F(DXRenderer, AMinimisedWindowReleasesTheDeviceAndItsTextures)
{
    DXRig rig(kPexaRendererDirect3D, 2, 64, 48);
    ASSERT_TRUE(rig.Ready());
    PexaDXRenderTarget* target = DX(rig);
    PexaCanvas canvas;
    canvas.SetSize(16, 16, nullptr);
    rig.Frame([&](PexaRenderPipeline* p) { p->SetTexture(&canvas); });
    ASSERT_NE(target->GetDevice(), nullptr);
    EXPECT_EQ(canvas.CountImplementations(), 1);
    // Counted while the texture and the z-buffer exist, so a lower number later shows that their
    // surfaces were really released.
    const int surfaces = DDrawTest::LiveSurfaces();

    ShowWindow(rig.window->GetHandle(), SW_MINIMIZE);
    // Minimising alone is not expected to free anything; the target notices the state of the
    // window when it is next asked to draw. The target object itself stays and can make a new
    // device later.
    rig.Frame(ClearTo(1, 0, 0));
    EXPECT_EQ(target->GetDevice(), nullptr);
    EXPECT_EQ(canvas.CountImplementations(), 0);
    EXPECT_EQ(target->GetZBufferSurface(), nullptr);
    EXPECT_EQ(D3DTest::LiveDevices(), 0);
    EXPECT_LT(DDrawTest::LiveSurfaces(), surfaces);

    ShowWindow(rig.window->GetHandle(), SW_RESTORE);
    // The first frame after the window is back creates the device and z-buffer again, with no new
    // link and no call from the test.
    rig.Frame(ClearTo(0, 1, 0));
    EXPECT_NE(target->GetDevice(), nullptr);
    EXPECT_NE(target->GetZBufferSurface(), nullptr);
    PexaCanvas out;
    rig.port->CopyToCanvas(&out);
    out.Lock(kPexaLockRead);
    EXPECT_EQ(CanvasPixel(out, 5, 5)[1], 255);
    out.Unlock();
}

TEST_F(DXRenderer, APickPassRendersButPresentsNothing)
{
    DXRig rig(kPexaRendererDirect3D, 0, 64, 48, 16, 16);
    ASSERT_TRUE(rig.Ready());
    rig.Frame(ClearTo(0, 0, 1));
    IDirectDrawSurface7* primary = rig.engine->GetPrimarySurface();
    // Reads the primary surface, which is what the user would see, at (20, 20). The window starts
    // at (16, 16), so the point lies inside it.
    auto shown = [&]() {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + 20 * d.lPitch + 20 * 4, 4);
        primary->Unlock(nullptr);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(shown(), 0x0000FFu);  // the frame was blitted to the window's place
    PexaPickRecord pick;
    int drawn = 0;
    // The function is set directly because this frame is started by the refresh message below,
    // which carries the pick record.
    rig.drawer.draw = [&](PexaRenderPipeline* p) {
        ++drawn;
        EXPECT_EQ(p->GetPickMode(), &pick);
        // Red differs from the blue already on the screen, so a pick pass that was presented by
        // mistake would be seen.
        ClearTo(1, 0, 0)(p);
    };
    rig.renderer->ListenToMessage(PexaMsgRefresh, &pick);
    EXPECT_EQ(drawn, 1);
    // The request must be gone after the pass, or later refreshes would count as picks and show
    // nothing.
    EXPECT_EQ(rig.renderer->GetPickRequest(), nullptr);
    EXPECT_EQ(shown(), 0x0000FFu);  // not presented
}

TEST_F(DXRenderer, CopiesAPortIntoACanvasAndClearsWhatCannotBeRead)
{
    DXRig rig(kPexaRendererDirect3D, 0, 320, 240);
    ASSERT_TRUE(rig.Ready());
    // A second port on the same target. Its rectangle, 100 to 300 by 50 to 150, gives the 200 by
    // 100 canvas expected below.
    PexaRenderPort* part = rig.target->CreatePort();
    part->SetViewportRect(PexaRect{100, 50, 300, 150});
    rig.Frame([&](PexaRenderPipeline* p) {
        // Only the rig's own port draws, so the red that the second port copies must come from the
        // surface they share. The cast brings both pointers to one base class before they are
        // compared.
        if (p != dynamic_cast<PexaDXRenderPort*>(rig.port))
            return;
        const PexaFloatColor blue{0, 0, 1, 1}, red{1, 0, 0, 1};
        p->Clear(&blue);
        const PexaRect r{100, 50, 300, 150};
        // The red area matches the second port exactly. A copy taken from the wrong place would
        // bring in blue, which the corners (0, 0) and (199, 99) would show.
        p->ClearColour(&red, &r);
    });
    PexaCanvas canvas;
    part->CopyToCanvas(&canvas);
    ASSERT_EQ(canvas.GetWidth(), 200);
    ASSERT_EQ(canvas.GetHeight(), 100);
    canvas.Lock(kPexaLockRead);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{199, 99}, std::pair{100, 50}}) {
        const uint8_t* px = CanvasPixel(canvas, x, y);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[2], 0);
    }
    canvas.Unlock();

    // After a lost surface, and for a window off the screen, the canvas is cleared, not left
    // with whatever its memory held.
    auto cleared = [&](const char* what) {
        SCOPED_TRACE(what);
        canvas.SetSize(200, 100, nullptr);
        canvas.Lock(kPexaLockWrite);
        // Filled with a value that is not zero, so a copy that fails and leaves the canvas
        // untouched cannot pass.
        std::memset(canvas.GetPixels(), 0xAB, 200 * 100 * 4);
        canvas.Unlock();
        part->CopyToCanvas(&canvas);
        ASSERT_EQ(canvas.GetWidth(), 200);
        canvas.Lock(kPexaLockRead);
        int nonzero = 0;
        for (int i = 0; i < 200 * 100 * 4; ++i)
            nonzero += canvas.GetPixels()[i] != 0;
        canvas.Unlock();
        // Every byte must be zero, alpha included, and the size must still be that of the port
        // although nothing could be read.
        EXPECT_EQ(nonzero, 0);
    };
    DDrawTest::LoseSurfaces();
    cleared("lost surface");
    rig.window->SetPosition(6000, 6000);
    cleared("off the screen");
}

TEST_F(DXRenderer, ALostDeviceIsRestoredAndDrawsAgain)
{
    DXRig rig(kPexaRendererDirect3D, 2, 64, 48);
    ASSERT_TRUE(rig.Ready());
    rig.Frame(ClearTo(0, 1, 0));
    DDrawTest::LoseSurfaces();
    int drawn = 0;
    rig.Frame([&](PexaRenderPipeline*) { ++drawn; });  // no scene on lost surfaces; presenting restores them
    // The function was not called, which shows that the target tested for lost surfaces before it
    // opened a scene.
    EXPECT_EQ(drawn, 0);
    // Magenta differs from the first frame's green in all three channels, so an old picture that
    // had survived could not pass the checks.
    rig.Frame(ClearTo(1, 0, 1));
    PexaCanvas out;
    rig.port->CopyToCanvas(&out);
    out.Lock(kPexaLockRead);
    EXPECT_EQ(CanvasPixel(out, 10, 10)[0], 255);
    EXPECT_EQ(CanvasPixel(out, 10, 10)[1], 0);
    EXPECT_EQ(CanvasPixel(out, 10, 10)[2], 255);
    out.Unlock();
}

TEST_F(DXRenderer, WithoutOpenGLOnlyTheSoftwareRendererIsListed)
{
    // Must come before the rig, whose construction already lists and links the renderers.
    D3DTest::HideOpenGL(true);
    DXRig rig(kPexaRendererDirect3D, 0, 64, 48);
    EXPECT_FALSE(rig.Ready());  // there is no Direct3D definition to link
    const auto& defs = rig.engine->GetRendererDefs();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].kind, kPexaRendererSoftware);
    // The rig found nothing to link, but the engine still works, and the one definition it lists
    // can be linked by hand.
    rig.engine->LinkRenderer(&defs.front(), 0);
    EXPECT_NE(dynamic_cast<PexaPXTRenderer*>(rig.engine->GetLinkedRenderer()), nullptr);
}

TEST_F(DXRenderer, TheFactorysDirectXVideoEngineOffersDirect3DUnlessOpenGLIsHidden)
{
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        D3DTest::HideOpenGL(hidden);
        PexaSupervisor top;
        // The window is deleted by hand at the end of the loop. The inner block makes sure that
        // the engine built on it is destroyed first.
        auto* window = new PexaWinSingleWindow(&top, true);
        {
            std::unique_ptr<PexaVideoEngine> engine(PexaWinEngineFactory::Get()->CreateVideoEngine(2, window));
            ASSERT_NE(engine, nullptr);
            // The renderer definitions are read only after a video card has been linked, since
            // they depend on its devices.
            engine->LinkVideoCard(engine->GetVideoCards().front().get());
            int direct3d = 0;
            for (const PexaRendererDef& d : engine->GetRendererDefs())
                direct3d += d.kind == kPexaRendererDirect3D;
            EXPECT_EQ(direct3d, hidden ? 0 : 2);
            // The game toolkit's choice: the first software entry.
            EXPECT_EQ(engine->GetRendererDefs().front().kind, kPexaRendererSoftware);
        }
        delete window;
    }
}

TEST_F(DXRenderer, AViewportBeyondTheWindowIsCutAndAWindowPartlyOffTheScreenIsShown)
{
    DXRig rig(kPexaRendererDirect3D, 0, 64, 48, -16, -8);
    ASSERT_TRUE(rig.Ready());
    // Far larger than the 64 by 48 window. It has to be cut to the window before it reaches the
    // device, or the frame would fail.
    rig.port->SetViewportRect(PexaRect{0, 0, 800, 600});
    EXPECT_NO_THROW(rig.Frame(ClearTo(1, 1, 0)));
    ASSERT_NE(DX(rig)->GetDevice(), nullptr);
    // The part of the window on the screen reaches the primary surface's top-left corner.
    IDirectDrawSurface7* primary = rig.engine->GetPrimarySurface();
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t v;
    // The window starts at (-16, -8), so the screen's first pixel shows the window's pixel (16,
    // 8), which the clear has made yellow.
    std::memcpy(&v, d.lpSurface, 4);
    primary->Unlock(nullptr);
    EXPECT_EQ(v & 0xFFFFFF, 0xFFFF00u);
}

TEST_F(DXRenderer, FullScreenSixteenBitsFlipsAndPicksSixteenBitTextures)
{
    PexaSupervisor top;
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        // The engine lives in an inner block so that it is destroyed before the window it was
        // given.
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        PexaVideoCard* card = engine.GetVideoCards().front().get();
        engine.LinkVideoCard(card);
        const PexaVideoMode* mode = nullptr;
        for (const PexaVideoMode& m : card->modes)
            if (m.width == 640 && m.height == 480 && m.depth == 16)
                mode = &m;
        ASSERT_NE(mode, nullptr);
        engine.SetVideoMode(mode);
        ASSERT_TRUE(engine.IsFlipping());
        const PexaRendererDef* hal = nullptr;
        for (const PexaRendererDef& d : engine.GetRendererDefs())
            if (d.kind == kPexaRendererDirect3D && !hal)
                hal = &d;
        ASSERT_NE(hal, nullptr);
        // Copied so that linking does not depend on the engine's list staying in place while the
        // renderer changes.
        const PexaRendererDef def = *hal;
        engine.LinkRenderer(&def, 2);
        auto* renderer = dynamic_cast<PexaDXRenderer*>(engine.GetLinkedRenderer());
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->IsSupported());  // 16 bits and render depths 0x7 | 0x18
        auto* target = dynamic_cast<PexaDXRenderTarget*>(window->GetDevices().front().target);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetDisplayDepth(), 16);
        EXPECT_TRUE(target->IsFlipping());
        // The target draws into the engine's own back surface, so a flip of the engine's surfaces
        // shows what the target drew.
        EXPECT_EQ(target->GetBackSurface(), engine.GetBackSurface());
        PexaRenderPort* port = target->CreatePort();
        port->SetViewportRect(PexaRect{0, 0, 640, 480});
        PipelineDrawer drawer;
        port->AddListener(&drawer);
        PexaCanvas canvas;
        canvas.SetSize(8, 8, nullptr);
        canvas.SetTextureFormat(0xEFFFFFFFu);  // R5G6B5 on a 16-bit display
        D3DTest::SetTextureFormats(0x11);       // the device offers X1R5G5B5 and A8R8G8B8
        drawer.draw = [&](PexaRenderPipeline* p) {
            const PexaFloatColor red{1, 0, 0, 1};
            p->Clear(&red);
            p->SetTexture(&canvas);
        };
        target->Refresh();
        // The refresh created this texture when it set the canvas. It has to be read before the
        // renderer is unlinked, which takes the textures away.
        auto* texture = dynamic_cast<PexaDXCanvas*>(canvas.GetImplementations().front());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetPixelFormat().dwRBitMask, 0x7C00u);  // pass 1 takes X1R5G5B5
        EXPECT_EQ(texture->GetPixelFormat().dwRGBAlphaBitMask, 0u);
        // The frame was flipped onto the primary surface: red in 1-5-5-5.
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(engine.GetPrimarySurface()->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        uint16_t shown;
        // A pixel is two bytes here, so an offset of 200 is column 100 of row 100.
        std::memcpy(&shown, static_cast<uint8_t*>(d.lpSurface) + 100 * d.lPitch + 200, 2);
        engine.GetPrimarySurface()->Unlock(nullptr);
        // Full red is five set bits above ten bits of green and blue: 0x1F shifted left by 10 is
        // 0x7C00.
        EXPECT_EQ(shown, 0x7C00);
        // The function refers to the canvas by reference, so it is dropped before the renderer
        // goes and cannot be called during the teardown.
        drawer.draw = nullptr;
        engine.UnlinkRenderer();
    }
    delete window;
}

}  // namespace
