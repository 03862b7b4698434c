// The shell stand-in: xdg-open started with posix_spawnp and an argument vector, so the address
// reaches it as one argument and nothing in it is read by a shell. The caller does not wait for
// it: where xdg-open runs the browser itself it lasts as long as the browser. A thread of its own
// waits for it, so that it leaves no zombie behind.
#include "platform/win32/Shell32.h"
#include "platform/win32/Kernel32.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr size_t kMaxAddressLength = 2048;

// An http or https address of printable characters that does not start like an option.
bool IsWebAddress(const char* file)
{
    if (!file)
        return false;
    size_t length = strnlen(file, kMaxAddressLength + 1);
    if (length > kMaxAddressLength)
        return false;
    if (strncasecmp(file, "http://", 7) != 0 && strncasecmp(file, "https://", 8) != 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(file[i]);
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

BOOL Fail(SHELLEXECUTEINFOA* info, uintptr_t code)
{
    info->hInstApp = reinterpret_cast<HINSTANCE>(code);
    return FALSE;
}

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(EINVAL);
        return FALSE;
    }
    if (info->lpVerb && *info->lpVerb && strcasecmp(info->lpVerb, "open") != 0)
        return Fail(info, SE_ERR_NOASSOC);
    if (!IsWebAddress(info->lpFile))
        return Fail(info, SE_ERR_ACCESSDENIED);

    std::string program = "xdg-open";
    std::string address = info->lpFile;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    int error = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        SetLastError(DWORD(error));
        return Fail(info, SE_ERR_NOASSOC);
    }
    // Started is opened: its end is collected beside the caller, whenever it comes.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    info->hInstApp = reinterpret_cast<HINSTANCE>(kShellSuccess);
    return TRUE;
}
