// The DirectDraw video engine on the DirectDraw stand-in: full screen at 640 x 480 x 16 with a
// frame shown pixel for pixel, the windowed case, mode changes and their refusals, lost
// surfaces, a driver without page flipping, and failures part-way through linking a card.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

struct Messages : PexaListener {
    std::vector<PexaMessageID> ids;
    void ListenToMessage(PexaMessageID id, void*) override { ids.push_back(id); }
};

// The mask keeps 15 bits, as the 16-bit mode has five bits for each colour and leaves the top one
// unused. Neighbours differ by 7 across and 131 down, so a shifted or skewed picture shows up.
// Pixel (639, 479) gives 4473 + 62749 = 67222, which the mask turns into 1686.
uint16_t Pattern(int x, int y) { return static_cast<uint16_t>((x * 7 + y * 131) & 0x7FFF); }

// The result points into the card's own list and is good only as long as the card. It is null when
// no mode matches, and SetVideoMode takes null as the start mode.
const PexaVideoMode* FindMode(PexaVideoCard* card, int w, int h, int depth)
{
    for (const PexaVideoMode& m : card->modes)
        if (m.width == w && m.height == h && m.depth == depth)
            return &m;
    return nullptr;
}

class DXVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
    }
    // Runs after the test body, so a test has to end its engines and delete its windows itself
    // before these counts are read.
    void TearDown() override
    {
        EXPECT_EQ(DDrawTest::LiveObjects(), 0);
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        DDrawTest::Reset();
        User32Test::Reset();
    }

    // The engine keeps ownership of the card; the pointer must not be used after the engine has
    // gone.
    PexaVideoCard* PrimaryCard(PexaDXVideoEngine& engine)
    {
        for (auto& c : engine.GetVideoCards())
            if (c->flags & kPexaCardPrimary)
                return c.get();
        return nullptr;
    }

    // Parent of the windows made in the tests. As a member it outlives them, since each test
    // deletes its window before it returns.
    PexaSupervisor top;
};

