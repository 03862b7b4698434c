// The game's start-up and shutdown on the sample data set, headless: the game folder is drive
// G:, made the application folder; the real start-up object and the real GameMain.
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxFontManager.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaRenderClock.h"
#include "game/database/CTrn2Database.h"
#include "game/database/CTrn2RunLock.h"
#include "game/shell/CMainApplicationStarter.h"
#include "game/shell/GameMain.h"
#include "game/shell/ProgramFolder.h"
#include "platform/directx/DDraw_test.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/User32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <iterator>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path GameFolderPath()
{
    return fs::temp_directory_path() / ("trn2_shell_" + std::to_string(::getpid()));
}

fs::path GameFolder()
{
    static const fs::path folder = [] {
        fs::path f = GameFolderPath();
        fs::remove_all(f);
        fs::create_directories(f);
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("shell")},
                                        f.string());
        std::atexit([] { fs::remove_all(GameFolderPath()); });
        return f;
    }();
    return folder;
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a second copy of the game as its own process of that account, while this one runs:
// 0 when it said that the game is already open and ended without starting, 1 when it started
// or said something else, 2 when it did not end (it waits for this one: it is stopped after a
// fail-safe minute).
int RunSecondGame(int account)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(gid_t(account)) != 0 || ::setuid(uid_t(account)) != 0)
            ::_exit(3);
        User32Test::ClearMessageBoxCalls();
        // Never destroyed: the process ends here, whatever its start-up made.
        auto* second = new CMainApplicationStarter;
        const auto calls = User32Test::MessageBoxCalls();
        const bool ended = second->IsQuit() && !second->HoldsRunLock() && calls.size() == 1 &&
                           calls[0].text == "The game is already open.";
        for (const auto& call : calls)
            std::fprintf(stderr, "second game: %s\n", call.text.c_str());
        ::_exit(ended ? 0 : 1);
    }
    if (pid < 0)
        return -1;
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd end{process, POLLIN, 0};
    const bool ended = process >= 0 && ::poll(&end, 1, 60000) == 1;
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (process >= 0)
        ::close(process);
    return !ended ? 2 : WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        User32Test::ClearMessageBoxCalls();
        DDrawTest::Reset();
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(10000);
        folder = GameFolder();
        Kernel32Test::SetDriveRoot('G', folder.string());
        Kernel32Test::SetVolumeLabel('G', "GAMEFOLDER");
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        PexaRenderClock::Replace(new PexaRenderClock);
    }
    void TearDown() override
    {
        fs::remove(folder / "Internet.ini");
        WriteText(folder / "Internet.ini", "0\r\n");
        Kernel32Test::HideModule("QuickTime.qts", false);
        Kernel32Test::ClearDriveInfo();
        Kernel32Test::ClearDriveRoots();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        DDrawTest::Reset();
        User32Test::Reset();
        Trn2Test::UseSystemClock();
    }

    // The session's internet flag as the start-up wrote it.
    static bool StoredInternetFlag()
    {
        LxVDKDatabase::StartKit();
        bool flag;
        {
            CTrn2Database db("G:\\Data\\General\\LxData.vdb", kLxFullPath);
            SessionRecord session;
            EXPECT_TRUE(db.GetSession(session));
            flag = session.Internet;
        }
        LxVDKDatabase::StopKit();
        return flag;
    }

    fs::path folder;
};

