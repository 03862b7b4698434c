// Play tests: the whole game played as a child plays it, headless and the same on every run.
//
// The real GameMain with every registered module runs on a copy of the build's sample data set
// (<build>/game) in a scratch folder, drive G:, which is the application folder and the search
// path; SDL's dummy video and audio drivers; the virtual clock, moved by a fixed step (20 ms) on
// every main-loop pass. A script of the player's actions runs inside the game's own loop, one
// step per pass, from a periodical the harness adds once the modules are registered.
//
//   #include "tests/play/PlayHarness.h"
//
//   class CreditsPlay : public PlayTest {};
//
//   TEST_F(CreditsPlay, AClickOnThePageLeaves)
//   {
//       WithDatabase([](CTrn2Database& db) { ... });  // rows written before the game starts
//       StartAt("Credits");                           // "Opening" unless a test says otherwise
//       script.WaitForModule("Credits")
//           .Wait(1000)
//           .CheckFrame("first page")                 // hash of the 640 x 480 frame shown now
//           .Click(320, 240)                          // pixels of the frame, origin top left
//           .WaitForModuleToEnd("Credits");
//       Play();                                       // returns when the game has ended
//       EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Credits"}));
//       EXPECT_TRUE(EndedCleanly());
//   }
//
// Script steps (each returns the script, so they chain):
//   MoveTo(x, y), Click(x, y), ButtonDown(x, y), ButtonUp(x, y)  the pointer, left button
//   Tap(x, y), JumpAndTap(x, y)          press and release in one pass (after the pointer came
//                                        to rest there, or with the move in the same pass)
//   Key(SDLK_SPACE)                      a key pressed and released (with its text if printable)
//   Type("Anna")                         one key per character
//   Wait(ms)                             lets the game run that long
//   WaitForModule(name, limitMs)         until that module runs; a failure after the limit
//   WaitForModuleToEnd(name, limitMs)    until it no longer runs
//   WaitUntil(what, condition, limitMs)  until the condition holds
//   CheckFrame(checkpoint)               the frame shown at this pass, compared after the game;
//                                        it must also show pictures (see "Frames" below)
//   CheckBlankFrame(checkpoint)          the same for a frame meant to be (nearly) one colour
//   Do(action)                           any code, in the game's loop (read a row, look at the
//                                        application...)
//   CloseWindow()                        the player closes the game window
// Everything runs on game time: a limit is in milliseconds of the virtual clock.
//
// The data as built: a test plays on the copy as it is. A test of one case may add a child's
// own state before the game starts with ChildSignedIn(Child(id, princess, globe, generated),
// previous module), written by the game's own writers, and what its case needs; it never
// rewrites the rows the data ships with.
//
// Checks: ModulesRun() (the module names seen running, in order), RunningModule() inside a
// step, WithDatabase() for rows of the scratch folder's game database (before, during or
// after the game), Alerts() (the message boxes shown), EndedCleanly() (no alert, the shutdown
// ran and left nothing behind).
//
// Frames: each CheckFrame is looked at as a player would first: a frame of one colour or nearly
// so (one colour over more than 97% of it, or fewer than 16 colours in all) shows none of the
// screen's pictures and fails the test, whatever its hash. Then it is compared with the hash in
// tests/play/frames/<Suite>.<Test>.txt (one "checkpoint hash" line each). A mismatch or a missing hash fails the test and writes the
// frame as <checkpoint>.png into <build>/play-frames/<Suite>.<Test>/ (or $TRN2_PLAY_FRAMES),
// whose path the failure names. Once a person has looked at the pictures, a run with
// TRN2_PLAY_ACCEPT=1 rewrites the expected file with the hashes seen (and writes every PNG).
//
// A game that is still running when the script is done ends by itself or fails the test after
// the end limit (10 s of game time; set endLimitMs): the harness then closes the window.
//
// The shop: the sample data gives the sewing room a fixed shop address, 127.0.0.1:8642
// (kSampleShopPort). Every play test process runs on a loopback of its own (a network namespace
// entered before main; ctest runs each test in a process of its own), so a test serves the shop
// there with LoopbackServer(kSampleShopPort) while other tests, another run of the suite or a
// shop of the machine's own hold that address on theirs. Where the system allows no such
// namespace, serving the shop fails the test with the reason.
#pragma once

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "game/database/CTrn2Database.h"
#include "game/shell/GameMain.h"
#include "platform/directx/DDraw_test.h"
#include "platform/directx/SoundMixer.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tests/game/web/LoopbackServer.h"
#include "tests/support/PrivateLoopback.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef TRN2_GAME_DATA
#error "TRN2_GAME_DATA names the build's game folder"
#endif

