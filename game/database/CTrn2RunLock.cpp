#include "game/database/CTrn2RunLock.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "platform/win32/Kernel32Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const CTrn2RunLock::kFileName = "Data\\General\\LxData.lck";

namespace {

// The name lines have one length, so that a holder's line replaces the last one whole.
constexpr size_t kLineLength = 10;

}  // namespace

std::string CTrn2RunLock::NameLine(Program program)
{
    std::string line = program == Program::kGame ? "game" : program == Program::kInstaller ? "installer" : "";
    line.resize(kLineLength - 1, ' ');
    return line + "\n";
}

CTrn2RunLock::~CTrn2RunLock()
{
    Release();
}

void CTrn2RunLock::ReadHolder(int file)
{
    char text[kLineLength] = {};
    const ssize_t n = ::pread(file, text, sizeof text, 0);
    const std::string line = n > 0 ? std::string(text, size_t(n)) : std::string();
    fHolder = line == NameLine(Program::kGame)        ? Program::kGame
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
    if (!Kernel32MapPath(windowsPath.c_str(), path)) {
        fProblem = "the lock file " + windowsPath + " cannot be reached";
        return Result::kFailed;
    }
    auto fail = [&](const char* what, int error) {
        fProblem = "the lock file " + path + " " + what + " (" + std::strerror(error) + ")";
        return Result::kFailed;
    };
    bool writable = true;
    int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // Another account's file, or a folder that may not be written: locked all the same.
        const int openError = errno;
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0)
            return fail("cannot be opened", openError);
        writable = false;
    }
    if (file < 0)
        return fail("cannot be opened", errno);
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(file);
        return fail("is not a file", S_ISDIR(st.st_mode) ? EISDIR : error ? error : EINVAL);
    }
    int result;
    do
        result = ::flock(file, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            ReadHolder(file);
            ::close(file);
            return Result::kHeld;
        }
        ::close(file);
        return fail("cannot be locked", error);
    }
    if (writable) {
        const std::string line = NameLine(fSelf);
        if (::pwrite(file, line.data(), line.size(), 0) != ssize_t(line.size()) || ::ftruncate(file, off_t(line.size())) != 0)
            std::fprintf(stderr, "the lock file %s does not name its holder\n", path.c_str());
    }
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
    ::flock(fFile, LOCK_UN);
    ::close(fFile);
    fFile = -1;
}
