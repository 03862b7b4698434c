// A game folder for the installer program's tests: the program copied into a game made by the
// sample data builder, a dresses folder for the package, the folder as drive G:, and the program
// run as a parent would run it, as its own process with no command line.
#pragma once

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/VdbRows.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace InstallerGame {

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often a text holds another.
// The canvases of a game folder's picture file (Data/General/LxData.pxt), by name, in file order.
inline std::vector<std::string> GameCanvases(const std::filesystem::path& game)
{
    PexaWinFileStream file;
    file.SetPath(PexaWinFilePath((game / "Data" / "General" / "LxData.pxt").string(), 0, 0));
    file.Open(kPexaFileRead, false, false);
    PexaFormattedStream stream(&file);
    std::vector<std::string> names;
    if (auto* canvases = stream.FindClass(kPexaCanvasClassID))
        for (const auto& chunk : canvases->chunks)
            names.push_back(chunk->name);
    return names;
}

// A picture: its size and its pixel bytes (empty when there is none).
struct Picture {
    int32_t width = -1, height = -1;
    std::vector<uint8_t> pixels;
    bool operator==(const Picture&) const = default;
};

inline void PrintTo(const Picture& picture, std::ostream* out)
{
    uint64_t hash = 0;
    for (uint8_t byte : picture.pixels)
        hash = hash * 31 + byte;
    *out << picture.width << " x " << picture.height << " picture, its pixels hashed " << hash;
}

inline Picture PictureOf(PexaCanvas& canvas)
{
    Picture out;
    out.width = canvas.GetWidth();
    out.height = canvas.GetHeight();
    canvas.Lock(1);
    out.pixels.assign(canvas.GetPixels(), canvas.GetPixels() + size_t(out.width) * size_t(out.height) * 4);
    canvas.Unlock();
    return out;
}

// The picture of that name in the game's picture file (drive G:'s Data\General\LxData.pxt);
// none when the file or the picture is not there.
inline Picture Stored(const std::string& name)
{
    LxPXTDatabase store;
    Picture out;
    if (store.Open("G:\\Data\\General\\LxData.pxt", kLxFullPath, true, false, 1, kLxPXTBudget) < 0)
        return out;
    PexaDataBase* db = store.GetDatabase(0);
    if (!db || !db->ChunkExistsByName(kPexaCanvasClassID, name))
        return out;
    auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
    out = PictureOf(*canvas);
    canvas->PexaDBObject::Unlock();
    return out;
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A package of one dress of that title and name (Ref) in the folder `to`: the first sample
// dress's pictures (from the game folder's copy of the package) under the dress's own names.
// Returns its section of the list.
inline std::string OneDressPackage(const std::filesystem::path& game, const std::filesystem::path& to,
                                   const std::string& title, const std::string& ref)
{
    std::string list = "[" + title + "]\n";
    for (int body = 1; body <= 6; ++body) {
        const std::string part = "_1_1111_B" + std::to_string(body) + "_1_";
        list += "body0" + std::to_string(body) + " = " + ref + part + "\n";
        for (int view = 1; view <= 4; ++view)
            std::filesystem::copy_file(game / "DressPackage" / ("RS01" + part + std::to_string(view) + ".png"),
                                       to / (ref + part + std::to_string(view) + ".png"));
    }
    std::filesystem::copy_file(game / "DressPackage" / "RS01_thumb.png", to / (ref + "_thumb.png"));
    return list + "thumbn = " + ref + "_thumb.png\n";
}

// A file deletion or rename of the installer, as a traced run sees it: about to be made, or made.
struct FileCall {
    enum Kind { kDelete, kRename } kind = kDelete;
    std::string path;  // the file deleted, or renamed (its old name)
    bool done = false;
    bool failed = false;  // made, and it failed
};
// What the traced installer does next: go on traced, be killed there, or run on untraced; or,
// told before a call is made, go on traced with that call failing as a failing disk fails it
// (EIO), where kCallsCanFail.
enum class Then { kGoOn, kStop, kLetGo, kFail };
#if defined(__x86_64__)
inline constexpr bool kCallsCanFail = true;
#else
inline constexpr bool kCallsCanFail = false;
#endif

// What a traced run did.
struct TracedRun {
    bool traced = false;   // false: this system lets no test trace a program
    bool stopped = false;  // killed where the watcher said so
    int status = -1;       // its exit status when it ended by itself
    std::string said;      // what it wrote to standard error
};

using MountNamespace::FillDisk;
using MountNamespace::OwnMountNamespace;

namespace detail {

inline std::string ReadString(pid_t pid, uint64_t address)
{
    std::string out;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    char buffer[256];
    for (off_t at = off_t(address); out.size() < 4096;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        const size_t length = ::strnlen(buffer, size_t(n));
        out.append(buffer, length);
        if (length < size_t(n))
            break;
        at += n;
    }
    ::close(fd);
    return out;
}

// The file a system call deletes or renames, and which: false for any other call.
inline bool FileCallOf(const __ptrace_syscall_info& info, pid_t pid, FileCall& call)
{
    const uint64_t nr = info.entry.nr;
    int pathArg = -1;
#ifdef SYS_unlink
    if (nr == SYS_unlink)
        pathArg = 0, call.kind = FileCall::kDelete;
#endif
    if (nr == SYS_unlinkat)
        pathArg = 1, call.kind = FileCall::kDelete;
#ifdef SYS_rename
    if (nr == SYS_rename)
        pathArg = 0, call.kind = FileCall::kRename;
#endif
#ifdef SYS_renameat
    if (nr == SYS_renameat)
        pathArg = 1, call.kind = FileCall::kRename;
#endif
    if (nr == SYS_renameat2)
        pathArg = 1, call.kind = FileCall::kRename;
    if (pathArg < 0)
        return false;
    call.path = ReadString(pid, info.entry.args[pathArg]);
    call.done = false;
    call.failed = false;
    return true;
}

// Changes the registers of a traced process stopped at a call (edit is given them); false where
// this system's registers are not known here.
template <class Edit>
inline bool EditRegisters([[maybe_unused]] pid_t pid, [[maybe_unused]] Edit edit)
{
#if defined(__x86_64__)
    user_regs_struct regs {};
    if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
        return false;
    edit(regs);
    return ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
#else
    return false;
#endif
}

}  // namespace detail

class Test : public ::testing::Test {
protected:
    static constexpr const char* kGameDatabase = "G:\\Data\\General\\LxData.vdb";

    // Once folder holds the game's data: the installer copied in, the dresses folder made and
    // the folder the program's drive G:.
    void MakeGame()
    {
        game = std::filesystem::path(folder.Path());
        std::filesystem::copy_file(TRN2_INSTALLER_PATH, game / "BundlewrightDebug");
        std::filesystem::permissions(game / "BundlewrightDebug", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        dresses = game / "Data" / "General" / "Dresses";
        std::filesystem::create_directories(dresses);
        Kernel32AddFolderRoot(folder.Path());
        Kernel32Test::SetDriveRoot('G', folder.Path());
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // A fresh game of the sample data (built once for the program) with the sample package in
    // its dresses folder.
    void NewGame()
    {
        static TempFolder pristine;
        static const bool built = [] {
            SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), pristine.Path());
            return true;
        }();
        ASSERT_TRUE(built);
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
        std::filesystem::copy(pristine.Path(), folder.Path(), std::filesystem::copy_options::recursive);
        MakeGame();
        DropPackage();
    }

    // Copies the sample dress package into the dresses folder.
    void DropPackage()
    {
        for (const auto& entry : std::filesystem::directory_iterator(game / "DressPackage"))
            std::filesystem::copy_file(entry.path(), dresses / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Runs the installer from another folder, as a shortcut would, and checks its exit status;
    // returns what it wrote to standard error (where the headless message box goes). With a
    // user id, the installer runs as that user.
    std::string Run(int status = 0, int uid = -1)
    {
        const std::filesystem::path log = game / "installer.log";
        const std::string program = (game / "BundlewrightDebug").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir("/") != 0)
                ::_exit(126);
            if (uid >= 0 && (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
                ::_exit(126);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        // The program must end by itself; the limit only keeps a hung one from holding the
        // test for ever.
        int result = 0;
        bool ended = false;
        const auto limit = std::chrono::steady_clock::now() + runLimit;
        while (pid > 0 && !(ended = ::waitpid(pid, &result, WNOHANG) == pid) && std::chrono::steady_clock::now() < limit)
            ::usleep(10 * 1000);
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result, 0);
            ADD_FAILURE() << "the installer did not end by itself; it was killed after " << runLimit.count() << " s";
        }
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == status)
            << "exit status " << (WIFEXITED(result) ? WEXITSTATUS(result) : -1) << "\n" << ReadAll(log);
        return ReadAll(log);
    }

    // Runs the installer as Run does, traced: it stops before and after each file deletion and
    // rename it makes, and the watcher says whether it goes on, is killed there (as a power cut
    // or a kill would stop it) or runs on untraced to its end. What it says goes to `log` (the
    // game folder's log when empty).
    TracedRun RunTraced(const std::function<Then(const FileCall&)>& watch, std::filesystem::path log = {})
    {
        if (log.empty())
            log = game / "installer.log";
        const std::string program = (game / "BundlewrightDebug").string();
        TracedRun run;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir("/") != 0)
                ::_exit(126);
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(125);
            ::raise(SIGSTOP);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return run;
        int result = 0;
        ::waitpid(pid, &result, 0);
        if (!WIFSTOPPED(result) ||
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     reinterpret_cast<void*>(intptr_t(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC))) != 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result, 0);
            return run;
        }
        run.traced = true;
        FileCall call;
        bool inCall = false, letGo = false, ended = false, failing = false;
        int deliver = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(intptr_t(deliver))) != 0)
                break;
            deliver = 0;
            if (::waitpid(pid, &result, 0) != pid)
                break;
            if (!WIFSTOPPED(result)) {
                ended = true;
                break;
            }
            const int signal = WSTOPSIG(result);
            if (signal == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info {};
                if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0)
                    continue;
                Then then = Then::kGoOn;
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    inCall = detail::FileCallOf(info, pid, call);
                    if (inCall)
                        then = watch(call);
                    if (then == Then::kFail) {
                        // The call is not made (no call has the number -1); its end says EIO.
                        failing = detail::EditRegisters(pid, [](auto& regs) { regs.orig_rax = uint64_t(-1); });
                        then = failing ? Then::kGoOn : Then::kStop;
                    }
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inCall) {
                    inCall = false;
                    call.done = true;
                    call.failed = info.exit.is_error != 0;
                    if (failing) {
                        failing = false;
                        call.failed = detail::EditRegisters(pid, [](auto& regs) { regs.rax = uint64_t(-EIO); });
                    }
                    then = watch(call);
                }
                if (then == Then::kStop) {
                    ::kill(pid, SIGKILL);
                    run.stopped = true;
                    break;
                }
                if (then == Then::kLetGo) {
                    letGo = ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
                    break;
                }
            } else if (!(signal == SIGTRAP && (result >> 16) == PTRACE_EVENT_EXEC)) {
                deliver = signal;
            }
        }
        if (!ended) {
            if (!letGo)
                ::kill(pid, SIGKILL);
            while (::waitpid(pid, &result, 0) == pid && !WIFEXITED(result) && !WIFSIGNALED(result)) {
            }
        }
        if (WIFEXITED(result))
            run.status = WEXITSTATUS(result);
        run.said = ReadAll(log);
        return run;
    }

    // The rows the query finds in the game database, each its columns' values joined by '|'.
    static std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns)
    {
        return VdbRows::Dump(kGameDatabase, sql, columns);
    }

    TempFolder folder;
    std::filesystem::path game;
    std::filesystem::path dresses;
    // How long Run lets the program run before it kills it as hung.
    std::chrono::seconds runLimit{300};
};

}  // namespace InstallerGame