TEST_F(StartUpTest, BringsTheGameUpOnTheSampleDataAndTakesItDown)
{
    auto app = std::make_unique<LxCApplication>();
    {
        CMainApplicationStarter starter;
        EXPECT_FALSE(starter.IsQuit());
        EXPECT_TRUE(starter.IsKitStarted());
        EXPECT_TRUE(starter.IsQuickTimeStarted());
        EXPECT_TRUE(starter.IsSoundStarted());
        EXPECT_FALSE(starter.IsDiscFound());
        EXPECT_TRUE(User32Test::MessageBoxCalls().empty());
        ASSERT_NE(app->GetWindow(), nullptr);
        EXPECT_TRUE(app->IsFullScreen());
        EXPECT_NE(app->GetSoundEngine(), nullptr);
        EXPECT_NE(app->GetInputEngine(), nullptr);
        EXPECT_NE(app->GetWorld(), nullptr);
        EXPECT_NE(app->GetFont("default"), nullptr);
        EXPECT_NE(LxCursorManager::GetStdCursor(), nullptr);
        EXPECT_NE(LxCursorManager::GetIcon(), nullptr);
        // The global ambience is the list's first entry.
        EXPECT_NE(app->GetResourceDatabases()->GetDatabase(0), nullptr);
    }
    // The shutdown: cursors gone, the list closed.
    EXPECT_EQ(LxCursorManager::GetStdCursor(), nullptr);
    EXPECT_EQ(app->GetResourceDatabases()->GetDatabase(0), nullptr);
}

