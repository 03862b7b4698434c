// The kernel's millisecond tick count.
#pragma once

#include "platform/win32/Win32Types.h"

// Milliseconds since the system started, as an unsigned 32-bit count: it never goes backwards
// and wraps to 0 after about 49.7 days. Tests can switch it to a virtual clock
// (Kernel32Time_test.h).
DWORD GetTickCount();

// Suspends the calling thread for at least the given milliseconds of the tick clock. On the
// virtual clock it returns at once: the clock moves only when a test moves it.
void Sleep(DWORD milliseconds);
