// The test screen and its alert as the sample data builder makes them, played through the
// module loop the way a player would: the screen is built from its screen database, drawn,
// its button clicked; the alert opens in front of it, keeps the pointer from the screen
// behind and closes on its OK button.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <memory>
#include <vector>

namespace {

// Clicks the screen dialog passed on, by message number.
struct ClickLog : PexaListener {
    void ListenToMessage(PexaMessageID, void* data) override
    {
        auto* c = static_cast<LxDlgCallback*>(data);
        if (c->messageId == 3040)
            clicks.push_back(c->element->GetMessageNumber());
    }
    std::vector<int32_t> clicks;
};

// The test module: opens its databases, builds TESTSCREEN, and opens the alert when its play
// button (message 1001) is clicked. Modules of the game are written the same way.
class TestScreenModule : public LxModule, public PexaListener {
public:
    TestScreenModule()
    {
        fScreens.Open("Data\\Test\\TestGI.vdb", kLxSearchPath);
        fResources.Open("Data\\Test\\TestGI.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        fResources.Open("Data\\Test\\TestSFX.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        fBuilder.SetScreenDatabase(&fScreens);
        fBuilder.SetResourceList(&fResources);
        LxCApplication* app = LxCApplication::GetInstance();
        built = fBuilder.BuildScreen(&fDialog, "TESTSCREEN", -1);
        fDialog.Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
        fDialog.SetDialogId(7100);
        fDialog.AddListener(this);
        fDialog.AddListener(&log);
        sCurrent = this;
    }
    ~TestScreenModule() override { sCurrent = nullptr; }

    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == 7100) {
            auto* c = static_cast<LxDlgCallback*>(data);
            if (c->messageId == 3040 && c->element->GetMessageNumber() == 1001)
                new LxDlgAlert("TESTALERT", fBuilder, true);
            return;
        }
        LxModule::ListenToMessage(id, data);
    }

    static LxModule* Create() { return new TestScreenModule; }
    static inline TestScreenModule* sCurrent = nullptr;

    LxDlgUnknown& Dialog() { return fDialog; }
    bool built = false;
    ClickLog log;

private:
    LxVDKDatabase fScreens;
    LxPXTDatabase fResources;
    LxDBInterface fBuilder;
    LxDlgUnknown fDialog;  // declared last: it goes first, before the databases its pictures are in
};

class SampleTestScreen : public LxScreenHarness {
protected:
    static void SetUpTestSuite()
    {
        game = new TempFolder;
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), game->Path());
        LxVDKDatabase::StartKit();
    }
    static void TearDownTestSuite()
    {
        LxVDKDatabase::StopKit();
        delete game;
    }
    void SetUp() override
    {
        Kernel32Test::SetDriveRoot('G', game->Path());
        LxScreenHarness::SetUp();
        auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
        if (search->GetCount() == 0)
            search->AddLocation(LxFileLocation("G:\\"));
        ASSERT_TRUE(LxCursorManager::LoadCursors("G:\\"));
        app->RegisterModule(&TestScreenModule::Create, "Test");
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        Kernel32Test::ClearDriveRoots();
    }
    static TempFolder* game;
};

TempFolder* SampleTestScreen::game = nullptr;

}  // namespace

TEST_F(SampleTestScreen, ThePlayerOpensAndClosesTheAlertOfTheTestScreen)
{
    TestScreenModule* module = nullptr;
    int32_t worldElements = 0;
    uint32_t playUp = 0, playPressed = 0, screenCorner = 0;
    Script().Then([&] {
        module = TestScreenModule::sCurrent;
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(module->built);
        LxDlgUnknown& d = module->Dialog();
        EXPECT_NE(d.FindImage("TEST_BACK_BKG"), nullptr);
        LxButton* play = d.FindButton("TEST_PLAY");
        ASSERT_NE(play, nullptr);
        for (int32_t s = 1; s < 4; ++s)
            EXPECT_NE(play->GetStateCanvas(s), play->GetStateCanvas(0)) << "its own picture per state: " << s;
        LxAnimation* star = d.FindAnimation("TEST_STAR_ANI");
        ASSERT_NE(star, nullptr);
        EXPECT_TRUE(star->IsLooping());
        worldElements = app->GetWorld()->CountChildren();
    });
    Script().Then([&] {
        screenCorner = Rgb(Frame(), -310, 230);
        playUp = Rgb(Frame(), 0, -126);
    });
    ScriptMoveTo(0, -126);
    Script().Then([&] { User32Test::PressButton(Hwnd(), 320, 366, 1, true); });
    Script().Then([] {});
    Script().Then([&] { playPressed = Rgb(Frame(), 0, -126); });
    Script().Then([&] { User32Test::PressButton(Hwnd(), 320, 366, 1, false); });
    Script().Then([&] {
        EXPECT_EQ(module->log.clicks, (std::vector<int32_t>{1001}));
        EXPECT_EQ(app->GetWorld()->CountChildren(), worldElements + 1) << "the alert opened";
    });
    // The play button lies behind the alert's backdrop now: clicking it reaches nothing.
    ScriptClickAt(0, -126);
    Script().Then([&] { EXPECT_EQ(module->log.clicks, (std::vector<int32_t>{1001})) << "the alert is modal"; });
    ScriptClickAt(-80, -60);  // GLOB_OK
    Script().Then([&] {
        EXPECT_EQ(app->GetWorld()->CountChildren(), worldElements) << "closed on the pass after the click";
    });
    ScriptClickAt(0, -126);
    Script().Then([&] {
        EXPECT_EQ(module->log.clicks, (std::vector<int32_t>{1001, 1001})) << "the screen answers again";
    });
    Script().Then([&] { LxCApplication::GetInstance()->GoToModule(""); module->GoToModule(""); });
    app->GoToModule("Test");
    app->Run();
    EXPECT_TRUE(Script().Done());
    EXPECT_NE(screenCorner, 0u) << "the background picture is on the screen";
    EXPECT_NE(playUp, 0u);
    EXPECT_NE(playPressed, playUp) << "pressed, the button shows its down picture";
}
