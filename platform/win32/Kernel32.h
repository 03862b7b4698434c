// Our kernel32 stand-in: the file, path, local-memory, module and error functions the engine
// calls, running on POSIX. GetLastError carries the errno value of the failed POSIX call
// (ENOENT for a missing file, and so on). The tick clock lives in Kernel32Time.h.
//
// Paths: '\' becomes '/'. Every path lies beneath a root: "X:" at the start maps to the root
// configured for drive X (Kernel32_test.h, or the environment variable TRN2_DRIVE_X); a path
// that starts with a separator ("\x", "\\server\share") and begins with a folder root (the
// program's own folder, the desktop; Kernel32Paths.h) is beneath that folder, any other such
// path beneath the root of the current drive, C:; any other path is beneath the current
// folder. "." and ".." are resolved by their text, as Windows does, and ".." never climbs
// above a root. Each component that does not exist under its exact name is looked up without
// regard to case, so "DATA\General" finds the folder data/General. Files are opened with every
// component resolved beneath the root: a symbolic link that leads outside it fails with
// EACCES.
#pragma once

#include "platform/win32/Win32Types.h"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// CreateFileA access, share mode, disposition and attributes.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// SetFilePointer origins.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Local memory flags.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Errors. GetLastError answers errno values, and these Windows codes where no errno value fits.
// A file that another handle holds against the access or share mode asked for.
constexpr DWORD ERROR_SHARING_VIOLATION = 32;

DWORD GetLastError();
void SetLastError(DWORD error);

// Files. Share modes are kept with an advisory lock (flock) on the file, which every open
// handle of it meets, in this process or another: a handle that may write and does not share
// writing holds the file alone; one that only reads and does not share writing holds it with
// other such readers. A handle that shares writing takes no lock. An open that meets a lock it
// cannot share fails with ERROR_SHARING_VIOLATION and changes nothing (CREATE_ALWAYS empties the
// file only once it holds it).
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL SetEndOfFile(HANDLE file);
// Everything written through the handle reaches the disk (fsync).
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE object);
DWORD GetFileAttributesA(LPCSTR fileName);
BOOL DeleteFileA(LPCSTR fileName);
// Makes one folder (its parent must exist); fails with EEXIST when the name exists already.
// The security attributes are not used.
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);

// Paths of the program and of the Windows folder.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// The folder that relative paths start from.
BOOL SetCurrentDirectoryA(LPCSTR pathName);

// Moveable and fixed local memory.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);
SIZE_T LocalSize(HLOCAL mem);
HLOCAL LocalHandle(LPCVOID mem);

// Modules: the built-in stand-in modules registered through Kernel32Modules.h.
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
