// The message box: SDL's box on a display, also for a program that opened no window of its own
// (SDL shows it without its video being started); headless, a line on standard error and the
// answer the test interface set.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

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
    box.title = caption.c_str();
    box.message = text.c_str();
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

void ResetMessageBoxes() { B() = BoxState{}; }

}  // namespace trn2user

using namespace trn2user;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string t = text != nullptr ? text : "";
    const std::string c = caption != nullptr ? caption : "Error";
    const std::vector<Button> buttons = ButtonsOf(type);
    int answer = 0;
    if (!Headless() || DisplayWithoutVideo()) answer = Ask(owner, t, c, type, buttons);
    if (answer <= 0) {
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
