// The game program itself, as a parent starts it: the built TRN2 copied into a game folder made
// by the sample data builder, started as a process of its own with no command line. A game that
// cannot start, or that an error ends, says why in words and ends with a failure; the message
// box of a second copy is closed by the system's request to end.
#include "engine/Core/PexaError.h"
#include "game/database/CTrn2RunLock.h"
#include "game/shell/CMainApplicationStarter.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/MountNamespace.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kNobody = 65534;
// An account of no one that is not the lock file's owner.
constexpr int kPlayer = 65533;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

using MountNamespace::FillDisk;
using MountNamespace::OwnMountNamespace;

class GameProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(work.Path(), fs::perms::others_exec, fs::perm_options::add);
        game = fs::path(work.Path()) / "game";
        fs::create_directories(game);
        std::vector<std::string> files;
        for (const std::string& module : modules)
            files.push_back(SampleDataBuilder::ModuleFile(module));
        SampleDataBuilder::BuildModules(files, game.string());
        fs::copy_file(TRN2_GAME_PATH, game / "TRN2");
        fs::permissions(game / "TRN2", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        lock = game / "Data" / "General" / "LxData.lck";
        log = fs::path(work.Path()) / "game.log";
        // D-Bus keeps an allocation of SDL's video start for the life of the process; not the game's.
        suppressions = fs::path(work.Path()) / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libX11.so\n";
    }
    void TearDown() override
    {
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }

    // Starts the game from another folder, as a shortcut would: headless unless a display is
    // named, as the account when one is given. What it says goes to the log.
    pid_t Start(const std::string& display = {}, int account = -1)
    {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (display.empty()) {
                ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            } else {
                ::unsetenv("SDL_VIDEODRIVER");
                ::unsetenv("WAYLAND_DISPLAY");
                ::setenv("DISPLAY", display.c_str(), 1);
            }
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir("/") != 0)
                ::_exit(126);
            if (account >= 0 && (::setgid(gid_t(account)) != 0 || ::setuid(uid_t(account)) != 0))
                ::_exit(125);
            const std::string program = (game / "TRN2").string();
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        return pid;
    }

    // Waits for the game to end by itself; the deadline only keeps a game that runs on from
    // holding the test (it is killed then). -1 when it did not end by an exit.
    static int Wait(pid_t pid, int seconds = 120)
    {
        int status = 0;
        bool ended = false;
        for (int i = 0; i < seconds * 10 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                ::usleep(100 * 1000);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The game folder and everything in it but the lock file the account's.
    void Own(int account)
    {
        for (const auto& entry : fs::recursive_directory_iterator(game)) {
            if (entry.path() != lock) {
                ASSERT_EQ(::lchown(entry.path().c_str(), uid_t(account), gid_t(account)), 0);
            }
        }
        ASSERT_EQ(::chown(game.c_str(), uid_t(account), gid_t(account)), 0);
    }

public:
    // The start-up failures of the table below.
    void FolderInTheLocksPlace() { fs::create_directory(lock); }
    // A link to a file of the game's own folder.
    void LinkInTheLocksPlace() { fs::create_symlink("LxData.vdb", lock); }
    void NoDatabase() { fs::remove(game / "Data" / "General" / "LxData.vdb"); }
    void EmptyDatabase() { std::ofstream(game / "Data" / "General" / "LxData.vdb", std::ios::trunc); }
    // A lock file left by an installer's run that this account may not read: nobody's, mode
    // 600, for the administrator's run (the game then runs as another account); else its own,
    // with no rights at all.
    void UnreadableLock()
    {
        std::ofstream(lock) << CTrn2RunLock::NameLine(CTrn2RunLock::Program::kInstaller);
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            fs::permissions(lock, fs::perms::none);
        }
    }

protected:
    // The modules of the game folder's data.
    std::vector<std::string> modules = {"globals", "shell"};
    TempFolder work;
    fs::path game, lock, log, suppressions;
    std::vector<std::string> mounted;
};

