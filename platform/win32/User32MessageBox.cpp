// The message box: SDL's box on a display, also for a program that opened no window of its own
// (SDL shows it without its video being started); headless, a line on standard error and the
// answer the test interface set. A request to end the program closes a shown box as its Cancel
// (or its close) does, and the line on standard error says so.
#include "platform/win32/User32MessageBox.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Characters(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !Continues(c); }));
}

// The bytes of the first n characters of s.
size_t Prefix(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i) {
        if (!Continues(s[i]) && seen++ == n) break;
    }
    return i;
}

// One line of the text (no line break in it) broken into lines of at most `columns` characters.
std::vector<std::string> WrapLine(const std::string& line, size_t columns) {
    if (Characters(line) <= columns) return {line};
    std::vector<std::string> lines;
    std::string current;
    size_t currentChars = 0;
    auto flush = [&] {
        if (!current.empty()) lines.push_back(current);
        current.clear();
        currentChars = 0;
    };
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        std::string word = line.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        size_t chars = Characters(word);
        while (chars > columns) {
            flush();
            const size_t cut = Prefix(word, columns);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
            chars -= columns;
        }
        if (chars == 0) continue;
        if (current.empty()) {
            current = word;
            currentChars = chars;
        } else if (currentChars + 1 + chars <= columns) {
            current += ' ' + word;
            currentChars += 1 + chars;
        } else {
            flush();
            current = word;
            currentChars = chars;
        }
    }
    flush();
    if (lines.empty()) lines.push_back(std::string());
    return lines;
}

struct BoxState {
    int answer = 0;
    std::vector<User32Test::MessageBoxCall> calls;
};

BoxState& B() {
    static BoxState b;
    return b;
}

struct Button {
    int id;
    const char* label;
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

int Ask(HWND owner, const std::string& text, const std::string& caption, UINT type, const std::vector<Button>& buttons) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL || (buttons.size() == 1)) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].label});
    }
    SDL_MessageBoxData box{};
    const UINT icon = type & 0xF0;
    box.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    Window* w = Find(owner);
    box.window = w != nullptr ? w->sdl : nullptr;
    // A box shown before the game's video has started does not start it to measure the screen.
    int32_t screenWidth = 1024, screenHeight = 768;
    if (SDL_WasInit(SDL_INIT_VIDEO)) DesktopSize(screenWidth, screenHeight);
    const std::string shown = WrapMessageText(text, MessageBoxColumns(screenWidth));
    box.title = caption.c_str();
    box.message = shown.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return 0;
    return pressed;
}

// Whether a program without a window of its own can show a box: a display is named and no
// headless video driver is asked for.
bool DisplayWithoutVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return false;
    for (const char* driver : {static_cast<const char*>(SDL_getenv("SDL_VIDEODRIVER")), SDL_GetHint(SDL_HINT_VIDEODRIVER)})
        if (driver != nullptr && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0))
            return false;
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int ClosingAnswer(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

void ResetMessageBoxes() { B() = BoxState{}; }

int MessageBoxColumns(int32_t screenWidth) { return std::clamp(screenWidth / 2 / 8, 20, 80); }

std::string WrapMessageText(const std::string& text, int columns) {
    const size_t width = static_cast<size_t>(std::max(columns, 1));
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::vector<std::string> lines =
            WrapLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), width);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out += '\n';
            out += lines[i];
        }
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace trn2user

using namespace trn2user;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string t = text != nullptr ? text : "";
    const std::string c = caption != nullptr ? caption : "Error";
    const std::vector<Button> buttons = ButtonsOf(type);
    int answer = 0;
    bool ended = false;
    if (!Headless() || DisplayWithoutVideo()) {
        // The box's loop reads no queue: a request to end closes the box itself.
        BoxEndWatch watch;
        answer = Ask(owner, t, c, type, buttons);
        ended = answer <= 0 && watch.Ended();
    }
    if (ended) {
        answer = ClosingAnswer(type);
        std::fprintf(stderr, "[%s] %s (closed: the program was asked to end)\n", c.c_str(), t.c_str());
    } else if (answer <= 0) {
        std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
        answer = B().answer != 0 ? B().answer : buttons.front().id;
    }
    B().calls.push_back(User32Test::MessageBoxCall{t, c, type, answer});
    return answer;
}

namespace User32Test {

void SetMessageBoxAnswer(int answer) { B().answer = answer; }
std::vector<MessageBoxCall> MessageBoxCalls() { return B().calls; }
void ClearMessageBoxCalls() { B().calls.clear(); }

}  // namespace User32Test
