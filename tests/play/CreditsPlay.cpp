// The credits as a child sees them from the garden: a page fading in, a click or the space bar
// to leave, and the way back to the garden (the twelve pages in turn: CreditsTest).
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/World/PexaViewport.h"
#include "game/shell/CCredits.h"
#include "game/shell/CCreditsDlg.h"

#include <SDL2/SDL_keycode.h>


namespace {

class CreditsPlay : public PlayTest {
protected:
    CreditsPlay() { StartAt("Credits"); }

    static CCreditsDlg* Dialog()
    {
        auto* credits = dynamic_cast<CCredits*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
        return credits ? credits->GetDialog() : nullptr;
    }
    // The name of the page on show, empty between pages.
    static std::string PageOnShow()
    {
        CCreditsDlg* dialog = Dialog();
        return dialog && dialog->GetPage() ? dialog->GetPage()->GetElementName() : std::string();
    }
    static float PageAlpha()
    {
        CCreditsDlg* dialog = Dialog();
        return dialog && dialog->GetPage() ? dialog->GetPage()->GetColour().alpha : -1.0f;
    }
    // What follows the credits: the garden once it is built, else the end of the game.
    void ThenTheGarden()
    {
        if (IsBuilt("Garden"))
            script.WaitForModule("Garden", 1000).CloseWindow();
    }
    std::vector<std::string> CreditsThenGarden() const
    {
        if (IsBuilt("Garden"))
            return {"Credits", "Garden"};
        return {"Credits"};
    }
};

TEST_F(CreditsPlay, AClickOnThePageLeavesForTheGarden)
{
    script.WaitForModule("Credits", 200)
        .Wait(1000)
        .Do([] { EXPECT_EQ(PageOnShow(), "CRED_PAGE01_IMG"); })
        .CheckFrame("first page")
        .Click(100, 100)
        .WaitForModuleToEnd("Credits", 200);
    ThenTheGarden();
    Play();
    EXPECT_EQ(ModulesRun(), CreditsThenGarden());
    EXPECT_LT(script.Now(), 1500);
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(CreditsPlay, SpaceDuringTheFirstFadeLeavesOtherKeysDoNot)
{
    script.WaitForModule("Credits", 200)
        .Key(SDLK_RETURN)
        .Key(SDLK_x)
        .Do([] { EXPECT_LT(PageAlpha(), 1.0f) << "still fading in"; })
        .Do([] { EXPECT_FALSE(Dialog()->IsSkipping()); })
        .Key(SDLK_SPACE)
        .WaitForModuleToEnd("Credits", 100);
    ThenTheGarden();
    Play();
    EXPECT_EQ(ModulesRun(), CreditsThenGarden());
    EXPECT_TRUE(EndedCleanly());
}

// A screen that leaves with a transition: its snapshot fades over the transition picture, and
// a window closed in the middle of the fade ends the game there, with the shutdown.
TEST_F(CreditsPlay, AWindowClosedDuringTheTransitionEndsTheGame)
{
    script.WaitForModule("Credits", 200)
        .Wait(1000)
        .Do([] {
            LxCApplication* app = LxCApplication::GetInstance();
            app->SetTransition("Transition", 1);
            app->GoToModule("Opening");
            static_cast<LxModule*>(app->GetWindow()->GetSupervisor())->LxModule::ListenToMessage(PexaMsgQuit, nullptr);
        })
        .WaitForModule("Transition", 100)
        .Wait(100)
        .CheckFrame("half way")
        .CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Credits", "Transition"}));
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
