// The guard around making a window's renderer on X11 (User32Internal.h). Xlib's own header
// names clash with the window layer's, so it lives apart.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

void* gConnection = nullptr;
int (*gHasError)(void*) = nullptr;
struct sigaction gOldSegv{}, gOldBus{};

void RestoreHandlers() {
    sigaction(SIGSEGV, &gOldSegv, nullptr);
    sigaction(SIGBUS, &gOldBus, nullptr);
}

void OnFault(int) {
    if (gConnection != nullptr && gHasError != nullptr && gHasError(gConnection) != 0) {
        static const char line[] = "X connection broken while a window's renderer was made\n";
        [[maybe_unused]] ssize_t n = write(2, line, sizeof line - 1);
        _exit(1);
    }
    // Not the display: the fault happens again on return, with the handlers it had before.
    RestoreHandlers();
}

}  // namespace

LostDisplayGuard::LostDisplayGuard(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return;
    static void* const x11xcb = dlopen("libX11-xcb.so.1", RTLD_LAZY);
    static void* const xcb = dlopen("libxcb.so.1", RTLD_LAZY);
    if (x11xcb == nullptr || xcb == nullptr) return;
    auto connectionOf = reinterpret_cast<void* (*)(Display*)>(dlsym(x11xcb, "XGetXCBConnection"));
    gHasError = reinterpret_cast<int (*)(void*)>(dlsym(xcb, "xcb_connection_has_error"));
    if (connectionOf == nullptr || gHasError == nullptr) return;
    gConnection = connectionOf(info.info.x11.display);
    if (gConnection == nullptr) return;
    struct sigaction a{};
    a.sa_handler = &OnFault;
    sigemptyset(&a.sa_mask);
    if (sigaction(SIGSEGV, &a, &gOldSegv) != 0) return;
    if (sigaction(SIGBUS, &a, &gOldBus) != 0) {
        sigaction(SIGSEGV, &gOldSegv, nullptr);
        return;
    }
    armed_ = true;
}

LostDisplayGuard::~LostDisplayGuard() {
    if (!armed_) return;
    RestoreHandlers();
    gConnection = nullptr;
}

}  // namespace trn2user
