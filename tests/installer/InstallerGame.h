// A game folder for the installer program's tests: the program copied into a game made by the
// sample data builder, a dresses folder for the package, the folder as drive G:, and the program
// run as a parent would run it, as its own process with no command line.
#pragma once

#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/VdbRows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace InstallerGame {

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Test : public ::testing::Test {
protected:
    static constexpr const char* kGameDatabase = "G:\\Data\\General\\LxData.vdb";

    // Once folder holds the game's data: the installer copied in, the dresses folder made and
    // the folder the program's drive G:.
    void MakeGame()
    {
        game = std::filesystem::path(folder.Path());
        std::filesystem::copy_file(TRN2_INSTALLER_PATH, game / "BundlewrightDebug");
        std::filesystem::permissions(game / "BundlewrightDebug", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        dresses = game / "Data" / "General" / "Dresses";
        std::filesystem::create_directories(dresses);
        Kernel32AddFolderRoot(folder.Path());
        Kernel32Test::SetDriveRoot('G', folder.Path());
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // Copies the sample dress package into the dresses folder.
    void DropPackage()
    {
        for (const auto& entry : std::filesystem::directory_iterator(game / "DressPackage"))
            std::filesystem::copy_file(entry.path(), dresses / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Runs the installer from another folder, as a shortcut would, and checks its exit status;
    // returns what it wrote to standard error (where the headless message box goes). With a
    // user id, the installer runs as that user.
    std::string Run(int status = 0, int uid = -1)
    {
        const std::filesystem::path log = game / "installer.log";
        const std::string program = (game / "BundlewrightDebug").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir("/") != 0)
                ::_exit(126);
            if (uid >= 0 && (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
                ::_exit(126);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        int result = 0;
        waitpid(pid, &result, 0);
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == status)
            << "exit status " << (WIFEXITED(result) ? WEXITSTATUS(result) : -1) << "\n" << ReadAll(log);
        return ReadAll(log);
    }

    // The rows the query finds in the game database, each its columns' values joined by '|'.
    static std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns)
    {
        return VdbRows::Dump(kGameDatabase, sql, columns);
    }

    TempFolder folder;
    std::filesystem::path game;
    std::filesystem::path dresses;
};

}  // namespace InstallerGame
