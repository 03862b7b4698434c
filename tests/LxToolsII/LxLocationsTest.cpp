/*
 * Checks how a file name and a location become one full path. Locations are reached by id through
 * one shared table, or held as copies in a search path that tries its folders in the order they
 * were added. Drive letters, labels, the Windows folder and the desktop value come from fake
 * Kernel32 and Advapi32 state, with temporary folders behind some of the letters. That state
 * outlives a single test, so a test sets what it needs first and clears or resets it at the end.
 */
#include "LxToolsII/Sources/LxDriveTable.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "TempFolder.h"

#include "platform/win32/Advapi32_test.h"
#include "platform/win32/Kernel32Drives.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(LxReplaceAll, ReplacesAndSearchesOnAfterTheReplacement)
{
    struct Case { const char* search; const char* replacement; const char* text; const char* result; int32_t count; };
    // In the first row the search goes on after each inserted "aa", so three letters give six and
    // the count is 3; searching inserted text again would never end. In the last row the match at
    // offset 1 turns "aabb" into "abb", and the "ab" newly formed there is left alone, so the
    // count is 1.
    const Case cases[] = {
        {"a", "aa", "aaa", "aaaaaa", 3},
        {"//", "\\", "Data//General//x.vdb", "Data\\General\\x.vdb", 2},
        {"//", "\\", "Data\\\\x", "Data\\\\x", 0},  // a double backslash stays
        {"ab", "b", "aabb", "abb", 1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(LxReplaceAll(c.search, c.replacement, text), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(LxLocationTable, FullPathsUnknownAndReservedIds)
{
    EXPECT_EQ(LxLocationTable::MakePath("C:\\x\\y.txt", kLxFullPath), "C:\\x\\y.txt");
    EXPECT_EQ(LxLocationTable::MakePath("y.txt", 55), "");
    EXPECT_EQ(LxLocationTable::MakePath("y.txt", kLxReserved), "");
    EXPECT_EQ(LxLocationTable::GetLocation(kLxReserved), nullptr);
    EXPECT_NE(dynamic_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath)), nullptr);

    // The application folder is the folder of this program, with its separator.
    char exe[4096];
    // readlink writes no ending zero, so the string is built from the returned length n.
    // parent_path drops the last separator, which is why one is added back.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string folder = std::filesystem::path(std::string(exe, size_t(n))).parent_path().string() + "/";
    EXPECT_EQ(LxLocationTable::MakePath("Internet.ini", kLxAppFolder), folder + "Internet.ini");

    // Registering an id again keeps the first location.
    LxFileLocation* before = LxLocationTable::GetLocation(kLxSearchPath);
    LxLocationTable::Register(kLxSearchPath, std::make_unique<LxFileLocation>("Z:\\"));
    EXPECT_EQ(LxLocationTable::GetLocation(kLxSearchPath), before);
}

class SearchPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kernel32Test::SetDriveRoot('P', app.Path());
        Kernel32Test::SetDriveRoot('Q', disc.Path());
        // Order matters: P: is tried before Q:, and Q:, being last, also names the path when
        // neither folder has the file.
        search.AddLocation(LxFileLocation("P:\\Game\\"));
        search.AddLocation(LxFileLocation("Q:\\Tarnelle\\"));
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    TempFolder app, disc;
    LxSearchPath search;
};

TEST_F(SearchPathTest, FirstFolderHoldingTheFileElseTheLast)
{
    app.Write("Game/data/general/Both.vdb");
    disc.Write("Tarnelle/DATA/General/Both.vdb");
    disc.Write("Tarnelle/DATA/General/DiscOnly.vdb");
    struct Case { const char* path; const char* result; };
    // In the last row the single leading slash stays and follows the root. The file is still found
    // on P:, as the answer would otherwise begin with Q:.
    const Case cases[] = {
        {"Data\\General\\DiscOnly.vdb", "Q:\\Tarnelle\\Data\\General\\DiscOnly.vdb"},
        {"Data\\General\\Both.vdb", "P:\\Game\\Data\\General\\Both.vdb"},  // data/general matches any case
        {"Data\\General\\Nowhere.vdb", "Q:\\Tarnelle\\Data\\General\\Nowhere.vdb"},
        {"/Data//General//Both.vdb", "P:\\Game\\/Data\\General\\Both.vdb"},  // "//" becomes "\"
    };
    for (const Case& c : cases)
        EXPECT_EQ(search.MakeFullPath(c.path), c.result) << c.path;
    EXPECT_EQ(LxSearchPath().MakeFullPath("Data\\x.pxt"), "Data\\x.pxt");
}

TEST_F(SearchPathTest, KeepsPlainCopiesOfItsLocations)
{
    LxSearchPath own;
    LxRomDisc missing("NO SUCH DISC");
    EXPECT_EQ(missing.GetRoot(), "");
    own.AddLocation(search);  // a search path is copied as its (empty) root
    own.AddLocation(LxFileLocation("Q:\\Tarnelle\\"));
    EXPECT_EQ(own.GetCount(), 2u);
    disc.Write("Tarnelle/a.txt");
    EXPECT_EQ(own.MakeFullPath("a.txt"), "Q:\\Tarnelle\\a.txt");
}

TEST(LxDriveTable, DiscsByKindAndLabel)
{
    // D: and E: are discs with different labels; F: shares the label of E: but gets no drive type
    // here and counts as a fixed drive. So the label list returns both E: and F:, while the disc
    // lookup answers E:.
    TempFolder d, e, f;
    Kernel32Test::SetDriveRoot('D', d.Path());
    Kernel32Test::SetDriveRoot('E', e.Path());
    Kernel32Test::SetDriveRoot('F', f.Path());
    Kernel32Test::SetDriveType('D', DRIVE_CDROM);
    Kernel32Test::SetDriveType('E', DRIVE_CDROM);
    Kernel32Test::SetVolumeLabel('D', "MUSIC");
    Kernel32Test::SetVolumeLabel('E', "TARNELLE2");
    Kernel32Test::SetVolumeLabel('F', "TARNELLE2");
    Kernel32Test::SetDriveType('G', 5);   // a type the table does not know: skipped
    Kernel32Test::SetDriveType('H', 99);

    LxDriveTable table;
    const auto& drives = table.GetDrives();
    EXPECT_EQ(drives.count('C'), 0u);  // no root directory
    EXPECT_EQ(drives.count('G'), 1u);  // DRIVE_CDROM (5) is kind 4
    EXPECT_EQ(drives.at('G').kind, kLxDriveCdRom);
    EXPECT_EQ(drives.count('H'), 0u);
    for (const auto& [letter, record] : drives)
        EXPECT_NE(record.kind, 5);
    EXPECT_EQ(drives.at('F').kind, kLxDriveFixed);
    EXPECT_EQ(drives.at('E').root, "E:\\");

    std::vector<LxDriveRecord> labelled;
    table.ListByLabel("TARNELLE2", labelled);
    ASSERT_EQ(labelled.size(), 2u);
    EXPECT_EQ(labelled[0].root, "E:\\");
    EXPECT_EQ(labelled[1].root, "F:\\");

    EXPECT_EQ(LxRomDisc("TARNELLE2").GetRoot(), "E:\\");  // the second disc, by its label
    EXPECT_EQ(LxRomDisc("").GetRoot(), "D:\\");           // the first disc
    EXPECT_EQ(LxRomDisc("TARNELLE").GetRoot(), "");       // labels match byte for byte

    Kernel32Test::ClearDriveInfo();
    Kernel32Test::ClearDriveRoots();
}

TEST(LxFileLocation, DesktopWindowsFolderAndMainDrive)
{
    Advapi32Test::SetDesktopValue("/home/kay/Desktop");
    EXPECT_EQ(LxDesktopFolder().MakeFullPath("pic.bmp"), "/home/kay/Desktop\\pic.bmp");
    Advapi32Test::SetDesktopValueMissing();
    EXPECT_EQ(LxDesktopFolder().GetRoot(), "\\");
    Advapi32Test::SetDesktopValue(std::string(300, 'd'));  // does not fit the 260-byte buffer
    EXPECT_EQ(LxDesktopFolder().GetRoot(), "\\");
    Advapi32Test::HideShellFolders(true);
    EXPECT_EQ(LxDesktopFolder().GetRoot(), "C:\\");
    Advapi32Test::Reset();

    Kernel32Test::SetWindowsDirectory("D:\\WINNT");
    EXPECT_EQ(LxOsFolder().MakeFullPath("\\win.ini"), "D:\\WINNT\\win.ini");
    EXPECT_EQ(LxMainHardDrive().GetRoot(), "D:\\");
    Kernel32Test::SetWindowsDirectory("C:\\WINDOWS");
}

}  // namespace
