/*
 * Implements the raw file operations of a buffered stream on Win32 handles. Open closes any
 * earlier file, stores the new handle in the path's record and turns on buffering; Close flushes,
 * closes the handle and turns buffering off. fOpen tells whether that handle is live, and
 * fRawPosition mirrors the system file pointer. System failures are thrown with their GetLastError
 * value.
 */
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileData.h"
#include "platform/win32/Kernel32.h"

#include <cstdio>

namespace {

constexpr int32_t kFileBufferSize = 2048;

}  // namespace

PexaWinFileStream::PexaWinFileStream() = default;

PexaWinFileStream::~PexaWinFileStream()
{
    // An exception leaving a destructor would end the program, so a failed close is only printed.
    try {
        Close();
    } catch (const PexaError& e) {
        std::fprintf(stderr, "PexaWinFileStream: closing %s failed: %s (code %d, OS error %d)\n",
                     fPath.GetText().c_str(), e.Text(), e.code, e.osError);
        // Still set when the flush threw; the handle is then closed directly, without flushing
        // again, so that it doesn't leak.
        if (fOpen) {
            CloseHandle(Handle());
            fPath.GetOSData().handle = nullptr;
            fOpen = false;
        }
    }
}

HANDLE PexaWinFileStream::Handle() const
{
    return fPath.GetOSData().handle;
}

void PexaWinFileStream::SetPath(const PexaWinFilePath& path)
{
    // The stream keeps the handle of the file it has open, whatever the other path holds.
    HANDLE own = Handle();
    fPath.Assign(path);
    fPath.GetOSData().handle = own;
}

void PexaWinFileStream::GetPath(PexaWinFilePath& path) const
{
    // This copies the handle value too, but the stream still owns it, and the copy goes stale once
    // the stream closes.
    path.Assign(fPath);
}

void PexaWinFileStream::Open(int32_t permission, bool create, bool openAlways)
{
    Close();
    DWORD access;
    switch (permission) {
    case kPexaFileWrite:
        access = GENERIC_WRITE;
        break;
    case kPexaFileReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    // Any other permission value opens the file for reading only.
    default:
        access = GENERIC_READ;
        break;
    }
    // create wins over openAlways: CREATE_ALWAYS empties an existing file, while OPEN_ALWAYS keeps
    // its contents.
    DWORD disposition = create ? CREATE_ALWAYS : openAlways ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE handle = CreateFileA(fPath.GetText().c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    fPath.GetOSData().handle = handle;
    fOpen = true;
    fRawPosition = 0;
    SetBufferSize(kFileBufferSize);
}

void PexaWinFileStream::Close()
{
    if (!fOpen)
        return;
    // Flushing comes first, while the handle can still be written to. If it throws, the stream
    // stays open.
    Flush();
    if (!CloseHandle(Handle()))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    fPath.GetOSData().handle = nullptr;
    fOpen = false;
    SetBufferSize(0);
}

bool PexaWinFileStream::Exists()
{
    if (fOpen)
        return true;
    // A directory of that name counts as existing too.
    return GetFileAttributesA(fPath.GetText().c_str()) != INVALID_FILE_ATTRIBUTES;
}

void PexaWinFileStream::Delete()
{
    // Open shares the file for reading only, so Windows would refuse to delete it while this
    // handle is open.
    Close();
    if (!DeleteFileA(fPath.GetText().c_str()))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
}

int32_t PexaWinFileStream::RawRead(void* buffer, int32_t length)
{
    if (length <= 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(Handle(), buffer, static_cast<DWORD>(length), &read, nullptr))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    // A short read at the end of the file is no error; the position moves by what was read.
    fRawPosition += static_cast<int32_t>(read);
    return static_cast<int32_t>(read);
}

int32_t PexaWinFileStream::RawWrite(const void* buffer, int32_t length)
{
    if (length <= 0)
        return 0;
    DWORD written = 0;
    if (!WriteFile(Handle(), buffer, static_cast<DWORD>(length), &written, nullptr))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    fRawPosition += static_cast<int32_t>(written);
    return static_cast<int32_t>(written);
}

int32_t PexaWinFileStream::RawSeek(int32_t offset, int32_t mode)
{
    DWORD method = mode == kPexaSeekEnd ? FILE_END : mode == kPexaSeekCurrent ? FILE_CURRENT : FILE_BEGIN;
    LONG distance = offset;
    if (mode == kPexaSeekEnd)
        distance = -offset;  // the offset counts backwards from the end
    // For an offset of 10 from the end of a 100-byte file, distance is -10 and the result is 90.
    DWORD result = SetFilePointer(Handle(), distance, nullptr, method);
    if (result == INVALID_SET_FILE_POINTER)
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    fRawPosition = static_cast<int32_t>(result);
    return fRawPosition;
}

int32_t PexaWinFileStream::RawGetPosition()
{
    // No system call is needed, since opening, reading, writing and seeking each update this
    // value.
    return fRawPosition;
}

int32_t PexaWinFileStream::RawGetSize()
{
    if (!fOpen)
        return 0;
    DWORD size = GetFileSize(Handle(), nullptr);
    if (size == INVALID_FILE_SIZE)
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    return static_cast<int32_t>(size);
}

void PexaWinFileStream::RawSetSize(int32_t size)
{
    if (!fOpen)
        return;
    // SetEndOfFile cuts or extends the file at the current file pointer, so the pointer moves
    // there first and stays at size afterwards.
    RawSeek(size, kPexaSeekStart);
    if (!SetEndOfFile(Handle()))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
}

void PexaWinFileStream::RawSync()
{
    if (!fOpen)
        return;
    if (!FlushFileBuffers(Handle()))
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
}
