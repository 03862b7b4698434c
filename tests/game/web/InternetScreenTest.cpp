// The web-page screen through the module loop: it hands the web page to the browser when it
// is made, waits until the game window is activated again and then goes to the garden; closing
// the window while it waits ends the game.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaEvent.h"
#include "game/web/CInternet.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/game/database/GameDbFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

LxModule* MakeGarden()
{
    return nullptr;
}

CInternet* gScreen = nullptr;
LxModule* MakeInternet()
{
    gScreen = static_cast<CInternet*>(CInternet::Create());
    return gScreen;
}

class InternetScreen : public LxScreenHarness {
protected:
    void SetUp() override
    {
        folder.Write("Data/General/.keep");
        LxVDKDatabase::StartKit();
        Kernel32Test::SetDriveRoot('G', folder.Path());
        {
            VdbDatabase db;
            db.Create("G:\\Data\\General\\LxData.vdb");
            VdbTable* t = nullptr;
            for (const auto& [name, fields] : GameSchema()) {
                VdbTable* made = db.CreateTable(name, fields);
                if (name == "T_Ressources")
                    t = made;
            }
            for (auto [name, value] : {std::pair{"WebSite", "example.invalid"}, {"PathToWebPage", "/princess?a=1&b=$(id)"}}) {
                t->Blank();
                t->FieldByName("Name")->SetValue(VdbValue(std::string(name)));
                t->FieldByName("String")->SetValue(VdbValue(std::string(value)));
                t->Add();
            }
        }
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));

        // The browser: a program on the search path that notes what it was given.
        std::string bin = folder.Path() + "/bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << Log() << "'\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", bin.c_str(), 1);

        LxScreenHarness::SetUp();
        app->RegisterModule(&CInternet::Create, "Internet");
        app->RegisterModule(&MakeGarden, "Garden");
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        setenv("PATH", oldPath.c_str(), 1);
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        LxVDKDatabase::StopKit();
        Kernel32Test::ClearDriveRoots();
    }

    std::string Log() const { return folder.Path() + "/opened.txt"; }
    std::string Opened() const
    {
        std::ifstream in(Log());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The browser is started and not waited for: what it logged, once it has (at most 10 s).
    std::string OpenedSoon() const
    {
        std::string said = Opened();
        for (int i = 0; i < 1000 && said.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            said = Opened();
        }
        return said;
    }
    // A last step that ends a module still running after `passes` passes, as a failure.
    void GiveUpAfter(int passes)
    {
        Script().Add([this, passes, n = 0]() mutable {
            if (++n < passes)
                return false;
            ADD_FAILURE() << "the screen did not leave";
            app->GoToModule("");
            gScreen->GoToModule("");
            return true;
        });
    }

    TempFolder folder;
    std::string oldPath;
};

TEST_F(InternetScreen, ThePageOpensAndTheScreenLeavesForTheGardenOnActivationOnly)
{
    Script().Then([&] {
        EXPECT_EQ(OpenedSoon(), "1|http://example.invalid/princess?a=1&b=$(id)\n") << "opened while the screen was made";
        // Neither a close request without a window, nor an activation without one, nor a quit
        // message ends the screen.
        CInternet* module = gScreen;
        EXPECT_TRUE(module->PageOpened());
        PexaEvent event{};
        event.kind = kPexaEventActivate;
        module->ListenToMessage(PexaMsgWindowEvent, &event);
        event.kind = kPexaEventClose;
        module->ListenToMessage(PexaMsgWindowEvent, &event);
        module->ListenToMessage(PexaMsgQuit, nullptr);
        EXPECT_FALSE(module->IsQuitting());
    });
    Script().Then([&] { User32Test::Focus(Hwnd(), false); });
    Script().Then([] {});
    Script().Then([&] { User32Test::Focus(Hwnd(), true); });
    GiveUpAfter(50);
    app->RunModule(&MakeInternet);
    EXPECT_EQ(app->GetNextModule(), &MakeGarden);
}

TEST_F(InternetScreen, ClosingTheWindowWhileItWaitsEndsTheGame)
{
    Script().Then([&] { User32Test::CloseFromFrame(Hwnd()); });
    GiveUpAfter(50);
    app->RunModule(&MakeInternet);
    EXPECT_EQ(app->GetNextModule(), nullptr) << "no next module: the game ends";
    EXPECT_EQ(OpenedSoon(), "1|http://example.invalid/princess?a=1&b=$(id)\n");
}

}  // namespace
