// The module loop: modules made by their registered factories and run one after the other
// in the written order of steps, transitions with their snapshot, the window's events, and
// the display, sound and input the application sets up.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/Engines/PexaSoundEngine.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/LxScreenData.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <string>
#include <vector>

namespace {

// What the modules did, in order, each entry with the cursor shown at that moment. It is shared by
// all tests of the fixture and emptied in SetUp.
std::vector<std::string> gEvents;
// The module alive now, set by its constructor and cleared by its destructor, so script steps can
// reach a module that the application made through a factory.
LxModule* gRunning = nullptr;

std::string CursorName()
{
    const HCURSOR c = GetCursor();
    // The null check comes first: before the pictures are loaded the manager's cursors can be null
    // too, and no cursor at all would then pass for "busy".
    if (c && c == LxCursorManager::GetBusyCursor())
        return "busy";
    if (c && c == LxCursorManager::GetStdCursor())
        return "standard";
    return "none";
}

// Adds only logging to LxModule: creation, the start of Run, a window close and deletion.
// Everything else goes to the base class, so the loop under test behaves as it does for any
// module.
class TestModule : public LxModule {
public:
    explicit TestModule(std::string name) : fName(std::move(name))
    {
        gEvents.push_back("make " + fName + " (" + CursorName() + ")");
        gRunning = this;
    }
    ~TestModule() override
    {
        gEvents.push_back("delete " + fName + " (" + CursorName() + ")");
        // Clears the pointer only if it is still this module's, so a module made before this one
        // is deleted would not be lost.
        if (gRunning == this)
            gRunning = nullptr;
    }
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgWindowEvent) {
            // data is a PexaEvent only under this message id, so the cast stays inside the check.
            const auto* e = static_cast<const PexaEvent*>(data);
            if (e->kind == kPexaEventClose)
                gEvents.push_back(fName + " hears the window close");
        }
        // Handed on in every case, because the base class has to see the quit and window messages
        // to end the module.
        LxModule::ListenToMessage(id, data);
    }
    void Run() override
    {
        // Logged before the base Run, which returns only when the module ends.
        gEvents.push_back("run " + fName + " (" + CursorName() + ")");
        LxModule::Run();
    }
    const std::string& Name() const { return fName; }

private:
    std::string fName;
};

// The factories only create; the application deletes each module when its run is over, which the
// "delete" entries show.
LxModule* MakeA() { return new TestModule("A"); }
LxModule* MakeB() { return new TestModule("B"); }
LxModule* MakeOtherA() { return new TestModule("other A"); }
LxModule* MakeTransition() { return new TestModule("Transition"); }

class ModuleLoop : public LxScreenHarness {
protected:
    void SetUp() override
    {
        LxScreenHarness::SetUp();
        gEvents.clear();
        Kernel32Test::SetDriveRoot('T', folder.Path());
        folder.Write("Resources/keep");
        // LoadCursors reports failure if a picture is missing, so all four are written first.
        // Their content does not matter here.
        for (const char* name : {"cursor_normal", "cursor_busy", "cursor_pen", "icon"}) {
            PexaCanvas c;
            c.SetSize(32, 32, nullptr);
            LxFileTypePng png;
            ASSERT_EQ(png.Write(&c, std::string("T:\\Resources\\") + name + ".png"), kLxPngOK);
        }
        ASSERT_TRUE(LxCursorManager::LoadCursors("T:\\"));
        // Registration must come before a test asks for a name. "A" is registered twice with
        // different factories; if the second replaced the first, the log would read "make other
        // A".
        app->RegisterModule(&MakeA, "A");
        app->RegisterModule(&MakeB, "B");
        app->RegisterModule(&MakeTransition, "Transition");
        app->RegisterModule(&MakeOtherA, "A");  // the first registration stays
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        Kernel32Test::ClearDriveRoots();
    }
    // The cast holds because only TestModule's constructor sets gRunning.
    static std::string Running() { return gRunning ? static_cast<TestModule*>(gRunning)->Name() : "none"; }
    TempFolder folder;
};

}  // namespace

