// The installer program stopped where a kill or a power cut can stop it, and run on a disk that
// fills and a dresses folder that cannot be written: traced through its file deletions and
// renames, killed at one of them, and run again as a parent would.
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "tests/installer/InstallerGame.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using InstallerGame::FileCall;
using InstallerGame::ReadAll;
using InstallerGame::Then;
using InstallerGame::TracedRun;

class InstallerStop : public InstallerGame::Test {
protected:
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void TearDown() override
    {
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        InstallerGame::Test::TearDown();
    }

    // The files of a dress's package (those whose names begin with its Ref) in the dresses folder.
    size_t PackageFiles(const std::string& ref)
    {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dresses))
            n += entry.path().filename().string().rfind(ref, 0) == 0 ? 1 : 0;
        return n;
    }

    // The canvases of the game's picture file, by name.
    std::vector<std::string> Canvases() { return InstallerGame::GameCanvases(game); }

    // Every picture of both sample dresses in the game, none left staged, and a finished record
    // and one row for each.
    void ExpectBothDressesWhole()
    {
        const std::vector<std::string> names = Canvases();
        for (const char* ref : {"RS01", "MD02"})
            EXPECT_EQ(std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(ref, 0) == 0; }),
                      25)
                << ref;
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind('~', 0) == 0; }));
        EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref IN ('RS01', 'MD02') ORDER BY Ref", {"Ref", "RefThumb"}),
                  (std::vector<std::string>{"MD02|MD02_thumb", "RS01|RS01_thumb"}));
        EXPECT_EQ(Rows("SELECT * FROM T_Downloads ORDER BY Body1", {"Body1", "Downloaded", "Imported"}),
                  (std::vector<std::string>{"MD02_1_1111_B1_1_|1|1", "RS01_1_1111_B1_1_|1|1"}));
    }

    static bool Named(const FileCall& call, const std::string& name) { return fs::path(call.path).filename() == name; }

    std::vector<std::string> mounted;
};

}  // namespace

