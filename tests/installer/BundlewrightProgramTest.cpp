// The installer program run as a parent would run it: copied into a game folder made by the
// sample data builder, with a dress package dropped into the dresses folder, started as its own
// process with no command line, headless.
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/vdb/Vdb.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "game/database/CTrn2RunLock.h"
#include "installer/CBundlewright.h"
#include "platform/win32/Kernel32.h"
#include "tests/installer/InstallerGame.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using InstallerGame::ReadAll;

// How the message opens: every dress given went in, or not every one did.
const char kEveryDressIn[] = "[Alert] The new dresses are in the game now. Have fun dressing up!";
const char kNotEveryDressIn[] = "[Alert] Some of the new dresses are in the game now, but not all of them could be added.";

// The sample data set, made once for every case.
const fs::path& Pristine()
{
    static TempFolder folder;
    static const fs::path path = [] {
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        return fs::path(folder.Path());
    }();
    return path;
}

class BundlewrightProgram : public InstallerGame::Test {
protected:
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void SetUp() override
    {
        fs::copy(Pristine(), folder.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        MakeGame();
        // The sample data's own dresses and pictures are not the test's.
        baseRows = AllDressRows();
        baseCanvases = AllCanvases();
    }
    // The canvases of the shared picture file, by name.
    std::vector<std::string> AllCanvases()
    {
        std::vector<std::string> names = InstallerGame::GameCanvases(game);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> AllDressRows()
    {
        return Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 ORDER BY RecID", {"Ref", "RefThumb", "Texture", "FrameCount"});
    }

    // What the test and the installer added to the sample data's dress rows and pictures.
    static std::vector<std::string> Without(std::vector<std::string> all, const std::vector<std::string>& base)
    {
        std::erase_if(all, [&](const std::string& v) { return std::find(base.begin(), base.end(), v) != base.end(); });
        return all;
    }
    std::vector<std::string> DressRows() { return Without(AllDressRows(), baseRows); }
    std::vector<std::string> Canvases() { return Without(AllCanvases(), baseCanvases); }

    std::vector<std::string> baseRows;
    std::vector<std::string> baseCanvases;
};

}  // namespace

TEST_F(BundlewrightProgram, InstallsThePackageThenHasNothingToDo)
{
    DropPackage();
    const std::string said = Run();
    EXPECT_NE(said.find("The new dresses are in the game now."), std::string::npos) << said;
    EXPECT_NE(said.find("Dresses added: 2 (Rose, Meadow)"), std::string::npos) << said;

    // 50 pictures stored, the two dress rows and a download record for each dress (they have no
    // preview file: a record is the one of the same pictures).
    const std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(canvases.size(), 50u);
    for (const char* name : {"RS01_1_1111_B1_1_1", "RS01_1_1111_B6_1_4", "RS01_thumb", "MD02_1_1111_B3_1_2", "MD02_thumb"})
        EXPECT_TRUE(std::binary_search(canvases.begin(), canvases.end(), name)) << name;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads", {"Body1", "ThumFile", "Downloaded", "Imported"}),
              (std::vector<std::string>{"RS01_1_1111_B1_1_|RS01_thumb.png|1|1", "MD02_1_1111_B1_1_|MD02_thumb.png|1|1"}));
    // The inputs are consumed.
    EXPECT_TRUE(fs::is_empty(dresses));

    // Again, without a new list: nothing to do, and nothing changes.
    const std::string pictures = ReadAll(game / "Data" / "General" / "LxData.pxt");
    const std::vector<std::string> rows = DressRows();
    const std::string again = Run();
    EXPECT_NE(again.find("There are no new dresses to add right now."), std::string::npos) << again;
    EXPECT_EQ(ReadAll(game / "Data" / "General" / "LxData.pxt"), pictures);
    EXPECT_EQ(DressRows(), rows);

    // No dresses folder, or a plain file in its place: no list either, and nothing to do.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no dresses folder", [] {}},
        {"a plain file as the dresses folder", [this] { std::ofstream(dresses, std::ios::binary) << "not a folder"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dresses);
        c.make();
        const std::string none = Run(CBundlewright::kDone);
        EXPECT_NE(none.find("There are no new dresses to add right now."), std::string::npos) << none;
        EXPECT_EQ(ReadAll(game / "Data" / "General" / "LxData.pxt"), pictures);
        EXPECT_EQ(DressRows(), rows);
    }
    EXPECT_EQ(ReadAll(dresses), "not a folder");
}

TEST_F(BundlewrightProgram, ADressThatCannotBeKeptWholeIsSkippedAndNamed)
{
    DropPackage();
    // The first dress misses a picture; the second names a picture outside the dresses folder.
    fs::remove(dresses / "RS01_1_1111_B4_1_3.png");
    std::string list = ReadAll(dresses / "assets.txt");
    list.replace(list.find("body02 = MD02_1_1111_B2_1_"), 26, "body02 = ..\\..\\LxData");
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list;

    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("Rose (the picture RS01_1_1111_B4_1_3.png is missing)"), std::string::npos) << said;
    EXPECT_NE(said.find("Meadow (its picture names are not plain file names)"), std::string::npos) << said;
    // Meadow's section, refused, names all of its pictures but those of the second body.
    EXPECT_NE(said.find("Pictures in the dresses folder that no list names: 4."), std::string::npos) << said;
    // Nothing of either is registered or stored, and the skipped dresses' pictures stay.
    EXPECT_TRUE(DressRows().empty());
    EXPECT_TRUE(Canvases().empty());
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    EXPECT_TRUE(fs::exists(dresses / "MD02_1_1111_B1_1_1.png"));
}

