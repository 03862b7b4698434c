// Test interface of GetVersionExA: the version it answers.
#pragma once

#include "platform/win32/Win32Types.h"

namespace Kernel32Test {

// GetVersionExA answers this version from now on.
void SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);
// GetVersionExA fails (EINVAL) while set.
void FailVersion(bool fail);
// Back to Windows NT 5.1, build 2600, not failing.
void ResetVersion();

}  // namespace Kernel32Test
