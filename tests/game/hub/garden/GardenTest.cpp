// The garden as a player meets it: the greeting, the activities and their switch, the princess
// guide, quitting, the e-mail picture, and what the garden does with damaged data.
#include "tests/game/hub/garden/GardenFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "engine/World/PexaWorld.h"
#include "engine/Core/PexaError.h"
#include "game/common/CCmnCtrlIdle.h"
#include "game/hub/garden/CGardenDrgnFly.h"
#include "game/hub/garden/CGardenPrincessGuide.h"
#include "game/hub/garden/CGreetingFirstTime.h"
#include "game/hub/garden/CQuitting.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Places of the screen's elements, in scene coordinates.
constexpr int kTower[] = {255, -35};
constexpr int kWorld[] = {-235, 155};
constexpr int kStarStory[] = {135, -22};
constexpr int kMirror[] = {25, 13};
constexpr int kCredits[] = {-140, -210};
constexpr int kEmail[] = {115, -210};
constexpr int kQuit[] = {282, -208};
constexpr int kPrevious[] = {-236, -204};
constexpr int kNext[] = {-202, -204};
constexpr int kPrincess[] = {-284, -202};
constexpr int kToolbar[] = {-50, -200};
constexpr int kAlertOk[] = {0, 10};
constexpr int kDownload[] = {195, -210};

std::vector<float> Place(const PexaElement* element)
{
    const PexaVector3 p = element->GetPosition();
    return {p.x, p.y, p.z};
}

}  // namespace

TEST_F(GardenTest, TheFirstVisitTourThenTheReturningWelcome)
{
    Script(100);  // long passes: the tour lasts
    SignIn(3, 2);
    bool inputOffDuringTour = true;
    bool flewDuringTour = false;
    uint32_t startedAt = 0, flewAt = 0;
    WaitFor([] { return Dialog() != nullptr; });
    Script().Then([&] {
        ASSERT_NE(dynamic_cast<CGreetingFirstTime*>(Dialog()->GetGreeting()), nullptr);
        inputOffDuringTour = app->GetMouseEvents()->IsDisabled();
    });
    WaitFor([&] {
        flewDuringTour |= !Dialog()->FindAnimation("MAIN_DRAGONFLUT_ANI")->IsPaused();
        startedAt = PexaGetMilliseconds();
        return Dialog()->IsStarted();
    });
    Script().Then([&] {
        auto* tour = static_cast<CGreetingFirstTime*>(Dialog()->GetGreeting());
        EXPECT_EQ(tour->GetStep(), 4);
        EXPECT_FALSE(app->GetMouseEvents()->IsDisabled());
        LxAnimation* animation = tour->GetAnimation();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(Place(animation), (std::vector<float>{129, -51, -50}));
        EXPECT_EQ(animation->GetSequenceIndex(), 3) << "the mirror's sequence came last";
        EXPECT_FALSE(animation->IsVisible());
    });
    WaitFor([&] {
        flewAt = PexaGetMilliseconds();
        return !Dialog()->FindAnimation("MAIN_DRAGONFLUT_ANI")->IsPaused();
    });
    ClickOn(kQuit);
    ClickOn(kQuit);
    RunGarden();
    EXPECT_TRUE(inputOffDuringTour);
    EXPECT_FALSE(flewDuringTour);
    EXPECT_NEAR(double(flewAt - startedAt), 5000.0, 200.0) << "the first flight, 5000 ms after the tour";
    EXPECT_THAT(voices->voices, ElementsAre("MAIN_KSSTOWER_VOF", "MAIN_KSEWORLD_VOF", "MAIN_KSSSTORY_VOF",
                                            "MAIN_KSPMIRROR_VOF", "MAIN_KSQUIT_VOF", "MAIN_KSGOODBYE_VOF"));

    // Every later visit of the program run is greeted with the welcome, whichever princess.
    voices->voices.clear();
    WaitFor([] { return Dialog() != nullptr && Dialog()->IsStarted(); });
    ClickOn(kQuit);
    ClickOn(kQuit);
    RunGarden();
    EXPECT_THAT(voices->voices, ElementsAre("MAIN_KSWELCOME2_VOF", "MAIN_KSQUIT_VOF", "MAIN_KSGOODBYE_VOF"));
}

