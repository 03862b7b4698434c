// The installer program meets the game's run lock whoever owns the lock file: a lock file that an
// administrator's run of the installer left (the administrator's, naming the installer), locked
// by the game of the player's account, which may only read it.
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "game/database/CTrn2RunLock.h"
#include "installer/CBundlewright.h"
#include "tests/installer/InstallerGame.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using InstallerGame::ReadAll;
using Program = CTrn2RunLock::Program;

constexpr int kPlayer = 65534;

class InstallerLock : public InstallerGame::Test {
protected:
    void SetUp() override
    {
        LxVDKDatabase::StartKit();
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        MakeGame();
    }
    void TearDown() override
    {
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        InstallerGame::Test::TearDown();
        LxVDKDatabase::StopKit();
    }
};

}  // namespace

TEST_F(InstallerLock, WhileTheGameRunsOnAnotherAccountsLockFileTheInstallerSaysTheGameIsOpen)
{
    if (getuid() != 0)
        GTEST_SKIP() << "another account's file needs a test run as the administrator";
    // The administrator's run, with nothing to add, leaves its lock file.
    EXPECT_NE(Run().find("There are no new dresses to add right now."), std::string::npos);
    const fs::path lock = game / "Data" / "General" / "LxData.lck";
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 0u);
    ASSERT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(ReadAll(lock), CTrn2RunLock::NameLine(Program::kInstaller));

    // The game folder and the package are the player's; the lock file stays the administrator's.
    DropPackage();
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (entry.path() != lock) {
            ASSERT_EQ(lchown(entry.path().c_str(), kPlayer, kPlayer), 0);
        }
    }
    ASSERT_EQ(chown(game.c_str(), kPlayer, kPlayer), 0);
    for (fs::path up = game; up != up.parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    const std::string pictures = ReadAll(game / "Data" / "General" / "LxData.pxt");

    // The player's game runs.
    LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
    CTrn2RunLock gameRuns(Program::kGame);
    setfsgid(kPlayer);
    setfsuid(kPlayer);
    const CTrn2RunLock::Result taken = gameRuns.TryTake();
    setfsuid(0);
    setfsgid(0);
    ASSERT_EQ(taken, CTrn2RunLock::Result::kTaken);
    ASSERT_EQ(ReadAll(lock), CTrn2RunLock::NameLine(Program::kInstaller)) << "the game cannot write its name into the file";

    // The installer of either account finds the game, not another installer, and changes nothing.
    for (int account : {kPlayer, 0}) {
        const std::string said = Run(CBundlewright::kRefused, account);
        EXPECT_NE(said.find("The game is open."), std::string::npos) << "account " << account << ": " << said;
        EXPECT_EQ(said.find("The installer is running already"), std::string::npos) << said;
    }
    EXPECT_EQ(ReadAll(game / "Data" / "General" / "LxData.pxt"), pictures);
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));

    // Once the game has ended, the player's run installs the package.
    gameRuns.Release();
    const std::string said = Run(0, kPlayer);
    EXPECT_NE(said.find("Dresses added: 2"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
}

// A lock that cannot be taken is named in the installer's message as this system shows it: the
// game folder's real path, with this system's separators; a folder or a link (to a file of the
// game's folder) in its place is said to stand there, and nothing is added.
TEST_F(InstallerLock, TheLockFileIsNamedByItsRealPath)
{
    DropPackage();
    const fs::path lock = game / "Data" / "General" / "LxData.lck";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* standing;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(lock); }, "a folder stands in its place"},
        {"a link", [&] { fs::create_symlink("LxData.vdb", lock); }, "a link stands in its place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        c.make();
        const std::string said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_NE(said.find("nothing was changed: the lock file " + lock.string() + " is not a file (" + c.standing + ")"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fs::exists(dresses / "assets.txt")) << said;
    }
}
