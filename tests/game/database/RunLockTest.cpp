// The run lock between the game and the installer: who holds it, whoever owns its file, and a
// lock that cannot be taken told apart from one that is held, with the reason.
#include "tests/game/database/GameDbFixture.h"

#include "game/database/CTrn2RunLock.h"
#include "tests/support/MountNamespace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Program = CTrn2RunLock::Program;
using Result = CTrn2RunLock::Result;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RunLock : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        lock = fs::path(folder.Path()) / "data" / "general" / "LxData.lck";
    }
    void TearDown() override
    {
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        GameDbTest::TearDown();
    }
    fs::path lock;
};

TEST_F(RunLock, TheHolderIsNamedAndALockThatCannotBeTakenSaysWhy)
{
    for (Program holder : {Program::kGame, Program::kInstaller}) {
        CTrn2RunLock held(holder);
        ASSERT_EQ(held.TryTake(), Result::kTaken);
        CTrn2RunLock other(Program::kGame);
        EXPECT_EQ(other.TryTake(), Result::kHeld);
        EXPECT_EQ(other.Holder(), holder);
        EXPECT_FALSE(other.IsHeld());
    }
    // A line that names no program.
    std::ofstream(lock, std::ios::trunc) << "someone\n";
    {
        const int fd = ::open(lock.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        CTrn2RunLock other(Program::kInstaller);
        EXPECT_EQ(other.TryTake(), Result::kHeld);
        EXPECT_EQ(other.Holder(), Program::kUnknown);
        ::close(fd);
    }

    const struct {
        const char* what;
        void (*make)(const fs::path&);
        const char* problem;
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "LxData.lck is not a file (a folder stands in its place)"},
        {"a link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); },
         "LxData.lck is not a file (a link stands in its place)"},
        // A link to a file of the game's folder is not followed either.
        {"a link to a file beside it",
         [](const fs::path& p) {
             std::ofstream(p.parent_path() / "beside") << "";
             fs::create_symlink("beside", p);
         },
         "LxData.lck is not a file (a link stands in its place)"},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "LxData.lck is not a file (a named pipe stands in its place)"},
        {"a socket",
         [](const fs::path& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             ASSERT_LT(p.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, p.c_str());
             ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         },
         "LxData.lck is not a file (a socket stands in its place)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(lock);
        c.make(lock);
        CTrn2RunLock runLock(Program::kInstaller);
        EXPECT_EQ(runLock.TryTake(), Result::kFailed) << c.what;
        EXPECT_NE(runLock.Problem().find(c.problem), std::string::npos) << c.what << ": " << runLock.Problem();
        // The file is named as this system shows it: its real path, with the folders' own spelling.
        EXPECT_EQ(runLock.Problem().rfind("the lock file " + lock.string() + " ", 0), 0u) << runLock.Problem();
        EXPECT_FALSE(runLock.IsHeld()) << c.what;
    }
}

// A lock file that cannot be reached says why: its drive is not there, or a link on its way
// leads out of the game's folder.
TEST_F(RunLock, ALockFileThatCannotBeReachedSaysWhy)
{
    LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("Q:\\"));
    {
        CTrn2RunLock runLock(Program::kGame);
        EXPECT_EQ(runLock.TryTake(), Result::kFailed);
        EXPECT_EQ(runLock.Problem(), "the lock file Q:\\Data\\General\\LxData.lck cannot be reached (the drive Q: is not there)");
    }
    LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
    TempFolder elsewhere;
    const fs::path general = lock.parent_path();
    fs::rename(general, general.string() + ".away");
    fs::create_directory_symlink(elsewhere.Path(), general);
    CTrn2RunLock runLock(Program::kGame);
    EXPECT_EQ(runLock.TryTake(), Result::kFailed);
    EXPECT_EQ(runLock.Problem(),
              "the lock file " + lock.string() + " cannot be reached (a link on its way leads out of the game's folder)");
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