TEST_F(GardenTest, SpaceSkipsOnlyTheRunningGreeting)
{
    SignIn(4, 0);
    SkipGreeting();
    Script().Then([] { EXPECT_FALSE(Dialog()->GetGreeting()->IsRunning()); });
    // Afterwards the space key does nothing: the quit question goes on playing.
    ClickOn(kQuit);
    Script().Then([this] { User32Test::TypeKey(Hwnd(), ' '); });
    Script().Then([] {});
    Script().Then([] { EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("MAIN_NYQUIT_VOF")); });
    ClickOn(kQuit);
    RunGarden();
    EXPECT_THAT(voices->voices, ElementsAre("MAIN_NYSTOWER_VOF", "MAIN_NYQUIT_VOF", "MAIN_NYGOODBYE_VOF"));
}

// Each activity: its click sound, then 1500 ms later the switch through the transition; a second
// click meanwhile changes nothing.
TEST_F(GardenTest, ActivitiesSwitchAfterTheirClickSound)
{
    const struct {
        const int* place;
        const char* sound;
        const char* module;
    } cases[] = {
        {kTower, "MAIN_SSTORY_SFX", "Tower"},
        {kWorld, "MAIN_STOWER_SFX", "Worlds"},
        {kStarStory, "MAIN_SSTORY_SFX", "StarStory"},
        {kMirror, "MAIN_MIRROR_SFX", "Mirror"},
    };
    SignIn(5, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        GardenTargetModule::sRan.clear();
        uint32_t clickedAt = 0, switchedAt = 0;
        SkipGreeting();
        ClickOn(c.place);
        Script().Then([&] {
            clickedAt = PexaGetMilliseconds();
            EXPECT_EQ(sGarden->GetTarget(), c.module);
            EXPECT_THAT(Effects(), ::testing::Contains(c.sound));
        });
        Wait(1000);
        ClickOn(kMirror);  // ignored while switching
        WaitFor([&] {
            if (!sGarden->IsQuitting())
                return false;
            switchedAt = PexaGetMilliseconds();
            return true;
        });
        RunGarden();
        EXPECT_GE(switchedAt - clickedAt, 1500u - 3 * kPassMs);
        EXPECT_LE(switchedAt - clickedAt, 1500u + 2 * kPassMs);
        EXPECT_THAT(GardenTargetModule::sRan, ElementsAre("Transition", c.module));
        EXPECT_EQ(FirstValue("SELECT PrevModule FROM T_Sessions", "PrevModule").text, "Garden");
    }
}

TEST_F(GardenTest, CreditsAreOpenedAtOnce)
{
    SignIn(5, 1);
    SkipGreeting();
    ClickOn(kCredits);
    RunGarden();
    EXPECT_THAT(GardenTargetModule::sRan, ElementsAre("Transition", "Credits"));
}

TEST_F(GardenTest, ClosingTheWindowWhileSwitchingEndsTheGame)
{
    SignIn(5, 1);
    SkipGreeting();
    ClickOn(kTower);
    Wait(500);
    Script().Then([this] { User32Test::CloseFromFrame(Hwnd()); });
    Wait(3000);
    RunGarden();
    EXPECT_TRUE(GardenTargetModule::sRan.empty()) << "nothing follows the garden";
    EXPECT_EQ(app->GetNextModule(), nullptr);
}

