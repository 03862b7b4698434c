/*
 * Runs Windows-style file calls against a temporary Linux folder mounted as drive Q, and checks
 * their results against what std::filesystem sees in the same folder. Paths go either through the
 * mapper, whose text is compared, or straight into the calls that open, delete or create. Most
 * failures are expected as plain errno numbers, read from errno after mapping and from
 * GetLastError after the calls; a sharing conflict has its own code. Drive roots and test switches
 * outlive a single call, so the teardown clears the roots and a test that flips a switch flips it
 * back. Where another process or a failing kernel is needed, a forked child reports through its
 * exit status.
 */
#include "platform/win32/Advapi32.h"
#include "platform/win32/Advapi32_test.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <cstddef>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a new fixture object and so an empty folder of its own; files made by one test
// cannot be found by the next.
class Kernel32Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array, and root can be
        // copied from it only after the call.
        char pattern[] = "/tmp/k32filesXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        Kernel32Test::SetDriveRoot('Q', root);
    }
    void TearDown() override
    {
        Kernel32Test::ClearDriveRoots();
        // Symbolic links are removed as links and not followed, so the links some tests point at
        // /etc or /tmp cost nothing outside the folder.
        fs::remove_all(root);
    }
    // Takes a path with forward slashes and exact case, makes the parent folders, and replaces
    // what the file held. The stream is a temporary, so it is closed and the contents are written
    // before the call returns.
    void Touch(const std::string& relative, const std::string& contents = "")
    {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << contents;
    }
    // A failed mapping is recorded without ending the test, and the caller's comparison then runs
    // on whatever text is left in out.
    std::string Mapped(const char* windowsPath)
    {
        std::string out;
        EXPECT_TRUE(Kernel32MapPath(windowsPath, out)) << windowsPath;
        return out;
    }

    std::string root;
};

}  // namespace