// What the parent reads: the alert (the start-up's unless told), why in words and what to do,
// never the error's technical name; the game ends with a failure.
void ExpectSaysWhyAndEnds(int status, const std::string& said, const std::vector<std::string>& words,
                          const std::string& begins = "The game cannot start: ",
                          const std::string& ends = "then start the game again.")
{
    EXPECT_EQ(status, 1) << said;
    const size_t box = said.find("[Alert] " + begins);
    ASSERT_NE(box, std::string::npos) << said;
    const std::string alert = said.substr(box, said.find('\n', box) - box);
    for (const std::string& w : words)
        EXPECT_NE(alert.find(w), std::string::npos) << w << "\n" << alert;
    EXPECT_NE(alert.find(ends), std::string::npos) << alert;
    for (const char* technical : {"ERROR", "VDK", "Error ", "Permission denied", "PXT", "Enable to", "\\"})
        EXPECT_EQ(alert.find(technical), std::string::npos) << technical << "\n" << alert;
}

}  // namespace

// Each start-up failure a parent can meet: the lock's place taken, the database missing or
// emptied, a lock file that this account may not read (another account's where the test runs as
// the administrator). The file is named as this system shows it.
TEST_F(GameProgram, AGameThatCannotStartSaysWhyInWordsAndEndsWithAFailure)
{
    const fs::path general = game / "Data" / "General";
    const std::string database = (general / "LxData.vdb").string();
    const bool administrator = ::getuid() == 0;
    const struct {
        const char* what;
        void (GameProgram::*make)();
        int account;
        std::vector<std::string> words;
    } cases[] = {
        {"a folder in the lock's place", &GameProgram::FolderInTheLocksPlace, -1,
         {"the lock file " + lock.string() + " is not a file (a folder stands in its place)"}},
        {"a link in the lock's place", &GameProgram::LinkInTheLocksPlace, -1,
         {"the lock file " + lock.string() + " is not a file (a link stands in its place)"}},
        {"no game database", &GameProgram::NoDatabase, -1, {"the game's database " + database + " is missing"}},
        {"an empty game database", &GameProgram::EmptyDatabase, -1, {"the game's database " + database + " is damaged"}},
        // The administrator reads any file: the game then runs as an account that may not.
        {"a lock file this account may not read", &GameProgram::UnreadableLock, administrator ? kPlayer : -1,
         {"the lock file " + lock.string() + " cannot be opened",
          administrator ? "it belongs to another account (nobody)" : "its rights do not let it be read",
          administrator ? "so it must be removed or its rights changed" : "so they must be changed"}},
    };
    const std::string pristine = ReadAll(general / "LxData.vdb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        std::ofstream(database, std::ios::binary | std::ios::trunc) << pristine;
        (this->*c.make)();
        const std::string before = ReadAll(database);
        if (c.account >= 0)
            Own(c.account);
        const int status = Wait(Start({}, c.account));
        if (c.account >= 0)
            Own(0);
        fs::permissions(lock, fs::perms::owner_all, fs::perm_options::add);
        ExpectSaysWhyAndEnds(status, ReadAll(log), c.words);
        EXPECT_EQ(ReadAll(database), before) << "the game database is left as it was";
    }
}

// A game folder whose data take the game past its opening to the sign-in, the first screen to
// open the picture file LxData.pxt.
class GameProgramPastTheOpening : public GameProgram {
public:
    GameProgramPastTheOpening() { modules = {"globals", "shell", "main", "opening", "signin", "database"}; }

