// The opening as a child sees it when the game starts: the logo film, the title with its
// music, then the sign-in; or the space bar at once.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"

#include <SDL2/SDL_keycode.h>

namespace {

class OpeningPlay : public PlayTest {
protected:
    // What follows the opening: the sign-in once it is built, else the end of the game.
    void ThenTheSignIn()
    {
        if (IsBuilt("SignIn"))
            script.WaitForModule("SignIn", 1000).CloseWindow();
    }
    std::vector<std::string> OpeningThenSignIn() const
    {
        if (IsBuilt("SignIn"))
            return {"Opening", "SignIn"};
        return {"Opening"};
    }
};

TEST_F(OpeningPlay, PlayedToItsEndItGoesOnToTheSignIn)
{
    script.WaitForModule("Opening", 200)
        .Wait(1000)
        .CheckFrame("logo film")
        .Do([] { EXPECT_FALSE(User32Test::CursorShown()) << "the pointer is hidden"; })
        .Wait(1500)
        .CheckFrame("title")
        .WaitForModuleToEnd("Opening", 8000);
    ThenTheSignIn();
    Play();
    EXPECT_EQ(ModulesRun(), OpeningThenSignIn());
    // The film (2 s) and the title music (about 4 s) played through.
    EXPECT_GT(script.Now(), 5500);
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(OpeningPlay, SpaceSkipsItAtOnce)
{
    script.WaitForModule("Opening", 200).Wait(500).Key(SDLK_SPACE).WaitForModuleToEnd("Opening", 100);
    ThenTheSignIn();
    Play();
    EXPECT_EQ(ModulesRun(), OpeningThenSignIn());
    EXPECT_LT(script.Now(), 1000);
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(OpeningPlay, OtherKeysAndClicksDoNotSkipIt)
{
    script.WaitForModule("Opening", 200)
        .Key(SDLK_RETURN)
        .Key(SDLK_a)
        .Click(320, 240)
        .Wait(200)
        .Do([this] { EXPECT_EQ(script.RunningModule(), "Opening"); })
        .CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Opening"}));
    EXPECT_TRUE(EndedCleanly());
}

// A film or a title sound that is not there never leaves the opening waiting.
TEST_F(OpeningPlay, WithoutItsFilmItGoesOnToTheTitle)
{
    std::filesystem::remove(folder / "Data" / "Intro" / "Logo.mov");
    script.WaitForModule("Opening", 200).Wait(500).CheckFrame("title at once").WaitForModuleToEnd("Opening", 8000);
    ThenTheSignIn();
    Play();
    EXPECT_EQ(ModulesRun(), OpeningThenSignIn());
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(OpeningPlay, WithoutItsMusicTheTitleStillEnds)
{
    // An empty sound database in place of the real one.
    LxPXTDatabase list;
    list.Create("G:\\Data\\Intro\\IntroSFX.pxt", false);
    script.WaitForModule("Opening", 200).WaitForModuleToEnd("Opening", 12000);
    ThenTheSignIn();
    Play();
    EXPECT_EQ(ModulesRun(), OpeningThenSignIn());
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