// A lock file that cannot be made for want of room says that the disk is full: the lock's
// folder a small file system full to its last byte and its last file, so that the making of the
// file itself fails.
TEST_F(RunLock, ALockFileThatCannotBeMadeOnAFullDiskSaysSo)
{
    if (!MountNamespace::OwnMountNamespace())
        GTEST_SKIP() << "this system gives a test no mount namespace of its own";
    const fs::path general = lock.parent_path();
    ASSERT_EQ(::mount("tmpfs", general.c_str(), "tmpfs", 0, "size=64k,nr_inodes=16"), 0) << std::strerror(errno);
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{general};
    MountNamespace::FillDisk(general / "filler");
    for (int n = 0;; ++n) {
        const int fd = ::open((general / ("filler" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
            break;
        }
        ::close(fd);
    }
    CTrn2RunLock runLock(Program::kGame);
    EXPECT_EQ(runLock.TryTake(), Result::kFailed);
    EXPECT_EQ(runLock.Problem(), "the lock file " + lock.string() + " cannot be made (the disk is full)");
    EXPECT_FALSE(runLock.IsHeld());
    EXPECT_FALSE(fs::exists(lock));
}

// A lock file that this account may not even read says whose it is and what must be done:
// another account's (nobody's, mode 600, seen from a third account where the test runs as the
// administrator), or this account's own without rights.
TEST_F(RunLock, ALockFileThisAccountMayNotReadSaysWhoseItIsAndWhatToDo)
{
    std::ofstream(lock) << CTrn2RunLock::NameLine(Program::kInstaller);
    const bool administrator = ::getuid() == 0;
    if (administrator) {
        ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        setfsgid(65533);
        setfsuid(65533);
    } else {
        fs::permissions(lock, fs::perms::none);
    }
    CTrn2RunLock runLock(Program::kGame);
    const Result result = runLock.TryTake();
    setfsuid(0);
    setfsgid(0);
    fs::permissions(lock, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result, Result::kFailed);
    EXPECT_EQ(runLock.Problem(), "the lock file " + lock.string() + " cannot be opened: " +
                                     (administrator ? "it belongs to another account (" + CTrn2RunLock::AccountName(65534) +
                                                          ") that does not let this one read it, so it must be removed "
                                                          "or its rights changed"
                                                    : std::string("its rights do not let it be read, so they must be changed")));
}

// Another account's lock file (an administrator's run left it, naming that run's program), which
// the holder may only read: the lock still tells who holds it, to either program of either
// account. Another account's named pipe in the lock's place is refused at once.
TEST_F(RunLock, AnotherAccountsLockFileStillTellsWhoHoldsIt)
{
    if (getuid() != 0)
        GTEST_SKIP() << "another account's file needs a test run as the administrator";
    constexpr uid_t kPlayer = 65534;
    // Runs f with the file rights of the account (the administrator's for 0).
    auto as = [](uid_t account, auto&& f) {
        setfsgid(gid_t(account));
        setfsuid(account);
        const bool switched = uid_t(setfsuid(uid_t(-1))) == account;
        EXPECT_TRUE(switched) << "the file rights of account " << account;
        if (switched)
            f();
        setfsuid(0);
        setfsgid(0);
    };
    fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (Program holder : {Program::kGame, Program::kInstaller}) {
        const Program other = holder == Program::kGame ? Program::kInstaller : Program::kGame;
        fs::remove(lock);
        std::ofstream(lock) << CTrn2RunLock::NameLine(other);
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        CTrn2RunLock held(holder);
        as(kPlayer, [&] { ASSERT_EQ(held.TryTake(), Result::kTaken); });
        ASSERT_EQ(ReadAll(lock), CTrn2RunLock::NameLine(other)) << "the holder cannot write its name";
        for (uid_t account : {kPlayer, uid_t(0)})
            for (Program prober : {Program::kGame, Program::kInstaller})
                as(account, [&] {
                    CTrn2RunLock probe(prober);
                    EXPECT_EQ(probe.TryTake(), Result::kHeld);
                    EXPECT_EQ(probe.Holder(), holder) << "account " << account;
                });
        held.Release();
        as(kPlayer, [&] {
            CTrn2RunLock next(other);
            EXPECT_EQ(next.TryTake(), Result::kTaken) << "the lock is free once its holder lets go";
        });
    }

    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
    as(kPlayer, [&] {
        CTrn2RunLock runLock(Program::kGame);
        EXPECT_EQ(runLock.TryTake(), Result::kFailed);
        EXPECT_NE(runLock.Problem().find("is not a file (a named pipe stands in its place)"), std::string::npos)
            << runLock.Problem();
    });
}

}  // namespace
