// The fade between two screens on the sample data: twelve passes whatever the clock does, the
// snapshot of the screen that left fading over the transition picture.
#include "game/shell/CTransition.h"

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/support/LxScreenHarness.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path DataFolderPath()
{
    // The process id keeps two runs at the same time apart; with one shared name, each would
    // delete the other's data.
    return fs::temp_directory_path() / ("trn2_transition_" + std::to_string(::getpid()));
}

// Gives each test the sample modules on a mapped drive, the database kit and a running application
// that knows the transition by name. TearDown undoes this in reverse order, so no search path or
// drive mapping is left for the next test.
class TransitionTest : public LxScreenHarness {
protected:
    void SetUp() override
    {
        // A static initialiser runs once per process, so the modules are built for the first test
        // and the later ones reuse the folder.
        static const bool built = [] {
            fs::remove_all(DataFolderPath());
            fs::create_directories(DataFolderPath());
            SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("main")},
                                            DataFolderPath().string());
            // The folder has to outlive each single test, so it is removed at program exit and not
            // in TearDown.
            std::atexit([] { fs::remove_all(DataFolderPath()); });
            return true;
        }();
        (void)built;
        Kernel32Test::SetDriveRoot('G', DataFolderPath().string());
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
        LxVDKDatabase::StartKit();
        LxScreenHarness::SetUp();
        app->RegisterModule(&CTransition::Create, "Transition");
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        LxVDKDatabase::StopKit();
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
    }

    // A screen of one red picture, shown, then left with a transition: the snapshot is red.
    void LeaveARedScreen()
    {
        // The screen gets the address of this local canvas, so the passes and the reset both run
        // before the function returns.
        PexaCanvas red;
        red.SetSize(kWidth, kHeight, nullptr);
        red.FillRect(PexaRGBColor{0xFFFF, 0, 0, 0xFFFF}, nullptr, 1, 0, 0xFFFFFFFFu);
        auto* screen = new LxImage;
        screen->SetCanvas(&red);
        screen->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        screen->LinkAsTopLevel(app->GetWorld());
        Passes(2);
        app->SetTransition("Transition", 1);
        app->ResetWorld();
    }
};

TEST_F(TransitionTest, FadesInTwelvePassesWhateverTheClockDoes)
{
    // Twelve passes last 12 ms at the shortest step and 6 s at the longest, so a fade timed by the
    // clock could not give the same count for all three.
    for (uint32_t stepMs : {1u, 20u, 500u}) {
        SCOPED_TRACE(stepMs);
        // The steps of the round before hold references to its locals, which no longer exist, so
        // that script is dropped first.
        script.reset();
        std::vector<float> alphas;
        bool backgroundShown = false;
        LxPassScript& s = Script(stepMs);
        // More steps than the twelve expected, so a fade that runs too long is still recorded and
        // fails the count.
        for (int i = 0; i < 40; ++i)
            s.Add([&] {
                auto* t = dynamic_cast<CTransition*>(app->GetWindow()->GetSupervisor());
                if (t) {
                    alphas.push_back(t->GetDialog()->GetColour().alpha);
                    backgroundShown = t->GetBackground()->GetCanvas() != nullptr;
                }
                return true;
            });
        app->RunModule(&CTransition::Create);
        EXPECT_EQ(s.Passes(), 12);
        EXPECT_TRUE(backgroundShown);
        // Seen before each pass's own step: 65535 - 6553 n on the 16-bit scale, down to 0.
        ASSERT_EQ(alphas.size(), 12u);
        // Ten steps take 65530 and leave 5, less than one step, so the eleventh ends at 0 and not
        // below it.
        EXPECT_EQ(static_cast<int>(alphas[0] * 65535.0f), 65535);
        EXPECT_EQ(static_cast<int>(alphas[1] * 65535.0f), 58982);
        EXPECT_EQ(static_cast<int>(alphas[10] * 65535.0f), 5);
        EXPECT_FLOAT_EQ(alphas[11], 0.0f);
    }
}

TEST_F(TransitionTest, TheSnapshotFadesOverTheTransitionPicture)
{
    LeaveARedScreen();
    ASSERT_NE(app->GetTransitionSnapshot(), nullptr);
    std::vector<uint32_t> centre;  // the pixel at the centre of the screen after each pass
    LxPassScript& s = Script();
    for (int i = 0; i < 12; ++i)
        s.Then([&] {
            auto* t = dynamic_cast<CTransition*>(app->GetWindow()->GetSupervisor());
            // A failed ASSERT here leaves only this step, not the test, so the number of collected
            // pixels is checked after the run.
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetDialog()->GetCanvas(), app->GetTransitionSnapshot());
            centre.push_back(Rgb(Frame(), 0, 0));
        });
    app->RunModule(&CTransition::Create);
    ASSERT_GE(centre.size(), 11u);
    // The first frame is the red snapshot, each next one more of the picture's golden star,
    // the last ones the star alone.
    ASSERT_EQ(centre.size(), 12u);
    // Pure red has no green, so the green channel shows how much of the picture comes through.
    const auto green = [](uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); };
    EXPECT_EQ(centre[0], 0xF80000u);
    // Stops before the last pair: at index 10 the snapshot's alpha is only 5 of 65535, too little
    // to change the pixel.
    for (size_t i = 1; i < 11; ++i)
        EXPECT_GT(green(centre[i]), green(centre[i - 1])) << i;
    EXPECT_EQ(centre[11], centre[10]);
    EXPECT_GT(green(centre[11]), 0xB0);
}

TEST_F(TransitionTest, ClicksAndKeysDuringTheFadeChangeNothing)
{
    LxPassScript& s = Script();
    s.Then([&] { User32Test::Click(Hwnd(), 320, 240); });
    s.Then([&] { User32Test::TypeKey(Hwnd(), ' '); });
    s.Then([&] { User32Test::TypeKey(Hwnd(), 27); });
    // The next module is set before the fade runs, so the last check can tell whether the click or
    // the keys cleared it.
    app->GoToModule("Transition");
    app->RunModule(&CTransition::Create);
    EXPECT_EQ(s.Passes(), 12);
    EXPECT_NE(app->GetNextModule(), nullptr) << "the module asked for still runs next";
}

}  // namespace
