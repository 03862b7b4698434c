// File handles of the kernel32 stand-in, on POSIX file descriptors.
//
// A handle records the access it was opened with; reads and writes it was not opened for fail
// with EACCES. Share modes are kept with flock on the handle's own open file, so two handles of
// one process meet each other's lock as two processes do. Folders cannot be opened (EISDIR).
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include <atomic>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves Win32-style file calls with POSIX descriptors. CreateFileA turns access and disposition
// into open flags, takes the share lock and stores the descriptor in a mutex-guarded table; the
// handle is a key into that table, not a pointer. Calls that take a handle copy its record out
// first and do their file work without the table's lock, until CloseHandle removes the record.
// Calls that take a path split it into a root and a rest, and open it beneath that root. Test
// controls share this state: they trace events, count or fail syncs, and make one chosen write
// fail.
struct FileObject {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    std::string name;  // the last part of the path it was opened by, in lower case
};

// Handle values start at 0x1000 and go up by 4. A closed handle's value is not handed out again,
// so using it later fails the lookup instead of reaching another file.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, FileObject> files;
    uintptr_t next = 0x1000;
};

HandleTable& Table()
{
    static HandleTable table;
    return table;
}

bool Lookup(HANDLE handle, FileObject& file)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.files.end()) {
        SetLastError(EBADF);
        return false;
    }
    file = it->second;
    return true;
}