    // The picture file's faults of the table below.
    void DamagedPictures()
    {
        std::mt19937 bytes(26);
        std::string noise(8192, '\0');
        for (char& c : noise)
            c = static_cast<char>(bytes());
        std::ofstream(Pictures(), std::ios::binary | std::ios::trunc) << noise;
    }
    void NoPictures() { fs::remove(Pictures()); }
    // Emptied: the file is there and holds no byte.
    void EmptiedPictures() { std::ofstream(Pictures(), std::ios::trunc); }
    // The sign-in's voices under a plain file that took their folder's place.
    void VoicesUnderAFile()
    {
        fs::rename(Voices().parent_path(), fs::path(work.Path()) / "SignIn.away");
        std::ofstream(Voices().parent_path()) << "not a folder";
    }
    // No rights at all; nobody's for the administrator's run (the game then runs as another
    // account), else this account's own.
    void UnreadablePictures()
    {
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(Pictures().c_str(), kNobody, kNobody), 0);
        }
        fs::permissions(Pictures(), fs::perms::none);
    }

protected:
    fs::path Pictures() const { return game / "Data" / "General" / "LxData.pxt"; }
    fs::path Voices() const { return game / "Data" / "SignIn" / "SignInVOF.pxt"; }
};

// A fault of a data file the game meets once it runs ends the game with a failure, said as the
// start-up says the game database's: the file as this system shows it, what is wrong with it
// and what to do. The error's own text follows in the log, and the file is left as it was.
TEST_F(GameProgramPastTheOpening, ADataFilesFaultEndsTheGameWithAFailureSaidInWords)
{
    const std::string pictures = Pictures().string();
    const bool administrator = ::getuid() == 0;
    const struct {
        const char* what;
        void (GameProgramPastTheOpening::*make)();
        int account;
        std::vector<std::string> words;
    } cases[] = {
        {"a damaged picture file", &GameProgramPastTheOpening::DamagedPictures, -1,
         {"the game's data file " + pictures + " is damaged, so the game must be installed again"}},
        {"no picture file", &GameProgramPastTheOpening::NoPictures, -1,
         {"the game's data file " + pictures + " is missing, so the game must be installed again"}},
        // A file of no bytes lost what it held: it is never taken for a new one.
        {"an emptied picture file", &GameProgramPastTheOpening::EmptiedPictures, -1,
         {"the game's data file " + pictures + " is damaged, so the game must be installed again"}},
        {"a data file under a plain file", &GameProgramPastTheOpening::VoicesUnderAFile, -1,
         {"the game's data file " + Voices().string() + " is missing, so the game must be installed again"}},
        // The administrator reads any file: the game then runs as an account that may not.
        {"a picture file this account may not read", &GameProgramPastTheOpening::UnreadablePictures,
         administrator ? kPlayer : -1,
         {"the game's data file " + pictures + " cannot be opened: " +
          (administrator ? "it belongs to another account (nobody) that does not let this account read and change it, "
                           "so its rights must be changed"
                         : "its rights do not let this account read and change it, so they must be changed")}},
    };
    const std::string pristine = ReadAll(pictures);
    ASSERT_FALSE(pristine.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        fs::remove(pictures);
        std::ofstream(pictures, std::ios::binary) << pristine;
        if (c.account >= 0)
            Own(c.account);
        (this->*c.make)();
        const bool there = fs::exists(pictures);
        const std::string before = ReadAll(pictures);
        const int status = Wait(Start({}, c.account));
        if (c.account >= 0)
            Own(0);
        const std::string said = ReadAll(log);
        ExpectSaysWhyAndEnds(status, said, c.words, "The game had to stop: ", "Once that is done, start the game again.");
        EXPECT_NE(said.find("Enable to open PXT Database "), std::string::npos) << said;
        // The picture file is left as the fault left it: nothing is made anew in its place.
        EXPECT_EQ(fs::exists(pictures), there);
        EXPECT_EQ(ReadAll(pictures), before);
        if (fs::is_regular_file(Voices().parent_path())) {
            fs::remove(Voices().parent_path());
            fs::rename(fs::path(work.Path()) / "SignIn.away", Voices().parent_path());
        }
    }
}

