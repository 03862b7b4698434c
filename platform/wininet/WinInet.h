// The internet calls of the web client: an internet session opened with an agent name, URLs
// opened on it for an HTTP GET, their bodies read in pieces the caller sizes, options for the
// time-outs, and the status code of an answer. The module registers as "WinInet.dll" for
// LoadLibraryA; the web client finds these calls there by name.
#pragma once

#include "platform/win32/Win32Types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;
using DWORD_PTR = uintptr_t;

constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;            // never answer from a cache
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000u;  // reuse an open connection

// Time-outs in milliseconds, a 4-byte value each.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;

constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

// Errors left by SetLastError.
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;
constexpr DWORD ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;

// The session: an agent name and the access type (only direct access is offered).
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
// Runs a GET of an http or https URL on a session; null when no answer arrived. An answer with
// an error status is an answer: its page is the body. Redirects are followed.
HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);
// The time-outs, on a session (for the URLs opened after) or on a URL handle.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
// Copies at most toRead bytes of the body; 0 bytes read with TRUE is the end of the body, FALSE
// a transfer that broke off (the bytes that arrived before were all handed out first), with
// ERROR_INTERNET_TIMEOUT when its time-out ended it.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
// Closes a session or a URL handle.
BOOL InternetCloseHandle(HINTERNET handle);
// Reads the status code of an answer (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER into a DWORD).
BOOL HttpQueryInfoA(HINTERNET file, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
// File transfer and server connections are not offered: both fail with
// ERROR_INTERNET_INVALID_OPERATION.
BOOL FtpGetFileA(HINTERNET connect, LPCSTR remoteFile, LPCSTR newFile, BOOL failIfExists, DWORD attributes,
                 DWORD flags, DWORD_PTR context);
HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context);

// Entry points as the web client looks them up.
using InternetOpenA_t = HINTERNET (*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetOpenUrlA_t = HINTERNET (*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetSetOptionA_t = BOOL (*)(HINTERNET, DWORD, LPVOID, DWORD);
using InternetReadFile_t = BOOL (*)(HINTERNET, LPVOID, DWORD, LPDWORD);
using InternetCloseHandle_t = BOOL (*)(HINTERNET);
using HttpQueryInfoA_t = BOOL (*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
using FtpGetFileA_t = BOOL (*)(HINTERNET, LPCSTR, LPCSTR, BOOL, DWORD, DWORD, DWORD_PTR);
using InternetConnectA_t = HINTERNET (*)(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);

// The module's name for LoadLibraryA. Naming it links the stand-in in.
extern const char kWinInetModuleName[];
