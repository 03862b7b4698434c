// The garden played as a child plays it, inside the whole game: changing to another princess,
// quitting with the question and the goodbye, the system's request to end, saving the princess
// picture for an e-mail, and the greeting and the goodbye going on when a voice's end is lost.
#include "tests/play/PlayHarness.h"
#include "tests/support/SoundClockPump.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/hub/garden/CGardenPrincessGuide.h"
#include "game/hub/garden/CGreeting.h"
#include "game/hub/garden/CQuitting.h"
#include "platform/win32/Advapi32_test.h"

#include <SDL2/SDL_keycode.h>

#include <csignal>

namespace {

// Places on the screen, in pixels from the top left.
constexpr int kQuit[] = {602, 448};
constexpr int kCredits[] = {180, 450};
constexpr int kEmail[] = {435, 450};
constexpr int kNextPrincess[] = {118, 444};
constexpr int kPrincessButton[] = {36, 442};
constexpr int kAlertOk[] = {320, 230};
// The middle of the mirror's glass, well above its label.
constexpr int kMirrorGlass[] = {345, 215};

using SoundPump = SoundClockPump;

class GardenPlay : public PlayTest {
protected:
    GardenPlay() { StartAt("Garden"); }

    // A signed-in child with her princess; with a picture name, her model's e-mail copy is in
    // the shared picture file.
    void SignedIn(int32_t idUser, int32_t princess, bool internet, const std::string& picture = "")
    {
        UserRecord child = Child(idUser, princess, "SIGN_SNOWGLOBE03", true);
        child.RefImage = picture;
        ChildSignedIn(child, "SignIn", false, internet);
        if (picture.empty())
            return;
        LxPXTDatabase list;
        ASSERT_GE(list.Open("G:\\Data\\General\\LxData.pxt", kLxFullPath, true, false, 2, 5000000), 0);
        for (const std::string& name : {picture, picture + "_Email"}) {
            PexaCanvas* canvas = CTrn2Database::GetCanvas(name, list.GetDatabase(0));
            canvas->SetSize(155, 253, nullptr);
            canvas->Lock(2);
            for (int32_t y = 0; y < 253; ++y)
                for (int32_t x = 0; x < 155; ++x) {
                    uint8_t* p = canvas->GetPixels() + (y * 155 + x) * 4;
                    const bool dress = x > 40 && x < 115 && y > 90;
                    p[0] = dress ? 220 : 250, p[1] = dress ? 80 : 225, p[2] = dress ? 160 : 200;
                    p[3] = (x - 77) * (x - 77) / 4 + (y - 126) * (y - 126) / 16 < 1000 ? 255 : 0;
                }
            canvas->Unlock();
            CTrn2Database::StoreCanvas(canvas, list.GetDatabase(0), true);
        }
    }
    static CGardenDlg* Dialog()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        auto* garden = app && app->GetWindow() ? dynamic_cast<CGarden*>(app->GetWindow()->GetSupervisor()) : nullptr;
        return garden ? garden->GetDialog() : nullptr;
    }
    // The garden is on show with the greeting skipped and the pointer taken.
    void SkipTheGreeting()
    {
        script.WaitForModule("Garden", 2000)
            .Do([this] { pump = std::make_unique<SoundPump>(); })
            .Wait(500)
            .Key(SDLK_SPACE)
            .WaitUntil("the garden takes the pointer", [] { return Dialog() && Dialog()->IsStarted(); }, 500);
    }
    int32_t StoredPrincess(int32_t idUser)
    {
        int32_t princess = -2;
        WithDatabase([&](CTrn2Database& db) {
            LxDBCursor c(&db, "SELECT IDPrincess FROM T_Users WHERE IDUser = ?", 1, {VdbValue(idUser)});
            if (c.RecordCount() > 0)
                c.GetLong(&princess, "IDPrincess");
        });
        return princess;
    }

    std::unique_ptr<SoundPump> pump;
};

TEST_F(GardenPlay, TheChildChangesToAnotherPrincess)
{
    SignedIn(3, 0, false);
    SkipTheGreeting();
    script.CheckFrame("Nerys's garden")
        .Click(kNextPrincess[0], kNextPrincess[1])
        .Click(kPrincessButton[0], kPrincessButton[1])
        .Do([] { EXPECT_TRUE(Dialog()->GetGuide()->IsConfirmPending()) << "asked to confirm"; })
        .Click(kPrincessButton[0], kPrincessButton[1])
        .Wait(2000)
        .Do([] { EXPECT_EQ(Dialog()->GetGuide()->GetCurrent(), 1); })
        .CheckFrame("Virra's garden")
        .Click(kCredits[0], kCredits[1])
        .WaitForModule("Credits", 3000)
        .CloseWindow();
    Play();
    pump.reset();
    EXPECT_EQ(StoredPrincess(3), 1) << "the new princess is kept";
    const std::vector<std::string> modules = ModulesRun();
    ASSERT_GE(modules.size(), 2u);
    EXPECT_EQ(modules.front(), "Garden");
    EXPECT_EQ(modules.back(), "Credits");
    EXPECT_TRUE(EndedCleanly());
}

