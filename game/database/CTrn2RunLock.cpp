#include "game/database/CTrn2RunLock.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "platform/win32/Kernel32Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

const char* const CTrn2RunLock::kFileName = "Data\\General\\LxData.lck";

namespace {

using Program = CTrn2RunLock::Program;

// The name lines have one length, so that a holder's line replaces the last one whole.
constexpr size_t kLineLength = 10;

// The byte whose shared lock marks the holder's program. The bytes lie past the name line and
// need not exist: only their locks count.
off_t MarkOf(Program program)
{
    return program == Program::kGame ? 64 : 65;
}

// The lock request of kind `type` on a program's mark byte.
struct flock MarkRequest(short type, Program program)
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = MarkOf(program);
    request.l_len = 1;
    return request;
}

// The mark of a holder comes right after the file lock: one that meets the lock in between
// asks again for this long before it goes by the name line alone.
constexpr int kMarkAttempts = 100;
constexpr std::chrono::milliseconds kMarkWait{1};

// Why a file that exists may not be read, and what must be done about it: whose it is when
// another account's, else that its rights keep it from being read.
std::string Unreadable(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "this account may not reach it (" + std::string(std::strerror(EACCES)) + ")";
    if (st.st_uid != ::geteuid())
        return "it belongs to another account (" + CTrn2RunLock::AccountName(st.st_uid) +
               ") that does not let this one read it, so it must be removed or its rights changed";
    return "its rights do not let it be read, so they must be changed";
}

}  // namespace

std::string CTrn2RunLock::NameLine(Program program)
{
    std::string line = program == Program::kGame ? "game" : program == Program::kInstaller ? "installer" : "";
    line.resize(kLineLength - 1, ' ');
    return line + "\n";
}

const char* CTrn2RunLock::DescribeNotAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder stands in its place";
    if (S_ISFIFO(mode))
        return "a named pipe stands in its place";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device stands in its place";
    if (S_ISSOCK(mode))
        return "a socket stands in its place";
    if (S_ISLNK(mode))
        return "a link stands in its place";
    return "something else stands in its place";
}

std::string CTrn2RunLock::AccountName(unsigned account)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid_t(account), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "number " + std::to_string(account);
}

std::string CTrn2RunLock::RightsKeepOut(const std::string& path, int access, const std::string& doing)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0)
        return {};
    const bool owned = st.st_uid == ::geteuid();
    return (owned ? std::string("its rights do") : "it belongs to another account (" + AccountName(st.st_uid) + ") that does") +
           " not let this account " + doing + ", so " + (owned ? "they" : "its rights") + " must be changed";
}

CTrn2RunLock::~CTrn2RunLock()
{
    Release();
}

