// The game program where no screen can show it: with DISPLAY naming no X server and no video
// driver asked for, it says so on its error output and ends with status 1 instead of running
// on SDL's off-screen driver, where nobody would ever see it or could end it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A display number no X server of this machine answers on.
std::string DisplayWithNoServer()
{
    for (int n = 977;; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
}

}  // namespace

TEST(GameProgramScreen, WithNoDisplayItSaysSoAndEnds)
{
    // The build's game folder sits beside the test programs' folder; the game runs on a copy.
    const fs::path built = fs::canonical("/proc/self/exe").parent_path().parent_path() / "game";
    ASSERT_TRUE(fs::exists(built / "TRN2")) << built;
    const fs::path work = fs::temp_directory_path() / ("trn2-screen-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "home");
    fs::copy(built, work / "game", fs::copy_options::recursive);
    const fs::path log = work / "game.log";
    const std::string display = DisplayWithNoServer();
    // D-Bus keeps an allocation of SDL's video start for the life of the process; not the game's.
    const fs::path suppressions = work / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", (work / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir((work / "game").c_str()) != 0)
            _exit(126);
        execl("./TRN2", "TRN2", static_cast<char*>(nullptr));
        _exit(127);
    }
    // It ends by itself; the deadline only keeps a game that runs on from holding the test.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            usleep(100 * 1000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const std::string out = ReadAll(log);
    fs::remove_all(work);
    ASSERT_TRUE(ended) << "the game ran on with no window on " << display << ":\n" << out;
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("TRN2: the game cannot open its window: no display could be opened (DISPLAY is " + display + ")"),
              std::string::npos)
        << out;
}