// The default font picture holds the cell of character code c at rows c x 10: a text drawn
// with the font shows each character's own cell, as the picture has it.
TEST_F(StartUpTest, TheDefaultFontDrawsEachCharactersOwnGlyph)
{
    auto app = std::make_unique<LxCApplication>();
    CMainApplicationStarter starter;
    LxFont* font = app->GetFont("default");
    ASSERT_NE(font, nullptr);
    PexaCanvas* picture = font->GetCanvas();
    for (unsigned char c : std::string("AWgi5?\xE9\xDF")) {
        SCOPED_TRACE(static_cast<int>(c));
        const PexaGlyphEntry glyph = font->GetGlyphTable().at(c);
        ASSERT_GT(glyph.width, 0) << "the picture has a glyph in this cell";
        PexaCanvas text;
        text.SetSize(32, 10, nullptr);
        LxDrawText(&text, std::string(1, static_cast<char>(c)), 0, 0, font, 1, 0);
        text.Lock(1);
        picture->Lock(1);
        int differing = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                const uint8_t drawn = text.GetPixels()[(y * 32 + x) * 4 + 3];
                const uint8_t cell =
                    picture->GetPixels()[((c * 10 + y) * picture->GetWidth() + glyph.left + x) * 4 + 3];
                differing += (drawn != 0) != (cell != 0);
            }
        picture->Unlock();
        text.Unlock();
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(StartUpTest, InternetIniSwitchesTheInternetFeatures)
{
    struct Case {
        const char* text;  // nullptr: no file
        bool on;
    };
    const Case cases[] = {{"1\r\n", true}, {"01", true}, {"2\r\n", false}, {"yes\r\n", false},
                          {"", false},     {nullptr, false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        fs::remove(folder / "Internet.ini");
        if (c.text)
            WriteText(folder / "Internet.ini", c.text);
        auto app = std::make_unique<LxCApplication>();
        {
            CMainApplicationStarter starter;
            EXPECT_FALSE(starter.IsQuit());
        }
        app.reset();
        DDrawTest::Reset();
        User32Test::Reset();
        EXPECT_EQ(StoredInternetFlag(), c.on);
    }
}

// Every start writes the session back, also when it finds it as it would write it.
TEST_F(StartUpTest, TheSessionIsWrittenOnEveryStart)
{
    const fs::path db = folder / "Data" / "General" / "LxData.vdb";
    const auto startUp = [] {
        auto app = std::make_unique<LxCApplication>();
        {
            CMainApplicationStarter starter;
            EXPECT_FALSE(starter.IsQuit());
        }
        app.reset();
        DDrawTest::Reset();
        User32Test::Reset();
    };
    fs::remove(folder / "Internet.ini");
    WriteText(folder / "Internet.ini", "1\r\n");
    startUp();
    ASSERT_TRUE(StoredInternetFlag());
    const auto written = fs::last_write_time(db);
    // Long enough for the file system to tell a new write apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    startUp();
    EXPECT_NE(fs::last_write_time(db), written);
    EXPECT_TRUE(StoredInternetFlag());
}

// The dress installer meets the game's run lock for the whole run: from the start-up to the end
// of the shutdown.
TEST_F(StartUpTest, TheGameHoldsTheRunLockFromStartUpToShutdown)
{
    auto app = std::make_unique<LxCApplication>();
    {
        CMainApplicationStarter starter;
        EXPECT_FALSE(starter.IsQuit());
        EXPECT_TRUE(starter.HoldsRunLock());
        CTrn2RunLock installer(CTrn2RunLock::Program::kInstaller);
        EXPECT_EQ(installer.TryTake(), CTrn2RunLock::Result::kHeld) << "the installer finds the game running";
        EXPECT_EQ(installer.Holder(), CTrn2RunLock::Program::kGame);
    }
    app.reset();
    CTrn2RunLock installer(CTrn2RunLock::Program::kInstaller);
    EXPECT_EQ(installer.TryTake(), CTrn2RunLock::Result::kTaken) << "the game has ended";
}

// The game never runs without the run lock: a lock that cannot be taken (a folder in its place)
// ends the start-up with the start-up alert and the reason, and a second copy of the game says
// that the game is open and ends. Another account's lock file, which may only be read and still
// names the installer that left it, is locked all the same, and the game starts; the installer
// then finds the game, and a second copy of the game says that the game is open and ends.
TEST_F(StartUpTest, WithoutTheRunLockTheGameSaysWhyAndEnds)
{
    const fs::path lock = folder / "Data" / "General" / "LxData.lck";
    auto app = std::make_unique<LxCApplication>();
    fs::remove_all(lock);
    fs::create_directory(lock);
    {
        CMainApplicationStarter starter;
        EXPECT_TRUE(starter.IsQuit());
        EXPECT_FALSE(starter.HoldsRunLock());
        EXPECT_FALSE(starter.IsKitStarted());
        EXPECT_EQ(app->GetWindow(), nullptr);
    }
    fs::remove(lock);
    {
        CTrn2RunLock first(CTrn2RunLock::Program::kGame);
        ASSERT_EQ(first.TryTake(), CTrn2RunLock::Result::kTaken);
        CMainApplicationStarter second;
        EXPECT_TRUE(second.IsQuit());
        EXPECT_FALSE(second.HoldsRunLock());
        EXPECT_EQ(app->GetWindow(), nullptr);
    }
    const auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "The game cannot start: the lock file " + lock.string() +
                                 " is not a file (a folder stands in its place). Please put that right, then start the game "
                                 "again.");
    EXPECT_EQ(calls[0].type, 0x11u);
    EXPECT_EQ(calls[1].text, "The game is already open.");

    if (getuid() != 0)
        GTEST_SKIP() << "another account's file needs a test run as the administrator";
    // The game folder is the game's account's, the lock file the administrator's, left by an
    // administrator's run of the installer.
    constexpr int kPlayer = 65534;
    auto own = [&](int user) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            ASSERT_EQ(lchown(entry.path().c_str(), uid_t(user), gid_t(user)), 0);
        ASSERT_EQ(chown(folder.c_str(), uid_t(user), gid_t(user)), 0);
    };
    own(kPlayer);
    const std::string leftByInstaller = CTrn2RunLock::NameLine(CTrn2RunLock::Program::kInstaller);
    std::ofstream(lock) << leftByInstaller;
    ASSERT_EQ(chown(lock.c_str(), 0, 0), 0);
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    setfsuid(kPlayer);
    setfsgid(kPlayer);
    bool quit = true, held = false;
    CTrn2RunLock::Result installer = CTrn2RunLock::Result::kFailed;
    CTrn2RunLock::Program holder = CTrn2RunLock::Program::kUnknown;
    int secondGame = -1;
    {
        CMainApplicationStarter starter;
        quit = starter.IsQuit();
        held = starter.HoldsRunLock();
        CTrn2RunLock other(CTrn2RunLock::Program::kInstaller);
        installer = other.TryTake();
        holder = other.Holder();
        setfsuid(0);
        setfsgid(0);
        EXPECT_EQ(ReadAll(lock), leftByInstaller) << "the game cannot write its name into the file";
        if (held)
            secondGame = RunSecondGame(kPlayer);
    }
    setfsuid(0);
    setfsgid(0);
    own(0);
    EXPECT_FALSE(quit);
    EXPECT_TRUE(held);
    EXPECT_EQ(installer, CTrn2RunLock::Result::kHeld);
    EXPECT_EQ(holder, CTrn2RunLock::Program::kGame) << "the installer finds the game";
    EXPECT_EQ(secondGame, 0) << "a second game of the player says that the game is open and ends";
}

