// The fade between screens asked for by name, without a screen that left: the transition
// picture alone, then the game ends (a window closed during a fade: CreditsPlay).
#include "tests/play/PlayHarness.h"


namespace {

class TransitionPlay : public PlayTest {};

TEST_F(TransitionPlay, RunWithoutASnapshotItShowsThePictureAndEndsTheGame)
{
    StartAt("Transition");
    script.WaitForModule("Transition", 200).CheckFrame("background");
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Transition"}));
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
