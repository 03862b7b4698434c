// Maps arbitrary bytes as a Windows path: whatever the text, the result lies beneath its root
// (a drive's, a folder root's or the current folder), symbolic links included, and a file the
// stand-in opens is one beneath a root.
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Tree {
    std::string top;
    std::vector<std::string> roots;  // real paths of the roots: C:, Q:, the folder root, the program's folder, the current folder
};

// A scratch tree: drives C: and Q:, a folder root, each with folders, files and symbolic
// links that stay inside, lead outside (absolute and by ".."), dangle or loop.
const Tree& Scratch()
{
    static const Tree tree = [] {
        Tree t;
        std::string pattern = (fs::temp_directory_path() / "trn2-fuzz-paths-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        t.top = fs::canonical(pattern).string();
        static std::string scratch;  // removed when the run ends
        scratch = t.top;
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(scratch, ec); });
        fs::create_directories(t.top + "/outside/deep");
        std::ofstream(t.top + "/outside/secret.txt") << "secret";
        for (const char* name : {"c", "q", "app"}) {
            const std::string root = t.top + "/" + name;
            fs::create_directories(root + "/Data/General");
            std::ofstream(root + "/Data/General/LxData.vdb") << "x";
            std::ofstream(root + "/Data/General/lxdata.PXT") << "x";
            fs::create_directory_symlink(t.top + "/outside", root + "/Data/out");
            fs::create_directory_symlink("../../outside", root + "/Data/up");
            fs::create_symlink("General/LxData.vdb", root + "/Data/same.vdb");
            fs::create_symlink("/etc/passwd", root + "/passwd");
            fs::create_symlink("nowhere/x", root + "/dangling");
            fs::create_symlink("loop", root + "/loop");
            t.roots.push_back(root);
        }
        Kernel32Test::SetDriveRoot('C', t.top + "/c");
        Kernel32Test::SetDriveRoot('Q', t.top + "/q");
        Kernel32AddFolderRoot(t.top + "/app");
        t.roots.push_back(fs::canonical("/proc/self/exe").parent_path().string());  // the program's
        t.roots.push_back(fs::current_path().string());
        return t;
    }();
    return tree;
}

bool Beneath(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// The real path of the deepest part of `posix` that exists.
std::string RealExisting(std::string posix)
{
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(posix.empty() ? "." : posix.c_str(), real))
            return real;
        const size_t slash = posix.find_last_of('/');
        if (slash == std::string::npos)
            posix.clear();
        else if (slash == 0)
            posix = "/";
        else
            posix.resize(slash);
    }
}

bool BeneathARoot(const std::string& real)
{
    for (const std::string& root : Scratch().roots)
        if (Beneath(real, root))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Tree& tree = Scratch();
    // Four times the longest path Windows takes: longer texts only repeat what these reach.
    if (size > 1024)
        return 0;
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.substr(0, path.find('\0'));
    // A leading '@' stands for the folder root, whose name the input cannot know.
    if (!path.empty() && path[0] == '@')
        path = tree.roots[2] + path.substr(1);

    std::string posix;
    if (Kernel32MapPath(path.c_str(), posix)) {
        const std::string real = RealExisting(posix);
        if (!BeneathARoot(real)) {
            std::fprintf(stderr, "%s -> %s (%s) left its root\n", path.c_str(), posix.c_str(), real.c_str());
            std::abort();
        }
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char secret[6] = {};
        DWORD n = 0;
        ReadFile(file, secret, sizeof secret, &n, nullptr);
        CloseHandle(file);
        if (std::string(secret, n) == "secret") {
            std::fprintf(stderr, "%s opened a file outside every root\n", path.c_str());
            std::abort();
        }
    }
    return 0;
}