// Two clicks on the quit element within 7000 ms say goodbye and end the game when the goodbye
// has been spoken; a second click later than that asks again.
TEST_F(GardenTest, QuittingTakesTwoClicksWithin7000Ms)
{
    constexpr uint32_t step = 100;  // long passes: the question waits
    Script(step);
    for (uint32_t gap : {7000u, 7001u}) {
        SCOPED_TRACE(gap);
        voices->voices.clear();
        {
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            db.Execute("DELETE FROM T_Users");
        }
        SignIn(6, 1);
        bool leaving = false, askedAgain = false;
        uint32_t firstAt = 0;
        SkipGreeting();
        ClickOn(kQuit);
        Script().Then([&] { firstAt = PexaGetMilliseconds() - 2 * step; });
        // The second click lands exactly `gap` ms after the first: it is taken on the pass
        // after its release, two steps after the wait.
        ScriptMoveTo(kQuit[0], kQuit[1]);
        Script().Add([&] { return PexaGetMilliseconds() - firstAt >= gap - gap % step - 2 * step; });
        Script().Then([this, gap] {
            Trn2Test::AdvanceTickCount(gap % step);
            User32Test::PressButton(Hwnd(), 320 + kQuit[0], 240 - kQuit[1], 1, true);
        });
        Script().Then([this] { User32Test::PressButton(Hwnd(), 320 + kQuit[0], 240 - kQuit[1], 1, false); });
        Script().Then([&] {
            leaving = Dialog()->GetQuitting()->IsLeaving();
            askedAgain = Dialog()->GetQuitting()->IsAsked() && CGenVoiceOver::IsCurrentVoice("MAIN_VRQUIT_VOF");
            if (!leaving)
                ClickOn(kQuit);  // the goodbye, to end this case
        });
        RunGarden();
        EXPECT_EQ(leaving, gap == 7000u);
        EXPECT_EQ(askedAgain, gap == 7001u);
        EXPECT_EQ(voices->voices.back(), "MAIN_VRGOODBYE_VOF");
        EXPECT_EQ(app->GetNextModule(), nullptr) << "the game ends";
        EXPECT_TRUE(GardenTargetModule::sRan.empty());
    }
}

// The princess guide: the arrows change the princess shown, two clicks on her button change the
// princess, whose garden, decoration, ambience and voices follow; the new princess is saved.
TEST_F(GardenTest, ThePrincessChangesWithTwoClicks)
{
    SignIn(7, 0);
    SkipGreeting();
    ClickOn(kPrincess);
    Script().Then([] {
        CGardenPrincessGuide* guide = Dialog()->GetGuide();
        EXPECT_FALSE(guide->IsConfirmPending()) << "her own princess: nothing happens";
        EXPECT_EQ(guide->GetPrincessButton()->GetElementName(), "MAIN_NYPRINCESS");
    });
    ClickOn(kPrevious);
    Script().Then([this] {
        EXPECT_EQ(Dialog()->GetGuide()->GetShown(), 2) << "previous from princess 0";
        EXPECT_THAT(Effects(), ::testing::Contains("MAIN_ARROW_SFX"));
    });
    ClickOn(kNext);
    ClickOn(kNext);
    Script().Then([] {
        CGardenPrincessGuide* guide = Dialog()->GetGuide();
        EXPECT_EQ(guide->GetShown(), 1);
        EXPECT_EQ(guide->GetCurrent(), 0);
        EXPECT_EQ(guide->GetPrincessButton()->GetElementName(), "MAIN_VRPRINCESS");
        EXPECT_EQ(guide->GetBackground()->GetElementName(), "MAIN_NYGARDEN_BKG");
    });
    // Resting on the arrow speaks the hint of the princess shown when the pointer came, a
    // second later.
    ScriptMoveTo(kToolbar[0], kToolbar[1]);
    ScriptMoveTo(kNext[0], kNext[1]);
    Wait(1100);
    Script().Then([] { EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("MAIN_VRNEWPRINC1_VOF")); });
    ClickOn(kPrincess);
    Script().Then([] {
        CGardenPrincessGuide* guide = Dialog()->GetGuide();
        EXPECT_TRUE(guide->IsConfirmPending());
        EXPECT_EQ(guide->GetCurrent(), 0);
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("MAIN_VRNEWPRINC2_VOF"));
    });
    ClickOn(kPrincess);
    Script().Then([] {
        CGardenPrincessGuide* guide = Dialog()->GetGuide();
        EXPECT_FALSE(guide->IsConfirmPending());
        EXPECT_EQ(guide->GetCurrent(), 1);
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("MAIN_VRGARDEN1_VOF"));
        EXPECT_EQ(guide->GetBackground()->GetElementName(), "MAIN_VRGARDEN_BKG");
        EXPECT_EQ(guide->GetDecoration()->GetElementName(), "MAIN_VRROCKS_IMG");
        EXPECT_EQ(Place(guide->GetDecoration()), (std::vector<float>{27, -192, -5}));
        EXPECT_EQ(Dialog()->GetIdle()->GetVoice(), "MAIN_VRGARDEN1_VOF");
        EXPECT_EQ(Dialog()->GetQuitting()->GetQuitKey(), "MAIN_VRQUIT_VOF");
        EXPECT_EQ(Dialog()->GetQuitting()->GetGoodbyeKey(), "MAIN_VRGOODBYE_VOF");
    });
    Wait(2000);
    Script().Then([this] { EXPECT_THAT(Ambience(), ElementsAre("MAIN_VRGARDEN_AMB")); });
    Script().Then([] {
        EXPECT_EQ(FirstValue("SELECT IDPrincess FROM T_Users WHERE IDUser = 7", "IDPrincess").integer, 0)
            << "saved only when the garden closes";
    });
    ClickOn(kCredits);
    RunGarden();
    EXPECT_EQ(FirstValue("SELECT IDPrincess FROM T_Users WHERE IDUser = 7", "IDPrincess").integer, 1);
}