// The system's request to end the game (a session's logout, a kill from a terminal, the
// terminal closed) ends it as the window's close box does: the shutdown runs, so the princess
// the child chose just now is kept and the session names the garden.
TEST_F(GardenPlay, TheSystemsRequestToEndClosesTheGameAsTheWindowDoes)
{
    const struct {
        int signal;
        const char* name;
    } requests[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    int32_t id = 20;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.name);
        script = PlayScript();
        SignedIn(++id, 0, false);
        SkipTheGreeting();
        script.Click(kNextPrincess[0], kNextPrincess[1])
            .Click(kPrincessButton[0], kPrincessButton[1])
            .Click(kPrincessButton[0], kPrincessButton[1])
            .Wait(500)
            .Do([] { ASSERT_EQ(Dialog()->GetGuide()->GetCurrent(), 1); })
            .Do([&request] { ASSERT_EQ(::raise(request.signal), 0); })
            .WaitForModuleToEnd("Garden", 1000);
        const size_t before = ModulesRun().size();
        Play();
        pump.reset();
        EXPECT_EQ(std::vector<std::string>(ModulesRun().begin() + ptrdiff_t(before), ModulesRun().end()),
                  std::vector<std::string>{"Garden"});
        EXPECT_TRUE(EndedCleanly());
        EXPECT_EQ(StoredPrincess(id), 1) << "the princess chosen before the request is kept";
        WithDatabase([](CTrn2Database& db) {
            SessionRecord session;
            db.GetSession(session);
            EXPECT_EQ(session.PrevModule, "Garden") << "the garden's own shutdown ran";
        });
    }
}

// The garden takes no click while its greeting is spoken: a click on the mirror's glass then
// changes nothing. Once the greeting is over the same click, in the middle of the glass,
// opens the mirror.
TEST_F(GardenPlay, TheMirrorGlassOpensTheMirrorOnceTheGreetingIsOver)
{
    SignedIn(6, 0, false);
    script.WaitForModule("Garden", 2000)
        .Do([this] { pump = std::make_unique<SoundPump>(); })
        .Wait(500)
        .Do([] { ASSERT_TRUE(Dialog() && Dialog()->GetGreeting()->IsRunning()); })
        .Click(kMirrorGlass[0], kMirrorGlass[1])
        .Wait(200)
        .Do([] {
            auto* garden = dynamic_cast<CGarden*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
            ASSERT_NE(garden, nullptr);
            EXPECT_EQ(garden->GetTarget(), "") << "a click during the greeting is not taken";
        })
        .WaitUntil("the greeting is over", [] { return Dialog() && Dialog()->IsStarted(); }, 60000)
        .Click(kMirrorGlass[0], kMirrorGlass[1])
        .WaitForModule("Mirror", 5000)
        .CloseWindow();
    Play();
    pump.reset();
    const std::vector<std::string> modules = ModulesRun();
    ASSERT_GE(modules.size(), 2u);
    EXPECT_EQ(modules.front(), "Garden");
    EXPECT_EQ(modules.back(), "Mirror");
}

TEST_F(GardenPlay, TheQuitQuestionAndTheGoodbyeEndTheGame)
{
    SignedIn(4, 2, false);
    SkipTheGreeting();
    script.Click(kQuit[0], kQuit[1])
        .Wait(1500)
        .CheckFrame("asked whether to quit")
        .Click(kQuit[0], kQuit[1])
        .Do([] { EXPECT_TRUE(Dialog()->GetQuitting()->IsLeaving()); })
        .Wait(300)
        .Do([] {
            ASSERT_NE(Dialog(), nullptr) << "the garden waits for the goodbye";
            EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice(Dialog()->GetQuitting()->GetGoodbyeKey())) << "the goodbye is heard";
        })
        .WaitForModuleToEnd("Garden", 10000);
    Play();
    pump.reset();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Garden"})) << "nothing after the goodbye";
    EXPECT_TRUE(EndedCleanly()) << "the shutdown ran";
    WithDatabase([](CTrn2Database& db) {
        SessionRecord session;
        db.GetSession(session);
        EXPECT_EQ(session.PrevModule, "Garden");
    });
}

// The greeting's lines and the goodbye move the garden on when their end message comes back, and
// the voice player keeps one end message for every voice, so an end can be lost: a line queued
// over the voice (as a hint is) takes the message away, or another player hears the end first and
// keeps it. The greeting still comes to its end and the garden takes the pointer; the goodbye
// still ends the game.
enum class Lost { ByALineQueuedOverIt, ByAnotherPlayer };