TEST_F(ModuleLoop, RunsEachModuleInTheWrittenOrderOfSteps)
{
    std::vector<std::string> seen;
    // Steps are queued here and carried out later, inside app->Run. They capture by reference, so
    // the locals they use have to live until Run returns.
    Script().Then([&] {
        seen.push_back("A: window supervised by the module: " +
                       std::to_string(app->GetWindow()->GetSupervisor() == gRunning));
        seen.push_back("A: layer on top: " +
                       std::to_string(PexaSupervisor::GetTopSupervisor() == static_cast<PexaSupervisor*>(app->GetLayer())));
        // Left in the world on purpose: B's step checks that it is gone.
        app->GetWorld()->AddElement(new LxSprite);  // the module's scene
        // The request through the module also ends its run, whereas app->GoToModule only changes
        // which module comes next. The two calls after it therefore still count: B, then A, then B
        // again.
        gRunning->GoToModule("B");
        app->GoToModule("A");  // the last request wins
        app->GoToModule("B");
    });
    // A has ended by now, so this step runs inside B.
    Script().Then([&] {
        seen.push_back("B: the world was emptied: " + std::to_string(app->GetWorld()->CountChildren() == 1));
        seen.push_back("B: layer and viewport linked again: " +
                       std::to_string(app->GetLayer()->GetWorld() == app->GetWorld() &&
                                      app->GetViewport()->GetWorld() == app->GetWorld()));
        // The empty name wipes the request for A. The quit message then ends B with nothing
        // pending, and app->Run returns.
        app->GoToModule("A");
        app->GoToModule("");  // cancels: the game ends after B
        static_cast<LxModule*>(gRunning)->ListenToMessage(PexaMsgQuit, nullptr);
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_TRUE(Script().Done());
    // Each module is made and deleted under the busy cursor and runs under the standard one, and A
    // is deleted before B is made.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"make A (busy)", "run A (standard)", "delete A (busy)",
                                                 "make B (busy)", "run B (standard)", "delete B (busy)"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"A: window supervised by the module: 1", "A: layer on top: 1",
                                              "B: the world was emptied: 1",
                                              "B: layer and viewport linked again: 1"}));
    // After the loop the standard cursor is back, and neither the top role nor the window still
    // points to a deleted supervisor.
    EXPECT_EQ(CursorName(), "standard");
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), nullptr);
    EXPECT_EQ(app->GetWindow()->GetSupervisor(), nullptr);
}

