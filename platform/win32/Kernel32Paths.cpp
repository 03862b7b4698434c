// Path mapping, the program's own path and the Windows folder of the kernel32 stand-in.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PathSettings {
    std::mutex mutex;
    std::map<char, std::string> driveRoots;
    std::vector<std::string> folderRoots;
    std::string windowsDirectory = "C:\\WINDOWS";
};

// The drive that a rooted path without a drive ("\x", "\\server\share") is on.
constexpr char kCurrentDrive = 'C';

std::string WithoutTrailingSeparators(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string ProgramFolder()
{
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string folder(path, size_t(n));
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    return folder;
}

PathSettings& Settings()
{
    static PathSettings settings;
    static const bool programAdded = [] {
        if (std::string program = ProgramFolder(); program.size() > 1)
            settings.folderRoots.push_back(program);
        return true;
    }();
    (void)programAdded;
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
            root = WithoutTrailingSeparators(it->second);
            return !root.empty();
        }
    }
    const char name[] = {'T', 'R', 'N', '2', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, '\0'};
    if (const char* env = std::getenv(name); env && *env) {
        root = WithoutTrailingSeparators(env);
        return true;
    }
    return false;
}

// The longest folder root that `path` (with '/' separators) begins with, or an empty text.
std::string FolderRootOf(const std::string& path)
{
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    std::string best;
    for (const std::string& root : s.folderRoots) {
        if (root.size() > best.size() && path.compare(0, root.size(), root) == 0 &&
            (path.size() == root.size() || path[root.size()] == '/'))
            best = root;
    }
    return best;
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

// Where openat2 is not offered: one component at a time, refusing every symbolic link.
int OpenByComponents(int rootFd, const std::string& beneath, int flags, mode_t mode)
{
    int dir = ::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    std::vector<std::string> parts;
    for (size_t i = 0; i <= beneath.size();) {
        size_t j = std::min(beneath.find('/', i), beneath.size());
        if (j > i)
            parts.push_back(beneath.substr(i, j - i));
        i = j + 1;
    }
    if (parts.empty())
        parts.push_back(".");
    for (size_t k = 0; k < parts.size(); ++k) {
        struct stat st;
        if (::fstatat(dir, parts[k].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            ::close(dir);
            errno = EXDEV;
            return -1;
        }
        const bool last = k + 1 == parts.size();
        int next = last ? ::openat(dir, parts[k].c_str(), flags | O_NOFOLLOW, mode)
                        : ::openat(dir, parts[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (next < 0) {
            errno = error;
            return -1;
        }
        dir = next;
    }
    return dir;
}

std::atomic<bool> gUseOpenat2{true};

// Kernel32OpenBeneath with the kernel's own answer (EXDEV) for a path that leaves its root.
int OpenBeneathRaw(const Kernel32Path& path, int flags, mode_t mode = 0)
{
    int rootFd = AT_FDCWD;
    if (!path.root.empty()) {
        rootFd = ::open(path.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0)
            return -1;
    }
    const std::string beneath = path.beneath.empty() ? "." : path.beneath;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    errno = ENOSYS;
    for (int attempt = 0; gUseOpenat2 && attempt < 16; ++attempt) {
        fd = ::syscall(SYS_openat2, rootFd, beneath.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            break;  // EAGAIN: a rename raced with the walk, which is safe to retry
    }
    if (fd < 0 && errno == ENOSYS)
        fd = OpenByComponents(rootFd, beneath, flags | O_CLOEXEC, mode);
    const int error = errno;
    if (rootFd != AT_FDCWD)
        ::close(rootFd);
    errno = error;
    return static_cast<int>(fd);
}

}  // namespace

std::string Kernel32Path::Posix() const
{
    if (root.empty())
        return beneath.empty() ? "." : beneath;
    return root.back() == '/' ? root + beneath : root + "/" + beneath;
}

bool Kernel32SplitPath(const char* windowsPath, Kernel32Path& out)
{
    std::string path = windowsPath ? windowsPath : "";
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::replace(path.begin(), path.end(), '\\', '/');

    // Every path is beneath a root: a drive's for "X:", a folder root or else the current
    // drive's for a path that starts with a separator, the current folder for any other.
    std::string root;
    size_t rest = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        if (!DriveRoot(path[0], root)) {
            errno = ENOENT;
            return false;
        }
        rest = 2;
    } else if (path[0] == '/') {
        root = FolderRootOf(path);
        rest = root.size();
        if (root.empty() && !DriveRoot(kCurrentDrive, root)) {
            errno = ENOENT;
            return false;
        }
    }

    // Components are taken as Windows takes them, by their text: "." names the folder itself,
    // ".." takes the component before it away and leaves the root where it is.
    std::vector<std::string> components;
    for (size_t i = rest; i <= path.size();) {
        size_t j = std::min(path.find('/', i), path.size());
        std::string component = path.substr(i, j - i);
        i = j + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(std::move(component));
    }

    // Each component that does not exist as spelled is looked up without regard to case.
    std::string folder = root;
    std::string beneath;
    bool resolving = true;
    for (const std::string& component : components) {
        std::string name = component;
        const std::string at = folder.empty() ? "" : folder.back() == '/' ? folder : folder + "/";
        if (resolving && !Exists(at + name)) {
            std::string match = FindCaseInsensitive(folder, name);
            if (!match.empty())
                name = match;
            else
                resolving = false;  // nothing below a missing component exists either
        }
        folder = at + name;
        beneath += beneath.empty() ? name : "/" + name;
    }
    if (path.back() == '/' && !beneath.empty())
        beneath += '/';
    out.root = std::move(root);
    out.beneath = std::move(beneath);
    return true;
}

int Kernel32OpenBeneath(const Kernel32Path& path, int flags, mode_t mode)
{
    int fd = OpenBeneathRaw(path, flags, mode);
    if (fd < 0 && errno == EXDEV)
        errno = EACCES;
    return fd;
}

bool Kernel32MapPath(const char* windowsPath, std::string& posixPath)
{
    Kernel32Path path;
    if (!Kernel32SplitPath(windowsPath, path))
        return false;
    // What exists of the path, down to its deepest existing folder, must lie beneath the root.
    Kernel32Path probe = path;
    for (;;) {
        int fd = OpenBeneathRaw(probe, O_PATH);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno == EXDEV || errno == ELOOP) {
            errno = EACCES;
            return false;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || probe.beneath.empty())
            break;
        std::string& b = probe.beneath;
        while (!b.empty() && b.back() == '/')
            b.pop_back();
        b.resize(b.rfind('/') == std::string::npos ? 0 : b.rfind('/'));
    }
    posixPath = path.Posix();
    return true;
}

void Kernel32AddFolderRoot(const std::string& posixFolder)
{
    std::string folder = WithoutTrailingSeparators(posixFolder);
    if (folder.size() < 2 || folder[0] != '/')
        return;  // only an absolute folder below the machine's root
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    if (std::find(s.folderRoots.begin(), s.folderRoots.end(), folder) == s.folderRoots.end())
        s.folderRoots.push_back(folder);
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

void UseOpenat2(bool use)
{
    gUseOpenat2 = use;
}

void SetWindowsDirectory(const std::string& text)
{
    PathSettings& s = Settings();
    std::lock_guard lock(s.mutex);
    s.windowsDirectory = text;
}

}  // namespace Kernel32Test