TEST_F(Kernel32Files, PathMapping)
{
    Touch("Data/General/LxData.vdb");
    Touch("data2/x.txt");
    // The two names differ only in case, which needs a case-sensitive file system under /tmp; on
    // another one this call would overwrite the first file.
    Touch("data2/X.TXT");
    // For x.Txt neither file matches exactly, and X.TXT wins because 'X' (0x58) sorts before 'x'
    // (0x78). NoSuch is dropped by the ".." after it, so its absence does not matter.
    const struct { const char* windows; std::string posix; } cases[] = {
        {"Q:\\Data\\General\\LxData.vdb", root + "/Data/General/LxData.vdb"},
        {"q:\\DATA\\general\\lxdata.VDB", root + "/Data/General/LxData.vdb"},
        {"Q:/Data/./General//LxData.vdb", root + "/Data/General/LxData.vdb"},
        {"Q:\\DATA2\\x.txt", root + "/data2/x.txt"},       // the exact name wins
        {"Q:\\data2\\x.Txt", root + "/data2/X.TXT"},       // several matches: the first in byte order
        {"Q:\\DATA\\New\\file.pxt", root + "/Data/New/file.pxt"},  // missing parts keep their spelling
        {"Q:\\", root + "/"},
        {"Q:Data", root + "/Data"},
        // ".." takes the component before it away, and stays at the drive's root.
        {"Q:\\NoSuch\\..\\DATA\\general", root + "/Data/General"},
        {"Q:\\Data\\..\\..\\..\\data2\\x.txt", root + "/data2/x.txt"},
        {"Q:..\\DATA", root + "/Data"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mapped(c.windows), c.posix) << c.windows;

    std::string out;
    // Cleared first, so an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(Kernel32MapPath("R:\\nowhere", out));
    EXPECT_EQ(errno, ENOENT);
    // A folder root: an absolute path that begins with it stays beneath it.
    Kernel32AddFolderRoot(root + "/Data");
    EXPECT_EQ(Mapped((root + "\\Data\\GENERAL").c_str()), root + "/Data/General");
    // The first ".." takes General away and the next two find nothing left to take, so data2 lands
    // beneath Data. The existing folder root/data2 is not reached.
    EXPECT_EQ(Mapped((root + "/Data/General/../../../data2").c_str()), root + "/Data/data2");
}

// Names that come from data cannot leave their root: not by a rooted path, not by "..", not
// by a symbolic link.
TEST_F(Kernel32Files, EveryPathStaysBeneathItsRoot)
{
    Touch("Data/inside.txt", "in");
    // A sibling whose name begins with the whole text of root: a check that merely compared text
    // prefixes would take it for a path inside.
    const std::string outside = root + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "secret";
    fs::create_directory_symlink(outside, root + "/Data/away");          // leads out
    fs::create_symlink("/etc/passwd", root + "/Data/passwd");             // absolute, out
    // The target is read from the link's own folder, so it climbs to the root and comes back down
    // without passing above it.
    fs::create_symlink("../Data/inside.txt", root + "/Data/same.txt");    // stays in
    // The target does not exist yet, so a test for existence alone would see nothing wrong, while
    // creating through the link would make a file outside.
    fs::create_symlink(outside + "/new.txt", root + "/Data/dangling");    // would create outside

    // Without a root for the current drive, a rooted path names nothing.
    std::string out;
    for (const char* rooted : {"\\etc\\passwd", "/etc/passwd", "\\\\server\\share\\x"}) {
        errno = 0;
        EXPECT_FALSE(Kernel32MapPath(rooted, out)) << rooted;
        EXPECT_EQ(errno, ENOENT) << rooted;
        EXPECT_EQ(GetFileAttributesA(rooted), INVALID_FILE_ATTRIBUTES) << rooted;
    }
    // With one, it is beneath it, as a path on that drive.
    Kernel32Test::SetDriveRoot('C', root);
    // Drive C now answers for paths that name no drive. The folder etc does not exist beneath
    // root, so the spelling is kept and the system's own file is not named.
    EXPECT_EQ(Mapped("\\etc\\passwd"), root + "/etc/passwd");
    EXPECT_EQ(Mapped("\\\\server\\share\\Data"), root + "/server/share/Data");
    EXPECT_EQ(Mapped("\\..\\..\\DATA\\inside.txt"), root + "/Data/inside.txt");

    // The program's folder is a root of its own.
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().string();
    // Both ".." parts stop at the program's folder, which leaves only x beneath it.
    EXPECT_EQ(Mapped((program + "\\..\\..\\x").c_str()), program + "/x");
    // So is the desktop folder, once the registry has handed it out.
    Advapi32Test::SetDesktopValue(root + "/Desk");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    char desktop[260] = {};
    // Holds the room in the buffer on the way in, and must be set before the query.
    DWORD desktopSize = sizeof desktop;
    ASSERT_EQ(RegQueryValueExA(key, "Desktop", nullptr, nullptr, reinterpret_cast<BYTE*>(desktop), &desktopSize),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The stored value is reset before the path is mapped, so the expectation below shows that the
    // folder stays a root after being handed out.
    Advapi32Test::Reset();
    EXPECT_EQ(Mapped((std::string(desktop) + "\\..\\..\\pic.bmp").c_str()), root + "/Desk/pic.bmp");

    // Gives back either the contents or "error " with the number, so one comparison tells a
    // refusal from a wrong read. GetLastError is taken before another call can change it.
    auto read = [](const char* path) {
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return std::string("error ") + std::to_string(GetLastError());
        char buffer[16] = {};
        DWORD n = 0;
        ReadFile(h, buffer, sizeof buffer, &n, nullptr);
        CloseHandle(h);
        return std::string(buffer, n);
    };
    const std::string refused = "error " + std::to_string(EACCES);
    EXPECT_EQ(read("Q:\\data\\SAME.txt"), "in");
    EXPECT_EQ(read("Q:\\Data\\away\\secret.txt"), refused);
    EXPECT_EQ(read("Q:\\Data\\passwd"), refused);
    // The link itself sits inside the root, but asking for its attributes means following it,
    // which is refused like an open.
    EXPECT_EQ(GetFileAttributesA("Q:\\Data\\away"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    // CREATE_ALWAYS would make the missing target if the link were followed, so the check on
    // new.txt matters as much as the failed handle.
    HANDLE h = CreateFileA("Q:\\Data\\dangling", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    // Here the link is in the middle of the path, and deleting would act on the outside folder.
    // When the link comes last, as below, only the link goes and its target stays.
    EXPECT_FALSE(DeleteFileA("Q:\\Data\\away\\secret.txt"));
    EXPECT_TRUE(fs::exists(outside + "/secret.txt"));
    EXPECT_TRUE(DeleteFileA("Q:\\Data\\away")) << "a link named last is removed itself";
    EXPECT_TRUE(fs::exists(outside + "/secret.txt"));

    // The mapped text is refused as well where what exists of it leads out.
    for (const char* escaping : {"Q:\\Data\\passwd", "Q:\\Data\\dangling", "Q:\\DATA\\PASSWD\\x"}) {
        errno = 0;
        EXPECT_FALSE(Kernel32MapPath(escaping, out)) << escaping;
        EXPECT_EQ(errno, EACCES) << escaping;
    }
    // The result keeps the link's own name and is not replaced by the inside.txt it leads to.
    EXPECT_EQ(Mapped("Q:\\Data\\same.txt"), root + "/Data/same.txt");
    // This folder lies beside root, so TearDown would not remove it.
    fs::remove_all(outside);
}

// Without openat2 the files are opened one component at a time, refusing every link.
TEST_F(Kernel32Files, WithoutOpenat2EveryLinkIsRefused)
{
    Touch("Data/inside.txt", "in");
    fs::create_symlink("inside.txt", root + "/Data/same.txt");
    fs::create_directory_symlink("/etc", root + "/Data/etc");
    fs::create_symlink("/tmp/trn2-nowhere-at-all", root + "/Data/dangling");
    // The setting lasts until it is switched back below. The checks in between are EXPECTs, which
    // do not leave the test, so a failed one cannot skip that step.
    Kernel32Test::UseOpenat2(false);
    // Returns 0 on success and the error otherwise. The error is fetched before the handle is
    // closed, and a handle that did open is not leaked.
    auto open = [](const char* path, DWORD disposition) {
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
        const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return error;
    };
    EXPECT_EQ(open("Q:\\DATA\\inside.TXT", OPEN_EXISTING), 0u);
    EXPECT_EQ(open("Q:\\Data\\new.txt", OPEN_ALWAYS), 0u);
    EXPECT_EQ(open("Q:\\Data\\missing.txt", OPEN_EXISTING), static_cast<DWORD>(ENOENT));
    // The link's target is inside the root, yet it is refused: this way of opening does not judge
    // where a link leads.
    EXPECT_EQ(open("Q:\\Data\\same.txt", OPEN_EXISTING), static_cast<DWORD>(EACCES));
    EXPECT_EQ(open("Q:\\Data\\etc\\passwd", OPEN_EXISTING), static_cast<DWORD>(EACCES));
    // OPEN_ALWAYS may create files, so following the link here would leave a new one in /tmp; the
    // next check shows that none appeared.
    EXPECT_EQ(open("Q:\\Data\\dangling", OPEN_ALWAYS), static_cast<DWORD>(EACCES));
    EXPECT_FALSE(fs::exists("/tmp/trn2-nowhere-at-all"));
    EXPECT_EQ(GetFileAttributesA("Q:\\data"), FILE_ATTRIBUTE_DIRECTORY);
    std::string out;
    EXPECT_FALSE(Kernel32MapPath("Q:\\Data\\etc\\passwd", out));
    Kernel32Test::UseOpenat2(true);
    // The same path that failed above now opens, so the refusal came from the switch and not from
    // the file.
    EXPECT_EQ(open("Q:\\Data\\same.txt", OPEN_EXISTING), 0u) << "openat2 follows a link that stays inside";
}

TEST_F(Kernel32Files, ReadWriteSeekAndShortReads)
{
    HANDLE h = CreateFileA("Q:\\f.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);

    // The seeks build on each other in a file of 10 bytes: 4, then 4 + 2 = 6, then 10 - 3 = 7,
    // then 7 - 1 = 6. Reordering the rows changes the expected values.
    const struct { LONG distance; DWORD method; DWORD expected; } seeks[] = {
        {4, FILE_BEGIN, 4}, {2, FILE_CURRENT, 6}, {-3, FILE_END, 7}, {-1, FILE_CURRENT, 6},
    };
    for (const auto& s : seeks)
        EXPECT_EQ(SetFilePointer(h, s.distance, nullptr, s.method), s.expected);
    // From 6 this would land at -14, before the start of the file.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));

    char buffer[16] = {};
    SetFilePointer(h, 7, nullptr, FILE_BEGIN);
    // Three bytes remain after offset 7. A short read is a success, and so is the next read at the
    // end, which gives 0 bytes; callers must look at n to notice the end.
    ASSERT_TRUE(ReadFile(h, buffer, 16, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    ASSERT_TRUE(ReadFile(h, buffer, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);

    SetFilePointer(h, 4, nullptr, FILE_BEGIN);
    // The file is cut at the current pointer, so the seek to 4 decides the new size.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    EXPECT_TRUE(CloseHandle(h));
    // A handle closed once is no longer valid, and the second close reports that as EBADF.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBADF));
}

TEST_F(Kernel32Files, DispositionsAndAccess)
{
    Touch("old.txt", "abc");
    auto open = [](const char* path, DWORD access, DWORD disposition) {
        return CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    EXPECT_EQ(open("Q:\\missing.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    HANDLE h = open("Q:\\OLD.TXT", GENERIC_READ, OPEN_ALWAYS);  // keeps an existing file
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    DWORD n = 0;
    // Access is fixed when the handle is opened: the file could be written, but this handle asked
    // only for reading.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    CloseHandle(h);

    h = open("Q:\\new.txt", GENERIC_WRITE, OPEN_ALWAYS);  // makes a missing file
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char c;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(root + "/new.txt"));

    // The handle asks only for reading, yet the file is emptied all the same; the disposition does
    // this, not the access.
    h = open("Q:\\old.txt", GENERIC_READ, CREATE_ALWAYS);  // empties an existing file
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);

    fs::create_directory(root + "/Folder");
    // A folder cannot be opened as a file, though its attributes can be asked for, as the next
    // check does.
    EXPECT_EQ(open("Q:\\folder", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributesA("Q:\\FOLDER"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("Q:\\new.TXT"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("Q:\\nothing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    EXPECT_TRUE(DeleteFileA("Q:\\NEW.txt"));
    EXPECT_FALSE(fs::exists(root + "/new.txt"));
    // The name was removed just above, so a second delete reports a missing file.
    EXPECT_FALSE(DeleteFileA("Q:\\new.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
}

TEST_F(Kernel32Files, ShareModesKeepAWriterAlone)
{
    Touch("shared.pxt", "contents");
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The results fit one rule: an opener that does not share writing takes a lock, exclusive if
    // it writes and shared if it only reads, while one that shares writing takes none. Two openers
    // clash when both take a lock and at least one is exclusive.
    const struct { DWORD access1, share1, access2, share2; bool opens; } cases[] = {
        {RW, SR, RW, SR, false},  // two writers
        {W, SR, W, SR, false},
        {RW, SR, R, SR, false},   // a writer and a reader that does not share writing
        {R, SR, RW, SR, false},
        {R, SR, R, SR, true},     // readers share
        {RW, SR, R, SRW, true},   // a reader that shares writing takes no lock
        {RW, SRW, RW, SRW, true},
    };
    for (const auto& c : cases) {
        HANDLE first = CreateFileA("Q:\\shared.pxt", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // The other spelling leads to the same file, so the conflict follows the file and not the
        // text of its name.
        HANDLE second = CreateFileA("Q:\\SHARED.PXT", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
        // Saved before the output or CloseHandle below can change it; it means something only if
        // the second open failed.
        const DWORD error = GetLastError();
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens) << c.access1 << " " << c.share1 << " / " << c.access2;
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
        CloseHandle(first);
    }

    // A refused CREATE_ALWAYS leaves the file whole; once the holder closes, the file is free.
    HANDLE holder = CreateFileA("Q:\\shared.pxt", RW, SR, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The lock must be won before the file is emptied. Truncating as part of the open would
    // destroy the 8 bytes of "contents" even though the call fails.
    EXPECT_EQ(CreateFileA("Q:\\shared.pxt", RW, SR, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(fs::file_size(root + "/shared.pxt"), 8u);

    // Another process meets the lock too.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit and never returns into the test runner; otherwise it would run
    // TearDown too and delete the folder the parent is still using.
    if (child == 0) {
        HANDLE h = CreateFileA("Q:\\shared.pxt", RW, SR, nullptr, OPEN_EXISTING, 0, nullptr);
        ::_exit(h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The child has already been waited for, so no inherited copy of this handle is left to keep
    // the file locked.
    CloseHandle(holder);
    HANDLE after = CreateFileA("Q:\\shared.pxt", RW, SR, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(after, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(after, nullptr), 0u);
    CloseHandle(after);
}

TEST_F(Kernel32Files, FlushFileBuffersReachesTheDiskInTheWrittenOrder)
{
    HANDLE h = CreateFileA("Q:\\synced.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Kernel32Test::TraceFiles(true);
    // The counter may already hold earlier syncs, so only the difference is compared at the end.
    const uint64_t syncs = Kernel32Test::FileSyncCount();
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
    EXPECT_TRUE(FlushFileBuffers(h));
    // Moving the pointer leaves no event of its own, but it sets the offset 2 that the set-end
    // event must carry.
    SetFilePointer(h, 2, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    const auto trace = Kernel32Test::TakeFileTrace();
    Kernel32Test::TraceFiles(false);
    using E = Kernel32Test::FileEvent;
    // Ends the test on a wrong count, since the lines below index the trace directly.
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_TRUE(trace[0].kind == E::kWrite && trace[0].offset == 0 && trace[0].length == 6);
    EXPECT_EQ(trace[1].kind, E::kSync);
    EXPECT_TRUE(trace[2].kind == E::kSetEnd && trace[2].offset == 2);
    EXPECT_EQ(trace[3].kind, E::kSync);
    EXPECT_EQ(Kernel32Test::FileSyncCount() - syncs, 2u);
    CloseHandle(h);

    HANDLE reader = CreateFileA("Q:\\synced.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FlushFileBuffers(reader));  // a handle that cannot write has nothing to flush
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    CloseHandle(reader);
}

// Seen from the kernel, not from our own trace: in a child whose kernel answers a sync of this
// one file descriptor (fsync or fdatasync) with EDQUOT, the flush reports that failure; a flush
// that never asks the kernel to write the file out would say it succeeded.
TEST_F(Kernel32Files, FlushFileBuffersAsksTheKernelToWriteTheFileOut)
{
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    // The skip returns before this value is used; it is defined so that the code below still
    // compiles.
    constexpr uint32_t kArch = 0;
    GTEST_SKIP() << "no system call filter for this machine";
#endif
    HANDLE h = CreateFileA("Q:\\flushed.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
    // The descriptor behind the handle: the one of ours open on the file.
    const fs::path file = fs::canonical(root + "/flushed.bin");
    // The links in /proc/self/fd hold resolved paths, so the file's path is made canonical before
    // comparing. If nothing matches, -1 stays and the assertion stops the test.
    int fd = -1;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, an entry that cannot be read is passed over instead of throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file && !error)
            fd = std::atoi(entry.path().filename().c_str());
    }
    ASSERT_GE(fd, 0);

    // These values travel as the child's exit status, with 0 for the expected result.
    enum Outcome { kReported = 0, kClaimedSuccess = 1, kOtherError = 2, kNoFilter = 3 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Jump operands count the instructions to skip. An fsync skips two and an fdatasync one,
        // both landing on the load of the first argument, the descriptor; other calls fall through
        // to ALLOW. If the descriptor is ours the next line returns EDQUOT, otherwise one is
        // skipped and the sync goes ahead. The architecture is checked first because call numbers
        // differ between machines.
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fdatasync, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),  // the low half: little-endian
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EDQUOT),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // Without privileges the kernel accepts a filter only once no_new_privs is set, so the
        // order matters. A filter cannot be taken off again, which is why it is installed in a
        // child.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit(kNoFilter);
        if (FlushFileBuffers(h))
            ::_exit(kClaimedSuccess);
        ::_exit(GetLastError() == static_cast<DWORD>(EDQUOT) ? kReported : kOtherError);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoFilter) {
        // GTEST_SKIP returns from the test at once, so the handle is closed before it.
        CloseHandle(h);
        GTEST_SKIP() << "system call filters are not allowed here";
    }
    // Separates a flush that claimed success from one that failed with another error, which only
    // the next check catches.
    EXPECT_NE(WEXITSTATUS(status), kClaimedSuccess) << "the flush never asked the kernel to write the file out";
    EXPECT_EQ(WEXITSTATUS(status), kReported);
    // The filter applied to the child alone, so the parent's handle to the same file still flushes
    // normally.
    EXPECT_TRUE(FlushFileBuffers(h)) << "without the filter the sync succeeds";
    CloseHandle(h);
}

TEST_F(Kernel32Files, NewFoldersAreMadeBeneathTheirRoot)
{
    fs::create_directory(root + "/Pictures");
    EXPECT_TRUE(CreateDirectoryA("Q:\\PICTURES\\Princess", nullptr));  // the parent found regardless of case
    EXPECT_TRUE(fs::is_directory(root + "/Pictures/Princess"));
    // The trailing backslash is ignored: this names the folder made just above, hence EEXIST.
    EXPECT_FALSE(CreateDirectoryA("Q:\\Pictures\\Princess\\", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EEXIST));
    EXPECT_FALSE(CreateDirectoryA("Q:\\missing\\child", nullptr));  // one level at a time
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    const std::string outside = root + "-out";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root + "/away");
    // The link is a parent here, so making the folder would write outside; the check on "/made"
    // confirms that nothing was created there.
    EXPECT_FALSE(CreateDirectoryA("Q:\\away\\made", nullptr));  // never through a link out of the root
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    EXPECT_FALSE(fs::exists(outside + "/made"));
    fs::remove_all(outside);
}

TEST(Kernel32Paths, ModuleAndWindowsFolder)
{
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path, n), fs::read_symlink("/proc/self/exe").string());
    char small[4];
    // When the path does not fit, the result is the buffer's size and the text is cut to 3
    // characters plus the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(small[3], '\0');

    char folder[260];
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), 10u);
    EXPECT_STREQ(folder, "C:\\WINDOWS");
    // Success counts 10 characters without the terminator, while the room needed counts it as
    // well, so 11.
    EXPECT_EQ(GetWindowsDirectoryA(folder, 5), 11u) << "too small: the room needed";
    Kernel32Test::SetWindowsDirectory("");
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), 0u);
    // Puts back the value the checks above expect, as the setting would otherwise carry over into
    // later tests.
    Kernel32Test::SetWindowsDirectory("C:\\WINDOWS");
}