// The shop address's port, as the sample data gives it.
inline constexpr int kPlaySampleShopPort = 8642;

// Entered while the process has one thread: before main.
inline const bool kPlayOnItsOwnLoopback = [] {
    LoopbackServer::Refused = [](const std::string& why) { ADD_FAILURE() << why; };
    return PrivateLoopback::Enter();
}();

class PlayScript {
public:
    // One step, tried once per pass until it answers true.
    using Step = std::function<bool()>;
    struct Entry {
        std::string what;
        Step step;
        bool metByTheEnd = false;  // the game's end fulfils it (waiting for a module to end)
    };

    PlayScript& MoveTo(int x, int y)
    {
        Add("move to " + At(x, y), [x, y] {
            User32Test::MovePointer(Hwnd(), x, y);
            return true;
        });
        return Idle();  // a pass for the world's pick to see the pointer there
    }
    PlayScript& ButtonDown(int x, int y)
    {
        MoveTo(x, y);
        Add("button down at " + At(x, y), [x, y] {
            User32Test::PressButton(Hwnd(), x, y, 1, true);
            return true;
        });
        return *this;
    }
    PlayScript& ButtonUp(int x, int y)
    {
        Add("button up at " + At(x, y), [x, y] {
            User32Test::PressButton(Hwnd(), x, y, 1, false);
            return true;
        });
        return Idle();
    }
    PlayScript& Click(int x, int y) { return ButtonDown(x, y).ButtonUp(x, y); }
    // A quick tap (a touchpad tap, a click shorter than a pass): the pointer comes to rest
    // there, then the press and the release reach the game in the same pass.
    PlayScript& Tap(int x, int y)
    {
        MoveTo(x, y);
        Add("tap at " + At(x, y), [x, y] {
            User32Test::PressButton(Hwnd(), x, y, 1, true);
            User32Test::PressButton(Hwnd(), x, y, 1, false);
            return true;
        });
        return Idle();
    }
    // The pointer jumps there and taps at once: the move, the press and the release in one pass.
    PlayScript& JumpAndTap(int x, int y)
    {
        Add("jump and tap at " + At(x, y), [x, y] {
            User32Test::MovePointer(Hwnd(), x, y);
            User32Test::PressButton(Hwnd(), x, y, 1, true);
            User32Test::PressButton(Hwnd(), x, y, 1, false);
            return true;
        });
        return Idle();
    }
    PlayScript& Key(int32_t sdlKeycode)
    {
        Add("key " + std::to_string(sdlKeycode), [sdlKeycode] {
            User32Test::TypeKey(Hwnd(), sdlKeycode);
            return true;
        });
        return Idle();
    }
    PlayScript& Type(const std::string& text)
    {
        for (char c : text) {
            Add(std::string("type '") + c + "'", [c] {
                const int32_t key = std::tolower(static_cast<unsigned char>(c));
                User32Test::Key(Hwnd(), key, true);
                User32Test::Text(Hwnd(), std::string(1, c));
                User32Test::Key(Hwnd(), key, false);
                return true;
            });
            Idle();
        }
        return *this;
    }
    PlayScript& Wait(uint32_t ms)
    {
        auto until = std::make_shared<int64_t>(-1);
        Add("wait " + std::to_string(ms) + " ms", [this, until, ms] {
            if (*until < 0)
                *until = fNow + ms;
            return fNow >= *until;
        });
        return *this;
    }
    PlayScript& WaitUntil(const std::string& what, std::function<bool()> condition, uint32_t limitMs = 10000)
    {
        auto deadline = std::make_shared<int64_t>(-1);
        Add(what, [this, deadline, limitMs, what, condition = std::move(condition)] {
            if (*deadline < 0)
                *deadline = fNow + limitMs;
            if (condition())
                return true;
            if (fNow >= *deadline) {
                ADD_FAILURE() << "after " << limitMs << " ms of game time still waiting: " << what
                              << " (running: '" << RunningModule() << "')";
                Abandon();
            }
            return false;
        });
        return *this;
    }
    PlayScript& WaitForModule(const std::string& name, uint32_t limitMs = 10000)
    {
        return WaitUntil("module " + name + " runs", [name] { return RunningModule() == name; }, limitMs);
    }
    PlayScript& WaitForModuleToEnd(const std::string& name, uint32_t limitMs = 10000)
    {
        WaitUntil("module " + name + " ends", [name] { return RunningModule() != name; }, limitMs);
        fSteps.back().metByTheEnd = true;
        return *this;
    }
    PlayScript& CheckFrame(const std::string& checkpoint) { return Frame(checkpoint, true); }
    PlayScript& CheckBlankFrame(const std::string& checkpoint) { return Frame(checkpoint, false); }
    PlayScript& Do(std::function<void()> action)
    {
        Add("action", [a = std::move(action)] {
            a();
            return true;
        });
        return *this;
    }
    PlayScript& CloseWindow()
    {
        Add("close the window", [] {
            User32Test::CloseFromFrame(Hwnd());
            return true;
        });
        return *this;
    }