CTrn2RunLock::Program CTrn2RunLock::MarkedHolder(int file)
{
    for (Program program : {Program::kGame, Program::kInstaller}) {
        struct flock probe = MarkRequest(F_WRLCK, program);
        if (::fcntl(file, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            return program;
    }
    return Program::kUnknown;
}

CTrn2RunLock::Program CTrn2RunLock::NamedHolder(int file)
{
    char text[kLineLength] = {};
    const ssize_t n = ::pread(file, text, sizeof text, 0);
    const std::string line = n > 0 ? std::string(text, size_t(n)) : std::string();
    return line == NameLine(Program::kGame)        ? Program::kGame
           : line == NameLine(Program::kInstaller) ? Program::kInstaller
                                                   : Program::kUnknown;
}

CTrn2RunLock::Result CTrn2RunLock::TakeWith(int operation)
{
    if (fFile >= 0)
        return Result::kTaken;
    fHolder = Program::kUnknown;
    fProblem.clear();
    const std::string windowsPath = LxLocationTable::MakePath(kFileName, kLxAppFolder);
    std::string path;
    const bool mapped = Kernel32MapPath(windowsPath.c_str(), path);
    const int mapError = errno;
    // Every problem names the file as this system shows it (its drive's name where it has no
    // folder on this system).
    Kernel32Path split;
    const std::string shown = mapped ? path : Kernel32SplitPath(windowsPath.c_str(), split) ? split.Posix() : windowsPath;
    auto fail = [&](const char* what, const std::string& why) {
        fProblem = "the lock file " + shown + " " + what + " (" + why + ")";
        return Result::kFailed;
    };
    if (!mapped) {
        errno = mapError;
        if (errno == EACCES)
            return fail("cannot be reached", "a link on its way leads out of the game's folder");
        if (errno == ENOENT) {
            const bool drive = windowsPath.size() >= 2 && windowsPath[1] == ':';
            return fail("cannot be reached",
                        drive ? "the drive " + windowsPath.substr(0, 2) + " is not there" : "its drive is not there");
        }
        return fail("cannot be reached", std::strerror(errno));
    }
    // Not blocking on open: a named pipe or a device in the file's place must not hold the
    // program up before it is refused.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool writable = true;
    int file = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    if (file < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // Another account's file, or a folder that may not be written: locked all the same.
        const int openError = errno;
        file = ::open(path.c_str(), O_RDONLY | kFlags);
        if (file < 0 && errno == EACCES) {
            // A file this account may not even read: whose it is, and what must be done.
            fProblem = "the lock file " + shown + " cannot be opened: " + Unreadable(path);
            return Result::kFailed;
        }
        if (file < 0)
            return fail("cannot be opened", std::strerror(openError));
        writable = false;
    }
    if (file < 0) {
        const int error = errno;
        struct stat st {};
        // A socket does not open at all, a folder not for writing, and a link is not followed.
        if ((error == ENXIO || error == EISDIR || error == ELOOP) && ::lstat(path.c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode))
            return fail("is not a file", DescribeNotAFile(st.st_mode));
        if (error == ENOSPC || error == EDQUOT)
            return fail("cannot be made", "the disk is full");
        return fail("cannot be opened", std::strerror(error));
    }
    struct stat st {};
    if (::fstat(file, &st) != 0) {
        const int error = errno;
        ::close(file);
        return fail("cannot be opened", std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(file);
        return fail("is not a file", DescribeNotAFile(st.st_mode));
    }
    for (int attempt = 1;; ++attempt) {
        int result;
        do
            result = ::flock(file, operation);
        while (result != 0 && errno == EINTR);
        if (result == 0)
            break;
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(file);
            return fail("cannot be locked", std::strerror(error));
        }
        fHolder = MarkedHolder(file);
        if (fHolder == Program::kUnknown && attempt < kMarkAttempts) {
            std::this_thread::sleep_for(kMarkWait);
            continue;
        }
        if (fHolder == Program::kUnknown)
            fHolder = NamedHolder(file);
        ::close(file);
        return Result::kHeld;
    }
    struct flock mark = MarkRequest(F_RDLCK, fSelf);
    const bool marked = fSelf != Program::kUnknown && ::fcntl(file, F_OFD_SETLK, &mark) == 0;
    bool named = false;
    if (writable) {
        const std::string line = NameLine(fSelf);
        named = ::pwrite(file, line.data(), line.size(), 0) == ssize_t(line.size()) && ::ftruncate(file, off_t(line.size())) == 0;
    }
    if (!marked && !named)
        std::fprintf(stderr, "the lock file %s does not name its holder\n", shown.c_str());
    fFile = file;
    return Result::kTaken;
}

CTrn2RunLock::Result CTrn2RunLock::TryTake()
{
    return TakeWith(LOCK_EX | LOCK_NB);
}

CTrn2RunLock::Result CTrn2RunLock::Take()
{
    return TakeWith(LOCK_EX);
}

void CTrn2RunLock::Release()
{
    if (fFile < 0)
        return;
    // The mark goes first: whoever takes the lock next never finds two.
    struct flock mark = MarkRequest(F_UNLCK, fSelf);
    ::fcntl(fFile, F_OFD_SETLK, &mark);
    ::flock(fFile, LOCK_UN);
    ::close(fFile);
    fFile = -1;
}
