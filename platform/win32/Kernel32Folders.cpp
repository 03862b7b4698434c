// Folders: the current folder (a Windows path mapped like every other, then made the
// process's own) and new folders, made beneath their root.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

BOOL SetCurrentDirectoryA(LPCSTR pathName)
{
    std::string posix;
    if (!pathName || !Kernel32MapPath(pathName, posix))
        return FALSE;
    if (::chdir(posix.c_str()) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*security*/)
{
    Kernel32Path path;
    if (!pathName || !Kernel32SplitPath(pathName, path)) {
        SetLastError(ENOENT);
        return FALSE;
    }
    std::string& beneath = path.beneath;
    while (!beneath.empty() && beneath.back() == '/')
        beneath.pop_back();
    if (beneath.empty()) {
        SetLastError(EEXIST);  // the root itself
        return FALSE;
    }
    // The parent is opened beneath the root and the new name made in it.
    const size_t slash = beneath.rfind('/');
    const std::string name = slash == std::string::npos ? beneath : beneath.substr(slash + 1);
    beneath.resize(slash == std::string::npos ? 0 : slash);
    const int folder = Kernel32OpenBeneath(path, O_PATH | O_DIRECTORY);
    if (folder < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    const int result = ::mkdirat(folder, name.c_str(), 0777);
    const int error = errno;
    ::close(folder);
    if (result != 0) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    }
    return TRUE;
}