TEST_F(DXVideo, FullScreenFrameIsFlippedOntoTheScreenExactly)
{
    PexaWinEventSource source;
    // On the heap and deleted after the inner scope, so that the engine ends while its window
    // still exists.
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        ASSERT_EQ(engine.GetVideoCards().size(), 1u);
        PexaVideoCard* card = PrimaryCard(engine);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->flags, kPexaCardPrimary | kPexaCardBlit);
        const PexaVideoMode* mode = FindMode(card, 640, 480, 16);
        ASSERT_NE(mode, nullptr);
        // Red in bits 10 to 14 means five bits per colour, the layout that Pattern is made for.
        EXPECT_EQ(mode->redMask, 0x7C00u);

        window->AddDevice(&engine);
        window->AddDevice(&engine);
        EXPECT_EQ(window->GetDevices().size(), 1u);  // one record per engine
        {
            // The second engine also ends inside this scope, and its end must not take the first
            // engine's record along, which the size check after it shows.
            PexaDXVideoEngine second(window);
            window->AddDevice(&second);  // a full-screen window takes one engine only
            EXPECT_EQ(window->GetDevices().front().engine, &engine);
        }
        EXPECT_EQ(window->GetDevices().size(), 1u);
        EXPECT_TRUE(window->IsSuspended());  // hidden until the card is linked
        EXPECT_FALSE(User32Test::IsSdlWindowShown(window->GetHandle()));
        engine.LinkVideoCard(card);
        EXPECT_FALSE(window->IsSuspended());
        EXPECT_TRUE(User32Test::IsSdlWindowShown(window->GetHandle()));
        EXPECT_TRUE(engine.IsExclusive());
        EXPECT_TRUE(engine.IsFlipping());
        // Linking alone changes no mode: the current one is the start mode, which is also where
        // SetVideoMode(nullptr) goes back to.
        EXPECT_EQ(engine.GetCurrentVideoMode(), engine.GetStartMode());
        ASSERT_FALSE(engine.GetRendererDefs().empty());
        EXPECT_EQ(engine.GetRendererDefs().front().kind, kPexaRendererSoftware);  // always first
        EXPECT_EQ(engine.GetRendererDefs().front().name, "Pexa Toolkit");

        engine.SetVideoMode(mode);
        EXPECT_EQ(engine.GetCurrentVideoMode(), mode);
        EXPECT_EQ(engine.GetFlags(), kPexaVideoCardLinked | kPexaVideoModeChanged);
        PexaRect screen;
        engine.GetScreenRect(screen);
        EXPECT_EQ(screen.right, 640);
        EXPECT_EQ(screen.bottom, 480);
        EXPECT_EQ(window->GetClientWidth(), 640);  // the window fits the card after the change
        EXPECT_EQ(window->GetClientHeight(), 480);

        // The engine owns this buffer and deletes it when the card is unlinked, so the test does
        // not delete it and must not touch it after that.
        PexaOffscreenBuffer* buffer = engine.CreateOffscreenBuffer(640, 480, kPexaOffscreen16);
        // The pixel address is asked for between Lock and Unlock and used only there; the drawing
        // comes after the unlock.
        buffer->Lock();
        uint8_t* bits = nullptr;
        int32_t pitch = 0;
        buffer->GetPixels(bits, pitch);
        ASSERT_NE(bits, nullptr);
        // The pitch is in bytes, so the row is found on the byte pointer before the cast to 16-bit
        // pixels. It may differ from 640 * 2 = 1280, which is why the row offset is not worked out
        // from the width.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                reinterpret_cast<uint16_t*>(bits + y * pitch)[x] = Pattern(x, y);
        buffer->Unlock();
        buffer->DrawTo(window->GetHandle(), 0, 0);
        EXPECT_FALSE(engine.IsFlipped());
        // When the flip succeeds, the result is the new state that IsFlipped reports: 1 after the
        // first flip, 0 after the second.
        EXPECT_EQ(engine.FlipPage(), 1);
        EXPECT_TRUE(engine.IsFlipped());

        User32Test::Frame f = User32Test::ShownFrame(window->GetHandle());
        ASSERT_EQ(f.width, 640);
        ASSERT_EQ(f.height, 480);
        ASSERT_EQ(f.bpp, 16);
        // Counting gives one number on failure in place of up to 307200 separate messages.
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                wrong += f.Pixel(x, y) != Pattern(x, y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(engine.FlipPage(), 0);  // flipped twice: false again

        // Unlinking gives the display its own mode back and deletes the buffers.
        engine.UnlinkVideoCard();
        EXPECT_EQ(engine.CountOffscreenBuffers(), 0);
        uint32_t w, h, bpp;
        DDrawTest::CurrentMode(w, h, bpp);
        EXPECT_EQ(w + h + bpp, 0u);
        EXPECT_TRUE(engine.GetRendererDefs().empty());
        EXPECT_TRUE(window->IsSuspended());
    }
    delete window;
}

