// Process and thread priority, kept as the program sets them.
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// Answers the priority calls from one shared record that starts at normal: the setters check
// handle and value before storing, the getters return what was stored, and no call here asks the
// system to schedule anything differently.
struct Priority {
    DWORD processClass = NORMAL_PRIORITY_CLASS;
    int thread = THREAD_PRIORITY_NORMAL;
};

Priority& P() {
    static Priority p;
    return p;
}

HANDLE const kProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
HANDLE const kThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

HANDLE GetCurrentProcess() { return kProcess; }
HANDLE GetCurrentThread() { return kThread; }

DWORD GetPriorityClass(HANDLE process) { return process == kProcess ? P().processClass : 0; }

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != kProcess || (priorityClass != NORMAL_PRIORITY_CLASS && priorityClass != HIGH_PRIORITY_CLASS)) return FALSE;
    P().processClass = priorityClass;
    return TRUE;
}

// Any other handle gets Windows' error value, which lies outside the -15 to 15 that
// SetThreadPriority accepts.
int GetThreadPriority(HANDLE thread) { return thread == kThread ? P().thread : 0x7FFFFFFF; }

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != kThread || priority < -15 || priority > 15) return FALSE;
    P().thread = priority;
    return TRUE;
}
