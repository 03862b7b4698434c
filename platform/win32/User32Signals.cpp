// The system's request to end the program (SIGTERM, SIGINT, SIGHUP) closes the program's main
// window, as the player's click on its close box does: the handler only notes the request, and
// the message queue turns it into WM_CLOSE for the program's first window the next time it is
// read, so the program's own shutdown runs on its own thread.
#include "platform/win32/User32Internal.h"

#include <atomic>
#include <csignal>

namespace trn2user {

namespace {

std::atomic<int> gEndRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// A request that the queue has not taken in when the next one comes (the program reads no
// messages: it hangs, or has no window yet) ends the program at once, as the system meant.
extern "C" void NoteEndRequest(int signal) {
    if (gEndRequested.exchange(1, std::memory_order_relaxed) == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void WatchEndRequests() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    struct sigaction action {};
    action.sa_handler = NoteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the program's reads and writes go on undisturbed
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TakeEndRequest(HWND& window) {
    if (gEndRequested.load(std::memory_order_relaxed) == 0) return false;
    window = MainWindow();
    if (window == nullptr) return false;  // kept until there is a window to close
    return gEndRequested.exchange(0, std::memory_order_relaxed) != 0;
}

void ForgetEndRequest() { gEndRequested.store(0, std::memory_order_relaxed); }

}  // namespace trn2user