TEST_F(DXVideo, SoftwareRendererTargetsTheWindowAndRefreshesEveryPass)
{
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        PexaVideoCard* card = PrimaryCard(engine);
        engine.LinkVideoCard(card);
        engine.SetVideoMode(FindMode(card, 640, 480, 16));
        Messages layer;
        // The listener is a local that ends before the engine and the window, so it has to be
        // removed again at the end of this scope.
        window->AddListener(&layer);
        // A copy and not a reference, because it is used again after the mode change and should
        // not depend on the engine's list staying as it is.
        const PexaRendererDef def = engine.GetRendererDefs().front();  // the software renderer, always first
        ASSERT_EQ(def.kind, kPexaRendererSoftware);
        engine.LinkRenderer(&def, 0);
        ASSERT_NE(engine.GetLinkedRenderer(), nullptr);
        const PexaWinDevice& device = window->GetDevices().front();
        ASSERT_NE(device.target, nullptr);
        EXPECT_EQ(device.renderer, engine.GetLinkedRenderer());
        // The cast brings both sides to the same base class pointer, so the comparison is between
        // like addresses.
        EXPECT_EQ(device.target->GetWindow(), static_cast<PexaEngineWindow*>(window));
        // Unlinking the former renderer (none) and linking this one each tell the layers.
        EXPECT_EQ(layer.ids, (std::vector<PexaMessageID>{PexaMsgWindowTargetsChanged, PexaMsgWindowTargetsChanged}));

        // Each pass of the render clock refreshes the target; with no port, no frame changes,
        // so no page is flipped (the layer tests flip the frames that do change).
        static int shown = 0;
        shown = 0;
        PexaPXTRenderTarget::SetFrameProbe([](int32_t phase) { shown += phase == kPexaFrameShown ? 1 : 0; });
        // Two passes of the clock should give two refreshes, counted by the probe. The probe is
        // shared by the whole class and is taken off again right after.
        PexaRenderClock::Get()->DoPeriodical();
        PexaRenderClock::Get()->DoPeriodical();
        PexaPXTRenderTarget::SetFrameProbe(nullptr);
        EXPECT_EQ(shown, 2);
        EXPECT_FALSE(engine.IsFlipped());

        // A mode change takes the renderer away; the window forgets its target.
        engine.SetVideoMode(nullptr);
        EXPECT_EQ(engine.GetLinkedRenderer(), nullptr);
        EXPECT_EQ(window->GetDevices().front().target, nullptr);
        engine.LinkRenderer(&def, 0);
        EXPECT_NE(window->GetDevices().front().target, nullptr);
        window->RemoveListener(&layer);
    }
    // The engine went first: the window's record went with it.
    EXPECT_TRUE(window->GetDevices().empty());
    delete window;
}

// A full-screen link makes its flipping surfaces at once, at the desktop's mode; a mode change
// makes them again at the new mode in their place.
TEST_F(DXVideo, FullScreenLinkMakesTheSurfacesAndAModeChangeRemakesThem)
{
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        PexaVideoCard* card = PrimaryCard(engine);
        // The count of surfaces made only grows, so the test compares it with its value before the
        // link; the live count tells whether old ones were released.
        const int before = DDrawTest::SurfacesMade();
        engine.LinkVideoCard(card);
        EXPECT_EQ(DDrawTest::SurfacesMade(), before + 2);  // the primary and its back buffer
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 2);
        EXPECT_FALSE(engine.GetRendererDefs().empty());
        DDSURFACEDESC2 d{};
        // DirectDraw reads the size field to know which structure it was given, so it has to be
        // set before the call.
        d.dwSize = sizeof d;
        ASSERT_NE(engine.GetPrimarySurface(), nullptr);
        ASSERT_EQ(engine.GetPrimarySurface()->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(d.dwWidth, static_cast<DWORD>(engine.GetCurrentVideoMode()->width));

        engine.SetVideoMode(FindMode(card, 640, 480, 16));
        // Two more made but still two alive: the old pair was released and not kept beside the new
        // one.
        EXPECT_EQ(DDrawTest::SurfacesMade(), before + 4);
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 2) << "the desktop's surfaces went";
        ASSERT_EQ(engine.GetPrimarySurface()->GetSurfaceDesc(&d), DD_OK);
        // Packs the three values into one number: 640 * 10000 + 480 * 10 + 16 / 16 = 6404801.
        EXPECT_EQ(d.dwWidth * 10000 + d.dwHeight * 10 + d.ddpfPixelFormat.dwRGBBitCount / 16, 6404801u);
        EXPECT_TRUE(engine.IsFlipping());
        EXPECT_NE(engine.GetBackSurface(), nullptr);
        EXPECT_EQ(engine.FlipPage(), 1);
    }
    delete window;
}

