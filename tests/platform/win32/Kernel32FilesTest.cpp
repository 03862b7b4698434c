#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class Kernel32Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/k32filesXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        Kernel32Test::SetDriveRoot('Q', root);
    }
    void TearDown() override
    {
        Kernel32Test::ClearDriveRoots();
        fs::remove_all(root);
    }
    void Touch(const std::string& relative, const std::string& contents = "")
    {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << contents;
    }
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
    Touch("data2/X.TXT");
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
    errno = 0;
    EXPECT_FALSE(Kernel32MapPath("R:\\nowhere", out));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Mapped((root + "\\DATA\\General").c_str()), root + "/Data/General") << "absolute POSIX paths";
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

    const struct { LONG distance; DWORD method; DWORD expected; } seeks[] = {
        {4, FILE_BEGIN, 4}, {2, FILE_CURRENT, 6}, {-3, FILE_END, 7}, {-1, FILE_CURRENT, 6},
    };
    for (const auto& s : seeks)
        EXPECT_EQ(SetFilePointer(h, s.distance, nullptr, s.method), s.expected);
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));

    char buffer[16] = {};
    SetFilePointer(h, 7, nullptr, FILE_BEGIN);
    ASSERT_TRUE(ReadFile(h, buffer, 16, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    ASSERT_TRUE(ReadFile(h, buffer, 16, &n, nullptr));
    EXPECT_EQ(n, 0u);

    SetFilePointer(h, 4, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    EXPECT_TRUE(CloseHandle(h));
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
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
    CloseHandle(h);

    h = open("Q:\\new.txt", GENERIC_WRITE, OPEN_ALWAYS);  // makes a missing file
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char c;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(root + "/new.txt"));

    h = open("Q:\\old.txt", GENERIC_READ, CREATE_ALWAYS);  // empties an existing file
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);

    fs::create_directory(root + "/Folder");
    EXPECT_EQ(open("Q:\\folder", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributesA("Q:\\FOLDER"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("Q:\\new.TXT"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("Q:\\nothing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    EXPECT_TRUE(DeleteFileA("Q:\\NEW.txt"));
    EXPECT_FALSE(fs::exists(root + "/new.txt"));
    EXPECT_FALSE(DeleteFileA("Q:\\new.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
}

TEST(Kernel32Paths, ModuleAndWindowsFolder)
{
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path, n), fs::read_symlink("/proc/self/exe").string());
    char small[4];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(small[3], '\0');

    char folder[260];
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), 10u);
    EXPECT_STREQ(folder, "C:\\WINDOWS");
    EXPECT_EQ(GetWindowsDirectoryA(folder, 5), 11u) << "too small: the room needed";
    Kernel32Test::SetWindowsDirectory("");
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), 0u);
    Kernel32Test::SetWindowsDirectory("C:\\WINDOWS");
}