TEST_F(ModuleLoop, ATransitionRunsBeforeTheNextModuleWithTheSnapshot)
{
    bool snapshotDuringTransition = false;
    Script().Then([&] {
        // Must come while A is still on the screen, since the snapshot is the picture the
        // transition starts from.
        app->SetTransition("Transition", 1);
        app->GoToModule("B");
        gRunning->GoToModule("B");
    });
    Script().Then([&] {
        EXPECT_EQ(Running(), "Transition");
        const PexaCanvas* snap = app->GetTransitionSnapshot();
        snapshotDuringTransition = snap && snap->GetWidth() == 640 && snap->GetHeight() == 480;
        EXPECT_EQ(app->GetTransitionKind(), 1);
        // Ending by the quit message names no new module, so the request for B made during A
        // survives.
        gRunning->ListenToMessage(PexaMsgQuit, nullptr);  // the transition asks for nothing
    });
    Script().Then([&] {
        EXPECT_EQ(Running(), "B") << "the module asked for before the transition stays pending through it";
        EXPECT_EQ(app->GetTransitionSnapshot(), nullptr) << "deleted before the next module";
        // A name without a registered factory leaves no transition behind, so the next change goes
        // directly to the module asked for.
        app->SetTransition("NoSuchModule", 1);
        EXPECT_EQ(app->GetTransitionSnapshot(), nullptr) << "an unknown name takes no snapshot";
        EXPECT_EQ(app->GetTransitionModule(), nullptr);
        gRunning->GoToModule("A");
    });
    Script().Then([&] {
        EXPECT_EQ(Running(), "A") << "no transition asked for: straight to A";
        gRunning->GoToModule("");
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_TRUE(snapshotDuringTransition);
    EXPECT_TRUE(Script().Done());
    // Four modules with three entries each.
    EXPECT_EQ(gEvents.size(), 12u) << "A, Transition, B, A: each made, run and deleted";
}

TEST_F(ModuleLoop, ClosingTheWindowEndsTheGameEvenWithAModulePending)
{
    Script().Then([&] {
        app->GoToModule("B");  // B is pending...
        // The close must win over the request for B: the log has no "make B" after A is deleted.
        User32Test::CloseFromFrame(Hwnd());  // ...when the player closes the window
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"make A (busy)", "run A (standard)", "A hears the window close",
                                                 "delete A (busy)"}));
    EXPECT_NE(app->GetWindow(), nullptr) << "the window stays until the application goes";
}

TEST_F(ModuleLoop, WindowActivationGivesTheTopSupervisorBackToTheLayer)
{
    Script().Then([&] {
        // Something else took the top role; the events still climb to the module.
        PexaSupervisor::SetTopSupervisor(app->GetWindow());
        // Losing and regaining the focus is what hands the role back. The result is checked in the
        // next step, once the loop has dealt with these events.
        User32Test::Focus(Hwnd(), false);
        User32Test::Focus(Hwnd(), true);
    });
    Script().Then([&] {
        EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), static_cast<PexaSupervisor*>(app->GetLayer()));
        gRunning->GoToModule("");
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_TRUE(Script().Done());
}

TEST_F(ModuleLoop, EffectsAndVoicesStopAfterAModuleTheAmbienceGoesOn)
{
    std::unique_ptr<PexaSound> effect = wavetest::MakeSound(std::vector<int16_t>(22050, 100));
    std::unique_ptr<PexaSound> ambience = wavetest::MakeSound(std::vector<int16_t>(22050, 200));
    LxSoundEngine* sound = app->GetSoundEngine();
    ASSERT_NE(sound, nullptr);
    Script().Then([&] {
        // The test takes one lock on each sound, and stopping a sound gives that lock back. A
        // count of 0 afterwards therefore means stopped, and 1 still playing.
        effect->LockObject();
        ambience->LockObject();
        ASSERT_NE(sound->PlayOnGroup(kLxSoundEffects, effect.get(), false, false), nullptr);
        ASSERT_NE(sound->PlayOnGroup(kLxSoundAmbience, ambience.get(), false, true), nullptr);
        gRunning->GoToModule("");
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_EQ(effect->GetObjectLockCount(), 0) << "the effect was stopped and let go";
    EXPECT_EQ(ambience->GetObjectLockCount(), 1) << "the ambience still plays";
    // The ambience is still playing a sound that this test owns, so it is stopped before the local
    // is destroyed.
    sound->StopAll(true);
}

TEST_F(ModuleLoop, ThePointerStateIsResetAroundEveryModule)
{
    auto* sprite = new LxSprite;
    // A stale press from before the first module. It has to be cleared before A's step runs, and
    // the button set inside A has to be cleared after A.
    LxPointerState::Get().pressed = sprite;
    LxPointerState::Get().buttonDown = true;
    Script().Then([&] {
        EXPECT_EQ(LxPointerState::Get().pressed, nullptr);
        EXPECT_FALSE(LxPointerState::Get().buttonDown);
        LxPointerState::Get().buttonDown = true;
        gRunning->GoToModule("");
    });
    app->GoToModule("A");
    app->Run();
    EXPECT_FALSE(LxPointerState::Get().buttonDown);
    // The sprite was never added to the world, so the test deletes it itself.
    delete sprite;
}

TEST_F(ModuleLoop, ThePointerInSceneCoordinates)
{
    // The scene's origin is the middle of the 640 x 480 window and y points up: x = px - 320, y =
    // 240 - py. Pixel (100, 400) becomes (-220, -160), and the last pixel (639, 479) gives (319,
    // -239).
    const struct {
        int px, py;
        int16_t x, y;
    } cases[] = {{320, 240, 0, 0}, {0, 0, -320, 240}, {639, 479, 319, -239}, {100, 400, -220, -160}};
    for (const auto& c : cases) {
        User32Test::MovePointer(Hwnd(), c.px, c.py);
        // The move arrives as a window message, so one pass of the loop has to handle it before
        // the position is read.
        Pass();
        // No expected coordinate is 1, so a value left unwritten would fail.
        int16_t x = 1, y = 1;
        app->GetMousePosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

namespace {

class Display : public LxScreenHarness {
protected:
    // Cleared in the constructor, because the harness's SetUp runs after it and would otherwise
    // open the display before the test does.
    Display() { startDisplay = false; }
};

}  // namespace

TEST_F(Display, OpensTheFullScreenDisplayOnDirectDraw)
{
    int16_t x = 5, y = 5;
    app->GetMousePosition(&x, &y);
    EXPECT_EQ(x, 0) << "no world yet";
    EXPECT_EQ(y, 0);
    app->OpenDisplay("TRN2", true, 640, 480, 0, 0, 16, 5, nullptr);
    ASSERT_NE(app->GetWindow(), nullptr);
    EXPECT_EQ(app->GetWindow()->GetTitle(), "TRN2");
    EXPECT_EQ(app->GetVideoEngine()->GetEngineID(), 2) << "DirectDraw";
    uint32_t w = 0, h = 0, bpp = 0;
    // Asks the DirectDraw test layer which mode was really set, rather than trusting what the
    // application says.
    DDrawTest::CurrentMode(w, h, bpp);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(bpp, 16u);
    EXPECT_NE(app->GetVideoEngine()->GetLinkedRenderer(), nullptr);
    // Kept for comparison: a display made anew would bring another window.
    PexaWinWindow* window = app->GetWindow();
    app->CreateDisplay();
    EXPECT_EQ(app->GetWindow(), window) << "a second CreateDisplay does nothing";
    app->CreateSoundEngine();
    ASSERT_NE(app->GetSoundEngine(), nullptr);
    EXPECT_EQ(app->GetSoundEngine()->GetEngine()->GetEngineID(), 2) << "DirectSound";
    app->CreateInputEngine();
    ASSERT_NE(app->GetInputEngine(), nullptr);
    EXPECT_EQ(app->GetInputEngine()->GetEngineID(), 1) << "the Windows input engine";
    // Builds the scene side on top of the opened display: the layer's rectangle equals the 640 x
    // 480 mode.
    app->CreateWorld();
    EXPECT_EQ(app->GetViewport()->projectionMode, kPexaProjectionOrthographic);
    EXPECT_FLOAT_EQ(app->GetLayer()->GetPosition().z, -1000.0f);
    EXPECT_EQ(app->GetLayer()->GetRectangle(), (PexaRect{0, 0, 640, 480}));
    EXPECT_NE(app->GetMouseEvents(), nullptr);
    EXPECT_NE(app->GetKeyboardEvents(), nullptr);
}

TEST_F(Display, AModeThatCannotBeFoundOrSetIsReported)
{
    // Turns the outcome into a number: the code of a thrown PexaError, or -1 if nothing was
    // thrown. Other exceptions pass through and fail the test.
    const auto codeOf = [&](auto f) {
        try {
            f();
        } catch (const PexaError& e) {
            return e.code;
        }
        return -1;
    };
    uint32_t w = 0, h = 0, bpp = 0;
    // Each attempt starts with a new application, so nothing from an earlier display takes part.
    EXPECT_EQ(codeOf([&] { app.reset(new LxCApplication); app->OpenDisplay("TRN2", true, 641, 480, 0, 0, 16, 5, nullptr); }),
              kPexaErrCantChangeVideoMode)
        << "no 641 x 480 mode: reported, not run in the desktop's mode";
    DDrawTest::CurrentMode(w, h, bpp);
    // A width of 0 means that no mode was set at all.
    EXPECT_EQ(w, 0u);
    // The switch belongs to the DirectDraw test layer, not to the application, so it is turned off
    // again at the end for the tests that follow.
    DDrawTest::FailSetDisplayMode(true);
    EXPECT_NE(codeOf([&] { app.reset(new LxCApplication); app->OpenDisplay("TRN2", true, 640, 480, 0, 0, 16, 5, nullptr); }),
              -1)
        << "a mode the driver refuses";
    DDrawTest::CurrentMode(w, h, bpp);
    EXPECT_EQ(w, 0u) << "and not recorded as set";
    EXPECT_NE(app->GetVideoEngine()->GetCurrentVideoMode(), nullptr);
    EXPECT_NE(app->GetVideoEngine()->GetCurrentVideoMode()->width, 640) << "the engine does not claim it either";
    DDrawTest::FailSetDisplayMode(false);
}

TEST_F(ModuleLoop, UnlockedPicturesOfTheGlobalDatabaseArePurgedBeforeEachModule)
{
    LxScreenData::MakeResources("T:\\Globals.pxt", {{"KEPT", {64, 64, 0xFFFFFF}}, {"LOOSE", {64, 64, 0x000000}}});
    LxPXTDatabase* global = app->GetResourceDatabases();
    ASSERT_EQ(global->Open("T:\\Globals.pxt", kLxFullPath, false, true, 1, kLxPXTBudget), 0);
    // Each FindByName leaves the object locked for the caller, so both pictures are held once
    // here.
    PexaDBObject* kept = global->FindByName(kPexaCanvasClassID, "KEPT", 0);
    PexaDBObject* loose = global->FindByName(kPexaCanvasClassID, "LOOSE", 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(loose, nullptr);
    loose->Unlock();  // loaded, held by nobody
    PexaDataBase* db = global->GetDatabase(0);
    // Measured after loose was unlocked, so the drop seen later comes from the purge before the
    // module and not from Unlock itself. loose must not be used once the loop has run.
    const uint32_t before = db->GetMemoryUsed();
    Script().Then([&] { gRunning->GoToModule(""); });
    app->GoToModule("A");
    app->Run();
    EXPECT_LT(db->GetMemoryUsed(), before) << "the unlocked picture was let go";
    EXPECT_EQ(kept->GetLockCount(), 1) << "a held picture stays";
    EXPECT_EQ(global->FindByName(kPexaCanvasClassID, "KEPT", 0), kept) << "the same object, still loaded";
    // Two unlocks for two finds: the one before the run and the one in the check above.
    kept->Unlock();
    kept->Unlock();
}