TEST_F(DXVideo, WindowedOwnerGetsTheNormalLevelAndNoModeChanges)
{
    auto* window = new PexaWinSingleWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        // In a window the engine has a primary surface but no chain to flip, so FlipPage returns 0
        // and does nothing.
        engine.LinkVideoCard(PrimaryCard(engine));
        EXPECT_FALSE(engine.IsExclusive());
        EXPECT_FALSE(engine.IsFlipping());
        EXPECT_NE(engine.GetPrimarySurface(), nullptr);
        EXPECT_EQ(engine.FlipPage(), 0);
        try {
            // The refusal is the engine's own error code and not a driver result, so the caller
            // can tell it from a mode the driver turned down.
            engine.SetVideoMode(FindMode(PrimaryCard(engine), 640, 480, 16));
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrCantChangeVideoMode);
        }
    }
    delete window;
}

TEST_F(DXVideo, ModeChangesAndTheirMessages)
{
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        try {
            // Without a linked card there is no current mode, and the engine throws rather than
            // return null.
            engine.GetCurrentVideoMode();
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrNoVideoCardLinked);
        }
        PexaVideoCard* card = PrimaryCard(engine);
        engine.LinkVideoCard(card);
        Messages heard;
        engine.AddListener(&heard);
        const PexaVideoMode* start = engine.GetCurrentVideoMode();
        engine.SetVideoMode(start);  // the current mode: nothing, not even a message
        EXPECT_TRUE(heard.ids.empty());

        engine.SetVideoMode(FindMode(card, 800, 600, 32));
        // The first message comes from letting go of the renderer, which happens ahead of the mode
        // change and is reported even though none was linked.
        EXPECT_EQ(heard.ids, (std::vector<PexaMessageID>{PexaMsgRendererLinked, PexaMsgVideoModeChanging, PexaMsgVideoModeChanged}));
        // Null goes back to the start mode and clears the changed flag, leaving only the linked
        // one.
        engine.SetVideoMode(nullptr);
        EXPECT_EQ(engine.GetCurrentVideoMode(), start);
        EXPECT_EQ(engine.GetFlags(), kPexaVideoCardLinked);

        // A mode the driver refuses is not recorded: the engine stays in the mode it has, with
        // surfaces, and says so.
        DDrawTest::FailSetDisplayMode(true);
        try {
            engine.SetVideoMode(FindMode(card, 640, 480, 16));
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrOSError);
            EXPECT_EQ(e.osError, DDERR_UNSUPPORTED);
        }
        DDrawTest::FailSetDisplayMode(false);
        EXPECT_EQ(engine.GetCurrentVideoMode(), start);
        EXPECT_EQ(engine.GetFlags(), kPexaVideoCardLinked);
        EXPECT_NE(engine.GetPrimarySurface(), nullptr);
        // The surfaces are a working pair again after the refusal, starting unflipped, so the
        // first flip returns 1.
        EXPECT_EQ(engine.FlipPage(), 1);
        // The listener was declared after the engine and ends before it, so the engine must not
        // still hold its address.
        engine.RemoveListener(&heard);
    }
    delete window;
}

TEST_F(DXVideo, LostSurfacesAreRestoredByFlipAndDriversWithoutFlipping)
{
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        engine.LinkVideoCard(PrimaryCard(engine));
        ASSERT_NE(engine.GetPrimarySurface(), nullptr);  // made before they are lost
        DDrawTest::LoseSurfaces();
        // Here the return value is the driver's result and not the flip state. DD_OK is 0, the
        // same number as a flip back to the first page, so IsFlipped is checked as well, and the
        // next call does the real flip.
        EXPECT_EQ(engine.FlipPage(), DD_OK);  // the restore's result; nothing shown
        EXPECT_FALSE(engine.IsFlipped());
        EXPECT_EQ(engine.FlipPage(), 1);

        // A blitter that stays busy does not hang the flip.
        DDrawTest::SetStillDrawing(-1);
        // Again the driver's result: the flip gives up after a while and hands back the code
        // instead of waiting for ever.
        EXPECT_EQ(engine.FlipPage(), DDERR_WASSTILLDRAWING);
        DDrawTest::SetStillDrawing(0);

        engine.UnlinkVideoCard();
        // Set between unlinking and linking, because it is the link that makes the surfaces. The
        // engine then does with a primary alone: still exclusive, but without a back surface or
        // flipping.
        DDrawTest::RefuseFlippingChain(true);
        engine.LinkVideoCard(PrimaryCard(engine));
        EXPECT_TRUE(engine.IsExclusive());
        EXPECT_FALSE(engine.IsFlipping());
        EXPECT_NE(engine.GetPrimarySurface(), nullptr);
        EXPECT_EQ(engine.GetBackSurface(), nullptr);
        EXPECT_EQ(engine.FlipPage(), 0);
    }
    delete window;
}

