// The princess chooser on its sample data, driven by a player's hands.
#include "tests/game/hub/signin/HubScreenFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/hub/chooser/CChooseBtn.h"
#include "game/hub/chooser/CChoosePrincess.h"
#include "game/hub/chooser/CChoosePrincessDlg.h"
#include "game/hub/chooser/CChoosePrincessTalk.h"

#include "engine/Core/PexaError.h"

#include <SDL2/SDL_keycode.h>
#include <sqlite3.h>

#include <functional>
#include <utility>

namespace {

// Plays the chooser screen with pointer, keys and simulated time, then reads the outcome from the
// dialog, the voice channel and the user and session rows. SetUp prepares only the data and
// QuickTime. Start builds the screen, so a test can alter the game folder first. Click begins a
// choice, and Until or MoviesUntilDone runs passes until the dialog stops running.
class Chooser : public HubScreenFixture {
protected:
    static void SetUpTestSuite() { Modules() = {"chooser"}; }
    void SetUp() override
    {
        HubScreenFixture::SetUp();
        ASSERT_TRUE(LxStartQuickTime());
        SetSession(*Database(), {3, false, true, "SignIn"});
        AddUser(3, "SIGN_SNOWGLOBE09");
    }
    void TearDown() override
    {
        // The screen goes first, while QuickTime and the base fixture it was built on still exist.
        // Left to the member's own destructor, it would outlive both.
        module.reset();
        LxStopQuickTime();
        HubScreenFixture::TearDown();
    }
    void Start()
    {
        module = std::make_unique<CChoosePrincess>();
        Passes(2);
    }
    CChoosePrincessDlg& Dlg() { return *module->GetDialog(); }
    // Same index order as Button(): 0 is NY, 1 is VR, 2 is KS. The index is also the number
    // expected in IDPrincess after a confirmation.
    static constexpr std::pair<int, int> kButton[] = {{-210, -200}, {0, -200}, {210, -200}};
    static constexpr std::pair<int, int> kGlass{0, 90};
    void Click(std::pair<int, int> at) { ClickAt(at.first, at.second); }
    LxButton* Button(int i) { return Dlg().FindButton(i == 0 ? "CHOO_NYICON" : i == 1 ? "CHOO_VRICON" : "CHOO_KSICON"); }
    // Passes of 50 ms until the condition holds (at most limit ms); the time it took.
    uint32_t Until(const std::function<bool()>& done, uint32_t limit = 20000)
    {
        uint32_t t = 0;
        // The condition is tested before each pass, so one that already holds returns 0. Running
        // out of time reports no failure: the result is then simply the limit, and callers have to
        // check the condition or the time themselves.
        for (; !done() && t < limit; t += 50)
            Pass(50);
        return t;
    }
    // The files of the movies the chooser showed, in order, until the transition is over.
    std::vector<std::string> MoviesUntilDone()
    {
        std::vector<std::string> seen;
        Until([&] {
            LxMovie* m = Dlg().GetCurrentMovie();
            // A movie stays on screen for many passes, so its path is recorded only when it
            // differs from the last one. Between movies there may be none, or one not yet visible.
            if (Dlg().IsRunning() && m && m->IsVisible() && (seen.empty() || seen.back() != m->GetPath()))
                seen.push_back(m->GetPath());
            return !Dlg().IsRunning();
        });
        return seen;
    }
    std::string GlobePicture()
    {
        PexaCanvas* c = Dlg().GetSnowGlobe()->GetCanvas();
        return c && c->GetChunk() ? c->GetChunk()->name : std::string();
    }

    std::unique_ptr<CChoosePrincess> module;
};

TEST_F(Chooser, EachChoicePlaysItsMoviesInOrderThenShowsThePrincessInTheGlobe)
{
    Start();
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("CHOO_NYCHOOSE_VOF"));
    Click(kButton[1]);
    // If nothing were running, MoviesUntilDone would return an empty list at once.
    ASSERT_TRUE(Dlg().IsRunning());
    EXPECT_EQ(MoviesUntilDone(), (std::vector<std::string>{"Data\\ChoosePrincess\\GenTransition.mov",
                                                           "Data\\ChoosePrincess\\TransitionVR.mov",
                                                           "Data\\ChoosePrincess\\VRPrincGuide.mov"}));
    EXPECT_EQ(GlobePicture(), "CHOO_VRSNOWGLOBE_IMG");
    EXPECT_TRUE(Dlg().GetSnowGlobe()->IsVisible());
    EXPECT_FALSE(Dlg().GetPrincessScreen("VR")->IsVisible());

