/*
 * Runs CTrn2DolSprite on a headless display at virtual time and checks its frames, its animation
 * and its answers to the pointer. The fixture builds the application, its world and the game
 * database, and Pass then moves the clock and runs the periodicals together. A test dresses a
 * sprite with Redress, which composes the frames, and then reads its state or moves the animation
 * on with Step. Pointer tests go from a model point to a scene point to a window pixel, and the
 * sprite has to find the way back.
 */
#include "DolEngineFixture.h"

#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/World/PexaLayer.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "platform/directx/DDraw_test.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

namespace {

// The dress model on a headless game display, with the player's pointer.
class DolSprite : public DolEngineTest {
protected:
    // The test doubles are reset and the clock made virtual before the application exists, so that
    // nothing starts on state left by another test. The display is opened before the input engine
    // and the world, and one pass runs before the database is made.
    void SetUp() override
    {
        DolEngineTest::SetUp();
        WriteStandardPictures();
        InsertLayers(StandardLayers());
        // The last argument 0 keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(10000);
        app = std::make_unique<LxCApplication>();
        PexaRenderClock::Replace(new PexaRenderClock);
        app->OpenDisplay("TRN2 test", true, 640, 480, 0, 0, 16, 5, nullptr);
        app->CreateInputEngine();
        app->CreateWorld();
        Pass();
        game = std::make_unique<CTrn2Database>(kGameName, kLxSearchPath);
    }
    // Undoes SetUp backwards: the database goes before the application, and the test doubles are
    // reset only when neither is left to use them.
    void TearDown() override
    {
        game.reset();
        app.reset();
        LxCursorManager::DestroyCursors();
        DDrawTest::Reset();
        User32Test::Reset();
        Trn2Test::UseSystemClock();
        DolEngineTest::TearDown();
    }
    void Pass(uint32_t ms = 20)
    {
        // Time moves first, so that the periodicals already see the new tick count.
        Trn2Test::AdvanceTickCount(ms);
        PexaPeriodical::RunAll();
    }
    // The pointer to a scene point (origin at the screen's centre, y upwards).
    void MoveTo(int x, int y)
    {
        // Half of 640 by 480 moves the origin to the centre, and y changes its sign: scene point
        // (-120, 195) becomes pixel (200, 45).
        User32Test::MovePointer(app->GetWindow()->GetHandle(), x + 320, 240 - y);
        Pass();
    }
    // The pointer to a model point of a sprite whose top-left corner is at scene (-120, 195).
    void MoveToModel(int x, int y) { MoveTo(-120 + x, 195 - y); }

    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CTrn2Database> game;
};

TEST_F(DolSprite, ShowsNothingBeforeTheFirstRedress)
{
    CTrn2DolSprite sprite(*game);
    EXPECT_EQ(sprite.GetCanvas(), nullptr);
    EXPECT_EQ(sprite.GetView(), 1);
    EXPECT_EQ(sprite.GetHitLayer(), 17);
    EXPECT_EQ(sprite.LayerUnderPointer(), 17);
    EXPECT_EQ(sprite.GetBlendSource() * 10 + sprite.GetBlendDestination(), 67);
}

TEST_F(DolSprite, AstillModelIsOnePausedFrameAndAnswersThePointer)
{
    CTrn2DolSprite sprite(*game);
    // The sprite's y runs downwards, against MoveTo's: -195 here is the 195 in MoveToModel. The
    // model of 240 by 390 is thus centred on the screen.
    sprite.SetPosition(-120.0f, -195.0f, 0.0f);
    sprite.Redress(kDolFull, kDolBack, nullptr);
    EXPECT_EQ(sprite.GetView(), 3);
    EXPECT_EQ(sprite.GetHitLayer(), 17);
    ASSERT_NE(sprite.GetCanvas(), nullptr);
    EXPECT_EQ(sprite.GetDescription()->GetTotalFrameCount(), 1);
    EXPECT_TRUE(sprite.IsPaused());
    EXPECT_EQ(sprite.GetFlags(), 0u);
    sprite.Redress(kDolFull, kDolFront, nullptr);

    struct Point {
        int x, y;
        bool inside;
        int32_t layer;
    };
    // (239, 389) is the last pixel inside and yet shows no layer, so being inside and hitting a
    // layer are separate answers. The last three points lie one step past an edge.
    for (const Point& p : {Point{0, 0, true, kDolBody}, Point{10, 5, true, kDolHead}, Point{10, 15, true, kDolTop},
                           Point{239, 389, true, kDolNoLayer}, Point{240, 0, false, kDolNoLayer},
                           Point{-1, 0, false, kDolNoLayer}, Point{0, 390, false, kDolNoLayer}}) {
        MoveToModel(p.x, p.y);
        // No row of the table gives -9009, so a call that left x and y alone would fail.
        int32_t x = -9, y = -9;
        sprite.PointerToModel(x, y);
        EXPECT_EQ(x * 1000 + y, p.x * 1000 + p.y);
        EXPECT_EQ(sprite.IsPointerInModel(), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(sprite.LayerUnderPointer(), p.layer) << p.x << "," << p.y;
    }
}

TEST_F(DolSprite, ADressOfThreeFramesLoopsAtFiveFramesAsecond)
{
    CTrn2DolSprite sprite(*game);
    sprite.SetPosition(-120.0f, -195.0f, 0.0f);
    OutfitRecord dressed;
    dressed.Dresse.Ref = "D3,1000";
    dressed.Dresse.FrameCount = "3";
    sprite.Engine().SetOutfit(dressed);
    sprite.Redress(kDolFull, kDolFront, nullptr);
    EXPECT_EQ(sprite.GetDescription()->GetTotalFrameCount(), 3);
    EXPECT_FALSE(sprite.IsPaused());
    EXPECT_TRUE(sprite.IsLooping());
    EXPECT_EQ(sprite.Engine().GetFrame(kDolDresse), "3");  // left at the last frame

    // Frame 1 shows the white dress, 2 the grey and 3 the black one, 200 ms each, then again.
    const uint8_t shades[] = {255, 128, 0, 255};
    sprite.Step(0.0f);  // the first step starts the player on its first frame
    // Each shade is checked before its step, and the fourth entry shows the wrap from frame 3 to
    // frame 1. The step after that last check leaves frame 2 on show for the hit test.
    for (uint8_t shade : shades) {
        ASSERT_NE(sprite.GetCanvas(), nullptr);
        EXPECT_EQ(PixelAt(sprite.GetCanvas(), 10, 25), (Pixel{shade, shade, shade, 255}));
        sprite.Step(200.0f);
    }
    // The hit test uses the frame on show and the dress picture of the last frame.
    MoveToModel(10, 25);
    EXPECT_EQ(sprite.LayerUnderPointer(), kDolDresse);

    // Back to a still model: the composed frames are replaced, the animation paused.
    sprite.Engine().SetOutfit(OutfitRecord{});
    sprite.Redress(kDolFull, kDolFront, nullptr);
    EXPECT_EQ(sprite.GetDescription()->GetTotalFrameCount(), 1);
    EXPECT_TRUE(sprite.IsPaused());
}

TEST_F(DolSprite, FrameCountsFromTheDataAreBounded)
{
    CTrn2DolSprite sprite(*game);
    // Zero, negative and non-numeric text give one frame, and 100000 is cut to 50. One sprite
    // serves all the cases, so each Redress also has to replace the frames of the case before.
    const std::pair<const char*, int32_t> cases[] = {{"0", 1}, {"x", 1}, {"-4", 1}, {"2", 2}, {"100000", 50}};
    for (const auto& [text, frames] : cases) {
        OutfitRecord dressed;
        dressed.Dresse.Ref = "D3,1000";
        dressed.Dresse.FrameCount = text;
        sprite.Engine().SetOutfit(dressed);
        sprite.Redress(kDolOutfit, kDolFront, nullptr);
        EXPECT_EQ(sprite.GetDescription()->GetTotalFrameCount(), frames) << text;
    }
}

}  // namespace