    // The module the application is running (empty between modules).
    static std::string RunningModule()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        return app ? app->GetRunningModuleName() : std::string();
    }
    static HWND Hwnd()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        return app && app->GetWindow() ? app->GetWindow()->GetHandle() : nullptr;
    }

    bool Done() const { return fSteps.empty(); }
    // The game has ended: the steps its end fulfils are done.
    void GameEnded()
    {
        while (!fSteps.empty() && fSteps.front().metByTheEnd)
            fSteps.pop_front();
    }
    const std::deque<Entry>& Remaining() const { return fSteps; }
    struct ShownFrame {
        std::string checkpoint;
        User32Test::Frame frame;
        bool showsPictures = true;  // the player must see the screen's pictures in it
    };
    const std::vector<ShownFrame>& Frames() const { return fFrames; }
    int64_t Now() const { return fNow; }

    // One pass of game time: called by the harness's periodical.
    void Pass(uint32_t stepMs)
    {
        fNow += stepMs;
        if (fSteps.empty())
            return;
        Entry& e = fSteps.front();
        if (e.step())
            fSteps.pop_front();
    }
    // Drops every step left (a limit ran out: the harness ends the game).
    void Abandon()
    {
        fAbandoned = true;
        fSteps.clear();
    }
    bool Abandoned() const { return fAbandoned; }

private:
    static std::string At(int x, int y)
    {
        std::string s = "(";
        s += std::to_string(x);
        s += ", ";
        s += std::to_string(y);
        s += ')';
        return s;
    }
    void Add(std::string what, Step step) { fSteps.push_back({std::move(what), std::move(step)}); }
    PlayScript& Frame(const std::string& checkpoint, bool showsPictures)
    {
        Add("frame " + checkpoint, [this, checkpoint, showsPictures] {
            fFrames.push_back({checkpoint, User32Test::ShownFrame(Hwnd()), showsPictures});
            return true;
        });
        return *this;
    }
    PlayScript& Idle()
    {
        Add("idle", [] { return true; });
        return *this;
    }

    std::deque<Entry> fSteps;
    std::vector<ShownFrame> fFrames;
    int64_t fNow = 0;
    bool fAbandoned = false;
};

class PlayTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStepMs = 20;  // game time of one main-loop pass

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        User32Test::ClearMessageBoxCalls();
        DDrawTest::Reset();
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(10000);
        static int counter = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("trn2_play_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(folder);
        CopyGameData(TRN2_GAME_DATA, folder);
        Kernel32Test::SetDriveRoot('G', folder.string());
        Kernel32Test::SetVolumeLabel('G', "GAMEFOLDER");
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        // The game makes its render clock when it first needs one, as on a real start.
        PexaRenderClock::Replace(nullptr);
    }
    void TearDown() override
    {
        Trn2SetGameMainHooks({});
        Kernel32Test::ClearDriveInfo();
        Kernel32Test::ClearDriveRoots();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        DDrawTest::Reset();
        User32Test::Reset();
        Trn2Test::UseSystemClock();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The module the game starts with ("Opening" unless set).
    void StartAt(const std::string& module) { firstModule = module; }
    // Whether a module of that name is registered (its screen is built).
    static bool IsBuilt(const std::string& module)
    {
        size_t count = 0;
        const Trn2ModuleEntry* table = Trn2ModuleTable(&count);
        for (size_t i = 0; i < count; ++i)
            if (module == table[i].name)
                return table[i].factory != nullptr;
        return false;
    }

    // Runs the game to its end with the script, then compares the frames.
    void Play()
    {
        fPeriodicalsBefore = PexaPeriodical::Count();
        Trn2SetGameMainHooks({firstModule, [this] { fDriver = std::make_unique<Driver>(*this); }});
        GameMain();
        fDriver.reset();
        // As at the program's exit: the render clock goes last.
        PexaRenderClock::Replace(nullptr);
        Trn2SetGameMainHooks({});
        fPlayed = true;
        script.GameEnded();
        if (!script.Done() && !script.Abandoned())
            ADD_FAILURE() << "the game ended before the script's step: " << script.Remaining().front().what;
        CompareFrames();
    }

    // The module names seen running, in order (a module that ran twice in a row counts twice).
    const std::vector<std::string>& ModulesRun() const { return fModulesRun; }
    // The message boxes the game showed.
    static std::vector<User32Test::MessageBoxCall> Alerts() { return User32Test::MessageBoxCalls(); }
    // After Play: no alert, the shutdown ran (database kit stopped, cursors gone, every display
    // object released) and no periodical is left running.
    ::testing::AssertionResult EndedCleanly() const
    {
        std::ostringstream why;
        for (const auto& a : Alerts())
            why << "alert '" << a.text << "'; ";
        if (VdbKit::IsStarted())
            why << "the database kit still runs; ";
        if (LxCursorManager::GetStdCursor())
            why << "the cursors were not destroyed; ";
        if (DDrawTest::LiveObjects() != 0 || DDrawTest::LiveSurfaces() != 0)
            why << DDrawTest::LiveObjects() << " display objects and " << DDrawTest::LiveSurfaces()
                << " surfaces left; ";
        if (PexaPeriodical::Count() > fPeriodicalsBefore)
            why << PexaPeriodical::Count() - fPeriodicalsBefore << " periodicals left; ";
        if (!fPlayed)
            why << "the game was not played; ";
        if (why.str().empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why.str();
    }

    // The scratch folder's game database (Data\General\LxData.vdb), open for f; the database
    // kit is started for it when the game is not running.
    template <class F> void WithDatabase(F&& f)
    {
        const bool start = !VdbKit::IsStarted();
        if (start)
            LxVDKDatabase::StartKit();
        try {
            CTrn2Database db("G:\\Data\\General\\LxData.vdb", kLxFullPath);
            f(db);
        } catch (...) {
            if (start)
                LxVDKDatabase::StopKit();
            throw;
        }
        if (start)
            LxVDKDatabase::StopKit();
    }

    // A child as the sign-in and the chooser leave her, written by the game's own writers before
    // the game starts: her user row and the session that names her. The rows the data ships
    // with stay as built; only the child's own state is added.
    void ChildSignedIn(UserRecord user, const std::string& prevModule, bool newUser = false, bool internet = false)
    {
        WithDatabase([&](CTrn2Database& db) {
            db.SaveUserRow(user);
            SessionRecord session;
            db.GetSession(session);
            session.IDUser = user.IDUser;
            session.PrevModule = prevModule;
            session.NewUser = newUser;
            session.Internet = internet;
            db.SaveSession(session);
        });
    }
    static UserRecord Child(int32_t id, int32_t princess, const std::string& globe = "", bool generated = false)
    {
        UserRecord u;
        u.IDUser = id;
        u.IDPrincess = princess;
        u.SnowGlobe = globe;
        u.Generated = generated;
        return u;
    }
    // The port of the shop address the sample data gives the sewing room (localhost:8642),
    // served on the test process's own loopback.
    static constexpr int kSampleShopPort = kPlaySampleShopPort;
    // The game folder's sample dress shop with its list cut to the first dress.
    void CutTheShopToItsFirstDress()
    {
        const std::filesystem::path list = folder / "DressShop" / "dresses.txt";
        std::ifstream in(list);
        std::string line, first;
        for (int sections = 0; std::getline(in, line);) {
            if (line.find('[') != std::string::npos && ++sections > 1)
                break;
            first += line + "\n";
        }
        in.close();
        std::ofstream(list, std::ios::binary | std::ios::trunc) << first;
    }
    // A child with a whole look (body, hair and eyes), as the mirror leaves her.
    static UserRecord ChildWithALook(int32_t id, int32_t princess, const std::string& globe = "")
    {
        UserRecord u = Child(id, princess, globe);
        u.Look[kLookBody].Ref = "B1,S";
        u.Look[kLookBody].Colour = "1910";
        u.Look[kLookHair].Ref = "H1";
        u.Look[kLookHair].Colour = "2010";
        u.Look[kLookEyes].Ref = "E1";
        u.Look[kLookEyes].Colour = "2100";
        return u;
    }

    PlayScript script;
    std::string firstModule = "Opening";
    uint32_t endLimitMs = 10000;  // game time the game may run on once the script is done
    std::filesystem::path folder;  // the scratch game folder

private:
    // The periodical that runs the script: the clock moves by one step, the running module is
    // noted, the script's current step runs.
    class Driver : public PexaPeriodical {
    public:
        explicit Driver(PlayTest& test) : fTest(test) {}
        void DoPeriodical() override
        {
            Trn2Test::AdvanceTickCount(kStepMs);
            const std::string running = PlayScript::RunningModule();
            const void* module = LxCApplication::GetInstance()->GetWindow()
                                     ? LxCApplication::GetInstance()->GetWindow()->GetSupervisor()
                                     : nullptr;
            // A module's window takes its supervisor a pass after the module starts: that
            // first pass without one is the same run.
            const bool anotherRun = running != fLastName || (module && fLastModule && module != fLastModule);
            if (!running.empty() && anotherRun)
                fTest.fModulesRun.push_back(running);
            fLastName = running;
            fLastModule = module;
            const bool wasDone = fTest.script.Done();
            fTest.script.Pass(kStepMs);
            if (!wasDone)
                fDoneAt = fTest.script.Now();
            if (fClosing) {
                // The window was closed and the game still runs: say so once, then stop it.
                if (++fClosingPasses > 200)
                    throw std::runtime_error("the game did not end after its window was closed");
                return;
            }
            if (fTest.script.Abandoned() || (fTest.script.Done() && fTest.script.Now() - fDoneAt > fTest.endLimitMs)) {
                if (!fTest.script.Abandoned())
                    ADD_FAILURE() << "the game still runs " << fTest.endLimitMs
                                  << " ms after the script's end (running: '" << running << "')";
                fClosing = true;
                User32Test::CloseFromFrame(PlayScript::Hwnd());
            }
        }

    private:
        PlayTest& fTest;
        std::string fLastName;
        const void* fLastModule = nullptr;
        int64_t fDoneAt = 0;
        bool fClosing = false;
        int fClosingPasses = 0;
    };

    static void CopyGameData(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        namespace fs = std::filesystem;
        ASSERT_TRUE(fs::is_directory(from)) << from << " (build the sampledata target)";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
            const fs::path target = to / fs::relative(e.path(), from);
            if (e.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            // The programs built beside the data are not part of it.
            if ((e.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
                continue;
            fs::create_directories(target.parent_path());
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
        }
    }

    static std::string ScriptName()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        return name;
    }

    static std::string Hash(const User32Test::Frame& frame)
    {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint8_t b) {
            h ^= b;
            h *= 1099511628211ull;
        };
        for (int32_t v : {frame.width, frame.height, frame.bpp})
            for (int i = 0; i < 4; ++i)
                mix(static_cast<uint8_t>(v >> (8 * i)));
        for (uint8_t b : frame.bytes)
            mix(b);
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }

    // How much of a frame its commonest colour covers, and how many colours it has.
    struct FrameLook {
        uint32_t dominant = 0;
        double dominantShare = 1.0;
        size_t colours = 0;
        bool ShowsPictures() const { return dominantShare <= 0.97 && colours >= 16; }
    };
    static FrameLook LookAt(const User32Test::Frame& frame)
    {
        FrameLook look;
        if (frame.width <= 0 || frame.height <= 0)
            return look;
        std::map<uint32_t, size_t> counts;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                ++counts[frame.Pixel(x, y)];
        size_t most = 0;
        for (const auto& [colour, count] : counts)
            if (count > most) {
                most = count;
                look.dominant = colour;
            }
        look.colours = counts.size();
        look.dominantShare = double(most) / (double(frame.width) * double(frame.height));
        return look;
    }

    static bool WritePng(const User32Test::Frame& frame, const std::filesystem::path& file)
    {
        if (frame.width <= 0 || frame.height <= 0)
            return false;
        std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
        auto expand = [](uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                const uint32_t p = frame.Pixel(x, y);
                uint8_t* out = &rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
                if (frame.bpp == 32) {
                    out[0] = static_cast<uint8_t>(p >> 16);
                    out[1] = static_cast<uint8_t>(p >> 8);
                    out[2] = static_cast<uint8_t>(p);
                } else {
                    out[0] = expand((p >> 10) & 31);
                    out[1] = expand((p >> 5) & 31);
                    out[2] = expand(p & 31);
                }
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(frame.width);
        image.height = static_cast<png_uint_32>(frame.height);
        image.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), frame.width * 3, nullptr) != 0;
    }

    void CompareFrames()
    {
        namespace fs = std::filesystem;
        const std::string name = ScriptName();
        const fs::path expectedFile = fs::path(TRN2_SOURCE_DIR) / "tests/play/frames" / (name + ".txt");
        const char* outRoot = std::getenv("TRN2_PLAY_FRAMES");
        const fs::path out = fs::path(outRoot && *outRoot ? outRoot : TRN2_PLAY_OUTPUT) / name;
        const char* acceptEnv = std::getenv("TRN2_PLAY_ACCEPT");
        const bool accept = acceptEnv && *acceptEnv && std::string(acceptEnv) != "0";

        std::map<std::string, std::string> expected;
        {
            std::ifstream in(expectedFile);
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#')
                    continue;
                const size_t space = line.rfind(' ');
                if (space != std::string::npos)
                    expected[line.substr(0, space)] = line.substr(space + 1);
            }
        }
        // The frames of every game the test played so far (a test may start the game again).
        std::vector<std::pair<std::string, std::string>>& seen = fSeen;
        for (const auto& [checkpoint, frame, showsPictures] : script.Frames()) {
            const std::string hash = Hash(frame);
            const FrameLook look = LookAt(frame);
            const bool flat = showsPictures && !look.ShowsPictures();
            seen.emplace_back(checkpoint, hash);
            const auto it = expected.find(checkpoint);
            const bool matches = it != expected.end() && it->second == hash;
            if (matches && !accept && !flat)
                continue;
            fs::create_directories(out);
            std::string file = checkpoint;
            for (char& c : file)
                if (c == ' ' || c == '/')
                    c = '_';
            const fs::path png = out / (file + ".png");
            WritePng(frame, png);
            if (flat)
                ADD_FAILURE() << "frame '" << checkpoint << "' shows no pictures: colour 0x" << std::hex
                              << look.dominant << std::dec << " covers " << int(look.dominantShare * 100 + 0.5)
                              << "% of it, " << look.colours << " colours in all; the frame is " << png;
            if (!accept && !matches)
                ADD_FAILURE() << "frame '" << checkpoint << "': "
                              << (it == expected.end() ? "no expected hash" : "expected " + it->second)
                              << ", shown " << hash << "; the frame is " << png
                              << " (look at it, then run with TRN2_PLAY_ACCEPT=1 to take it)";
        }
        if (accept && seen.empty())
            fs::remove(expectedFile);
        if (accept && !seen.empty()) {
            fs::create_directories(expectedFile.parent_path());
            std::ofstream file(expectedFile, std::ios::trunc);
            file << "# Frames of the play test " << name << ": checkpoint, then the hash of the frame shown.\n";
            for (const auto& [checkpoint, hash] : seen)
                file << checkpoint << ' ' << hash << '\n';
            std::printf("[ play ] %s: %zu frame hashes written to %s; pictures in %s\n", name.c_str(), seen.size(),
                        expectedFile.c_str(), out.c_str());
        }
    }

    std::unique_ptr<Driver> fDriver;
    std::vector<std::pair<std::string, std::string>> fSeen;  // checkpoint, hash
    std::vector<std::string> fModulesRun;
    int32_t fPeriodicalsBefore = 0;
    bool fPlayed = false;
};