    // The same princess again changes nothing; another one leaves the one chosen before.
    Click(kButton[1]);
    EXPECT_FALSE(Dlg().IsRunning());
    Click(kButton[2]);
    // Leaving a chosen princess starts with her own movie, VRTransition, where the first choice
    // started with GenTransition.
    EXPECT_EQ(MoviesUntilDone(), (std::vector<std::string>{"Data\\ChoosePrincess\\VRTransition.mov",
                                                           "Data\\ChoosePrincess\\TransitionKS.mov",
                                                           "Data\\ChoosePrincess\\KSPrincGuide.mov"}));
    EXPECT_EQ(GlobePicture(), "CHOO_KSSNOWGLOBE_IMG");
    EXPECT_TRUE(Button(2)->IsChecked());
    EXPECT_FALSE(Button(1)->IsChecked());
}

TEST_F(Chooser, ButtonsBlinkFiveTimesUnlessAClickStopsThem)
{
    Start();
    std::vector<bool> looks;
    // Five blinks of 750 ms on and 750 ms off last 7500 ms. Fourteen samples span 13 x 750 = 9750
    // ms, so the last ones fall after the blinking.
    for (int i = 0; i < 14; ++i) {
        looks.push_back(Button(0)->IsChecked());
        EXPECT_EQ(Button(0)->IsChecked(), Button(2)->IsChecked());
        Pass(750);
    }
    // Checked and unchecked every 750 ms, five times, ending unchecked.
    EXPECT_EQ(std::count(looks.begin(), looks.end(), true), 5);
    EXPECT_FALSE(looks.back());
    // The count alone would also accept one long checked stretch. No two neighbouring samples may
    // both be checked, which makes them five separate blinks.
    for (size_t i = 1; i < looks.size(); ++i)
        EXPECT_FALSE(looks[i] && looks[i - 1]) << i;
    // Start builds the new screen before the assignment frees the old one, so without this reset
    // two choosers would exist at once.
    module.reset();

    Start();
    Click(kButton[0]);
    Until([&] { return !Dlg().IsRunning(); });
    // Six samples 750 ms apart would catch a blink that was still going, since it would flip the
    // buttons between them.
    for (int i = 0; i < 6; ++i) {
        Pass(750);
        EXPECT_TRUE(Button(0)->IsChecked());
        EXPECT_FALSE(Button(1)->IsChecked());
    }
}

TEST_F(Chooser, RestingOnAButtonSpeaksItsNameOnce)
{
    Start();
    Pass();
    TypeKey(SDLK_SPACE);  // the prompt is silenced
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("CHOO_NYCHOOSE_VOF"));
    MoveTo(kButton[1].first, kButton[1].second);
    // 1900 ms of rest is too short and 2100 ms is enough, which puts the delay at about 2000 ms.
    Passes(19, 100);
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("CHOO_NYVIRRA_VOF"));
    Passes(2, 100);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("CHOO_NYVIRRA_VOF"));
    // The hint has to end first, or the check below could not tell a repeat from the first one
    // still playing.
    Until([] { return !CGenVoiceOver::IsCurrentVoice("CHOO_NYVIRRA_VOF"); });
    Passes(30, 100);  // resting longer says nothing more
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("CHOO_NYVIRRA_VOF"));
    // Leaving the button arms the hint again, and the full rest is needed once more.
    MoveTo(0, 0);
    MoveTo(kButton[1].first, kButton[1].second);
    Passes(21, 100);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("CHOO_NYVIRRA_VOF"));
}

TEST_F(Chooser, SpaceDuringTheGuideShowsThePrincessInTheGlobe)
{
    Start();
    Click(kButton[0]);
    // The princess screen appears late in the transition, so waiting for it makes the space key
    // land there and not in an earlier movie.
    Until([&] { return Dlg().GetPrincessScreen("NY")->IsVisible(); });
    ASSERT_TRUE(Dlg().IsRunning());
    Pass(500);
    TypeKey(SDLK_SPACE);
    EXPECT_FALSE(Dlg().IsRunning());
    EXPECT_FALSE(Dlg().GetPrincessScreen("NY")->IsVisible());
    EXPECT_EQ(GlobePicture(), "CHOO_NYSNOWGLOBE_IMG");
}