// On a full disk (the game's data folder a small file system that is full to its last byte),
// the game says that the disk is full and ends with a failure. Where the system gives the test
// no mount namespace, the words come from the start-up's wording of the database's full disk.
TEST_F(GameProgram, OnAFullDiskTheGameSaysSoAndEndsWithAFailure)
{
    const std::string full = CMainApplicationStarter::DescribeDatabaseError(
        PexaError(kPexaErrNull, 13, __FILE__, __LINE__, "VDK Database error 13: database or disk is full"),
        (game / "Data" / "General" / "LxData.vdb").string());
    EXPECT_EQ(full, "the disk is full, so some room must be made on it");
    if (!OwnMountNamespace())
        GTEST_SKIP() << "this system gives a test no mount namespace of its own";
    const fs::path general = game / "Data" / "General";
    const fs::path aside = fs::path(work.Path()) / "General";
    fs::rename(general, aside);
    fs::create_directory(general);
    ASSERT_EQ(::mount("tmpfs", general.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    mounted.push_back(general.string());
    fs::copy(aside, general, fs::copy_options::recursive);
    FillDisk(general / "filler");
    const int status = Wait(Start());
    ExpectSaysWhyAndEnds(status, ReadAll(log), {"the disk is full"});
}

// The second copy's "The game is already open." on a real X server: a request to end (a logout
// asks so) closes the box as its Cancel does, and the game ends promptly as after that answer,
// having not started.
TEST_F(GameProgram, ARequestToEndClosesTheSecondGamesMessageBox)
{
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "no X server to show a window on";
    // The first game holds the lock (and names itself in the file).
    std::ofstream(lock) << CTrn2RunLock::NameLine(CTrn2RunLock::Program::kGame);
    const int first = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);

    for (int request : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(request));
        // A real X server of the test's own; it names its display on a pipe.
        int named[2];
        ASSERT_EQ(::pipe(named), 0);
        const pid_t server = ::fork();
        if (server == 0) {
            ::close(named[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string fd = std::to_string(named[1]);
            // Never reset: a server left by its last client (a look at its windows) closes the
            // connections that come while it starts again, the box's among them.
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                    "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(named[1]);
        std::string number;
        char ch;
        while (::read(named[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        ::close(named[0]);
        ASSERT_FALSE(number.empty());
        const std::string display = ":" + number;

        const pid_t second = Start(display);
        // The box comes once the game has met the lock, however long a loaded machine takes; the
        // deadline only keeps a game that never shows it from holding the test.
        bool shown = false, ended = false;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!shown && !ended && std::chrono::steady_clock::now() < deadline) {
            shown = Output("/usr/bin/xwininfo -root -tree -display " + display + " 2>/dev/null").find("\"Alert\"") !=
                    std::string::npos;
            ended = !shown && ::waitpid(second, &status, WNOHANG) == second;
            if (!shown && !ended)
                ::usleep(100 * 1000);
        }
        ::kill(second, request);
        // Promptly: the box waits for no answer any more. The bound only keeps a box that stays
        // from holding the test.
        const int exit = ended ? (WIFEXITED(status) ? WEXITSTATUS(status) : -1) : Wait(second, 30);
        const bool gone =
            Output("/usr/bin/xwininfo -root -tree -display " + display + " 2>/dev/null").find("\"Alert\"") == std::string::npos;
        ::kill(server, SIGTERM);
        ::waitpid(server, &status, 0);
        const std::string said = ReadAll(log);

        EXPECT_TRUE(shown) << "a window called Alert on the display\n" << said;
        EXPECT_EQ(exit, 1) << "ends as after the box's Cancel: the game did not start\n" << said;
        EXPECT_TRUE(gone) << "the box is closed";
        EXPECT_NE(said.find("[Alert] The game is already open. (closed: the program was asked to end)"), std::string::npos)
            << said;
    }
    ::close(first);
}
