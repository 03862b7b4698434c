// The registry stand-in (see Advapi32.h).
#include "platform/win32/Advapi32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Advapi32_test.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// An opaque marker that is only compared, never dereferenced. RegOpenKeyExA hands out this same
// value on every success, so nothing is allocated and RegCloseKey has nothing to free.
HKEY const kShellFoldersKey = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x5F01u));

struct Settings {
    std::mutex mutex;
    bool hidden = false;
    // Read together with desktop: false means the XDG folder, true with a non-empty text means
    // that text, and true without a text means the value is absent.
    bool overridden = false;
    std::optional<std::string> desktop;
};

Settings& State()
{
    static Settings s;
    return s;
}

// Takes the first line that starts with the key and leaves a non-empty value, after stripping one
// pair of quotes and expanding a leading $HOME. With HOME=/home/u, the line
// XDG_DESKTOP_DIR="$HOME/Desk" gives /home/u/Desk. A missing file yields no lines and so ends at
// the fallback below.
std::string XdgDesktop()
{
    const char* home = std::getenv("HOME");
    std::string homeDir = home ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file = (config && *config ? std::string(config) : homeDir + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = homeDir + value.substr(5);
        if (!value.empty())
            return value;
    }
    return homeDir + "/Desktop";
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_HANDLE;
    {
        Settings& s = State();
        std::lock_guard lock(s.mutex);
        if (key != HKEY_CURRENT_USER || !subKey || ::strcasecmp(subKey, kShellFolders) != 0 || s.hidden)
            return ERROR_FILE_NOT_FOUND;
    }
    *result = kShellFoldersKey;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (key != kShellFoldersKey)
        return ERROR_INVALID_HANDLE;
    if (!valueName || ::strcasecmp(valueName, "Desktop") != 0)
        return ERROR_FILE_NOT_FOUND;
    // The setting is copied under the lock, which is released before XdgDesktop reads its file and
    // the folder root is added.
    std::string value;
    {
        Settings& s = State();
        std::lock_guard lock(s.mutex);
        if (s.overridden && !s.desktop)
            return ERROR_FILE_NOT_FOUND;
        if (s.overridden)
            value = *s.desktop;
    }
    if (value.empty())
        value = XdgDesktop();
    // The desktop is handed out as a POSIX folder: the kernel32 stand-in maps paths beneath it.
    Kernel32AddFolderRoot(value);
    // The size counts the terminating zero: /home/u/Desktop has 15 characters and needs 16 bytes.
    DWORD needed = static_cast<DWORD>(value.size() + 1);
    if (type)
        *type = REG_SZ;
    // Without a buffer this is a size query: it succeeds and reports the bytes needed, so a caller
    // can allocate and ask again.
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size || *size < needed) {
        if (size)
            *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) { return key == kShellFoldersKey ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

namespace Advapi32Test {

void SetDesktopValue(const std::string& text)
{
    Settings& s = State();
    std::lock_guard lock(s.mutex);
    s.overridden = true;
    s.desktop = text;
}

void SetDesktopValueMissing()
{
    Settings& s = State();
    std::lock_guard lock(s.mutex);
    s.overridden = true;
    s.desktop.reset();
}

void HideShellFolders(bool hidden)
{
    Settings& s = State();
    std::lock_guard lock(s.mutex);
    s.hidden = hidden;
}

// The settings last as long as the process, so without this one test's values would carry over
// into the next.
void Reset()
{
    Settings& s = State();
    std::lock_guard lock(s.mutex);
    s.hidden = false;
    s.overridden = false;
    s.desktop.reset();
}

}  // namespace Advapi32Test
