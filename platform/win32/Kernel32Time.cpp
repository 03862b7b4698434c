/*
 * Answers the tick count and sleeps either by the system's monotonic clock or by a virtual count
 * that tests move by hand. One shared flag picks the clock at each call, so a switch takes effect
 * from the next call on.
 */
#include "platform/win32/Kernel32Time.h"
#include "platform/win32/Kernel32Time_test.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
// The sound thread may read the clock too, so both values are atomic.
std::atomic<bool> gVirtual{false};
std::atomic<DWORD> gVirtualTicks{0};
std::atomic<uint64_t> gVirtualSleepAsked{0};

DWORD SystemTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // At 4294967 s and 296 ms the sum is 4294967296, which the cast turns into 0.
    return static_cast<DWORD>(ms);  // keeps the low 32 bits: wraps as the kernel's count does
}
}  // namespace

DWORD GetTickCount()
{
    return gVirtual.load(std::memory_order_relaxed) ? gVirtualTicks.load(std::memory_order_relaxed) : SystemTicks();
}

void Sleep(DWORD milliseconds)
{
    if (gVirtual.load(std::memory_order_relaxed)) {
        gVirtualSleepAsked.fetch_add(milliseconds, std::memory_order_relaxed);
        return;
    }
    if (milliseconds == 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns, since nanosleep refuses a nanosecond part of a full
    // second or more.
    timespec ts{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the next round sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace Trn2Test {

void UseVirtualClock(DWORD ticks)
{
    gVirtualTicks.store(ticks, std::memory_order_relaxed);
    gVirtual.store(true, std::memory_order_relaxed);
}

void UseSystemClock() { gVirtual.store(false, std::memory_order_relaxed); }

bool IsVirtualClock() { return gVirtual.load(std::memory_order_relaxed); }

void SetTickCount(DWORD ticks) { gVirtualTicks.store(ticks, std::memory_order_relaxed); }

void AdvanceTickCount(DWORD milliseconds) { gVirtualTicks.fetch_add(milliseconds, std::memory_order_relaxed); }

uint64_t VirtualSleepAsked() { return gVirtualSleepAsked.load(std::memory_order_relaxed); }

}  // namespace Trn2Test