// A princess index outside 0-2 from the database shows the nearest princess and is written
// back as it was.
TEST_F(GardenTest, APrincessIndexOutOfRangeIsClamped)
{
    const struct {
        int32_t stored;
        const char* background;
        const char* ambience;
    } cases[] = {{-1, "MAIN_NYGARDEN_BKG", "MAIN_NYGARDEN_AMB"}, {3, "MAIN_KSGARDEN_BKG", "MAIN_KSGARDEN_AMB"},
                 {40000, "MAIN_KSGARDEN_BKG", "MAIN_KSGARDEN_AMB"}};
    int32_t user = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SignIn(++user, c.stored);
        SkipGreeting();
        Script().Then([&] {
            EXPECT_EQ(Dialog()->GetGuide()->GetBackground()->GetElementName(), c.background);
            EXPECT_THAT(Ambience(), ::testing::Contains(c.ambience));
        });
        ClickOn(kCredits);
        RunGarden();
        EXPECT_EQ(FirstValue("SELECT IDPrincess FROM T_Users WHERE IDUser = " + std::to_string(user), "IDPrincess").integer,
                  c.stored);
    }
}

// A hover that shows an animation state runs a pass of its own, which takes a script step: the
// checks after a move wait one pass more.
TEST_F(GardenTest, TheTowerHighlightAndTheCreditsLoop)
{
    SignIn(8, 0);
    SkipGreeting();
    ScriptMoveTo(kTower[0], kTower[1]);
    Settle();
    Script().Then([] {
        LxAnimation* highlight = Dialog()->GetTowerHighlight();
        EXPECT_TRUE(highlight->IsVisible());
        EXPECT_EQ(highlight->GetSequenceIndex(), 1);
        EXPECT_EQ(highlight->GetMessageNumber(), CGardenDlg::kTowerHighlight);
    });
    ScriptMoveTo(kToolbar[0], kToolbar[1] + 200);  // the garden background: off
    Settle();
    Script().Then([] { EXPECT_FALSE(Dialog()->GetTowerHighlight()->IsVisible()); });
    ScriptMoveTo(kTower[0], kTower[1]);
    Settle();
    ScriptMoveTo(kCredits[0], kCredits[1]);  // leaving the tower keeps it on
    Settle();
    Script().Then([] {
        EXPECT_TRUE(Dialog()->GetTowerHighlight()->IsVisible());
        EXPECT_TRUE(Dialog()->FindAnimation("MAIN_CREDITS_ANI")->IsLooping());
    });
    ScriptMoveTo(kMirror[0], kMirror[1]);
    Settle();
    Script().Then([] {
        EXPECT_FALSE(Dialog()->GetTowerHighlight()->IsVisible());
        EXPECT_TRUE(Dialog()->FindAnimation("MAIN_CREDITS_ANI")->IsLooping()) << "stays on";
        EXPECT_EQ(Dialog()->FindAnimation("MAIN_PMIRROR_ANI")->GetSequenceIndex(), 1);
    });
    ClickOn(kCredits);
    RunGarden();
}

