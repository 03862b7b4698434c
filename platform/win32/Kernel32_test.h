// Test and set-up interface of the kernel32 stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kernel32Test {

// Drive roots: "X:\a\b" maps to <root>/a/b. A drive without a configured root falls back to the
// environment variable TRN2_DRIVE_X; without either, paths on it are not found (ENOENT).
void SetDriveRoot(char letter, const std::string& posixRoot);
void ClearDriveRoots();

// Where the kernel does not offer openat2, files are opened one component at a time and every
// symbolic link is refused; false makes the stand-in work that way here too.
void UseOpenat2(bool use);

// The text GetWindowsDirectoryA answers ("C:\WINDOWS" at start). An empty text makes it fail
// with ENOENT.
void SetWindowsDirectory(const std::string& text);

// Local memory: the number of live blocks, and a switch that makes every LocalAlloc and
// LocalReAlloc fail with ENOMEM until it is cleared.
size_t LiveLocalBlocks();
void FailLocalAllocations(bool fail);

// Modules: a hidden module is not found by LoadLibraryA, as if it were not installed.
void HideModule(const std::string& name, bool hidden);

// File trace: while on, every write, size change and flush to disk of a file handle is
// recorded in order (the handle, the file position and the byte count).
struct FileEvent {
    enum Kind { kWrite, kSetEnd, kSync } kind;
    const void* handle;
    uint64_t offset;  // where a write began, or the new end
    uint64_t length;
};
void TraceFiles(bool on);
std::vector<FileEvent> TakeFileTrace();
// How many times FlushFileBuffers reached the disk, since the program started.
uint64_t FileSyncCount();
// While set, FlushFileBuffers fails with EIO (a disk that cannot keep what was written).
void FailFileSyncs(bool fail);
// One write that fails: from this call on, the writes of files opened by that name (its last
// part, without regard to case) are counted, and the n-th (from 1) fails with `error` (ENOSPC,
// EIO...) and writes nothing; every other write goes through, as on a disk that was full for a
// moment. n = 0 fails none and only counts, which tells a test the places it may try.
void FailFileWrite(const std::string& fileName, uint64_t n, int error);
// The writes counted since the last FailFileWrite.
uint64_t FileWriteCount();

}  // namespace Kernel32Test