TEST_F(BundlewrightProgram, ADressNeverTakesAnotherOnesPictureOrRow)
{
    DropPackage();
    // A dress-layer row of the game already has the first dress's name.
    VdbRows::Insert(kGameDatabase, "T_DolRef",
                    {{{"IDDolRef", VdbValue(int64_t(7))},
                      {"IDDolLayer", VdbValue(int64_t(3))},
                      {"Ref", VdbValue(std::string("RS01"))},
                      {"RefThumb", VdbValue(std::string("rs01_own_thumb"))},
                      {"Texture", VdbValue(std::string("2001"))}}});
    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("another dress is called RS01"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|rs01_own_thumb|2001|", "MD02|MD02_thumb|1111|1"}));
    EXPECT_EQ(Canvases().size(), 25u);
}

namespace {

// A PNG of that size, drawn by the engine's own writer.
void WritePng(const fs::path& path, int32_t width, int32_t height)
{
    PexaCanvas canvas;
    canvas.SetSize(width, height, nullptr);
    PexaWinFileStream file;
    file.SetPath(PexaWinFilePath(path.string(), 0, 0));
    file.Open(kPexaFileWrite, true, false);
    canvas.ExportPNG(file);
    file.Close();
}

bool StagedLeft(const std::vector<std::string>& canvases)
{
    return std::any_of(canvases.begin(), canvases.end(), [](const std::string& n) { return n.rfind('~', 0) == 0; });
}

std::string OneDressPackage(const fs::path& from, const fs::path& to, const std::string& title, const std::string& ref);

}  // namespace

TEST_F(BundlewrightProgram, ADressThatFailsPartWayLeavesNothingAndInstallsOnceRepaired)
{
    DropPackage();
    // The last picture of the first dress does not read whole: its 24 others came before it.
    const std::string whole = ReadAll(dresses / "RS01_thumb.png");
    std::ofstream(dresses / "RS01_thumb.png", std::ios::binary | std::ios::trunc) << whole.substr(0, 60);
    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("the picture RS01_thumb.png is cut short: a part of it is said to be"), std::string::npos)
        << said;
    std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(canvases.size(), 25u) << "the second dress only";
    EXPECT_FALSE(std::binary_search(canvases.begin(), canvases.end(), "RS01_1_1111_B1_1_1"));
    EXPECT_FALSE(StagedLeft(canvases));
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"MD02|MD02_thumb|1111|1"}));

    // The repaired package of the first dress alone installs: nothing of the failure blocks it.
    std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list.substr(0, list.find("[Meadow]"));
    std::ofstream(dresses / "RS01_thumb.png", std::ios::binary | std::ios::trunc) << whole;
    const std::string again = Run();
    EXPECT_NE(again.find("Dresses added: 1"), std::string::npos) << again;
    EXPECT_EQ(Canvases().size(), 50u);
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"MD02|MD02_thumb|1111|1", "RS01|RS01_thumb|1111|1"}));
}

TEST_F(BundlewrightProgram, ADressTakesOnlyItsOwnNamesAndNoneTwice)
{
    DropPackage();
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    const std::string before = ReadAll(game / "Data" / "General" / "LxData.pxt");

    // A dress's six bodies and thumbnail in the list, and its 25 picture files (the first
    // sample dress's pictures under these names).
    auto dress = [&](const std::string& title, const std::vector<std::string>& bodies, const std::string& thumb) {
        std::string s = "[" + title + "]\n";
        for (size_t i = 0; i < bodies.size(); ++i) {
            s += "body0" + std::to_string(i + 1) + " = " + bodies[i] + "\n";
            for (int view = 1; view <= 4; ++view)
                fs::copy_file(game / "DressPackage" / ("RS01_1_1111_B1_1_" + std::to_string(view) + ".png"),
                              dresses / (bodies[i] + std::to_string(view) + ".png"), fs::copy_options::overwrite_existing);
        }
        fs::copy_file(game / "DressPackage" / "RS01_thumb.png", dresses / (thumb + ".png"),
                      fs::copy_options::overwrite_existing);
        return s + "thumbn = " + thumb + ".png\n";
    };
    std::vector<std::string> rose;
    for (int i = 1; i <= 6; ++i)
        rose.push_back("RS01_A_1111_B" + std::to_string(i) + "_1");
    auto with = [](std::vector<std::string> bodies, size_t at, const std::string& body) {
        bodies[at] = body;
        return bodies;
    };
    struct Case {
        std::string title;
        std::vector<std::string> bodies;
        std::string thumb;
        std::string why;
    };
    std::vector<std::string> fresh;
    for (int i = 1; i <= 6; ++i)
        fresh.push_back("NW05_A_1111_B" + std::to_string(i) + "_1");
    const Case cases[] = {
        // A new dress naming a picture of an installed one, a child's outfit's name or a
        // staging name.
        {"another dress's", with(fresh, 5, "MD02_1_1111_B6_1_"), "NW05_thumb",
         "the game has a picture called MD02_1_1111_B6_1_1"},
        {"another dress's thumbnail", fresh, "RS01_thumb", "the game has a picture called RS01_thumb"},
        {"a child's", with(fresh, 5, "7OF"), "NW05_thumb", "the name 7OF1 belongs to a child's pictures"},
        {"a staging name", with(fresh, 2, "~NW05_"), "NW05_thumb", "not plain file names"},
        // A new dress in the names the game gives a child's pictures.
        {"child", std::vector<std::string>(6, "9P"), "9P1_thumb", "belongs to a child's pictures"},
        {"outfit", with(std::vector<std::string>(6, "9OF1_A_1111_B1_"), 0, "9OF1_A_1111_B1_"), "9OF1",
         "the name 9OF1 belongs to a child's pictures"},
    };
    for (const Case& c : cases) {
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << dress(c.title, c.bodies, c.thumb);
        const std::string said = Run(1);
        EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << c.title << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << c.title << said;
        EXPECT_EQ(ReadAll(game / "Data" / "General" / "LxData.pxt"), before) << c.title;
        for (const auto& entry : fs::directory_iterator(dresses))
            fs::remove(entry.path());
    }

    // A dress whose first body has fewer than four characters and whose thumbnail is shorter
    // than an extension installs, named by the whole values, whatever its pictures are called.
    {
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc)
            << dress("short", {"ab", "c_1", "d", "e2", "f_", "g"}, "tb");
        std::string list = ReadAll(dresses / "assets.txt");
        list.replace(list.find("thumbn = tb.png"), 15, "thumbn = tb");
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list;
        const std::string said = Run();
        EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
        const std::vector<std::string> rows = DressRows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), "ab|tb|1111|1"), rows.end()) << said;
        const std::vector<std::string> canvases = Canvases();
        for (const char* name : {"ab1", "c_14", "g3", "tb"})
            EXPECT_TRUE(std::binary_search(canvases.begin(), canvases.end(), name)) << name;
    }

    // Two new dresses of one list sharing picture names (one name and thumbnail, so that the
    // second would find the first's row its own): the first is installed, the second is not.
    std::vector<std::string> one, two;
    for (int i = 1; i <= 6; ++i) {
        one.push_back("NW01_A_1111_B" + std::to_string(i) + "_1");
        two.push_back("NW01_A_1111_C" + std::to_string(i) + "_1");
    }
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc)
        << dress("one", one, "NW01_thumb") + dress("two", with(two, 0, "NW01_A_1111_B1_1"), "NW01_thumb");
    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("another dress of this download is called NW01"), std::string::npos) << said;
    const std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(std::count_if(canvases.begin(), canvases.end(), [](const std::string& n) { return n.rfind("NW01", 0) == 0; }),
              25);
}

