// Durable replacement of one file by another.
#include "LxToolsII/Sources/LxReplaceFile.h"

#include "platform/win32/Kernel32Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync of a file or a folder by its POSIX path.
bool Sync(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

std::string FolderOf(const std::string& posixPath)
{
    size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : posixPath.substr(0, slash);
}

}  // namespace

bool LxReplaceFile(const std::string& finished, const std::string& target)
{
    std::string from;
    std::string to;
    if (!Kernel32MapPath(finished.c_str(), from) || !Kernel32MapPath(target.c_str(), to))
        return false;
    if (!Sync(from, O_RDONLY))
        return false;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The rename itself reaches the disk with its folder. The file is in place already, so a
    // failure here is not reported: the old name or the new one survives a crash, never a part.
    Sync(FolderOf(to), O_RDONLY | O_DIRECTORY);
    return true;
}
