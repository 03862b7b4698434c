// The installer program run as a parent would run it: copied into a game folder made by the
// sample data builder, with a dress package dropped into the dresses folder, started as its own
// process with no command line, headless.
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

class BundlewrightProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void SetUp() override
    {
        game = fs::path(folder.Path());
        fs::copy(Pristine(), game, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(TRN2_INSTALLER_PATH, game / "BundlewrightDebug");
        fs::permissions(game / "BundlewrightDebug", fs::perms::owner_all, fs::perm_options::add);
        dresses = game / "Data" / "General" / "Dresses";
        fs::create_directories(dresses);
        Kernel32AddFolderRoot(folder.Path());
        Kernel32Test::SetDriveRoot('G', folder.Path());
        // The sample data's own dresses and pictures are not the test's.
        baseRows = AllDressRows();
        baseCanvases = AllCanvases();
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    static constexpr const char* kGameDatabase = "G:\\Data\\General\\LxData.vdb";

    // Copies the sample dress package into the dresses folder.
    void DropPackage()
    {
        for (const auto& entry : fs::directory_iterator(game / "DressPackage"))
            fs::copy_file(entry.path(), dresses / entry.path().filename(), fs::copy_options::overwrite_existing);
    }

    // Runs the installer from another folder, as a shortcut would; returns what it wrote to
    // standard error (where the headless message box goes).
    std::string Run()
    {
        const fs::path log = game / "installer.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, "/");
        const std::string program = (game / "BundlewrightDebug").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(log);
        return ReadAll(log);
    }

    // The canvases of the shared picture file, by name.
    std::vector<std::string> AllCanvases()
    {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath((game / "Data" / "General" / "LxData.pxt").string(), 0, 0));
        file.Open(kPexaFileRead, false, false);
        PexaFormattedStream fs(&file);
        std::vector<std::string> names;
        if (auto* canvases = fs.FindClass(kPexaCanvasClassID))
            for (const auto& chunk : canvases->chunks)
                names.push_back(chunk->name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns)
    {
        VdbDatabase db;
        db.Open(kGameDatabase);
        VdbCursor c(db, sql, 1);
        std::vector<std::string> out;
        for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
            c.GoTo(i);
            std::string line;
            for (const char* column : columns)
                line += (line.empty() ? "" : "|") + c.FieldByName(column)->GetString();
            out.push_back(line);
        }
        return out;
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

    TempFolder folder;
    std::vector<std::string> baseRows;
    std::vector<std::string> baseCanvases;
    fs::path game;
    fs::path dresses;
};

}  // namespace

TEST_F(BundlewrightProgram, InstallsThePackageThenHasNothingToDo)
{
    DropPackage();
    const std::string said = Run();
    EXPECT_NE(said.find("The new dresses are in the game now."), std::string::npos) << said;
    EXPECT_NE(said.find("Dresses added: 2"), std::string::npos) << said;

    // 50 pictures stored, the two dress rows and the one download row the list leaves (its
    // records have no preview file, so each write replaces the last).
    const std::vector<std::string> canvases = Canvases();
    EXPECT_EQ(canvases.size(), 50u);
    for (const char* name : {"RS01_1_1111_B1_1_1", "RS01_1_1111_B6_1_4", "RS01_thumb", "MD02_1_1111_B3_1_2", "MD02_thumb"})
        EXPECT_TRUE(std::binary_search(canvases.begin(), canvases.end(), name)) << name;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|RS01_thumb|1111|1", "MD02|MD02_thumb|1111|1"}));
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads", {"Body1", "ThumFile", "Downloaded", "Imported"}),
              (std::vector<std::string>{"MD02_1_1111_B1_1_|MD02_thumb.png|1|1"}));
    // The inputs are consumed.
    EXPECT_TRUE(fs::is_empty(dresses));

    // Again, without a new list: nothing to do, and nothing changes.
    const std::string pictures = ReadAll(game / "Data" / "General" / "LxData.pxt");
    const std::vector<std::string> rows = DressRows();
    const std::string again = Run();
    EXPECT_NE(again.find("There are no new dresses to add right now."), std::string::npos) << again;
    EXPECT_EQ(ReadAll(game / "Data" / "General" / "LxData.pxt"), pictures);
    EXPECT_EQ(DressRows(), rows);
}

TEST_F(BundlewrightProgram, ADressThatCannotBeKeptWholeIsSkippedAndNamed)
{
    DropPackage();
    // The first dress misses a picture; the second names a picture outside the dresses folder.
    fs::remove(dresses / "RS01_1_1111_B4_1_3.png");
    std::string list = ReadAll(dresses / "assets.txt");
    list.replace(list.find("body02 = MD02_1_1111_B2_1_"), 26, "body02 = ..\\..\\LxData");
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list;

    const std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("RS01_1_1111_B1_1_ (the picture RS01_1_1111_B4_1_3.png is missing)"), std::string::npos) << said;
    EXPECT_NE(said.find("not plain file names"), std::string::npos) << said;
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
    {
        VdbDatabase db;
        db.Open(kGameDatabase);
        for (uint32_t i = 1; i <= db.TableCount(); ++i)
            if (db.Table(i)->Name() == "T_DolRef") {
                VdbTable* t = db.Table(i);
                t->Blank();
                t->FieldByName("IDDolRef")->SetValue(VdbValue(int64_t(7)));
                t->FieldByName("IDDolLayer")->SetValue(VdbValue(int64_t(3)));
                t->FieldByName("Ref")->SetValue(VdbValue(std::string("RS01")));
                t->FieldByName("RefThumb")->SetValue(VdbValue(std::string("rs01_own_thumb")));
                t->FieldByName("Texture")->SetValue(VdbValue(std::string("2001")));
                t->Add();
            }
    }
    const std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("another dress has the name RS01"), std::string::npos) << said;
    EXPECT_EQ(DressRows(), (std::vector<std::string>{"RS01|rs01_own_thumb|2001|", "MD02|MD02_thumb|1111|1"}));
    EXPECT_EQ(Canvases().size(), 25u);
}