BOOL Fail(int error)
{
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

// The flag is atomic so that WriteFile can test it without the mutex; the events are touched only
// under the mutex.
struct FileTrace {
    std::mutex mutex;
    std::atomic<bool> on{false};
    std::vector<Kernel32Test::FileEvent> events;
};

FileTrace& Trace()
{
    static FileTrace trace;
    return trace;
}

std::atomic<uint64_t> gSyncCount{0};
std::atomic<bool> gFailSyncs{false};

// The write that is to fail: the n-th from the arming on among the files of that name. Unarmed,
// a write costs no lock.
struct WriteFailure {
    std::atomic<bool> armed{false};
    std::mutex mutex;
    std::string name;
    uint64_t failAt = 0;  // 0: none
    uint64_t writes = 0;
    int error = 0;
};

WriteFailure& Failure()
{
    static WriteFailure failure;
    return failure;
}

std::string LowerName(const std::string& path)
{
    // The colon counts as a separator as well, so "D:SAVE.DAT" gives "save.dat" just as
    // "D:\Games\SAVE.DAT" does.
    const size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Counts a write of that file and tells the error it is to fail with (0: it goes through).
int WriteFailureFor(const std::string& name)
{
    WriteFailure& f = Failure();
    if (!f.armed.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(f.mutex);
    if (name != f.name)
        return 0;
    ++f.writes;
    // With failAt 3, two writes go through and the third gets the error. Setting failAt to 0 then
    // makes the failure happen once, while later writes of that name are still counted.
    if (f.failAt == 0 || f.writes != f.failAt)
        return 0;
    f.failAt = 0;
    return f.error;
}

void Record(Kernel32Test::FileEvent::Kind kind, HANDLE handle, uint64_t offset, uint64_t length)
{
    FileTrace& t = Trace();
    std::lock_guard lock(t.mutex);
    // Tested again under the mutex, because tracing may have been turned off since the caller
    // looked.
    if (t.on)
        t.events.push_back(Kernel32Test::FileEvent{kind, handle, offset, length});
}

// The lock a handle's share mode asks for: none when it shares writing.
int ShareLock(bool canWrite, DWORD shareMode)
{
    // Without shared writing, a reader takes a shared lock, so several readers can coexist, and a
    // writer takes an exclusive one. A handle that shares writing takes no lock and so conflicts
    // with nobody's.
    if (shareMode & FILE_SHARE_WRITE)
        return 0;
    return canWrite ? LOCK_EX : LOCK_SH;
}

}  // namespace

namespace Kernel32Test {

// Turning the trace on or off drops the events held so far, so take them with TakeFileTrace before
// switching it off.
void TraceFiles(bool on)
{
    FileTrace& t = Trace();
    std::lock_guard lock(t.mutex);
    t.on = on;
    t.events.clear();
}

std::vector<FileEvent> TakeFileTrace()
{
    FileTrace& t = Trace();
    std::lock_guard lock(t.mutex);
    std::vector<FileEvent> events;
    // The swap empties the trace but leaves it running, so the next call returns only newer
    // events.
    events.swap(t.events);
    return events;
}

uint64_t FileSyncCount()
{
    return gSyncCount.load();
}

void FailFileSyncs(bool fail)
{
    gFailSyncs = fail;
}

// Only the last part of the name counts, in lower case. The count n starts at 1; with 0 the writes
// are counted but none fails. A name that comes out empty disarms the check.
void FailFileWrite(const std::string& fileName, uint64_t n, int error)
{
    WriteFailure& f = Failure();
    std::lock_guard lock(f.mutex);
    f.name = LowerName(fileName);
    f.failAt = n;
    f.writes = 0;
    f.error = error;
    f.armed = !f.name.empty();
}

uint64_t FileWriteCount()
{
    WriteFailure& f = Failure();
    std::lock_guard lock(f.mutex);
    // Includes the write that was made to fail, and starts again at 0 with each FailFileWrite.
    return f.writes;
}

}  // namespace Kernel32Test

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE)
{
    Kernel32Path path;
    if (!Kernel32SplitPath(fileName, path)) {
        SetLastError(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    bool canRead = (access & GENERIC_READ) != 0;
    bool canWrite = (access & GENERIC_WRITE) != 0;

    int flags = 0;
    // Kept apart from the flags because O_TRUNC would empty the file during the open itself,
    // before its lock could be asked for.
    bool truncates = false;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        truncates = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        truncates = true;
        break;
    default:
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    // Emptying a file needs a descriptor that may write, whatever access the handle grants.
    if (canWrite || truncates)
        flags |= canRead || truncates ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;

    int fd = Kernel32OpenBeneath(path, flags, 0666);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // A folder can be opened read-only without an error, so the file type has to be checked on the
    // open descriptor.
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        ::close(fd);
        SetLastError(static_cast<DWORD>(error));
        return INVALID_HANDLE_VALUE;
    }
    // The lock comes before the file is emptied, so a refused open leaves it as it was.
    if (const int lockKind = ShareLock(canWrite || truncates, shareMode)) {
        int result;
        // LOCK_NB makes a conflicting open fail at once instead of waiting for the other handle to
        // close. That answer, EWOULDBLOCK, becomes the sharing violation below; other errors pass
        // through as errno values.
        do
            result = ::flock(fd, lockKind | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            // Saved first, since close may change errno.
            const int lockError = errno;
            ::close(fd);
            SetLastError(lockError == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : static_cast<DWORD>(lockError));
            return INVALID_HANDLE_VALUE;
        }
    }
    if (truncates && ::ftruncate(fd, 0) != 0) {
        const int truncateError = errno;
        ::close(fd);
        SetLastError(static_cast<DWORD>(truncateError));
        return INVALID_HANDLE_VALUE;
    }

    // A handle is given out only after every step has succeeded. From here on the table owns the
    // descriptor, and CloseHandle is what gives it up.
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    uintptr_t handle = t.next;
    t.next += 4;
    t.files[handle] = FileObject{fd, canRead, canWrite, LowerName(fileName)};
    return reinterpret_cast<HANDLE>(handle);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read)
        *read = 0;
    FileObject file;
    if (!Lookup(handle, file))
        return FALSE;
    if (overlapped)
        return Fail(EINVAL);
    if (!file.canRead)
        return Fail(EACCES);
    DWORD total = 0;
    auto* out = static_cast<char*>(buffer);
    // One read may return less than asked, so the loop goes on until the count is met or the file
    // ends. Asking for 100 bytes with 30 left reads 30, then 0, and succeeds with a count of 30.
    while (total < toRead) {
        ssize_t n = ::read(file.fd, out + total, toRead - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The bytes read before the error are reported, as the file position has already moved
            // past them.
            if (read)
                *read = total;
            return Fail(errno);
        }
        if (n == 0)
            break;  // end of file: a short read, not an error
        total += static_cast<DWORD>(n);
    }
    if (read)
        *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written)
        *written = 0;
    FileObject file;
    if (!Lookup(handle, file))
        return FALSE;
    if (overlapped)
        return Fail(EINVAL);
    if (!file.canWrite)
        return Fail(EACCES);
    // Comes before the trace and the write itself, so a write made to fail leaves no event, no
    // bytes and an unmoved position.
    if (const int error = WriteFailureFor(file.name))
        return Fail(error);
    if (Trace().on) {
        // The event needs the offset at which the write starts, so it is recorded beforehand and
        // stays in the trace even if the write then fails. The extra seek is spent only while
        // tracing.
        const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
        Record(Kernel32Test::FileEvent::kWrite, handle, at < 0 ? 0 : uint64_t(at), toWrite);
    }
    DWORD total = 0;
    const auto* in = static_cast<const char*>(buffer);
    // Repeats after a partial write until all bytes are handed over; on an error the count tells
    // how many were.
    while (total < toWrite) {
        ssize_t n = ::write(file.fd, in + total, toWrite - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = total;
            return Fail(errno);
        }
        total += static_cast<DWORD>(n);
    }
    if (written)
        *written = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    FileObject file;
    if (!Lookup(handle, file))
        return INVALID_SET_FILE_POINTER;
    int whence;
    switch (moveMethod) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        Fail(EINVAL);
        return INVALID_SET_FILE_POINTER;
    }
    // The two halves form one signed 64-bit distance. The low half goes through uint32_t so that
    // its sign does not spill into the high half: high 1 and low 0 give 0x100000000, high -1 and
    // low -16 give -16. Without a high word the distance is a plain signed 32-bit number.
    int64_t offset = distanceHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                static_cast<uint32_t>(distance))
                         : int64_t{distance};
    // Without a high word the new position must fit in 32 bits.
    if (!distanceHigh) {
        off_t current = ::lseek(file.fd, 0, SEEK_CUR);
        // The -1 for FILE_END is only a placeholder, replaced by the file size below.
        off_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : -1;
        if (whence == SEEK_END) {
            struct stat st;
            if (::fstat(file.fd, &st) != 0) {
                Fail(errno);
                return INVALID_SET_FILE_POINTER;
            }
            origin = st.st_size;
        }
        int64_t target = origin + offset;
        // Checked before the seek, so a refused move leaves the position alone. In a file of 100
        // bytes, -200 from the end gives -100 and EINVAL. 0xFFFFFFFF itself is excluded because as
        // a result it would look like INVALID_SET_FILE_POINTER.
        if (target < 0 || target >= int64_t{0xFFFFFFFF}) {
            Fail(target < 0 ? EINVAL : EOVERFLOW);
            return INVALID_SET_FILE_POINTER;
        }
    }
    off_t result = ::lseek(file.fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        Fail(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
    // With a high word, a valid position such as 0x1FFFFFFFF has a low half equal to the failure
    // value. A last error of 0 lets the caller tell the two apart.
    SetLastError(0);
    return static_cast<DWORD>(result);
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
    FileObject file;
    if (!Lookup(handle, file))
        return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        Fail(errno);
        return INVALID_FILE_SIZE;
    }
    // Without this pointer the caller gets only the low 32 bits of the size.
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    // Cleared for the same reason as in SetFilePointer: a low half of 0xFFFFFFFF can be a real
    // size.
    SetLastError(0);
    return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE handle)
{
    FileObject file;
    if (!Lookup(handle, file))
        return FALSE;
    if (!file.canWrite)
        return Fail(EACCES);
    // The current position becomes the file's size. In a file of 100 bytes, position 40 cuts it to
    // 40, and position 150 extends it with zero bytes.
    off_t position = ::lseek(file.fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file.fd, position) != 0)
        return Fail(errno);
    Record(Kernel32Test::FileEvent::kSetEnd, handle, uint64_t(position), 0);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    FileObject file;
    if (!Lookup(handle, file))
        return FALSE;
    if (!file.canWrite)
        return Fail(EACCES);
    // Tested before fsync, so a sync made to fail does not reach the disk, the count or the trace.
    if (gFailSyncs)
        return Fail(EIO);
    int result;
    do
        result = ::fsync(file.fd);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return Fail(errno);
    // Only successful syncs are counted and traced.
    gSyncCount.fetch_add(1);
    Record(Kernel32Test::FileEvent::kSync, handle, 0, 0);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    FileObject file;
    {
        HandleTable& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.files.end())
            return Fail(EBADF);
        // Taking the record out under the lock means that, of two threads closing the same handle,
        // one gets the descriptor and the other EBADF. The handle is gone even if close then
        // reports an error.
        file = it->second;
        t.files.erase(it);
    }
    if (::close(file.fd) != 0)
        return Fail(errno);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    Kernel32Path path;
    if (!Kernel32SplitPath(fileName, path)) {
        SetLastError(ENOENT);
        return INVALID_FILE_ATTRIBUTES;
    }
    // O_PATH needs no read permission on the file and accepts folders, which CreateFileA refuses.
    int fd = Kernel32OpenBeneath(path, O_PATH);
    struct stat st;
    // The right side runs only when the open succeeded, so errno belongs to whichever call failed.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        if (fd >= 0)
            ::close(fd);
        return INVALID_FILE_ATTRIBUTES;
    }
    ::close(fd);
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    Kernel32Path path;
    if (!Kernel32SplitPath(fileName, path))
        return Fail(ENOENT);
    // The folder is opened beneath the root and the name removed from it; a symbolic link
    // named last is removed itself, never what it points to.
    std::string& beneath = path.beneath;
    // This trims the path's own text, so a trailing separator does not leave an empty last name.
    while (!beneath.empty() && beneath.back() == '/')
        beneath.pop_back();
    if (beneath.empty())
        return Fail(EACCES);  // the root itself
    // "saves/slot1.sav" splits into the folder "saves" and the name "slot1.sav". A name without a
    // slash leaves the folder part empty, which opens the root itself.
    const size_t slash = beneath.rfind('/');
    const std::string name = slash == std::string::npos ? beneath : beneath.substr(slash + 1);
    beneath.resize(slash == std::string::npos ? 0 : slash);
    int folder = Kernel32OpenBeneath(path, O_PATH | O_DIRECTORY);
    if (folder < 0)
        return Fail(errno);
    // Flags of 0 remove files and links but not folders, for which the call fails.
    const int result = ::unlinkat(folder, name.c_str(), 0);
    const int error = errno;
    ::close(folder);
    if (result != 0)
        return Fail(error);
    return TRUE;
}