TEST_F(DXVideo, FailuresWhileLoadingAndLinking)
{
    auto* window = new PexaWinFullScreenWindow(&top, true);
    // Has to come before the engine is made, since the constructor loads the library.
    Kernel32Test::HideModule("DDRAW.DLL", true);
    try {
        PexaDXVideoEngine engine(window);
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrCheckStringField);
        EXPECT_EQ(e.message, "Can't load DirectDraw library");
    }
    Kernel32Test::HideModule("DDRAW.DLL", false);
    // The constructor threw, so the engine's destructor never ran; the window must still have no
    // engine on record.
    EXPECT_EQ(window->CountEngines(), 0);

    {
        PexaDXVideoEngine engine(window);
        // Set only after the constructor, so that the failure falls into linking the card.
        DDrawTest::FailCreate(true);
        try {
            engine.LinkVideoCard(PrimaryCard(engine));
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_EQ(e.code, kPexaErrOSError);
            EXPECT_EQ(e.osError, DDERR_GENERIC);
        }
        DDrawTest::FailCreate(false);
        // A link that fails half-way keeps the linked flag. It takes an unlink to clear it, after
        // which the same card can be linked again.
        EXPECT_EQ(engine.GetFlags() & kPexaVideoCardLinked, kPexaVideoCardLinked);  // marked linked
        engine.UnlinkVideoCard();  // releases nothing it does not hold
        EXPECT_EQ(engine.GetFlags(), 0);
        engine.LinkVideoCard(PrimaryCard(engine));  // and links again
        EXPECT_NE(engine.GetPrimarySurface(), nullptr);
    }
    // No primary surface to be had: the full-screen link says so itself; afterwards the
    // surfaces read as none and a flip does nothing.
    for (const bool fullScreen : {true, false}) {
        PexaEngineOwner* owner = fullScreen ? static_cast<PexaEngineOwner*>(window)
                                            : new PexaWinSingleWindow(&top, true);
        {
            PexaDXVideoEngine engine(owner);
            DDrawTest::RefusePrimarySurface(true);
            try {
                engine.LinkVideoCard(PrimaryCard(engine));
                ADD_FAILURE() << "no error, full screen " << fullScreen;
            } catch (const PexaError& e) {
                EXPECT_EQ(e.code, kPexaErrOSError);
                EXPECT_EQ(e.osError, DDERR_OUTOFVIDEOMEMORY);
            }
            // Lifted before the getters are asked: they still return null, so none of them makes
            // up for the missing surface later.
            DDrawTest::RefusePrimarySurface(false);
            EXPECT_EQ(engine.GetFlags() & kPexaVideoCardLinked, kPexaVideoCardLinked);
            EXPECT_EQ(engine.GetPrimarySurface(), nullptr);
            EXPECT_EQ(engine.GetBackSurface(), nullptr);
            EXPECT_FALSE(engine.IsFlipping());
            EXPECT_EQ(engine.FlipPage(), 0);
            // Read while the engine is still there and still marked as linked, so nothing from the
            // failed link was waiting for its end to be released.
            EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        }
        // Only the window made in this pass is deleted here; the full-screen one belongs to the
        // whole test and goes at its end.
        if (!fullScreen)
            delete owner;
    }
    delete window;
}

}  // namespace
