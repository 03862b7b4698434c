// The fade between screens, played in the whole game: a screen that leaves with a transition,
// the fade over the transition picture, and a window closed in the middle of it.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxModule.h"

namespace {

class TransitionPlay : public PlayTest {};

// The running module leaves as a screen does when it asks for a transition.
void LeaveWithTransitionTo(const std::string& next)
{
    LxCApplication* app = LxCApplication::GetInstance();
    app->SetTransition("Transition", 1);
    app->GoToModule(next);
    auto* module = dynamic_cast<LxModule*>(app->GetWindow()->GetSupervisor());
    ASSERT_NE(module, nullptr);
    module->ListenToMessage(PexaMsgQuit, nullptr);
}

TEST_F(TransitionPlay, RunWithoutASnapshotItShowsThePictureAndEndsTheGame)
{
    StartAt("Transition");
    script.WaitForModule("Transition", 200).CheckFrame("background");
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Transition"}));
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(TransitionPlay, AWindowClosedDuringTheFadeEndsTheGameWithTheShutdown)
{
    StartAt("Transition");
    script.WaitForModule("Transition", 200)
        .Do([] { LeaveWithTransitionTo("Transition"); })
        .WaitUntil("the second fade runs", [this] { return ModulesRun().size() == 2; }, 500)
        .Wait(60)
        .CheckFrame("half faded")
        .CloseWindow();
    Play();
    // The module asked for after the fade never runs.
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Transition", "Transition"}));
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
