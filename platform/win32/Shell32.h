// ShellExecuteExA of the shell stand-in: it opens a web address in the desktop's browser with
// xdg-open, started directly with an argument vector (never through a shell). Only http and
// https addresses are opened; anything else is refused.
#pragma once

#include "platform/win32/Win32Types.h"

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    INT nShow;
    HINSTANCE hInstApp;  // above 32 on success, an error number of 32 or less otherwise
    LPVOID lpIDList;
    LPCSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};

constexpr INT SW_SHOWDEFAULT = 10;

// Error numbers left in hInstApp.
constexpr uintptr_t SE_ERR_FNF = 2;          // the file could not be opened
constexpr uintptr_t SE_ERR_ACCESSDENIED = 5; // the address was refused
constexpr uintptr_t SE_ERR_NOASSOC = 31;     // no program opens it
constexpr uintptr_t kShellSuccess = 42;      // what a successful open leaves in hInstApp

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