void LoseTheCurrentEnd(Lost how)
{
    const int32_t before = CGenVoiceOver::GetCurrentMessage();
    if (how == Lost::ByALineQueuedOverIt) {
        CGardenDlg::s_voicePlayer->Play("MAIN_NYWELCOME2_VOF", nullptr, -1, 0, 60000);
    } else {
        CGenVoiceOver other;
        other.Stop();
    }
    ASSERT_NE(before, 0) << "a voice's end was awaited";
    ASSERT_EQ(CGenVoiceOver::GetCurrentMessage(), 0) << "its end is lost";
}

class GardenLostEndPlay : public GardenPlay, public ::testing::WithParamInterface<Lost> {};

TEST_P(GardenLostEndPlay, TheGreetingStillEndsAndTheGardenTakesThePointer)
{
    SignedIn(4, 2, false);
    script.WaitForModule("Garden", 2000)
        .Do([this] { pump = std::make_unique<SoundPump>(); })
        .Wait(500)
        .Do([] {
            ASSERT_TRUE(Dialog()->GetGreeting()->IsAwaitingVoice());
            LoseTheCurrentEnd(GetParam());
        })
        .WaitUntil("the garden takes the pointer", [] { return Dialog() && Dialog()->IsStarted(); }, 60000)
        .Click(kQuit[0], kQuit[1])
        .Wait(300)
        .Do([] { EXPECT_TRUE(Dialog()->GetQuitting()->IsAsked()) << "the quit button is heard"; })
        .CloseWindow();
    Play();
    pump.reset();
    EXPECT_TRUE(EndedCleanly());
}

TEST_P(GardenLostEndPlay, TheGoodbyeStillEndsTheGame)
{
    SignedIn(4, 2, false);
    SkipTheGreeting();
    script.Click(kQuit[0], kQuit[1])
        .Wait(1500)
        .Click(kQuit[0], kQuit[1])
        .Do([] {
            ASSERT_TRUE(Dialog()->GetQuitting()->IsLeaving());
            LoseTheCurrentEnd(GetParam());
        })
        .WaitForModuleToEnd("Garden", 10000);
    Play();
    pump.reset();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Garden"})) << "nothing after the goodbye";
    EXPECT_TRUE(EndedCleanly()) << "the shutdown ran";
}

INSTANTIATE_TEST_SUITE_P(Lost, GardenLostEndPlay, ::testing::Values(Lost::ByALineQueuedOverIt, Lost::ByAnotherPlayer),
                         [](const ::testing::TestParamInfo<Lost>& info) {
                             return info.param == Lost::ByALineQueuedOverIt ? "ALineQueuedOverIt" : "AnotherPlayer";
                         });

TEST_F(GardenPlay, TheEmailButtonSavesThePrincessPictureInTheGameFolder)
{
    namespace fs = std::filesystem;
    // A desktop of its own, so that a picture put there would be seen.
    const fs::path desktop = folder / "Desktop";
    fs::create_directories(desktop);
    std::ofstream(folder / "Internet.ini") << "1\r\n";  // the game takes the session's flag from it
    Advapi32Test::SetDesktopValue(desktop.string());
    LxLocationTable::Replace(kLxDesktopFolder, std::make_unique<LxDesktopFolder>());
    SignedIn(5, 1, true, "5P");
    SkipTheGreeting();
    script.CheckFrame("the child's princess in the garden")
        .Click(kEmail[0], kEmail[1])
        .Wait(300)
        .CheckFrame("the picture is saved")
        .Click(kAlertOk[0], kAlertOk[1])
        .Wait(300)
        .Click(kEmail[0], kEmail[1])
        .Wait(300)
        .Click(kAlertOk[0], kAlertOk[1])
        .Wait(300)
        .Click(kQuit[0], kQuit[1])
        .Click(kQuit[0], kQuit[1])
        .WaitForModuleToEnd("Garden", 10000);
    Play();
    pump.reset();
    Advapi32Test::Reset();
    LxLocationTable::Replace(kLxDesktopFolder, std::make_unique<LxDesktopFolder>());
    // Where the README tells a parent to look: the game folder's "Princess Pictures".
    for (const char* name : {"MyPrincess1.bmp", "MyPrincess2.bmp"}) {
        const fs::path picture = folder / "Princess Pictures" / name;
        ASSERT_TRUE(fs::exists(picture)) << picture;
        EXPECT_EQ(fs::file_size(picture), 54u + 468u * 253u) << "155 x 253 at 24 bits, rows padded to 468 bytes";
    }
    EXPECT_TRUE(fs::is_empty(desktop)) << "nothing on the desktop";
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
