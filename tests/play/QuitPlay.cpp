// Quitting at the end of a long first game, played on the data exactly as built: a new child
// signs in, chooses Nerys, makes her look in the mirror, and goes from the garden to the tower,
// the sticker book, the worlds and the credits, each time back to the garden, where every
// greeting is heard to its end (no key skips one). Then the quit button, twice within the
// question's 7 s, ends the game as it does on a fresh start.
#include "tests/play/GardenSteps.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/hub/garden/CQuitting.h"
#include "game/tower/CTowerCtrlSecretTower.h"

#include <SDL2/SDL_keycode.h>

namespace {

class QuitPlay : public GardenWalkTest {
protected:
    // Back in the garden: the greeting heard to its end, then the garden takes the pointer.
    void InTheGarden()
    {
        script.WaitForModule("Garden", 8000)
            .WaitUntil("the garden takes the pointer after its greeting", [] { return Garden() && Garden()->IsStarted(); },
                       40000)
            .Wait(500);
    }
};

TEST_F(QuitPlay, TwoQuitClicksEndALongFirstGame)
{
    if (!IsBuilt("Worlds") || !IsBuilt("StarStory") || !IsBuilt("Tower"))
        GTEST_SKIP() << "not every screen is built";
    script.WaitForModule("Opening", 200).Wait(500).Key(SDLK_SPACE);
    script.WaitForModule("SignIn", 10000).Wait(500);
    MakeANewGlobe();
    // She chooses Nerys and confirms on the glass.
    script.WaitForModule("ChoosePrincess", 3000).Wait(400);
    Click(Px(-210, -200));
    script.Wait(300).Key(SDLK_SPACE).Wait(300);
    Click(Px(0, 90));
    script.WaitForModuleToEnd("ChoosePrincess", 5000);
    // Her look in the mirror, then the gem and home.
    script.WaitForModule("Mirror", 3000).Wait(600);
    for (auto [x, y] : {std::pair{108, 100}, {578, 118}, {483, 277}, {108, 150}, {530, 118}, {575, 231}, {108, 200},
                        {482, 168}, {529, 231}})
        script.Click(x, y).Wait(400);
    script.Click(108, 320).Wait(2600).Click(65, 446).WaitForModuleToEnd("Mirror", 3000);
    InTheGarden();

    // The tower, and back through its dragonfly.
    ClickInTheGarden("MAIN_STOWER_ANI", 1500);
    script.WaitForModule("Tower", 5000).Wait(200).Key(SDLK_SPACE).WaitUntil("the tower's introduction is over", [] {
        return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
    });
    script.Wait(1500).Click(600, 40).WaitForModuleToEnd("Tower", 8000);
    InTheGarden();

    // The sticker book, and back through its exit.
    ClickInTheGarden("MAIN_SSTORY_ANI", 1500);
    script.WaitForModule("StarStory", 5000).Wait(300).Key(SDLK_SPACE).Wait(1500);
    script.MoveTo(96, 325).Wait(100).Click(96, 325).WaitForModuleToEnd("StarStory", 8000);
    InTheGarden();

    // The worlds, and back through the world's exit.
    ClickInTheGarden("MAIN_ENCHWORLD_ANI", 1500);
    script.WaitForModule("Worlds", 5000).MoveTo(320, 240).Wait(500).Key(SDLK_SPACE).Wait(1500);
    script.Click(52, 448).WaitForModuleToEnd("Worlds", 8000);
    InTheGarden();

    // The credits, a click back to the garden.
    ClickInTheGarden("MAIN_CREDITS_ANI", 1500);
    script.WaitForModule("Credits", 5000).Wait(1500).Click(320, 240);
    InTheGarden();

    // Quit: the question, and within its 7 s the goodbye, which ends the game.
    ClickInTheGarden("MAIN_QUIT_ANI", 1500);
    script.Wait(3000);
    ClickInTheGarden("MAIN_QUIT_ANI", 300);
    script.Do([] { EXPECT_TRUE(Garden()->GetQuitting()->IsLeaving()) << "the second click says goodbye"; })
        .WaitForModuleToEnd("Garden", 10000);
    endLimitMs = 2000;
    Play();

    std::vector<std::string> seen;
    for (const std::string& m : ModulesRun())
        if (m != "Transition")
            seen.push_back(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"Opening", "SignIn", "ChoosePrincess", "Mirror", "Garden", "Tower", "Garden",
                                              "StarStory", "Garden", "Worlds", "Garden", "Credits", "Garden"}));
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
