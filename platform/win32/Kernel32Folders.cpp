// The current folder: a Windows path mapped like every other, then made the process's own.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"

#include <cerrno>
#include <string>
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
