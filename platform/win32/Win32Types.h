// The basic Windows types that the engine's calls use, declared for our stand-ins.
// Sizes follow the Windows ABI the engine was written for: DWORD and LONG are 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using HRESULT = int32_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using SIZE_T = size_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;

using HANDLE = void*;

// Opaque handle kinds: distinct pointer types, as on Windows.
#define TRN2_DECLARE_HANDLE(name) struct name##__; using name = name##__*
TRN2_DECLARE_HANDLE(HWND);
TRN2_DECLARE_HANDLE(HINSTANCE);
TRN2_DECLARE_HANDLE(HMENU);
TRN2_DECLARE_HANDLE(HACCEL);
TRN2_DECLARE_HANDLE(HCURSOR);
TRN2_DECLARE_HANDLE(HICON);
TRN2_DECLARE_HANDLE(HDC);
TRN2_DECLARE_HANDLE(HBITMAP);
TRN2_DECLARE_HANDLE(HGDIOBJ);
TRN2_DECLARE_HANDLE(HBRUSH);
TRN2_DECLARE_HANDLE(HMONITOR);
TRN2_DECLARE_HANDLE(HLOCAL);
TRN2_DECLARE_HANDLE(HGLOBAL);
#undef TRN2_DECLARE_HANDLE
using HMODULE = HINSTANCE;

// Function pointer returned by GetProcAddress.
using FARPROC = intptr_t (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD MAX_PATH = 260;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct POINT { LONG x; LONG y; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
struct SIZE { LONG cx; LONG cy; };

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
