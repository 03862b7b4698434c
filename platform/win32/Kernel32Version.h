// GetVersionExA of the kernel32 stand-in. The system answers as Windows NT 5.1 (build 2600)
// unless a test sets another version (Kernel32Version_test.h).
#pragma once

#include "platform/win32/Win32Types.h"

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;  // 148: the caller's size of this record
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;  // Windows 95, 98 and Me
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// FALSE with GetLastError EINVAL when info is none or its size is not 148.
BOOL GetVersionExA(OSVERSIONINFOA* info);
