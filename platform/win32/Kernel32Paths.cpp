// Path mapping, the program's own path and the Windows folder of the kernel32 stand-in.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PathSettings {
    std::mutex mutex;
    std::map<char, std::string> driveRoots;
    std::string windowsDirectory = "C:\\WINDOWS";
};

PathSettings& Settings()
{
    static PathSettings settings;
    return settings;
}

bool DriveRoot(char letter, std::string& root)
{
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    {
        PathSettings& s = Settings();
        std::lock_guard lock(s.mutex);
        auto it = s.driveRoots.find(letter);
        if (it != s.driveRoots.end()) {
            root = it->second;
            return true;
        }
    }
    const char name[] = {'T', 'R', 'N', '2', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, '\0'};
    if (const char* env = std::getenv(name); env && *env) {
        root = env;
        return true;
    }
    return false;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case (the first in byte
// order when several do), or an empty text.
std::string FindCaseInsensitive(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    ::closedir(dir);
    return best;
}

}  // namespace

bool Kernel32MapPath(const char* windowsPath, std::string& posixPath)
{
    std::string path = windowsPath ? windowsPath : "";
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string base;
    size_t rest = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        if (!DriveRoot(path[0], base)) {
            errno = ENOENT;
            return false;
        }
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        rest = 2;
    } else if (!path.empty() && path[0] == '/') {
        base = "/";
    }

    // Components are taken as Windows takes them, by their text: "." names the folder itself,
    // ".." takes the component before it away and leaves a root (a drive's or "/") where it is.
    // Only a relative path keeps its leading "..".
    std::vector<std::string> components;
    for (size_t i = rest; i <= path.size();) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string component = path.substr(i, j - i);
        i = j + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (!base.empty())
                continue;
        }
        components.push_back(std::move(component));
    }

    std::string result = base;
    bool resolving = true;
    for (const std::string& component : components) {
        std::string folder = result;
        if (!result.empty() && result.back() != '/')
            result += '/';
        std::string candidate = result + component;
        if (resolving && component != ".." && !Exists(candidate)) {
            std::string match = FindCaseInsensitive(folder, component);
            if (!match.empty())
                candidate = result + match;
            else
                resolving = false;  // nothing below a missing component exists either
        }
        result = candidate;
    }
    if (path.size() > rest && path.back() == '/' && !result.empty() && result.back() != '/')
        result += '/';
    posixPath = result;
    return true;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module) {
        SetLastError(EBADF);
        return 0;
    }
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return 0;
    }
    path[n] = '\0';
    if (size == 0) {
        SetLastError(ENAMETOOLONG);
        return 0;
    }
    DWORD length = static_cast<DWORD>(n);
    if (length >= size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ENAMETOOLONG);
        return size;
    }
    std::memcpy(fileName, path, length + 1);
    return length;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    std::string folder;
    {
        PathSettings& s = Settings();
        std::lock_guard lock(s.mutex);
        folder = s.windowsDirectory;
    }
    if (folder.empty()) {
        SetLastError(ENOENT);
        return 0;
    }
    UINT length = static_cast<UINT>(folder.size());
    if (!buffer || size <= length)
        return length + 1;  // the room needed, terminator included
    std::memcpy(buffer, folder.c_str(), length + 1);
    return length;
}

namespace Kernel32Test {

void SetDriveRoot(char letter, const std::string& posixRoot)
{
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    s.driveRoots[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = posixRoot;
}

void ClearDriveRoots()
{
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    s.driveRoots.clear();
}

void SetWindowsDirectory(const std::string& text)
{
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    s.windowsDirectory = text;
}

}  // namespace Kernel32Test
