#include "game/database/CTrn2RunLock.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "platform/win32/Kernel32Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

const char* const CTrn2RunLock::kFileName = "Data\\General\\LxData.lck";

CTrn2RunLock::~CTrn2RunLock()
{
    Release();
}

bool CTrn2RunLock::TakeWith(int operation)
{
    if (fFile >= 0)
        return true;
    std::string path;
    if (!Kernel32MapPath(LxLocationTable::MakePath(kFileName, kLxAppFolder).c_str(), path))
        return false;
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    int result;
    do
        result = ::flock(file, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(file);
        return false;
    }
    fFile = file;
    return true;
}

bool CTrn2RunLock::TryTake()
{
    return TakeWith(LOCK_EX | LOCK_NB);
}

bool CTrn2RunLock::Take()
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