TEST_F(StartUpTest, AMissingGameDatabaseShowsTheAlertAndStartsNothing)
{
    fs::path db = folder / "Data" / "General" / "LxData.vdb";
    fs::rename(db, folder / "LxData.vdb.away");
    auto app = std::make_unique<LxCApplication>();
    {
        CMainApplicationStarter starter;
        EXPECT_TRUE(starter.IsQuit());
        EXPECT_FALSE(starter.IsQuickTimeStarted());
        EXPECT_FALSE(starter.IsSoundStarted());
        EXPECT_EQ(app->GetWindow(), nullptr);
    }
    fs::rename(folder / "LxData.vdb.away", db);
    auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "The game cannot start: the game's database " + db.string() +
                                 " is missing. Please put that right, then start the game again.");
    EXPECT_EQ(calls[0].type, 0x11u);
}

// Why the game database cannot be used, in a parent's words: the database's own errors as the
// kit reports them, on the file as this system shows it. A file that may not be changed is said
// to be this account's own or another account's, by its name; they are asked about as an account
// of no one's (65533) where the test runs as the administrator, whom no rights stop, and the
// other account's file (nobody's) is there only then.
TEST_F(StartUpTest, TheGameDatabasesFailuresAreSaidInAParentsWords)
{
    const fs::path db = folder / "Data" / "General" / "LxData.vdb";
    const fs::path missing = folder / "Data" / "General" / "Missing.vdb";
    const fs::path mine = folder / "Data" / "General" / "Mine.vdb";
    const fs::path theirs = folder / "Data" / "General" / "Theirs.vdb";
    const bool administrator = ::getuid() == 0;
    const uid_t asker = administrator ? 65533 : ::getuid();
    WriteText(mine, "a database");
    fs::permissions(mine, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (administrator) {
        ASSERT_EQ(::chown(mine.c_str(), asker, asker), 0);
        WriteText(theirs, "a database");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    const std::string nobody = CTrn2RunLock::AccountName(65534);
    const struct {
        const char* what;
        int32_t kit;
        const char* message;
        fs::path file;
        std::string said;
        bool another = false;
    } cases[] = {
        {"this account's file it may not change", 8, "VDK Database error 8: attempt to write a readonly database", mine,
         "the game's database " + mine.string() +
             " cannot be written: its rights do not let this account change it, so they must be changed"},
        {"this account's file it may not open", 14, "Enable to open VDK Database G:\\Data\\General\\Mine.vdb | Error 14", mine,
         "the game's database " + mine.string() +
             " cannot be opened: its rights do not let this account read and change it, so they must be changed"},
        {"another account's file", 8, "VDK Database error 8: attempt to write a readonly database", theirs,
         "the game's database " + theirs.string() + " cannot be written: it belongs to another account (" + nobody +
             ") that does not let this account change it, so its rights must be changed",
         true},
        {"another account's file it may not open", 14, "Enable to open VDK Database G:\\Data\\General\\Theirs.vdb | Error 14",
         theirs,
         "the game's database " + theirs.string() + " cannot be opened: it belongs to another account (" + nobody +
             ") that does not let this account read and change it, so its rights must be changed",
         true},
        {"a full disk", 13, "VDK Database error 13: database or disk is full", db,
         "the disk is full, so some room must be made on it"},
        {"a missing file", 14, "Enable to open VDK Database G:\\Data\\General\\Missing.vdb | Error 14", missing,
         "the game's database " + missing.string() + " is missing"},
        {"a damaged file", 26, "Enable to open VDK Database G:\\Data\\General\\LxData.vdb | Error 26", db,
         "the game's database " + db.string() + " is damaged"},
        {"a damaged file read", 11, "VDK Database error 11: database disk image is malformed", db,
         "the game's database " + db.string() + " is damaged"},
        {"a file in use", 5, "VDK Database error 5: database is locked", db,
         "the game's database " + db.string() + " is in use by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.another && !administrator)
            continue;
        if (administrator) {
            ASSERT_EQ(::setegid(gid_t(asker)), 0);
            ASSERT_EQ(::seteuid(asker), 0);
        }
        const std::string said = CMainApplicationStarter::DescribeDatabaseError(
            PexaError(kPexaErrNull, c.kit, __FILE__, __LINE__, c.message), c.file.string());
        if (administrator) {
            ASSERT_EQ(::seteuid(0), 0);
            ASSERT_EQ(::setegid(0), 0);
        }
        EXPECT_EQ(said, c.said);
    }
    fs::remove(mine);
    fs::remove(theirs);
}

// A data file this account may read and not change (the game installed by another account
// leaves it so): a failure to open it for a change, whichever of its two refusals the system
// gives, is said to be its rights and only what they keep from it; its damage is said as damage.
TEST_F(StartUpTest, ADataFileThatMayOnlyBeReadIsSaidAsItIs)
{
    const fs::path pictures = folder / "Data" / "General" / "ReadOnly.pxt";
    const bool administrator = ::getuid() == 0;
    const uid_t asker = administrator ? 65533 : ::getuid();
    WriteText(pictures, "pictures");
    fs::permissions(pictures, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (administrator) {
        ASSERT_EQ(::chown(pictures.c_str(), asker, asker), 0);
    }
    const struct {
        const char* what;
        int32_t code;
        int32_t osError;
        std::string said;
    } cases[] = {
        {"opened for a change", kPexaErrOSError, EACCES,
         "the game's data file " + pictures.string() +
             " cannot be opened: its rights do not let this account change it, so they must be changed"},
        // The system's refusal of a change to a file marked as one nobody may change.
        {"opened for a change, refused by the system", kPexaErrOSError, EPERM,
         "the game's data file " + pictures.string() +
             " cannot be opened: its rights do not let this account change it, so they must be changed"},
        {"damaged", kPexaErrBadFormattedStream, 0,
         "the game's data file " + pictures.string() + " is damaged, so the game must be installed again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (administrator) {
            ASSERT_EQ(::setegid(gid_t(asker)), 0);
            ASSERT_EQ(::seteuid(asker), 0);
        }
        const std::string said = CMainApplicationStarter::DescribeDataFileError(
            PexaError(c.code, c.osError, __FILE__, __LINE__, "Enable to open PXT Database G:\\Data\\General\\ReadOnly.pxt"),
            pictures.string());
        if (administrator) {
            ASSERT_EQ(::seteuid(0), 0);
            ASSERT_EQ(::setegid(0), 0);
        }
        EXPECT_EQ(said, c.said);
    }
    fs::remove(pictures);
}

TEST_F(StartUpTest, WithoutTheMoviePlayerTheAlertSaysSoInThePlayersWords)
{
    Kernel32Test::HideModule("QuickTime.qts", true);
    auto app = std::make_unique<LxCApplication>();
    {
        CMainApplicationStarter starter;
        EXPECT_TRUE(starter.IsQuit());
        EXPECT_FALSE(starter.IsQuickTimeStarted());
        EXPECT_EQ(app->GetWindow(), nullptr);
    }
    auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].text.find("cannot play its movies"), std::string::npos) << calls[0].text;
}

TEST_F(StartUpTest, TheDiscIsFoundByItsLabelAndTheApplicationFolderComesFirst)
{
    fs::path disc = folder.parent_path() / (folder.filename().string() + "_disc");
    fs::create_directories(disc / "TRN2");
    WriteText(disc / "TRN2" / "OnlyOnDisc.txt", "d");
    WriteText(disc / "TRN2" / "Internet.ini", "d");
    Kernel32Test::SetDriveRoot('R', disc.string());
    Kernel32Test::SetVolumeLabel('R', "TRN2");
    auto app = std::make_unique<LxCApplication>();
    {
        CMainApplicationStarter starter;
        EXPECT_FALSE(starter.IsQuit());
        EXPECT_TRUE(starter.IsDiscFound());
        EXPECT_EQ(LxLocationTable::MakePath("OnlyOnDisc.txt", kLxSearchPath), "R:\\TRN2\\OnlyOnDisc.txt");
        EXPECT_EQ(LxLocationTable::MakePath("Internet.ini", kLxSearchPath), "G:\\Internet.ini");
    }
    fs::remove_all(disc);
}

TEST_F(StartUpTest, AMissingDefaultFontShowsAnAlertAndRunsTheShutdown)
{
    fs::path font = folder / "Resources" / "defaultfont.png";
    fs::rename(font, folder / "defaultfont.png.away");
    GameMain();
    fs::rename(folder / "defaultfont.png.away", font);
    auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Named as this system shows it.
    EXPECT_NE(calls[0].text.find((folder / "Resources" / "defaultfont.png").string()), std::string::npos) << calls[0].text;
    EXPECT_EQ(LxCApplication::GetInstance(), nullptr);
    EXPECT_EQ(LxCursorManager::GetStdCursor(), nullptr);
}

// This folder holds no screen data: the opening cannot open its databases, and the error that
// leaves the module loop is shown before the shutdown.
TEST_F(StartUpTest, AnErrorEscapingAScreenShowsAnAlertAndRunsTheShutdown)
{
    GameMain();
    auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].text.find("MainGI"), std::string::npos) << calls[0].text;
    EXPECT_EQ(LxCApplication::GetInstance(), nullptr);
    EXPECT_EQ(LxCursorManager::GetStdCursor(), nullptr);
    EXPECT_EQ(DDrawTest::LiveObjects(), 0);
}