TEST_F(BundlewrightProgram, PicturesLargerThanTheModelAreRefusedFromTheirHeader)
{
    DropPackage();
    // One layer picture a pixel too wide, one thumbnail a pixel too tall (both whole PNGs), and
    // in a third dress an empty picture, which is no larger than anything.
    WritePng(dresses / "RS01_1_1111_B2_1_3.png", 241, 390);
    WritePng(dresses / "MD02_thumb.png", 120, 196);
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::app)
        << OneDressPackage(game / "DressPackage", dresses, "Lily", "LY07");
    WritePng(dresses / "LY07_1_1111_B1_1_1.png", 0, 0);
    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("the picture RS01_1_1111_B2_1_3.png is larger than 240 x 390"), std::string::npos) << said;
    EXPECT_NE(said.find("the picture MD02_thumb.png is larger than 120 x 195"), std::string::npos) << said;
    EXPECT_NE(said.find("Lily (the picture LY07_1_1111_B1_1_1.png is an empty picture (0 x 0))"), std::string::npos)
        << said;
    EXPECT_TRUE(Canvases().empty());
    EXPECT_TRUE(DressRows().empty());
}

TEST_F(BundlewrightProgram, WhileTheGameHoldsItsPicturesTheInstallerSaysSoAndKeepsThePackage)
{
    DropPackage();
    const fs::path pictures = game / "Data" / "General" / "LxData.pxt";
    const std::string before = ReadAll(pictures);
    // The game holds its picture file as every open of it does: an exclusive advisory lock.
    const int held = open(pictures.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    {
        HANDLE probe = CreateFileA((game / "Data" / "General" / "LxData.pxt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            close(held);
            GTEST_SKIP() << "this build's files do not keep share modes";
        }
    }
    const std::string said = Run(CBundlewright::kRefused);
    close(held);
    EXPECT_NE(said.find("The game is open."), std::string::npos) << said;
    EXPECT_EQ(ReadAll(pictures), before);
    EXPECT_TRUE(DressRows().empty());
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
}

namespace {

// Runs a program with arguments and an environment of its own; stderr to a file when named.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errors = {})
{
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace

TEST_F(BundlewrightProgram, OnADisplayTheInstallerAnswersInAWindow)
{
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "no X server to show a window on";
    // A real X server of the test's own; it names its display on a pipe.
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(named[1]), "-screen", "0", "800x600x24",
                                "-nolisten", "tcp"},
                               {}, (game / "xvfb.log").string());
    close(named[1]);
    ASSERT_NE(server, 0);
    std::string number;
    char c;
    while (read(named[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(named[0]);
    ASSERT_FALSE(number.empty()) << ReadAll(game / "xvfb.log");
    const std::string display = ":" + number;

    DropPackage();
    std::vector<std::string> env = {"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0 && std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.push_back(*e);
    const fs::path log = game / "installer.log";
    const pid_t installer = Spawn({(game / "BundlewrightDebug").string()}, env, log.string());
    ASSERT_NE(installer, 0);

    // The window comes once the dresses are in, however long a loaded machine takes for that:
    // the wait ends when it is there, or when the installer ended without one. The deadline
    // only keeps a hung installer from holding the test for ever.
    bool shown = false, ended = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (!shown && !ended && std::chrono::steady_clock::now() < deadline) {
        shown = Output("/usr/bin/xwininfo -root -tree -display " + display + " 2>/dev/null").find("\"Alert\"") !=
                std::string::npos;
        ended = !shown && waitpid(installer, &status, WNOHANG) == installer;
        if (!shown && !ended)
            usleep(100 * 1000);
    }
    // While the box waits, the installer holds none of the game's files.
    std::vector<std::string> held;
    for (const char* file : {"LxData.pxt", "LxData.lck"}) {
        const int fd = open((game / "Data" / "General" / file).c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            held.push_back(file);
        if (fd >= 0)
            close(fd);
    }
    const bool waiting = !ended && waitpid(installer, &status, WNOHANG) == 0;
    if (!ended) {
        kill(installer, SIGKILL);
        waitpid(installer, &status, 0);
    }
    kill(server, SIGTERM);
    waitpid(server, &status, 0);

    EXPECT_TRUE(shown) << "a window called Alert on the display\n" << ReadAll(log);
    EXPECT_TRUE(waiting) << "the installer waits for the parent's answer";
    EXPECT_TRUE(held.empty()) << "held while the box waits: " << held.front();
    EXPECT_EQ(ReadAll(log).find("[Alert]"), std::string::npos) << "the message is in the window only";
    // The message comes last: the dresses are in.
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
}

namespace {

void Execute(const std::string& sql)
{
    VdbDatabase db;
    db.Open("G:\\Data\\General\\LxData.vdb");
    db.Execute(sql);
}

}  // namespace

// An installation stopped after the second dress's pictures were kept and before its dress row
// was written leaves the pictures, the record that names them as that dress's and the list: the
// next run finds the first dress in the game (and leaves the record alone), completes the
// second and consumes the list.
TEST_F(BundlewrightProgram, AnInstallStoppedAfterThePicturesWereKeptCompletesOnTheNextRun)
{
    DropPackage();
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    // What the stop leaves: no dress row, the record downloaded but not imported, and the
    // package as it was dropped.
    Execute("DELETE FROM T_DolRef WHERE Ref = 'MD02'");
    Execute("UPDATE T_Downloads SET Imported = 0 WHERE Body1 LIKE 'MD02%'");
    DropPackage();

    const std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Meadow)"), std::string::npos) << said;
    EXPECT_NE(said.find("These dresses were updated: Rose"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads", {"Body1", "Downloaded", "Imported"}),
              (std::vector<std::string>{"RS01_1_1111_B1_1_|1|1", "MD02_1_1111_B1_1_|1|1"}));
    const std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(canvases.size(), 50u);
    EXPECT_FALSE(StagedLeft(canvases));
    EXPECT_TRUE(fs::is_empty(dresses));
}

// What a run does not install stays in the list, so that the next run installs it: the dresses
// after an empty line, a dress whose picture is repaired; a list that does not read at all is
// kept as it is; and a message says each plainly.
TEST_F(BundlewrightProgram, WhatIsNotInstalledStaysInTheListForTheNextRun)
{
    DropPackage();
    const std::string list = ReadAll(dresses / "assets.txt");
    const std::string meadow = list.substr(list.find("[Meadow]"));
    const std::string rose = list.substr(0, list.find("[Meadow]"));

    // An empty line ends the list after the first dress.
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose + "\n" + meadow;
    std::string said = Run(1);
    EXPECT_NE(said.find(kNotEveryDressIn), std::string::npos) << "a dress is in the part not read\n" << said;
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("Only part of the list of new dresses (assets.txt) was read"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(dresses / "assets.txt"), meadow);
    said = Run();
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_EQ(said.find("Only part"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dresses / "assets.txt"));
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));

    // Installed already: updated, not counted as added, each with its one row.
    DropPackage();
    said = Run();
    EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
    EXPECT_TRUE(fs::is_empty(dresses));

    // A list that does not begin with a dress.
    const std::string garbage = "hello\nthis is no list\n" + rose;
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << garbage;
    said = Run(1);
    EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
    EXPECT_EQ(said.find("The new dresses are in the game now"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(dresses / "assets.txt"), garbage);
    fs::remove(dresses / "assets.txt");

    // A list that is there but does not open (a folder of that name here).
    fs::create_directory(dresses / "assets.txt");
    said = Run(1);
    EXPECT_NE(said.find("The list of new dresses (assets.txt) could not be read. It is kept as it is."), std::string::npos)
        << said;
    EXPECT_EQ(said.find("There are no new dresses"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_directory(dresses / "assets.txt"));
    fs::remove(dresses / "assets.txt");
}

TEST_F(BundlewrightProgram, ADressWhosePictureIsRepairedInstallsOnTheNextRun)
{
    DropPackage();
    const std::string list = ReadAll(dresses / "assets.txt");
    const std::string thumb = ReadAll(dresses / "RS01_thumb.png");
    fs::remove(dresses / "RS01_thumb.png");
    std::string said = Run(1);
    EXPECT_NE(said.find(kNotEveryDressIn), std::string::npos) << said;
    EXPECT_EQ(said.find("Have fun"), std::string::npos) << said;
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("stays in the dresses folder"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(dresses / "assets.txt"), list.substr(0, list.find("[Meadow]"))) << "the failed dress's section";
    std::ofstream(dresses / "RS01_thumb.png", std::ios::binary) << thumb;
    said = Run();
    EXPECT_NE(said.find(kEveryDressIn), std::string::npos) << said;
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"MD02|MD02_thumb|1111|1", "RS01|RS01_thumb|1111|1"}));
    EXPECT_TRUE(fs::is_empty(dresses));
}

// While the game runs (it holds the run lock) the installer opens nothing and changes nothing;
// it lets go of its files before its message waits for an answer.
TEST_F(BundlewrightProgram, WhileTheGameRunsTheInstallerChangesNothing)
{
    DropPackage();
    const fs::path pictures = game / "Data" / "General" / "LxData.pxt";
    const std::string before = ReadAll(pictures);
    LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
    {
        CTrn2RunLock gameRuns(CTrn2RunLock::Program::kGame);
        ASSERT_EQ(gameRuns.TryTake(), CTrn2RunLock::Result::kTaken);
        const std::string said = Run(CBundlewright::kRefused);
        EXPECT_NE(said.find("The game is open."), std::string::npos) << said;
    }
    LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
    EXPECT_EQ(ReadAll(pictures), before);
    EXPECT_TRUE(DressRows().empty());
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    // Once the game has ended, the package installs.
    EXPECT_NE(Run().find("Dresses added: 2"), std::string::npos);
}

namespace {

// A package of one dress of that title and name (Ref) in the dresses folder: the first sample
// dress's pictures under the dress's own names. Returns its section of the list.
std::string OneDressPackage(const fs::path& from, const fs::path& to, const std::string& title, const std::string& ref)
{
    std::string section = "[" + title + "]\n";
    for (int body = 1; body <= 6; ++body) {
        const std::string name = ref + "_1_1111_B" + std::to_string(body) + "_1_";
        section += "body0" + std::to_string(body) + " = " + name + "\n";
        for (int view = 1; view <= 4; ++view)
            fs::copy_file(from / ("RS01_1_1111_B" + std::to_string(body) + "_1_" + std::to_string(view) + ".png"),
                          to / (name + std::to_string(view) + ".png"), fs::copy_options::overwrite_existing);
    }
    fs::copy_file(from / "RS01_thumb.png", to / (ref + "_thumb.png"), fs::copy_options::overwrite_existing);
    return section + "thumbn = " + ref + "_thumb.png\n";
}

void Empty(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

}  // namespace

// A dress stopped after its pictures were kept and before its row (a kill at the dress row) keeps
// its record through the installs that follow, the other dress of its list and another package,
// and comes in on the next run of its package; every picture added is then named by a row.
TEST_F(BundlewrightProgram, AStoppedDressCompletesAfterOtherDressesWereInstalled)
{
    DropPackage();
    const std::string list = ReadAll(dresses / "assets.txt");
    const std::string rose = list.substr(0, list.find("[Meadow]"));
    const std::string meadow = list.substr(list.find("[Meadow]"));
    // Each package in the folder alone, as a parent drops it.
    auto only = [&](const char* ref) {
        for (const auto& entry : fs::directory_iterator(dresses))
            if (entry.path().filename() != "assets.txt" && entry.path().filename().string().rfind(ref, 0) != 0)
                fs::remove(entry.path());
    };
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
    only("RS01");
    ASSERT_NE(Run().find("Dresses added: 1"), std::string::npos);
    Execute("DELETE FROM T_DolRef WHERE Ref = 'RS01'");
    Execute("UPDATE T_Downloads SET Imported = 0");

    Empty(dresses);
    DropPackage();
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << meadow;
    only("MD02");
    std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Meadow)"), std::string::npos) << said;
    Empty(dresses);
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc)
        << OneDressPackage(game / "DressPackage", dresses, "Lily", "LY07");
    said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Lily)"), std::string::npos) << said;

    Empty(dresses);
    DropPackage();
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
    only("RS01");
    said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Rose)"), std::string::npos) << said;
    const std::vector<std::string> rows = DressRows();
    EXPECT_EQ(rows, (std::vector<std::string>{"MD02|MD02_thumb|1111|1", "LY07|LY07_thumb|1111|1", "RS01|RS01_thumb|1111|1"}));
    const std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(canvases.size(), 75u);
    for (const std::string& name : canvases)
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.substr(0, 4) == name.substr(0, 4); }))
            << "no dress row names the picture " << name;
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads ORDER BY Body1", {"Body1", "Downloaded", "Imported"}),
              (std::vector<std::string>{"LY07_1_1111_B1_1_|1|1", "MD02_1_1111_B1_1_|1|1", "RS01_1_1111_B1_1_|1|1"}));
}

