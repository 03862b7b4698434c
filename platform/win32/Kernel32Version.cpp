/*
 * Fills the caller's version record from one shared version, which the test functions can replace,
 * make fail or put back to its defaults.
 */
#include "platform/win32/Kernel32Version.h"

#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Version_test.h"

#include <cerrno>
#include <cstring>

namespace {

struct Version {
    DWORD platform = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    bool fail = false;
};

Version& Current()
{
    static Version version;
    return version;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    const Version& v = Current();
    // The caller must set the size field beforehand; on failure the record is left as it was.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || v.fail) {
        SetLastError(EINVAL);
        return FALSE;
    }
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.platform;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

namespace Kernel32Test {

void SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build)
{
    Version& v = Current();
    v.platform = platformId;
    v.major = major;
    v.minor = minor;
    v.build = build;
}

void FailVersion(bool fail)
{
    Current().fail = fail;
}

void ResetVersion()
{
    // The member initializers of Version supply the reset values, so a changed default needs
    // editing only there.
    Current() = Version{};
}

}  // namespace Kernel32Test
