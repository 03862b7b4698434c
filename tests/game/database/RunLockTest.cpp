// The run lock between the game and the installer: who holds it, as its file says, and a lock
// that cannot be taken told apart from one that is held.
#include "tests/game/database/GameDbFixture.h"

#include "game/database/CTrn2RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Program = CTrn2RunLock::Program;
using Result = CTrn2RunLock::Result;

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
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "LxData.lck cannot be opened (Is a directory)"},
        {"a link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); }, "LxData.lck cannot be opened"},
    };
    for (const auto& c : cases) {
        fs::remove_all(lock);
        c.make(lock);
        CTrn2RunLock runLock(Program::kInstaller);
        EXPECT_EQ(runLock.TryTake(), Result::kFailed) << c.what;
        EXPECT_NE(runLock.Problem().find(c.problem), std::string::npos) << c.what << ": " << runLock.Problem();
        EXPECT_FALSE(runLock.IsHeld()) << c.what;
    }
}

}  // namespace