// The download and e-mail buttons take part only with the session's Internet flag.
TEST_F(GardenTest, TheInternetButtonsNeedTheInternetFlag)
{
    for (bool internet : {false, true}) {
        SCOPED_TRACE(internet);
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DELETE FROM T_Users");
        db.Close();
        SignIn(9, 0, "", internet);
        SkipGreeting();
        Script().Then([internet] {
            for (const char* name : {"MAIN_DOWNLOAD", "MAIN_EMAIL"}) {
                LxButton* b = Dialog()->FindButton(name);
                EXPECT_EQ(b->IsDisabled(), !internet) << name;
                EXPECT_EQ((b->GetFlags() & kPexaCanvasElementNoPick) != 0, !internet) << name;
            }
        });
        ScriptMoveTo(kEmail[0], kEmail[1]);
        Wait(1100);
        Script().Then([internet] { EXPECT_EQ(CGenVoiceOver::IsCurrentVoice("MAIN_NYEMAILBTN_VOF"), internet); });
        if (internet) {
            // No web site is set up: the connection test fails, the player is told and stays.
            ClickOn(kDownload);
            Script().Then([this] {
                EXPECT_EQ(OpenAlerts(), 1);
                EXPECT_FALSE(sGarden->IsQuitting());
            });
            ClickOn(kAlertOk);
        }
        ClickOn(kCredits);
        RunGarden();
        EXPECT_THAT(GardenTargetModule::sRan, ElementsAre("Transition", "Credits"));
        GardenTargetModule::sRan.clear();
    }
}

// After 30000 ms without a click the princess asks what to do; every click counts afresh.
TEST_F(GardenTest, TheIdlePromptSpeaksAfter30Seconds)
{
    Script(100);
    SignIn(13, 2);
    SkipGreeting();
    Wait(20000);
    ClickOn(kToolbar);
    Wait(20000);
    Script().Then([this] { EXPECT_EQ(std::count(voices->voices.begin(), voices->voices.end(), "MAIN_KSGARDEN1_VOF"), 0); });
    Wait(11000);
    Script().Then([this] { EXPECT_EQ(std::count(voices->voices.begin(), voices->voices.end(), "MAIN_KSGARDEN1_VOF"), 1); });
    ClickOn(kCredits);
    RunGarden();
}

// The e-mail picture goes into the first free number of the picture folder in the game folder.
TEST_F(GardenTest, TheEmailPictureTakesTheFirstFreeNumber)
{
    namespace fs = std::filesystem;
    const std::string folder = GamePath("Princess Pictures");
    const struct {
        std::vector<int> present;
        int expected;
    } cases[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 2, 4}, 3}, {{2, 3}, 1}};
    StorePicture("9P", 155, 253, 200, 100, 50);
    StorePicture("9P_Email", 155, 253, 30, 60, 90);
    SignIn(9, 0, "9P", true);
    SkipGreeting();
    Script().Then([] { ASSERT_NE(Dialog()->GetUserModel(), nullptr); });
    for (const auto& c : cases) {
        Script().Then([this, &c, folder] {
            SCOPED_TRACE(c.expected);
            fs::remove_all(folder);
            if (!c.present.empty())
                fs::create_directories(folder);
            for (int n : c.present)
                std::ofstream(folder + "/MyPrincess" + std::to_string(n) + ".bmp") << "old";
            Dialog()->SaveEmailPicture();
            const std::string made = folder + "/MyPrincess" + std::to_string(c.expected) + ".bmp";
            ASSERT_TRUE(fs::exists(made));
            std::ifstream in(made, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(bytes[18] | bytes[19] << 8, 155);
            EXPECT_EQ(bytes[22] | bytes[23] << 8, 253);
            EXPECT_EQ(bytes[54], 90) << "blue first, from the e-mail copy";
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                      std::ptrdiff_t(c.present.size() + 1));
            EXPECT_TRUE(fs::is_empty(GamePath("Desktop"))) << "nothing on the desktop";
            EXPECT_EQ(OpenAlerts(), 1) << "the player is told";
        });
        ClickOn(kAlertOk);
        Script().Then([this] { EXPECT_EQ(OpenAlerts(), 0); });
    }
    ClickOn(kCredits);
    RunGarden();
    EXPECT_TRUE(User32Test::MessageBoxCalls().empty());
}