// A run killed while it deletes a dress's package (the dress row and its finished record are
// written) leaves the dress whole in the game with part of its package: the next run finds it
// in the game, removes what is left of the package and ends well. A package of an installed
// dress that misses a picture and brings another, changed one is no such rest: it is refused.
TEST_F(InstallerStop, AStopAmongThePackageDeletionsLeavesADressThatTheNextRunFinds)
{
    const struct {
        const char* what;
        const char* ref;
        size_t after;  // package files gone before the stop
        FileCall::Kind last;  // the last of them deleted, or only set aside (moved out of its place)
        const char* says;
    } cases[] = {
        {"Rose, after its first file", "RS01", 1, FileCall::kDelete, "These dresses are in the game already: Rose"},
        {"Rose, before its last file", "RS01", 24, FileCall::kDelete, "These dresses are in the game already: Rose"},
        {"Meadow, half-way", "MD02", 12, FileCall::kDelete, "These dresses are in the game already: Rose, Meadow"},
        {"Rose, its second file set aside", "RS01", 2, FileCall::kRename, "These dresses are in the game already: Rose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewGame();
        size_t deleted = 0;
        const TracedRun stopped = RunTraced([&](const FileCall& call) {
            const std::string file = fs::path(call.path).filename().string();
            if (!call.done || call.failed || file.rfind(c.ref, 0) != 0 || !file.ends_with(".png"))
                return Then::kGoOn;
            deleted += call.kind == FileCall::kDelete ? 1 : 0;
            return call.kind == c.last && deleted + (c.last == FileCall::kRename ? 1 : 0) == c.after ? Then::kStop
                                                                                                    : Then::kGoOn;
        });
        if (!stopped.traced)
            GTEST_SKIP() << "this system lets no test trace a program";
        ASSERT_TRUE(stopped.stopped) << stopped.said;
        ASSERT_EQ(PackageFiles(c.ref), 25 - c.after);
        ASSERT_EQ(Rows(std::string("SELECT * FROM T_DolRef WHERE Ref = '") + c.ref + "'", {"Ref"}).size(), 1u);

        const std::string said = Run();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_TRUE(fs::is_empty(dresses)) << said;
        ExpectBothDressesWhole();
    }

    DropPackage();
    fs::remove(dresses / "RS01_1_1111_B1_1_1.png");
    fs::copy_file(dresses / "MD02_thumb.png", dresses / "RS01_thumb.png", fs::copy_options::overwrite_existing);
    const std::string said = Run(1);
    EXPECT_NE(said.find("Rose (the picture RS01_1_1111_B1_1_1.png is missing)"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dresses / "RS01_thumb.png"));
}

// A run killed after it wrote the new list and before that took the list's place leaves the new
// list beside the old one; the next run removes it. So also when the old list was already set
// aside to make room: the next run puts it back first.
TEST_F(InstallerStop, ANewListLeftByAStoppedRewriteIsRemovedByTheNextRun)
{
    const struct {
        const char* what;
        const char* renamed;  // the file whose rename the stop comes before
        bool listInPlace;     // the old list is still at its name after the stop
    } cases[] = {
        {"before the old list is set aside", "assets.txt", true},
        {"after the old list was set aside", "assets.txt.new", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewGame();
        const std::string list = ReadAll(dresses / "assets.txt");
        const std::string thumb = ReadAll(dresses / "MD02_thumb.png");
        fs::remove(dresses / "MD02_thumb.png");  // Meadow stays in the list, which is rewritten
        const TracedRun stopped = RunTraced([&](const FileCall& call) {
            return call.kind == FileCall::kRename && !call.done && Named(call, c.renamed) ? Then::kStop : Then::kGoOn;
        });
        if (!stopped.traced)
            GTEST_SKIP() << "this system lets no test trace a program";
        ASSERT_TRUE(stopped.stopped) << stopped.said;
        ASSERT_TRUE(fs::exists(dresses / "assets.txt.new"));
        if (c.listInPlace)
            ASSERT_EQ(ReadAll(dresses / "assets.txt"), list);
        else
            ASSERT_FALSE(fs::exists(dresses / "assets.txt"));

        std::ofstream(dresses / "MD02_thumb.png", std::ios::binary) << thumb;
        const std::string said = Run();
        EXPECT_NE(said.find("These dresses are in the game already: Rose"), std::string::npos) << said;
        EXPECT_NE(said.find("Dresses added: 1 (Meadow)"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(dresses / "assets.txt.new"));
        EXPECT_TRUE(fs::is_empty(dresses));
        ExpectBothDressesWhole();
    }
}

// The disk fills once the first dress is in: the message says so in plain words and names the
// dress that was not added; once there is room again, the next run adds it.
TEST_F(InstallerStop, AFullDiskAfterTheFirstDressIsSaidPlainlyAndTheSecondIsNamed)
{
    if (!InstallerGame::OwnMountNamespace())
        GTEST_SKIP() << "this system gives a test no mount namespace of its own";
    ASSERT_EQ(::mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, "size=256m"), 0) << std::strerror(errno);
    mounted.push_back(folder.Path());
    NewGame();
    TempFolder logs;  // off the full disk
    const fs::path filler = game / "filler";
    const TracedRun run = RunTraced(
        [&](const FileCall& call) {
            if (call.kind == FileCall::kDelete && call.done && Named(call, "RS01_thumb.png")) {
                InstallerGame::FillDisk(filler);
                return Then::kLetGo;
            }
            return Then::kGoOn;
        },
        fs::path(logs.Path()) / "installer.log");
    if (!run.traced)
        GTEST_SKIP() << "this system lets no test trace a program";
    EXPECT_EQ(run.status, 1) << run.said;
    for (const char* line : {"Dresses added: 1 (Rose)", "Then the installer had to stop: the disk is full",
                             "These dresses were not added: Meadow",
                             "What could not be added stays in the dresses folder"})
        EXPECT_NE(run.said.find(line), std::string::npos) << line << "\n" << run.said;
    // The box (the log's lines before it are the installer's own, for a developer).
    const std::string box = run.said.substr(std::min(run.said.find("[Alert]"), run.said.size()));
    ASSERT_FALSE(box.empty()) << run.said;
    for (const char* word : {"OS error", "VDK", "Database error"})
        EXPECT_EQ(box.find(word), std::string::npos) << box;
    EXPECT_EQ(InstallerGame::Count(run.said, "What could not be added stays"), 1u) << run.said;

    fs::remove(filler);
    const std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Meadow)"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
    ExpectBothDressesWhole();
}

// A list may hold far more pictures than a program may have files open at once: the files of each
// dress are let go of once it is done. Under a limit on open files that leaves room for one
// dress's pictures and little more, far fewer than the package's, every dress goes in.
TEST_F(InstallerStop, MorePicturesThanFilesMayBeOpenAtOnceAllGoIn)
{
    NewGame();
    {
        std::ofstream list(dresses / "assets.txt", std::ios::binary | std::ios::app);
        list << InstallerGame::OneDressPackage(game, dresses, "Lily", "LL04")
             << InstallerGame::OneDressPackage(game, dresses, "Iris", "IR05");
    }
    // Counted with those open now, which the program may inherit.
    const auto open = size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    const rlim_t room = 50;  // the 100 pictures of the package are twice as many
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(open) + room;
    ASSERT_LE(lowered.rlim_cur, saved.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0) << std::strerror(errno);
    const std::string said = Run();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0) << std::strerror(errno);
    EXPECT_NE(said.find("Dresses added: 4 (Rose, Meadow, Lily, Iris)"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
}

// A dresses folder that cannot be written: both dresses go in, and the message says that their
// files are still there and go on the next run, never that something could not be added; the
// next run, on a folder that can be written, removes them.
TEST_F(InstallerStop, DressesFromAFolderThatCannotBeWrittenAreInAndTheirFilesGoNextRun)
{
    if (!InstallerGame::OwnMountNamespace())
        GTEST_SKIP() << "this system gives a test no mount namespace of its own";
    NewGame();
    ASSERT_EQ(::mount(dresses.c_str(), dresses.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    mounted.push_back(dresses);
    ASSERT_EQ(::mount(nullptr, dresses.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    std::string said = Run(1);
    for (const char* line : {"Dresses added: 2 (Rose, Meadow)", "Then the installer had to stop: the dresses folder cannot be written",
                             "some of their files could not be removed from the dresses folder: Rose, Meadow. They are "
                             "still there and go on the next run."})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(said.find("could not be added"), std::string::npos) << said;
    ExpectBothDressesWhole();

    ASSERT_EQ(::umount2(dresses.c_str(), 0), 0) << std::strerror(errno);
    mounted.pop_back();
    said = Run();
    EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
    ExpectBothDressesWhole();
}

// A file of an installed dress that cannot be deleted: the folder of the installer's own that it
// is moved into before it goes is taken away just then (this needs no privilege, where a
// read-only folder or mount would), or its removal from that folder fails (a disk error). The
// dress is in the game, the file is at its name again right after the run, its section stays in
// the list that is rewritten, the message says that its files go on the next run, and the run
// does not end well. The next run finds it in the game.
TEST_F(InstallerStop, ADressWhoseFileCannotBeDeletedKeepsItsSectionAndFailsTheRun)
{
    const struct {
        const char* what;
        FileCall::Kind call;  // the call of RS01_thumb.png's that is met
        bool fails;           // it fails; else the folder is taken away before it
    } cases[] = {
        {"the folder it is moved into taken away", FileCall::kRename, false},
        {"its removal failing", FileCall::kDelete, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fails && !InstallerGame::kCallsCanFail)
            GTEST_SKIP() << "this system's calls cannot be made to fail here";
        NewGame();
        const std::string list = ReadAll(dresses / "assets.txt");
        const std::string thumb = ReadAll(dresses / "RS01_thumb.png");
        const TracedRun run = RunTraced([&](const FileCall& call) {
            if (call.kind != c.call || !Named(call, "RS01_thumb.png"))
                return Then::kGoOn;
            if (c.fails)
                return call.done ? Then::kLetGo : Then::kFail;
            for (const auto& entry : fs::directory_iterator(dresses))
                if (entry.path().filename().string().rfind(".installer-aside-", 0) == 0)
                    fs::remove(entry.path());
            return Then::kLetGo;  // on to its end untraced
        });
        if (!run.traced)
            GTEST_SKIP() << "this system lets no test trace a program";
        EXPECT_EQ(run.status, 1) << run.said;
        for (const char* line : {"Dresses added: 2 (Rose, Meadow)",
                                 "some of their files could not be removed from the dresses folder: Rose. They are "
                                 "still there and go on the next run."})
            EXPECT_NE(run.said.find(line), std::string::npos) << line << "\n" << run.said;
        EXPECT_EQ(run.said.find("had to stop"), std::string::npos) << run.said;
        EXPECT_EQ(ReadAll(dresses / "assets.txt"), list.substr(0, list.find("[Meadow]"))) << "Rose's section stays";
        EXPECT_EQ(PackageFiles("RS01"), 1u);
        EXPECT_EQ(ReadAll(dresses / "RS01_thumb.png"), thumb) << "the file is back at its name";
        EXPECT_EQ(PackageFiles("MD02"), 0u);
        ExpectBothDressesWhole();

        fs::remove(dresses / "RS01_thumb.png");
        const std::string said = Run();
        EXPECT_NE(said.find("These dresses are in the game already: Rose"), std::string::npos) << said;
        EXPECT_TRUE(fs::is_empty(dresses)) << said;
    }
}
