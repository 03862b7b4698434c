// Our advapi32 stand-in: reading the registry, which holds one key,
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" under the current user,
// with one value, "Desktop": the XDG desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else
// $HOME/Desktop), as a POSIX path, which the kernel32 stand-in then takes as a folder root.
#pragma once

#include "platform/win32/Win32Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
constexpr REGSAM KEY_READ = 0x20019;
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr DWORD REG_SZ = 1;

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// A value that does not fit leaves the buffer and answers ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);