// The program's status comes from GameMain: true only for a game that started and ran to its
// end. A first screen that is not in the table leaves no module pending, so the game ends there
// by itself; this folder holds no screen data, so the opening's error escapes the module loop;
// without the game database the game does not start.
TEST_F(StartUpTest, GameMainIsTrueOnlyForAGameThatRanToItsEnd)
{
    const fs::path db = folder / "Data" / "General" / "LxData.vdb";
    const struct {
        const char* what;
        const char* firstModule;
        bool noDatabase;
        bool ran;
    } cases[] = {
        {"the game ends by itself", "NoSuchScreen", false, true},
        {"an error escapes a screen", "", false, false},
        {"the game cannot start", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        User32Test::ClearMessageBoxCalls();
        if (c.noDatabase)
            fs::rename(db, folder / "LxData.vdb.away");
        Trn2SetGameMainHooks({c.firstModule, {}});
        const bool ran = GameMain();
        Trn2SetGameMainHooks({});
        if (c.noDatabase)
            fs::rename(folder / "LxData.vdb.away", db);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(User32Test::MessageBoxCalls().empty(), c.ran) << "an alert says why it did not";
        EXPECT_EQ(LxCApplication::GetInstance(), nullptr);
        DDrawTest::Reset();
        User32Test::Reset();
    }
}

TEST(ModuleTable, FourteenDistinctNamesInRegistrationOrder)
{
    size_t count = 0;
    const Trn2ModuleEntry* table = Trn2ModuleTable(&count);
    ASSERT_EQ(count, 14u);
    const char* order[] = {"ModuleTest", "ChoosePrincess", "Credits", "Garden", "Internet", "Mirror", "Opening",
                           "Pouch", "Sewing", "SignIn", "StarStory", "Tower", "Worlds", "Transition"};
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(table[i].name, order[i]);
        names.insert(table[i].name);
    }
    EXPECT_EQ(names.size(), 14u);
}

TEST(ProgramFolder, TheExecutablesFolderBecomesTheCurrentFolder)
{
    fs::path before = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    Trn2MakeProgramFolderCurrent();
    EXPECT_EQ(fs::current_path(), fs::canonical("/proc/self/exe").parent_path());
    fs::current_path(before);
}

}  // namespace