// An error after a dress went in (here the list cannot be rewritten) says what was added and
// what failed, never that nothing changed, and exits with a failure; the next run finds the
// added dress in the game and installs the rest.
TEST_F(BundlewrightProgram, AFailureAfterADressWasAddedSaysWhatWasAdded)
{
    DropPackage();
    fs::remove(dresses / "MD02_thumb.png");            // Meadow stays in the list ...
    fs::create_directory(dresses / "assets.txt.new");  // ... which cannot be rewritten
    std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("Dresses added: 1 (Rose)"), std::string::npos) << said;
    EXPECT_NE(said.find("Then the installer had to stop: "), std::string::npos) << said;
    EXPECT_NE(said.find("Then the installer had to stop: the file assets.txt cannot be written, because a folder called "
                        "assets.txt.new is in the way"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_directory(dresses / "assets.txt.new")) << "what is in the way is not the installer's";
    EXPECT_EQ(said.find("nothing was changed"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1"}));

    fs::remove(dresses / "assets.txt.new");
    fs::copy_file(game / "DressPackage" / "MD02_thumb.png", dresses / "MD02_thumb.png");
    said = Run();
    EXPECT_NE(said.find("Dresses added: 1 (Meadow)"), std::string::npos) << said;
    EXPECT_NE(said.find("in the game already: Rose"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
    EXPECT_TRUE(fs::is_empty(dresses));
}

// A lock that cannot be taken is not the game: the installer names the lock file and what went
// wrong, and changes nothing. A lock file of another account, which this one may only read, is
// locked all the same.
TEST_F(BundlewrightProgram, ALockThatCannotBeTakenIsReportedAndAForeignLockFileIsLocked)
{
    DropPackage();
    const fs::path lock = game / "Data" / "General" / "LxData.lck";
    fs::create_directory(lock);
    std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("LxData.lck is not a file (a folder stands in its place)"), std::string::npos) << said;
    EXPECT_EQ(said.find("The game is open"), std::string::npos) << said;
    EXPECT_TRUE(DressRows().empty());
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    fs::remove(lock);

    if (getuid() != 0)
        GTEST_SKIP() << "another account's file needs a test run as the administrator";
    // The game folder is the installer's account's; the lock file is another's.
    constexpr int kParent = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(game))
        ASSERT_EQ(lchown(entry.path().c_str(), kParent, kParent), 0);
    ASSERT_EQ(chown(game.c_str(), kParent, kParent), 0);
    for (fs::path up = game; up != up.parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    std::ofstream(lock) << "";
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    said = Run(0, kParent);
    EXPECT_NE(said.find("Dresses added: 2"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
}

// Where an error stops the run, the exit status says that not all went in and the message says
// what did: the game's picture file missing stops it before anything (and nothing was skipped
// or left unread); an error after a reinstall says the dresses were updated and never that they
// could not be added.
TEST_F(BundlewrightProgram, AnErrorExitsWithAFailureAndTheMessageSaysWhatWentIn)
{
    DropPackage();
    const fs::path pictures = game / "Data" / "General" / "LxData.pxt";
    const std::string kept = ReadAll(pictures);
    fs::remove(pictures);
    std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("The dresses could not be added: the game's picture file LxData.pxt is missing"),
              std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    std::ofstream(pictures, std::ios::binary) << kept;

    // Installed, then installed again with a list whose end was not read, which cannot be
    // rewritten: both dresses are updated before the error. When the end holds no dress, every
    // dress of the list is in; when it holds one, not every dress went in, and the message
    // never says that every one did.
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    const struct {
        const char* unread;
        bool everyDressIn;
    } ends[] = {{"\n\nA note for the next package.\n", true}, {"\n[Later]\nbody01 = LT09_1_1111_B1_1_\n", false}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.unread);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::app) << end.unread;
        fs::create_directory(dresses / "assets.txt.new");
        said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
        EXPECT_NE(said.find("Then the installer had to stop: the file assets.txt cannot be written, because a folder "
                            "called assets.txt.new is in the way"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Every dress of the list is in the game.") != std::string::npos, end.everyDressIn) << said;
        // The message opens with what happened.
        EXPECT_EQ(said.find("[Alert] The new dresses are in the game now.") != std::string::npos, end.everyDressIn)
            << said;
        EXPECT_EQ(said.find("[Alert] Some of the new dresses are in the game now, but not all of them could be added.") !=
                      std::string::npos,
                  !end.everyDressIn)
            << said;
        EXPECT_EQ(said.find("dresses could not be added"), std::string::npos) << said;
        fs::remove(dresses / "assets.txt.new");
    }
}

// A game file that cannot be used stops the run before anything is added, with the reason in a
// parent's words, as the game says it: the picture file or the game database emptied (a file of
// no bytes is never taken for a new one) or damaged (the game is to be installed again, then the
// installer started again), and a game database this account may not
// read (another account's where the test runs as the administrator, the installer then run by
// another account). The file is left as it was, and so is the package.
TEST_F(BundlewrightProgram, AGameFileThatCannotBeUsedStopsTheRunAndIsSaidInAParentsWords)
{
    const fs::path pictures = game / "Data" / "General" / "LxData.pxt";
    const fs::path database = game / "Data" / "General" / "LxData.vdb";
    const bool administrator = getuid() == 0;
    constexpr int kPlayer = 65533, kNobody = 65534;
    // What a parent is to do, in the game's words.
    const std::string damaged = " is damaged, so the game must be installed again. Once that is done, start the "
                                "installer again";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
        int account = -1;
    } cases[] = {
        {"an emptied picture file", [&] { std::ofstream(pictures, std::ios::trunc); },
         "the game's picture file LxData.pxt" + damaged},
        {"a damaged picture file", [&] { std::ofstream(pictures, std::ios::trunc) << std::string(4096, 'Z'); },
         "the game's picture file LxData.pxt" + damaged},
        {"an emptied game database", [&] { std::ofstream(database, std::ios::trunc); },
         "the game's database LxData.vdb" + damaged},
        {"a damaged game database", [&] { std::ofstream(database, std::ios::trunc) << std::string(4096, 'Z'); },
         "the game's database LxData.vdb" + damaged},
        {"a game database this account may not read",
         [&] {
             if (administrator) {
                 ASSERT_EQ(chown(database.c_str(), kNobody, kNobody), 0);
             }
             fs::permissions(database, administrator ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
         },
         "the game's database LxData.vdb cannot be opened: " +
             std::string(administrator ? "it belongs to another account (" + CTrn2RunLock::AccountName(kNobody) +
                                             ") that does not let this account read and change it, so its rights must "
                                             "be changed"
                                       : "its rights do not let this account read and change it, so they must be "
                                         "changed"),
         administrator ? kPlayer : -1},
    };
    for (fs::path up = game; up != up.parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy(Pristine(), folder.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write);
        Empty(dresses);
        DropPackage();
        // The game folder is the installer's account's.
        const uid_t owner = c.account >= 0 ? uid_t(c.account) : getuid();
        const gid_t group = c.account >= 0 ? gid_t(c.account) : getgid();
        for (const auto& entry : fs::recursive_directory_iterator(game))
            ASSERT_EQ(lchown(entry.path().c_str(), owner, group), 0);
        ASSERT_EQ(chown(game.c_str(), owner, group), 0);
        c.make();
        const std::string kept[] = {ReadAll(pictures), ReadAll(database)};
        const std::string said = Run(CBundlewright::kNotAllInstalled, c.account);
        EXPECT_NE(said.find("could not be added: " + c.reason + ". They stay in the dresses folder for the next run."),
                  std::string::npos)
            << said;
        EXPECT_EQ(ReadAll(pictures), kept[0]);
        EXPECT_EQ(ReadAll(database), kept[1]);
        EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
        EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    }
}

// An error after the first dress names the dresses it left out, by their sections' titles, and
// says once that what was not added stays: with a dress skipped before the error and without.
TEST_F(BundlewrightProgram, AnErrorAfterTheFirstDressNamesTheOthersAndSaysOnceThatTheyStay)
{
    const std::string kKept = "What could not be added stays in the dresses folder";
    const std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {"the database refuses the second dress",
         [] {
             Execute("CREATE TRIGGER NoMeadow BEFORE INSERT ON T_Downloads WHEN NEW.Body1 LIKE 'MD02%' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         {"Dresses added: 1 (Rose)", "Then the installer had to stop: the game's database LxData.vdb cannot be written",
          "These dresses were not added: Meadow, Lily"},
         {"OS error", "Every dress of the list is in the game"}},
        {"the second dress skipped, then the list cannot be rewritten",
         [this] {
             fs::remove(dresses / "MD02_thumb.png");
             fs::create_directory(dresses / "assets.txt.new");
         },
         {"Dresses added: 2 (Rose, Lily)", "Meadow (the picture MD02_thumb.png is missing)",
          "Then the installer had to stop: the file assets.txt cannot be written, because a folder called "
          "assets.txt.new is in the way"},
         {"were not added"}},
        // The second dress's row is in, then its record cannot be finished: it is in the
        // wardrobe, and named so, not among what was not added.
        {"the database refuses to finish the second dress",
         [] {
             Execute("CREATE TRIGGER NoMeadowDone BEFORE INSERT ON T_Downloads WHEN NEW.Body1 LIKE 'MD02%' AND "
                     "CAST(NEW.Imported AS INTEGER) = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         {"Dresses added: 1 (Rose)", "Then the installer had to stop: the game's database LxData.vdb cannot be written",
          "These dresses are in the game, but the installer could not finish them: Meadow. It finishes them on the next "
          "run.",
          "These dresses were not added: Lily"},
         {"not added: Meadow", "Every dress of the list is in the game"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy(Pristine(), folder.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Empty(dresses);
        DropPackage();
        const std::string third = OneDressPackage(game / "DressPackage", dresses, "Lily", "LY07");
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list + third;
        c.make();
        const std::string said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_NE(said.find(kNotEveryDressIn), std::string::npos) << said;
        for (const std::string& line : c.says)
            EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
        for (const std::string& line : c.never)
            EXPECT_EQ(said.find(line), std::string::npos) << line << "\n" << said;
        EXPECT_EQ(InstallerGame::Count(said, kKept), 1u) << said;
        EXPECT_TRUE(fs::exists(dresses / "MD02_1_1111_B1_1_1.png")) << "what was not added stays";
    }
}

// A list that names nothing beside dress pictures says that no list names them, and leaves the
// pictures and the list as they are.
TEST_F(BundlewrightProgram, AnEmptyListBesidePicturesSaysThatNoListNamesThem)
{
    DropPackage();
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << "";
    const std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("The list of new dresses (assets.txt) names no dress, so no list names the pictures in the "
                        "dresses folder"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    EXPECT_TRUE(DressRows().empty());
    EXPECT_TRUE(Canvases().empty());

    // Beside a single picture just as well.
    Empty(dresses);
    std::ofstream(dresses / "assets.txt", std::ios::binary) << "";
    fs::copy_file(game / "DressPackage" / "RS01_thumb.png", dresses / "RS01_thumb.png");
    const std::string one = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(one.find("names no dress, so no list names the pictures"), std::string::npos) << one;
    EXPECT_TRUE(fs::exists(dresses / "RS01_thumb.png"));
    EXPECT_TRUE(fs::exists(dresses / "assets.txt"));
}

// Pictures that no list names are said to be there and stay, and the run does not end well:
// pictures without any list, and a package's pictures left after its list was replaced by
// another package's (whose dress goes in all the same). A list that was not read to its end may
// name any picture beside it: the pictures are said to stay with the list, never counted.
TEST_F(BundlewrightProgram, PicturesThatNoListNamesAreToldAndKept)
{
    DropPackage();
    fs::remove(dresses / "assets.txt");
    std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("The list of new dresses (assets.txt) is missing, so no list names the pictures in the dresses "
                        "folder"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("There are no new dresses"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    EXPECT_TRUE(DressRows().empty());

    // Lily's list in the place of the sample package's: Lily goes in, Rose's and Meadow's 50
    // pictures stay and are counted.
    std::ofstream(dresses / "assets.txt", std::ios::binary)
        << OneDressPackage(game / "DressPackage", dresses, "Lily", "LY07");
    said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("Dresses added: 1 (Lily)"), std::string::npos) << said;
    EXPECT_NE(said.find("Pictures in the dresses folder that no list names: 50."), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"LY07|LY07_thumb|1111|1"}));
    EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
    EXPECT_TRUE(fs::exists(dresses / "MD02_thumb.png"));
    EXPECT_FALSE(fs::exists(dresses / "LY07_thumb.png"));

    const std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    std::string cut = list;
    cut.insert(cut.find("body04 = RS01"), "\n");
    const struct {
        const char* what;
        std::string list;
        std::string says;
        std::string kept;  // the list the run leaves
    } cases[] = {
        {"a stray line before the first dress", "hello\n" + list,
         "The list of new dresses (assets.txt) could not be read: it does not begin with a dress. It is kept as it is.",
         "hello\n" + list},
        // Rose is not installed (its section as read lacks a line): it stays, and the rest after it.
        {"an empty line inside a dress", cut,
         "Only part of the list of new dresses (assets.txt) was read: it stops at an empty line.", list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Empty(dresses);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << c.list;
        said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("The pictures in the dresses folder that were not added stay there with the list."),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("no list names"), std::string::npos) << said;
        EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
        EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png"));
        EXPECT_TRUE(fs::exists(dresses / "MD02_thumb.png"));
        EXPECT_EQ(ReadAll(dresses / "assets.txt"), c.kept);
    }
}

namespace {

// A socket bound at that path (a name the folder holds as long as nobody removes it). The name
// is bound from its folder: a socket's path may be short only.
bool MakeSocket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = path.filename().string();
    bool bound = fd >= 0 && here >= 0 && name.size() < sizeof address.sun_path &&
                 chdir(path.parent_path().c_str()) == 0;
    if (bound) {
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        bound = fchdir(here) == 0 && bound;
    }
    if (fd >= 0)
        close(fd);
    if (here >= 0)
        close(here);
    return bound;
}

// Whether a file is opened or read while it is watched, as the kernel notes it.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& file) : fFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        fWatched = fFd >= 0 && inotify_add_watch(fFd, file.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~OpenWatch()
    {
        if (fFd >= 0)
            close(fFd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Watched() const { return fWatched; }
    bool Touched() const
    {
        char events[4096];
        return read(fFd, events, sizeof events) > 0;
    }

private:
    int fFd;
    bool fWatched = false;
};

}  // namespace

// What is not a plain file in the list's place or in a picture's is refused at once, with what
// stands there in words and the list's path as this system shows it; nothing is deleted or
// added, and it stays as it is. A link is never followed: nothing is read through it, wherever
// it leads (out of the game folder, or nowhere: the list is then no missing list); a dresses
// folder that is a link out of the game folder is said to lead out of it. (The run limit only
// keeps a hung installer from holding the test: the check is that it ends by itself.)
TEST_F(BundlewrightProgram, WhatIsNotAFileInTheDressesFolderIsRefusedAndHoldsNothingUp)
{
    runLimit = std::chrono::seconds(60);
    const std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    const std::string rose = list.substr(0, list.find("[Meadow]"));
    // A picture outside the game folder.
    TempFolder outside;
    const fs::path away = fs::path(outside.Path()) / "RS01_1_1111_B2_1_3.png";
    fs::copy_file(game / "DressPackage" / "RS01_1_1111_B2_1_3.png", away);
    const fs::path outsideList = fs::path(outside.Path()) / "assets.txt";
    fs::copy_file(game / "DressPackage" / "assets.txt", outsideList);
    const std::string listIs = "What is wrong: " + (dresses / "assets.txt").string() + " is not a file (";
    const std::string pictureIs = "Rose (the picture RS01_1_1111_B2_1_3.png is not a file (";
    enum class Kind { kPipe, kSocket, kLink, kFolderLink };
    const struct {
        const char* what;
        const char* name;
        Kind kind;
        fs::path to;  // where a link leads
        std::string says;
    } cases[] = {
        {"a named pipe as the list", "assets.txt", Kind::kPipe, {}, listIs + "a named pipe stands in its place)."},
        {"a named pipe as a picture", "RS01_1_1111_B2_1_3.png", Kind::kPipe, {},
         pictureIs + "a named pipe stands in its place))"},
        {"a socket as the list", "assets.txt", Kind::kSocket, {}, listIs + "a socket stands in its place)."},
        {"a socket as a picture", "RS01_1_1111_B2_1_3.png", Kind::kSocket, {}, pictureIs + "a socket stands in its place))"},
        {"the list as a link to another list", "assets.txt", Kind::kLink, "../../../DressPackage/assets.txt",
         listIs + "a link stands in its place)."},
        {"the list as a link to nothing", "assets.txt", Kind::kLink, "gone.txt", listIs + "a link stands in its place)."},
        {"the list as a link out of the game folder", "assets.txt", Kind::kLink, outsideList,
         listIs + "a link stands in its place)."},
        {"a picture as a link to a picture of the game folder", "RS01_1_1111_B2_1_3.png", Kind::kLink,
         "../../../DressShop/SH01_1_1111_B2_1_3.png", pictureIs + "a link stands in its place))"},
        {"a picture as a link out of the game folder", "RS01_1_1111_B2_1_3.png", Kind::kLink, away,
         pictureIs + "a link stands in its place))"},
        // The dresses folder itself a link to a folder outside the game's, holding the package.
        {"the dresses folder as a link out of the game folder", "", Kind::kFolderLink,
         fs::path(outside.Path()) / "Dresses",
         "The list of new dresses (assets.txt) could not be read. It is kept as it is.\nWhat is wrong: the dresses "
         "folder " + dresses.string() + " leads out of the game's folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Empty(dresses);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
        const fs::path at = c.kind == Kind::kFolderLink ? dresses : dresses / c.name;
        if (c.kind == Kind::kFolderLink) {
            fs::rename(dresses, c.to);
            fs::create_directory_symlink(c.to, dresses);
        } else {
            fs::remove(at);
        }
        if (c.kind == Kind::kPipe)
            ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << std::strerror(errno);
        else if (c.kind == Kind::kSocket)
            ASSERT_TRUE(MakeSocket(at)) << std::strerror(errno);
        else if (c.kind == Kind::kLink)
            fs::create_symlink(c.to, at);
        const fs::path target = c.to.empty() ? fs::path() : c.to.is_absolute() ? c.to : dresses / c.to;
        const bool file = fs::is_regular_file(target);
        const std::string kept = file ? ReadAll(target) : std::string();
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(dresses))
            before.push_back(entry.path().filename().string());
        std::sort(before.begin(), before.end());
        const fs::file_type type = fs::symlink_status(at).type();

        const bool watching = fs::exists(target);
        const OpenWatch watch(target);
        ASSERT_EQ(watch.Watched(), watching);
        const std::string said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_FALSE(watching && watch.Touched()) << "read through the link";
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find("is missing"), std::string::npos) << said;
        EXPECT_EQ(said.find("There are no new dresses"), std::string::npos) << said;
        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(dresses))
            after.push_back(entry.path().filename().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "nothing is deleted";
        EXPECT_EQ(fs::symlink_status(at).type(), type) << "what stands there stays";
        if (c.kind == Kind::kLink || c.kind == Kind::kFolderLink) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(at, ec), c.to);
        }
        if (watching && file) {
            EXPECT_EQ(ReadAll(target), kept);
        }
        EXPECT_TRUE(DressRows().empty());
        EXPECT_TRUE(Canvases().empty());
        if (c.kind == Kind::kFolderLink) {
            fs::remove(dresses);
            fs::rename(c.to, dresses);
        }
    }
}

// A list or a picture that this account may not read is said to be that, not a list that could
// not be read for no reason or a picture that is no PNG; nothing is added, and it stays.
TEST_F(BundlewrightProgram, AFileThisAccountMayNotReadIsSaidToBeThat)
{
    if (getuid() != 0)
        GTEST_SKIP() << "a file another account may not read needs a test run as the administrator";
    constexpr int kParent = 65534;
    const std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    const std::string rose = list.substr(0, list.find("[Meadow]"));
    const struct {
        const char* what;
        const char* file;
        std::string says;
    } cases[] = {
        {"the list", "assets.txt",
         "The list of new dresses (assets.txt) could not be read. It is kept as it is.\nWhat is wrong: " +
             (dresses / "assets.txt").string() + " may not be read by this account."},
        {"a picture", "RS01_1_1111_B2_1_3.png",
         "Rose (the picture RS01_1_1111_B2_1_3.png may not be read by this account)"},
    };
    for (fs::path up = game; up != up.parent_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Empty(dresses);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
        // The game folder is the installer's account's; the file its owner may not read.
        for (const auto& entry : fs::recursive_directory_iterator(game))
            ASSERT_EQ(lchown(entry.path().c_str(), kParent, kParent), 0);
        ASSERT_EQ(chown(game.c_str(), kParent, kParent), 0);
        fs::permissions(dresses / c.file, fs::perms::none);

        const std::string said = Run(CBundlewright::kNotAllInstalled, kParent);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find("not a PNG picture"), std::string::npos) << said;
        EXPECT_TRUE(fs::exists(dresses / c.file));
        EXPECT_TRUE(fs::exists(dresses / "RS01_thumb.png"));
        EXPECT_TRUE(DressRows().empty());
        EXPECT_TRUE(Canvases().empty());
        fs::permissions(dresses / c.file, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Lines after the empty line that ends the list are not read: they change no dress of it, which
// goes in whole, and no picture it names is told as one that no list names. They stay for the
// next run.
TEST_F(BundlewrightProgram, LinesAfterTheEmptyLineThatEndsTheListChangeNoDress)
{
    const std::string list = ReadAll(game / "DressPackage" / "assets.txt");
    const struct {
        const char* what;
        std::string after;
    } cases[] = {
        {"a body line", "\nbody01 = XX_\n"},
        {"a thumbnail line after two empty lines", "\n\nthumbn = ZZ_thumb.png\n"},
        {"carriage returns", "\r\n\r\nbody01=late\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy(Pristine(), folder.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Empty(dresses);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::app) << c.after;
        const std::string said = Run(CBundlewright::kNotAllInstalled);
        EXPECT_NE(said.find(kEveryDressIn), std::string::npos) << "what was not read holds no dress\n" << said;
        EXPECT_NE(said.find("Dresses added: 2 (Rose, Meadow)"), std::string::npos) << said;
        EXPECT_NE(said.find("Only part of the list of new dresses (assets.txt) was read"), std::string::npos) << said;
        EXPECT_EQ(said.find("that no list names"), std::string::npos) << said;
        EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
        EXPECT_EQ(Canvases().size(), 50u);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dresses))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"assets.txt"}) << "every picture went in";
    }
}

// A dress refused for what its list says is named by that: names too long for files, and a
// picture line that is not there (a mistyped key) or names nothing, never a picture file that
// was never meant. A dress whose lines go on after an empty line inside it is told that the list
// stops there; a dress before it is not, whatever the lines after the empty line are.
TEST_F(BundlewrightProgram, ADressWhoseListLacksALineIsNamedByTheLine)
{
    DropPackage();
    std::string list = ReadAll(dresses / "assets.txt");
    list.replace(list.find("body03 = RS01"), 6, "bodyO3");
    const size_t meadow = list.find("body02 = MD02");
    list.replace(meadow, list.find('\n', meadow) - meadow, "body02 =");
    const std::string lily = OneDressPackage(game / "DressPackage", dresses, "Lily", "LY07");
    std::string cut = lily;
    cut.insert(cut.find("body03 = LY07"), "\n");
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list + cut;
    const std::string said = Run(CBundlewright::kNotAllInstalled);
    EXPECT_NE(said.find("Rose (its list has no body03 line)"), std::string::npos) << said;
    EXPECT_NE(said.find("Meadow (its body02 line names no picture)"), std::string::npos) << said;
    EXPECT_NE(said.find("Lily (the list stops at an empty line inside it, before its thumbn line)"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("is missing"), std::string::npos) << said;
    EXPECT_TRUE(DressRows().empty());
    EXPECT_EQ(ReadAll(dresses / "assets.txt"), list + lily);
}
