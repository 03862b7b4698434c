// The system's request to end the program (SIGTERM, SIGINT, SIGHUP) closes the program's main
// window, as the player's click on its close box does: the handler only notes the request, and
// the message queue turns it into WM_CLOSE for the program's first window the next time it is
// read, so the program's own shutdown runs on its own thread.
//
// A message box waits in a loop of its own, which reads no queue: SDL shows it from a process
// of its own (a fork of this one, or the desktop's dialog program). While a box shows, a
// watcher thread learns that process from the process itself (a fork handler writes its id on
// a pipe) and, on a request to end, ends it: the box's loop returns as if the box was closed.
#include "platform/win32/User32Internal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <thread>

namespace trn2user {

namespace {

std::atomic<int> gEndRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// The write end of the pipe on which the handler wakes a box's watcher; -1 before the first.
std::atomic<int> gWakeWrite{-1};
int gWakeRead = -1;

// A request that the queue has not taken in when the next one comes (the program reads no
// messages: it hangs, or has no window yet) ends the program at once, as the system meant.
extern "C" void NoteEndRequest(int signal) {
    const int saved = errno;
    const bool first = gEndRequested.exchange(1, std::memory_order_relaxed) == 0;
    const int wake = gWakeWrite.load(std::memory_order_relaxed);
    if (wake >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(wake, &byte, 1);  // a full pipe wakes the watcher all the same
        static_cast<void>(written);
    }
    errno = saved;
    if (first) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// In the thread that shows a box: the pipe on which a process forked for the box names itself.
thread_local int tBoxNames = -1;

// Runs in every child of a fork. A child of the thread that shows a box is the box's: it names
// itself, and a request to end sent to it (a logout asks every process) ends it as it would any
// program.
extern "C" void NameBoxProcess() {
    if (tBoxNames < 0) return;
    const pid_t self = ::getpid();
    const ssize_t written = ::write(tBoxNames, &self, sizeof self);
    static_cast<void>(written);
    tBoxNames = -1;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

void Drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

void WatchEndRequests() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = wake[0];
        gWakeWrite.store(wake[1], std::memory_order_relaxed);
    }
    ::pthread_atfork(nullptr, nullptr, NameBoxProcess);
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

// The watcher is running before the box's process is forked, and from then on makes system
// calls only: it holds no lock that a forked process could inherit held.
struct BoxEndWatch::Watcher {
    int names[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> ended{false};

    // Until the box has been answered (a 0 on the names pipe): every process named for the box
    // is ended once a request to end has come, also one named after it (SDL tries another kind
    // of box when one fails).
    void Run() {
        int boxes[8];  // process descriptors, or -1 - pid where the system has none
        size_t count = 0;
        bool asked = gEndRequested.load(std::memory_order_relaxed) != 0;
        bool answered = false;
        running.store(true);
        while (!answered) {
            pollfd watched[2] = {{names[0], POLLIN, 0}, {gWakeRead, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno != EINTR) break;
            if (watched[1].revents & POLLIN) {
                Drain(gWakeRead);
                asked = true;
            }
            if (watched[0].revents & (POLLIN | POLLHUP)) {
                pid_t pid = 0;
                if (::read(names[0], &pid, sizeof pid) != ssize_t(sizeof pid) || pid == 0) {
                    answered = true;
                } else if (count < std::size(boxes)) {
                    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
                    boxes[count++] = process >= 0 ? process : -1 - pid;
                }
            }
            if (!asked || count == 0) continue;
            // Told before a box is ended: the thread that shows it reads this as soon as the box's
            // loop returns, and on a busy machine that can come before this thread runs again.
            ended.store(true);
            for (size_t i = 0; i < count; ++i) {
                if (boxes[i] >= 0) {
                    ::syscall(SYS_pidfd_send_signal, boxes[i], SIGKILL, nullptr, 0);
                    ::close(boxes[i]);
                } else {
                    ::kill(-1 - boxes[i], SIGKILL);
                }
            }
            count = 0;
        }
        for (size_t i = 0; i < count; ++i)
            if (boxes[i] >= 0) ::close(boxes[i]);
    }
};

BoxEndWatch::BoxEndWatch() {
    WatchEndRequests();
    if (gWakeRead < 0) return;
    auto watcher = std::make_unique<Watcher>();
    if (::pipe2(watcher->names, O_CLOEXEC) != 0) return;
    // Wake-ups of requests the queue has taken in already are not this box's.
    Drain(gWakeRead);
    tBoxNames = watcher->names[1];
    watcher->thread = std::thread([w = watcher.get()] { w->Run(); });
    // The thread's own start (its allocations) is over before SDL forks the box's process.
    while (!watcher->running.load()) std::this_thread::yield();
    watcher_ = std::move(watcher);
}

BoxEndWatch::~BoxEndWatch() {
    tBoxNames = -1;
    if (!watcher_) return;
    const pid_t answered = 0;
    const ssize_t written = ::write(watcher_->names[1], &answered, sizeof answered);
    static_cast<void>(written);
    watcher_->thread.join();
    ::close(watcher_->names[0]);
    ::close(watcher_->names[1]);
}

bool BoxEndWatch::Ended() const { return watcher_ && watcher_->ended.load(); }

}  // namespace trn2user
