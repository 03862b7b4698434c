/*
 * Checks a path value made of text and two location numbers: how it is built beside another path
 * or in the Windows folder, how its file name is split off, and how a file dialog replaces it.
 * Kernel32Test supplies the Windows folder, while Comdlg32Test queues dialog answers and records
 * what each dialog was asked. Both keep their state outside the path objects, so a test resets or
 * restores what it relies on.
 */
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "platform/win32/Comdlg32.h"
#include "platform/win32/Comdlg32_test.h"
#include "platform/win32/Kernel32_test.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(PexaWinFilePath, SetPathBeside)
{
    // The new name replaces whatever follows the last backslash, slash or colon, and that
    // separator stays as written. "C:a.pxt" therefore gives "C:b.pxt", a path ending in a
    // separator just gains the name, and one without a separator becomes the name alone.
    const struct { const char* other; const char* name; const char* expected; } cases[] = {
        {"Data\\Sub\\a.pxt", "b.pxt", "Data\\Sub\\b.pxt"},
        {"a.pxt", "b.pxt", "b.pxt"},
        {"\\a.pxt", "b.pxt", "\\b.pxt"},
        {"/usr/games/trn2", "Data\\x.vdb", "/usr/games/Data\\x.vdb"},
        {"C:a.pxt", "b.pxt", "C:b.pxt"},
        {"Data/Sub\\", "b.pxt", "Data/Sub\\b.pxt"},
        {"", "b.pxt", "b.pxt"},
    };
    for (const auto& c : cases) {
        PexaWinFilePath other(c.other, 0, 0);
        PexaWinFilePath path;
        // The other path has locations 0 and 0, so reading back 3 and 4 shows that they come from
        // the arguments and are not copied from it.
        path.SetPathBeside(c.name, other, 3, 4);
        EXPECT_EQ(path.GetText(), c.expected) << c.other;
        EXPECT_EQ(path.GetLocation1(), 3);
        EXPECT_EQ(path.GetLocation2(), 4);
    }
}

TEST(PexaWinFilePath, GetFileName)
{
    const struct { const char* path; const char* name; } cases[] = {
        {"C:\\Dir\\", ""},
        {"C:file", "file"},
        {"Data\\Sub\\a.pxt", "a.pxt"},
        {"a.pxt", "a.pxt"},
        {"\\a.pxt", "a.pxt"},
        {"dir/b.png", "b.png"},
    };
    for (const auto& c : cases) {
        PexaWinFilePath path(c.path, 0, 0);
        // Starting with text in the string proves that a path ending in a separator clears it
        // rather than leaving it untouched.
        std::string name = "junk";
        path.GetFileName(name);
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(PexaWinFilePath, SetPathInWindowsFolder)
{
    PexaWinFilePath path;
    // The folder may or may not end in a backslash, and the joined path must hold exactly one
    // either way.
    for (const char* folder : {"C:\\WINDOWS", "C:\\WINDOWS\\"}) {
        Kernel32Test::SetWindowsDirectory(folder);
        path.SetPathInWindowsFolder("x.ini", 1, 2);
        EXPECT_EQ(path.GetText(), "C:\\WINDOWS\\x.ini") << folder;
    }
    // An empty folder makes the lookup fail, which must surface as an OS error carrying ENOENT.
    Kernel32Test::SetWindowsDirectory("");
    try {
        path.SetPathInWindowsFolder("x.ini", 1, 2);
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, ENOENT);
    }
    // The setting outlives this test, so the usual folder is put back for whatever runs next.
    Kernel32Test::SetWindowsDirectory("C:\\WINDOWS");
}

TEST(PexaWinFilePath, AssignCopiesTextAndLocations)
{
    PexaWinFilePath a("Data\\a.pxt", 5, 6);
    PexaWinFilePath b;
    b.Assign(a);
    EXPECT_EQ(b.GetText(), "Data\\a.pxt");
    EXPECT_EQ(b.GetLocation1(), 5);
    EXPECT_EQ(b.GetLocation2(), 6);
}

TEST(PexaWinFilePath, ChooseFile)
{
    // The dialog count checked at the end covers the three dialogs of this test only, which
    // depends on starting from a clean state.
    Comdlg32Test::Reset();
    PexaWinFilePath path("keep.png", 0, 0);
    const std::vector<PexaFileFilter> filters{{"Pictures", "*.png"}, {"All", "*.*"}};
    // A made-up handle is enough, because it is only passed through and compared in the recorded
    // request.
    HWND owner = reinterpret_cast<HWND>(0x1234);

    // Headless and unanswered: cancelled, the path stays.
    EXPECT_FALSE(path.ChooseFile(owner, filters, false, "Open"));
    EXPECT_EQ(path.GetText(), "keep.png");

    Comdlg32Test::QueueAnswer("C:\\pics\\a.png");
    EXPECT_TRUE(path.ChooseFile(owner, filters, false, "Open"));
    EXPECT_EQ(path.GetText(), "C:\\pics\\a.png");
    const auto& open = Comdlg32Test::LastRequest();
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.structSize, 76u);
    EXPECT_EQ(open.owner, owner);
    EXPECT_EQ(open.flags, 0x1804u);
    EXPECT_EQ(open.filterIndex, 1u);
    EXPECT_EQ(open.maxFile, 512u);
    EXPECT_EQ(open.title, "Open");
    EXPECT_EQ(open.filters, (std::vector<std::pair<std::string, std::string>>{{"Pictures", "*.png"}, {"All", "*.*"}}));

    // The next dialog starts with the name chosen last; no title is passed as none.
    Comdlg32Test::QueueCancel();
    EXPECT_FALSE(path.ChooseFile(owner, filters, true, ""));
    const auto& save = Comdlg32Test::LastRequest();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.flags, 6u);
    EXPECT_FALSE(save.hasTitle);
    EXPECT_EQ(save.initialFile, "C:\\pics\\a.png");
    EXPECT_EQ(path.GetText(), "C:\\pics\\a.png");
    EXPECT_EQ(Comdlg32Test::DialogCount(), 3);
}

TEST(PexaWinFilePath, FiltersThatDoNotFitAreLeftOut)
{
    Comdlg32Test::Reset();
    PexaWinFilePath path;
    // In the list each name and each pattern ends in a zero byte, so a long entry takes 201 + 4 =
    // 205 bytes. Two take 410, and a third would make 615. The short last entry would still fit
    // after the second, but it is left out too: the list ends at the first filter that does not
    // fit.
    const std::vector<PexaFileFilter> filters{
        {std::string(200, 'a'), "*.a"},
        {std::string(200, 'b'), "*.b"},
        {std::string(200, 'c'), "*.c"},  // would pass the 512-byte list
        {"D", "*.d"},
    };
    EXPECT_FALSE(path.ChooseFile(nullptr, filters, false, "t"));
    const auto& r = Comdlg32Test::LastRequest();
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].second, "*.b");
}