// Without a picture nothing is written; a picture that cannot be written is reported and the
// player stays in the garden.
TEST_F(GardenTest, AnEmailPictureThatCannotBeWrittenIsReported)
{
    namespace fs = std::filesystem;
    SignIn(10, 0, "10P", true);
    SkipGreeting();
    ClickOn(kEmail);
    Script().Then([this] {
        EXPECT_FALSE(fs::exists(GamePath("Princess Pictures"))) << "no picture, no file";
        EXPECT_TRUE(User32Test::MessageBoxCalls().empty());
        EXPECT_EQ(OpenAlerts(), 0);
    });
    ClickOn(kCredits);
    RunGarden();

    StorePicture("10P_Email", 155, 253, 1, 2, 3);
    std::ofstream(GamePath("Princess Pictures")) << "a file where the folder should be";
    SkipGreeting();
    ClickOn(kEmail);
    Script().Then([this] {
        ASSERT_EQ(User32Test::MessageBoxCalls().size(), 1u);
        EXPECT_NE(User32Test::MessageBoxCalls()[0].text.find("Princess Pictures"), std::string::npos);
        EXPECT_FALSE(sGarden->IsQuitting());
        EXPECT_EQ(OpenAlerts(), 0);
        EXPECT_TRUE(fs::is_regular_file(GamePath("Princess Pictures")));
    });
    ClickOn(kCredits);
    RunGarden();
    EXPECT_THAT(GardenTargetModule::sRan, ::testing::Contains("Credits"));
}

// A screen whose data lacks an element the garden drives is reported by name, and nothing of
// the half-built garden stays behind.
TEST_F(GardenTest, AMissingElementIsReportedByName)
{
    SignIn(11, 0);
    const struct {
        const char* table;
        const char* name;
    } cases[] = {{"Sprites", "MAIN_STOWER_ANI"},
                 {"Sprites", "MAIN_EMAIL"},
                 {"Sprites", "MAIN_DRAGONFLUT_ANI"},
                 {"Animations", "MAIN_GREETINGS_ANI"}};  // found last, with the garden almost built
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(GamePath("Data/Main/MainGI.vdb.built"), GamePath("Data/Main/MainGI.vdb"),
                                   std::filesystem::copy_options::overwrite_existing);
        {
            VdbDatabase screens;
            screens.Open("G:\\Data\\Main\\MainGI.vdb");
            screens.Execute(std::string("DELETE FROM ") + c.table + " WHERE ElementName = ?", {VdbValue(c.name)});
        }
        CGardenDlg::s_firstVisit.clear();
        const int32_t elements = app->GetWorld()->CountChildren();
        try {
            app->RunModule(&MakeGarden);
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_NE(e.message.find(c.name), std::string::npos) << e.message;
        }
        EXPECT_EQ(CGardenDlg::s_voicePlayer, nullptr);
        EXPECT_EQ(app->GetWorld()->CountChildren(), elements);
    }
}

// The parts the garden saves when it closes report a failed save and still let the garden go.
TEST_F(GardenTest, AFailedSaveOnClosingIsReported)
{
    SignIn(12, 0);
    SkipGreeting();
    Script().Then([] {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DROP TABLE T_Sessions");
    });
    ClickOn(kCredits);
    RunGarden();
    EXPECT_GE(User32Test::MessageBoxCalls().size(), 1u);
    EXPECT_THAT(GardenTargetModule::sRan, ElementsAre("Transition", "Credits"));
}

// A session without a user row: the garden shows the first princess and writes no user row.
TEST_F(GardenTest, WithoutAUserNoUserRowIsWritten)
{
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DELETE FROM T_Sessions");
        db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (0, '', 0, 0)");
    }
    SkipGreeting();
    Script().Then([] { EXPECT_EQ(Dialog()->GetGuide()->GetBackground()->GetElementName(), "MAIN_NYGARDEN_BKG"); });
    ClickOn(kCredits);
    RunGarden();
    EXPECT_EQ(FirstValue("SELECT COUNT(*) AS n FROM T_Users", "n").integer, 0);
    EXPECT_EQ(FirstValue("SELECT PrevModule FROM T_Sessions", "PrevModule").text, "Garden");
}