TEST_F(Chooser, TheGlassConfirmsTheLastChoice)
{
    Start();
    Click(kGlass);  // nothing chosen yet: the question again, nothing stored
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("CHOO_NYCHOOSE_VOF"));
    EXPECT_FALSE(Dlg().IsConfirmed());

    Click(kButton[2]);
    Pass(1000);
    ASSERT_TRUE(Dlg().IsRunning());
    Click(kGlass);  // skips the transition
    EXPECT_FALSE(Dlg().IsRunning());
    EXPECT_TRUE(Dlg().IsConfirmed());
    EXPECT_EQ(Users().at(0).IDPrincess, 2);
    EXPECT_EQ(Users().at(0).SnowGlobe, "SIGN_SNOWGLOBE09");
    // The switch comes more than 2000 ms after the confirmation (two passes ago).
    const uint32_t waited = Until([&] { return module->IsQuitting(); }, 5000);
    EXPECT_GT(waited + 2 * kPassMs, 2000u);
    // The wait is counted in steps of 50 ms, so 2050 is the largest value accepted.
    EXPECT_LE(waited, 2050u);
    EXPECT_EQ(Session().PrevModule, "ChoosePrincess");

    // A choice after the confirmation is not stored.
    Click(kButton[0]);
    Until([&] { return !Dlg().IsRunning(); });
    Click(kGlass);
    EXPECT_EQ(Users().at(0).IDPrincess, 2);
    EXPECT_EQ(Session().IDUser, 3);
}

TEST_F(Chooser, AMovieThatCannotBeOpenedCountsAsEnded)
{
    for (const char* gone : {"GenTransition.mov", "TransitionNY.mov", "NYPrincGuide.mov"})
        std::filesystem::remove(folder.Path() + "/Data/ChoosePrincess/" + gone);
    Start();
    Click(kButton[0]);
    // A chain stuck on a missing movie would run to the 20000 ms limit, so this bound also catches
    // a hang.
    EXPECT_LT(Until([&] { return !Dlg().IsRunning(); }), 500u);
    EXPECT_EQ(GlobePicture(), "CHOO_NYSNOWGLOBE_IMG");
    // The buttons react again: the next choice plays its movies.
    Click(kButton[1]);
    // Starting with NYTransition shows that NY was really taken as the current princess although
    // none of her movies played.
    EXPECT_EQ(MoviesUntilDone(), (std::vector<std::string>{"Data\\ChoosePrincess\\NYTransition.mov",
                                                           "Data\\ChoosePrincess\\TransitionVR.mov",
                                                           "Data\\ChoosePrincess\\VRPrincGuide.mov"}));
}

TEST_F(Chooser, ALockingVoiceHoldsTheButtonsUntilItsEnd)
{
    Start();
    CChoosePrincessTalk& talk = *Dlg().GetTalk();
    talk.StopTalk();
    // The test voices come from the same list as the button's own hint.
    LxPXTDatabase* list = Dlg().GetButtons()->Entry(Button(0))->voice.list;
    talk.Talk("CHOO_NYKESSALY_VOF", list, -1, 0, true);  // no end message: no lock
    EXPECT_FALSE(talk.IsInhibiting());
    // The last argument is true here, and this voice replaces the one just started. With false,
    // the next call leaves it playing.
    talk.Talk("CHOO_NYNERYS_VOF", list, -1, 5999, true);
    EXPECT_TRUE(talk.IsInhibiting());
    EXPECT_TRUE(Dlg().GetButtons()->IsInhibited());
    talk.Talk("CHOO_NYVIRRA_VOF", list, -1, 5999, false);  // dropped
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("CHOO_NYNERYS_VOF"));
    Click(kButton[1]);
    EXPECT_FALSE(Dlg().IsRunning());
    Until([&] { return !talk.IsInhibiting(); }, 5000);
    EXPECT_FALSE(talk.IsInhibiting());
    Click(kButton[1]);
    EXPECT_TRUE(Dlg().IsRunning());
}

TEST_F(Chooser, AMissingElementIsReportedByName)
{
    // The glass that confirms, then a princess button, taken out of the screen database in turn.
    for (const char* element : {"CHOO_SNOWGLOBGLASS_IMG", "CHOO_KSICON"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder.Path() + "/Data/Main/MainGI.vdb").c_str(), &db), SQLITE_OK);
        const std::string sql = std::string("DELETE FROM Sprites WHERE ElementName = '") + element + "'";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the screen is built, so this connection does not hold the database while
        // the chooser reads it.
        sqlite3_close(db);
        try {
            CChoosePrincess screen;
            ADD_FAILURE() << "built without " << element;
        } catch (const PexaError& e) {
            EXPECT_NE(e.message.find(element), std::string::npos) << e.message;
        }
    }
}

}  // namespace
