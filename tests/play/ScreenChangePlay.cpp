// No screen leaves another's pictures behind: after each change of screen, what the window's
// renderer shows is the game's frame in every pixel (the present path uploads only the regions
// that changed, so a region it missed would keep the screen before), and the worlds after the
// pouch show the pouch at rest, not the last picture of its closing.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsPanelDlg.h"

#include <SDL2/SDL_keycode.h>

namespace {

// The frame's pixel as the renderer widens it (0x00RRGGBB).
uint32_t Widened(const User32Test::Frame& f, int x, int y)
{
    const uint32_t p = f.Pixel(x, y);
    if (f.bpp == 32)
        return p & 0xFFFFFF;
    const uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    return (r * 255 / 31) << 16 | (g * 255 / 31) << 8 | b * 255 / 31;
}

class ScreenChangePlay : public PlayTest {
protected:
    // The renderer's picture against the frame shown: the pixels that differ must be none.
    PlayScript& ScreenIsTheFrame(const std::string& where)
    {
        return script.Do([where] {
            const HWND h = PlayScript::Hwnd();
            const User32Test::Frame f = User32Test::ShownFrame(h);
            int32_t w = 0, hgt = 0;
            const std::vector<uint32_t> screen = User32Test::RenderedPixels(h, w, hgt);
            ASSERT_GT(f.width, 0) << where;
            ASSERT_TRUE(w >= f.width && hgt >= f.height && w * f.height == hgt * f.width) << where;
            // The window fills the screen: each frame pixel is a block of the output, sampled
            // in its middle.
            int differ = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int sx = static_cast<int>((x + 0.5) * w / f.width), sy = static_cast<int>((y + 0.5) * hgt / f.height);
                    if (screen[static_cast<size_t>(sy) * w + sx] != Widened(f, x, y) && differ++ == 0)
                        firstX = x, firstY = y;
                }
            EXPECT_EQ(differ, 0) << where << ": the screen keeps another picture, first at (" << firstX << ", "
                                 << firstY << ")";
        });
    }
};

TEST_F(ScreenChangePlay, TheWorldsThePouchAndBackThenTheGarden)
{
    ChildSignedIn(Child(7, 0, "SIGN_SNOWGLOBE07", true), "Garden");
    StartAt("Worlds");
    script.WaitForModule("Worlds").MoveTo(320, 240).Wait(500).Key(SDLK_SPACE).Wait(500);
    ScreenIsTheFrame("the worlds");
    script.MoveTo(584, 428).Wait(200).Click(584, 428);
    script.WaitForModule("Pouch", 5000).Wait(500);
    ScreenIsTheFrame("the pouch");
    script.MoveTo(65, 415).Wait(100).Click(65, 415);
    script.WaitForModule("Worlds", 5000).MoveTo(320, 240).Wait(2000);
    ScreenIsTheFrame("the worlds back from the pouch");
    script.Do([] {
        auto* worlds = dynamic_cast<CWorlds*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
        ASSERT_NE(worlds, nullptr);
        LxAnimation* pouch = worlds->Panel() ? worlds->Panel()->Pouch() : nullptr;
        ASSERT_NE(pouch, nullptr);
        EXPECT_EQ(pouch->GetSequenceIndex(), 3) << "the closing stays on its last picture, the resting pouch";
        EXPECT_TRUE(pouch->IsPaused());
    });
    script.MoveTo(52, 448).Wait(100).Click(52, 448);
    if (IsBuilt("Garden")) {
        script.WaitForModule("Garden", 8000).Wait(1000);
        ScreenIsTheFrame("the garden after the worlds");
    }
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
