// The message box's text layout: a text longer than the screen is wide is broken between words
// into lines that fit, the text's own lines stay, and nothing of the text is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/User32.h"
#include "platform/win32/User32MessageBox.h"
#include "platform/win32/User32_test.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    if (!text.empty() && text.back() == '\n') lines.push_back("");
    return lines;
}

// The words of a text in order, whatever the spaces and line breaks between them.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

size_t Characters(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const std::string kSoundError =
    "The game cannot play sounds. Please check that the speakers are plugged in and that no other program is "
    "using the sound card, then start the game again.";

TEST(User32MessageBox, ALongTextIsBrokenBetweenWordsIntoLinesThatFitTheScreen) {
    struct Case {
        const char* what;
        std::string text;
        int screenWidth;
        size_t lines;  // at least
    } cases[] = {
        {"the sound alert at 1024", kSoundError, 1024, 3},
        {"the sound alert at 640", kSoundError, 640, 4},
        {"a line of its own breaks are kept", "First line\nSecond line\n\n" + kSoundError, 1024, 6},
        {"accented words", "Le jeu ne peut pas jouer de sons : vérifiez que les haut-parleurs sont branchés et "
                           "qu’aucun autre programme n’utilise la carte son, puis relancez le jeu.", 640, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns = trn2user::MessageBoxColumns(c.screenWidth);
        // Eight pixels a character is wider than the box's font: the lines fit the screen.
        EXPECT_LE(columns * 8, c.screenWidth) << "columns " << columns;
        const std::string shown = trn2user::WrapMessageText(c.text, columns);
        const std::vector<std::string> lines = Lines(shown);
        EXPECT_GE(lines.size(), c.lines) << shown;
        for (const std::string& line : lines) {
            EXPECT_LE(Characters(line), static_cast<size_t>(columns)) << line;
            EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << "'" << line << "'";
        }
        EXPECT_EQ(Words(shown), Words(c.text)) << "every word, in order, and none cut";
    }
    // The text's own lines, empty ones too, start lines of their own.
    const std::vector<std::string> own = Lines(trn2user::WrapMessageText("First line\nSecond line\n\nLast", 20));
    EXPECT_EQ(own, (std::vector<std::string>{"First line", "Second line", "", "Last"}));
}

TEST(User32MessageBox, AShortTextIsLeftAsItIsAndAWordLongerThanALineIsCut) {
    EXPECT_EQ(trn2user::WrapMessageText("The game cannot start.", 40), "The game cannot start.");
    EXPECT_EQ(trn2user::WrapMessageText("", 40), "");
    EXPECT_EQ(trn2user::WrapMessageText("see C:\\Games\\Data\\General\\LxData.vdb now", 12),
              "see\nC:\\Games\\Dat\na\\General\\Lx\nData.vdb now");
    // A cut falls between characters, never inside one.
    EXPECT_EQ(trn2user::WrapMessageText("ééééé", 2), "éé\néé\né");
}

// A box shown on a real X server by a program with no window of its own (as the installer's)
// is closed by the system's request to end: it answers as closing it does, Cancel where it has
// one, and the program goes on from that answer.
TEST(User32MessageBox, ARequestToEndClosesAShownBoxAsClosingItDoes) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "no X server to show a window on";
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t server = fork();
    if (server == 0) {
        close(named[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const std::string fd = std::to_string(named[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(named[1]);
    std::string number;
    char c;
    while (read(named[0], &c, 1) == 1 && c != '\n') number += c;
    close(named[0]);
    ASSERT_FALSE(number.empty());
    const std::string display = ":" + number;
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    // The windows on the display, read through a file: the box's process is forked from this
    // one, and would hold a pipe's end open for as long as the box shows.
    const std::string windows =
        (std::filesystem::temp_directory_path() / ("trn2-boxes-" + std::to_string(getpid()))).string();
    auto shown = [&] {
        const std::string command = "/usr/bin/xwininfo -root -tree -display " + display + " > " + windows + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) return false;
        std::ifstream in(windows);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return out.find("\"Alert\"") != std::string::npos;
    };

    const struct {
        UINT type;
        int request;
        int answer;
    } cases[] = {
        {MB_OKCANCEL | MB_ICONERROR, SIGTERM, IDCANCEL},
        {MB_OK, SIGINT, IDOK},
        {MB_YESNO, SIGTERM, IDNO},
        {MB_ABORTRETRYIGNORE, SIGHUP, IDABORT},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + strsignal(k.request));
        User32Test::Reset();  // the request of the case before is taken
        bool seen = false;
        // Asks the program to end once the box is on the display (or, for a box that never
        // comes, after a deadline that keeps the test from waiting for ever).
        std::thread system([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!(seen = shown()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), k.request);
        });
        const int answer = MessageBoxA(nullptr, "The game is already open.", "Alert", k.type);
        system.join();
        EXPECT_TRUE(seen) << "the box was on the display";
        EXPECT_EQ(answer, k.answer);
        for (int i = 0; i < 50 && shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(shown()) << "the box is closed";
    }
    User32Test::Reset();
    std::filesystem::remove(windows);
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
}

}  // namespace
