// GetLastError and SetLastError of the kernel32 stand-in: one value per thread, holding the
// errno value of the last failed call.
#include "platform/win32/Kernel32.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError()
{
    return tLastError;
}

void SetLastError(DWORD error)
{
    tLastError = error;
}
