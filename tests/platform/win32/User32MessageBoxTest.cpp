// The message box's text layout: a text longer than the screen is wide is broken between words
// into lines that fit, the text's own lines stay, and nothing of the text is lost. On a display
// of the test's own, the system's requests to end and the boxes they close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

extern char** environ;

// D-Bus keeps an allocation of SDL's video start on a display for the life of the process; not
// the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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

// An X server of the test's own (Xvfb), made this process's display: SDL shows its boxes there.
class OwnDisplay {
public:
    OwnDisplay() { posix_spawn_file_actions_init(&files_); }
    static bool Available() {
        return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xwininfo");
    }
    // False when the server did not say its display.
    bool Start() {
        int named[2];
        if (pipe(named) != 0) return false;
        server_ = fork();
        if (server_ == 0) {
            close(named[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(named[1]);
            // Never reset: a server left by its last client closes the connections that come
            // while it starts again, and a box shown just after a look at the windows would fail.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(named[1]);
        std::string number;
        char c;
        while (read(named[0], &c, 1) == 1 && c != '\n') number += c;
        close(named[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        posix_spawn_file_actions_addopen(&files_, 1, windows_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files_, 2, "/dev/null", O_WRONLY, 0);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display_.c_str(), 1);
        return true;
    }
    ~OwnDisplay() {
        posix_spawn_file_actions_destroy(&files_);
        User32Test::Reset();
        std::filesystem::remove(windows_);
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
    }
    // Whether a box "Alert" is on the display. The windows are read through a file: the box's
    // process is forked from this one, and would hold a pipe's end open for as long as it shows.
    // The test's thread that asks this while the box's process is forked allocates nothing: the
    // box's process would find the allocator's lock held for ever. Not through the shell either:
    // system() sets SIGINT aside while it waits, and puts it back over the handler that the
    // first box sets meanwhile.
    bool Shown() const {
        pid_t pid = -1;
        char* argv[] = {const_cast<char*>("xwininfo"), const_cast<char*>("-root"), const_cast<char*>("-tree"),
                        const_cast<char*>("-display"), const_cast<char*>(display_.c_str()), nullptr};
        if (posix_spawn(&pid, "/usr/bin/xwininfo", &files_, nullptr, argv, environ) != 0) return false;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
        const int fd = open(windows_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        size_t size = 0;
        for (ssize_t n; size < out_.size() && (n = read(fd, out_.data() + size, out_.size() - size)) > 0;)
            size += static_cast<size_t>(n);
        close(fd);
        static constexpr char kCaption[] = "\"Alert\"";
        return memmem(out_.data(), size, kCaption, sizeof kCaption - 1) != nullptr;
    }
    // Ends the processes this one forked but the server: a box's, which the test itself closes
    // where nothing else does.
    void EndBoxProcesses() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "stat");
            const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t end = stat.rfind(')');
            if (end == std::string::npos) continue;
            std::istringstream fields(stat.substr(end + 1));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (parent == getpid() && pid != server_) kill(pid, SIGKILL);
        }
    }

private:
    pid_t server_ = -1;
    std::string display_;
    posix_spawn_file_actions_t files_;
    mutable std::vector<char> out_ = std::vector<char>(size_t(1) << 16);
    const std::string windows_ =
        (std::filesystem::temp_directory_path() / ("trn2-boxes-" + std::to_string(getpid()))).string();
};

// A box shown on a real X server by a program with no window of its own (as the installer's)
// is closed by the system's request to end: it answers as closing it does, Cancel where it has
// one, and the program goes on from that answer. A request that came just before the box (the
// program had no queue to take it in) closes the box as soon as it is shown.
TEST(User32MessageBox, ARequestToEndClosesAShownBoxAsClosingItDoes) {
    if (!OwnDisplay::Available()) GTEST_SKIP() << "no X server to show a window on";
    OwnDisplay display;
    ASSERT_TRUE(display.Start());

    const struct {
        UINT type;
        int request;
        int answer;
        bool before = false;  // the request comes just before the box is shown, else while it shows
    } cases[] = {
        // The first box starts the watch of requests: one that came before it would end the program.
        {MB_OKCANCEL | MB_ICONERROR, SIGTERM, IDCANCEL},
        {MB_OK, SIGINT, IDOK},
        {MB_YESNO, SIGTERM, IDNO},
        {MB_ABORTRETRYIGNORE, SIGHUP, IDABORT},
        {MB_OKCANCEL, SIGTERM, IDCANCEL, true},
        {MB_YESNO, SIGINT, IDNO, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + strsignal(k.request) + (k.before ? " before the box" : ""));
        User32Test::Reset();  // the request of the case before is taken
        if (k.before) raise(k.request);
        std::atomic<bool> answered{false};
        bool seen = false;
        // Asks the program to end once the box is on the display (or, for a box that never
        // comes, after a deadline that keeps the test from waiting for ever). A box that the
        // request before it does not close is ended by the test: it then answers as no closing does.
        std::atomic<bool> running{false};
        std::thread system([&] {
            running = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!answered && !(seen = display.Shown()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!k.before) {
                kill(getpid(), k.request);
                return;
            }
            for (int i = 0; i < 50 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!answered) display.EndBoxProcesses();
        });
        // The thread's own start (its allocations) is over before the box's process is forked.
        while (!running) std::this_thread::yield();
        const int answer = MessageBoxA(nullptr, "The game is already open.", "Alert", k.type);
        answered = true;
        system.join();
        if (!k.before) {
            EXPECT_TRUE(seen) << "the box was on the display";
        }
        EXPECT_EQ(answer, k.answer);
        for (int i = 0; i < 50 && display.Shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(display.Shown()) << "the box is closed";
    }
}

LRESULT CALLBACK_Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A program with a window of its own (as the game) takes a request to end in through its queue,
// as its window's close. A box it shows after that is not closed by that request: it stays until
// it is answered, or until the next request closes it.
TEST(User32MessageBox, ABoxShownAfterARequestWasTakenInIsClosedOnlyByTheNextOne) {
    if (!OwnDisplay::Available()) GTEST_SKIP() << "no X server to show a window on";
    OwnDisplay display;
    ASSERT_TRUE(display.Start());
    User32Test::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = CALLBACK_Plain;
    wc.lpszClassName = "Box Owner";
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND window = CreateWindowExA(0, "Box Owner", "TRN2", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    raise(SIGTERM);
    MSG m{};
    bool closing = false;
    for (int i = 0; i < 100 && !closing && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
        closing = m.message == WM_CLOSE && m.hwnd == window;
    ASSERT_TRUE(closing) << "the request is taken in as the window's close";

    std::atomic<bool> answered{false};
    bool seen = false, stayed = false;
    // Once the box is on the display, and a while after that, the next request (or the request
    // after a deadline that keeps the test from waiting for ever for a box that never comes).
    std::atomic<bool> running{false};
    std::thread system([&] {
        running = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!answered && !(seen = display.Shown()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (answered) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stayed = seen && !answered && display.Shown();
        kill(getpid(), SIGTERM);
    });
    while (!running) std::this_thread::yield();
    const int answer = MessageBoxA(window, "Do you want to stop playing?", "Alert", MB_OKCANCEL);
    answered = true;
    system.join();
    EXPECT_TRUE(seen) << "the box was on the display";
    EXPECT_TRUE(stayed) << "the request taken in before it does not close it";
    EXPECT_EQ(answer, IDCANCEL) << "the next request closes it";
    for (int i = 0; i < 50 && display.Shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(display.Shown()) << "the box is closed";
}

}  // namespace
