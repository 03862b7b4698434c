// The installer run on a game that already has a picture named like one of a package dress's
// pictures: that dress is skipped whole and the game's picture stays as it was.
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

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

// A stored picture: its size and its pixel bytes (empty when there is none of that name).
struct Picture {
    int32_t width = -1, height = -1;
    std::vector<uint8_t> pixels;
    bool operator==(const Picture&) const = default;
};

class InstallerClash : public ::testing::Test {
protected:
    static constexpr const char* kPictures = "G:\\Data\\General\\LxData.pxt";
    static constexpr const char* kGameDatabase = "G:\\Data\\General\\LxData.vdb";

    void SetUp() override
    {
        LxVDKDatabase::StartKit();
        game = fs::path(folder.Path());
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        fs::copy_file(TRN2_INSTALLER_PATH, game / "BundlewrightDebug");
        fs::permissions(game / "BundlewrightDebug", fs::perms::owner_all, fs::perm_options::add);
        dresses = game / "Data" / "General" / "Dresses";
        fs::create_directories(dresses);
        for (const auto& entry : fs::directory_iterator(game / "DressPackage"))
            fs::copy_file(entry.path(), dresses / entry.path().filename(), fs::copy_options::overwrite_existing);
        Kernel32AddFolderRoot(folder.Path());
        Kernel32Test::SetDriveRoot('G', folder.Path());
    }
    void TearDown() override
    {
        Kernel32Test::ClearDriveRoots();
        LxVDKDatabase::StopKit();
    }

    // Stores a PNG file as a picture of the game under that name.
    void StorePicture(const std::string& name, const fs::path& png)
    {
        LxPXTDatabase store;
        ASSERT_GE(store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget), 0);
        ASSERT_TRUE(CTrn2Database::LoadPngCanvas(name, png.string(), store.GetDatabase(0), false, false));
    }
    Picture Stored(const std::string& name)
    {
        LxPXTDatabase store;
        Picture out;
        if (store.Open(kPictures, kLxFullPath, true, false, 1, kLxPXTBudget) < 0)
            return out;
        PexaDataBase* db = store.GetDatabase(0);
        if (!db || !db->ChunkExistsByName(kPexaCanvasClassID, name))
            return out;
        auto* c = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
        out.width = c->GetWidth();
        out.height = c->GetHeight();
        c->Lock(1);
        out.pixels.assign(c->GetPixels(), c->GetPixels() + size_t(out.width) * size_t(out.height) * 4);
        c->Unlock();
        c->PexaDBObject::Unlock();
        return out;
    }
    std::vector<std::string> Rows(const std::string& sql, const char* column)
    {
        VdbDatabase db;
        db.Open(kGameDatabase);
        VdbCursor c(db, sql, 1);
        std::vector<std::string> out;
        for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
            c.GoTo(i);
            out.push_back(c.FieldByName(column)->GetString());
        }
        return out;
    }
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

    TempFolder folder;
    fs::path game;
    fs::path dresses;
};

}  // namespace

TEST_F(InstallerClash, AGamePictureOfTheSameNameKeepsTheDressOutAndStaysAsItWas)
{
    // The game has a picture called like the second dress's third body picture, drawn from
    // the first dress's thumbnail.
    const std::string clash = "MD02_1_1111_B3_1_2";
    StorePicture(clash, dresses / "RS01_thumb.png");
    const Picture before = Stored(clash);
    ASSERT_GT(before.width, 0);
    const std::vector<std::string> rowsBefore = Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 ORDER BY RecID", "Ref");

    const std::string said = Run();
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("the game has a picture called " + clash), std::string::npos) << said;

    std::vector<std::string> rowsAfter = Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 ORDER BY RecID", "Ref");
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size() + 1) << "one dress row added";
    EXPECT_EQ(rowsAfter.back(), "RS01") << "the first dress only";
    EXPECT_EQ(Stored(clash), before) << "the game's picture is left as it was";
    EXPECT_EQ(Stored("MD02_thumb").width, -1) << "nothing of the skipped dress is stored";
    EXPECT_EQ(Stored("MD02_1_1111_B1_1_1").width, -1);
    EXPECT_TRUE(fs::exists(dresses / (clash + ".png"))) << "the skipped dress's pictures stay for a later try";
    for (const std::string& body : Rows("SELECT * FROM T_Downloads", "Body1"))
        EXPECT_NE(body.rfind("MD02", 0), 0u) << "no download row says the skipped dress is in";
}
