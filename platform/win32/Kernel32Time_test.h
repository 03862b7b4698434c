// Test interface of the tick count: a virtual clock that tests set and advance by hand.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>

namespace Trn2Test {

// Switches GetTickCount to the virtual clock and sets it to ticks.
void UseVirtualClock(DWORD ticks = 0);

// Switches GetTickCount back to the system's monotonic clock.
void UseSystemClock();

bool IsVirtualClock();

// Set or move the virtual clock (wrapping in 32 bits). They change the virtual reading even
// while the system clock is in use; GetTickCount shows it once the virtual clock is chosen.
void SetTickCount(DWORD ticks);
void AdvanceTickCount(DWORD milliseconds);

// The milliseconds Sleep was asked for while the virtual clock was in use, all told since the
// program started (Sleep itself returns at once there).
uint64_t VirtualSleepAsked();

}  // namespace Trn2Test
