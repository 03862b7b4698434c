// The opening's steps on the virtual clock: the film, then the title picture, which shows while
// its music plays or, when the music cannot be played, for a fixed time; the space bar ends the
// whole opening at once and no other key does.
#include "game/shell/COpeningDlg.h"

#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "engine/Core/PexaEvent.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/support/LxScreenHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class OpeningSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trn2Test::UseVirtualClock(5000);
        film = new LxMovie;  // no file: it ends as soon as it starts
        film->SetElementName("INTR_QLLOGO_AQT");
        dialog.AddChild(film);
        title = new LxImage;
        title->SetElementName("INTR_TITLETRN2_BKG");
        dialog.AddChild(title);
        dialog.AddListener(&log);
    }
    void TearDown() override { Trn2Test::UseSystemClock(); }

    void Pass(uint32_t ms = 20)
    {
        Trn2Test::AdvanceTickCount(ms);
        dialog.DoPeriodical();
    }
    long Ends() const
    {
        const auto ids = log.Ids();
        return std::count(ids.begin(), ids.end(), kTrn2MsgIntroDone);
    }
    void Key(int32_t character)
    {
        PexaEvent e;
        e.kind = kPexaEventKeyDown;
        e.character = character;
        dialog.ListenToMessage(LxMsgKeyDown, &e);
    }

    COpeningDlg dialog;
    LxMovie* film = nullptr;
    LxImage* title = nullptr;
    LxMessageLog log;
};

}  // namespace

TEST_F(OpeningSteps, ATitleWithoutItsMusicShowsForItsFixedTimeThenTheOpeningEndsOnce)
{
    dialog.SetUpSteps();  // no builder, so no music can be played
    ASSERT_EQ(dialog.GetSteps().size(), 2u);
    EXPECT_EQ(dialog.GetCurrentStep(), 1u) << "the film that would not open is over";
    EXPECT_TRUE(title->IsVisible());
    uint32_t shown = 0;
    while (!dialog.IsDone() && shown < 3 * COpeningDlg::kSilentPictureMs) {
        EXPECT_EQ(Ends(), 0);
        Pass();
        shown += 20;
    }
    EXPECT_EQ(shown, COpeningDlg::kSilentPictureMs) << "neither cut short nor waiting for a sound";
    EXPECT_EQ(Ends(), 1);
    for (int i = 0; i < 100; ++i)
        Pass();
    EXPECT_EQ(Ends(), 1) << "told once";
}

TEST_F(OpeningSteps, TheSpaceBarEndsItAtOnceAndOtherKeysDoNot)
{
    dialog.SetUpSteps();
    Pass();
    for (int32_t other : {int32_t('a'), int32_t('\r'), 27, 0})
        Key(other);
    EXPECT_FALSE(dialog.IsDone());
    EXPECT_EQ(Ends(), 0);
    Key(' ');
    EXPECT_TRUE(dialog.IsDone());
    EXPECT_EQ(Ends(), 1) << "at once, not at the next pass";
    EXPECT_EQ(dialog.GetCurrentStep(), dialog.GetSteps().size());
    for (int i = 0; i < 300; ++i)
        Pass();
    EXPECT_EQ(Ends(), 1) << "the title's time running out later tells nothing more";
}
