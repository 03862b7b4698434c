// The installer run on a game that already has a picture named like one of a package dress's
// pictures: that dress is skipped whole and the game's picture stays as it was; and a dress whose
// pictures cannot take their names writes no row.
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "installer/AssetListFile.h"
#include "installer/CBundlewright.h"
#include "platform/vdb/Vdb.h"
#include "tests/installer/InstallerGame.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using InstallerGame::Picture;
using InstallerGame::Stored;

class InstallerClash : public InstallerGame::Test {
protected:
    static constexpr const char* kPictures = "G:\\Data\\General\\LxData.pxt";

    void SetUp() override
    {
        LxVDKDatabase::StartKit();
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        MakeGame();
        DropPackage();
    }
    void TearDown() override
    {
        InstallerGame::Test::TearDown();
        LxVDKDatabase::StopKit();
    }

    // Stores a PNG file as a picture of the game under that name.
    void StorePicture(const std::string& name, const fs::path& png)
    {
        LxPXTDatabase store;
        ASSERT_GE(store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget), 0);
        ASSERT_TRUE(CTrn2Database::LoadPngCanvas(name, png.string(), store.GetDatabase(0), false, false));
    }
    // Leaves in the dresses folder only the list and the pictures of the dress of that name.
    void KeepOnly(const std::string& ref)
    {
        for (const auto& entry : fs::directory_iterator(dresses))
            if (entry.path().filename() != "assets.txt" && entry.path().filename().string().rfind(ref, 0) != 0)
                fs::remove(entry.path());
    }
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
    const std::vector<std::string> rowsBefore = Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 ORDER BY RecID", {"Ref"});

    const std::string said = Run(1);
    EXPECT_NE(said.find("Dresses added: 1"), std::string::npos) << said;
    EXPECT_NE(said.find("the game has a picture called " + clash), std::string::npos) << said;

    std::vector<std::string> rowsAfter = Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 ORDER BY RecID", {"Ref"});
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size() + 1) << "one dress row added";
    EXPECT_EQ(rowsAfter.back(), "RS01") << "the first dress only";
    EXPECT_EQ(Stored(clash), before) << "the game's picture is left as it was";
    EXPECT_EQ(Stored("MD02_thumb").width, -1) << "nothing of the skipped dress is stored";
    EXPECT_EQ(Stored("MD02_1_1111_B1_1_1").width, -1);
    EXPECT_TRUE(fs::exists(dresses / (clash + ".png"))) << "the skipped dress's pictures stay for a later try";
    for (const std::string& body : Rows("SELECT * FROM T_Downloads", {"Body1"}))
        EXPECT_NE(body.rfind("MD02", 0), 0u) << "no download row says the skipped dress is in";
}

// A dress whose pictures cannot all take their names (one of its earlier pictures is held, as a
// shown picture is) is skipped: its earlier record comes back unchanged (no unfinished record
// stays), its dress row and its pictures are as they were. The earlier record is that of an
// installation stopped before the dress row, or that of the dress installed whole.
TEST_F(InstallerClash, ADressWhosePicturesCannotBeKeptIsSkippedAndItsEarlierRecordComesBack)
{
    std::string list = InstallerGame::ReadAll(dresses / "assets.txt");
    list = list.substr(0, list.find("[Meadow]"));
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list;
    KeepOnly("RS01");
    ASSERT_NE(Run().find("Dresses added: 1"), std::string::npos);
    const char* const kRecord[] = {"Body1", "ThumFile", "Downloaded", "Imported", "WarnSTDownload"};
    const struct {
        const char* what;
        std::vector<const char*> changes;  // what the earlier run left
    } cases[] = {
        {"the dress installed whole", {"UPDATE T_Downloads SET WarnSTDownload = 1"}},
        {"a stopped installation", {"DELETE FROM T_DolRef WHERE Ref = 'RS01'", "UPDATE T_Downloads SET Imported = 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            VdbDatabase db;
            db.Open(kGameDatabase);
            for (const char* change : c.changes)
                db.Execute(change);
        }
        const std::vector<std::string> recordBefore = Rows("SELECT * FROM T_Downloads", {kRecord[0], kRecord[1], kRecord[2], kRecord[3], kRecord[4]});
        const std::vector<std::string> rowBefore = Rows("SELECT * FROM T_DolRef WHERE Ref = 'RS01'", {"Ref", "RefThumb"});
        ASSERT_EQ(recordBefore.size(), 1u);
        DropPackage();
        std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << list;
        const Picture before = Stored("RS01_1_1111_B1_1_1");
        ASSERT_GT(before.width, 0);

        CAssetListFile assets("G:\\Data\\General\\Dresses\\");
        ASSERT_TRUE(assets.ReadAssetList());
        assets.StripCarriageReturns();
        assets.ParseAssetRecords();
        assets.BuildImageList();
        ASSERT_FALSE(assets.Records().empty());
        const std::vector<std::string> names(assets.ImageNames().begin(),
                                             assets.ImageNames().begin() + CAssetListFile::kNamesPerRecord);
        std::string why;
        Trn2InstallOutcome outcome;
        {
            LxPXTDatabase store;
            ASSERT_GE(store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget), 0);
            auto* shown = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, "RS01_thumb", 0));
            ASSERT_NE(shown, nullptr);
            CTrn2Database gameDb(kGameDatabase, kLxFullPath);
            DressClaims claims;
            outcome = Trn2InstallDress("G:\\Data\\General\\Dresses\\", *assets.Records()[0], names, gameDb,
                                       store.GetDatabase(0), claims, why);
            shown->PexaDBObject::Unlock();
        }
        EXPECT_EQ(outcome, Trn2InstallOutcome::kSkipped);
        EXPECT_EQ(why, "the picture RS01_thumb is in use");
        EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref = 'RS01'", {"Ref", "RefThumb"}), rowBefore);
        EXPECT_EQ(Rows("SELECT * FROM T_Downloads", {kRecord[0], kRecord[1], kRecord[2], kRecord[3], kRecord[4]}), recordBefore);
        EXPECT_EQ(Stored("RS01_1_1111_B1_1_1"), before);
        EXPECT_TRUE(fs::exists(dresses / "RS01_1_1111_B1_1_1.png")) << "the package stays";
    }
}

// A dress installed again from a package with new pictures is updated: the new pixels are
// stored under its names, its one row stays one, and the message says it was updated.
TEST_F(InstallerClash, AReinstalledDressIsUpdatedUnderItsOneRow)
{
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    const Picture first = Stored("RS01_thumb");
    ASSERT_GT(first.width, 0);
    DropPackage();
    // The re-issued dress's thumbnail is the other dress's.
    fs::copy_file(dresses / "MD02_thumb.png", dresses / "RS01_thumb.png", fs::copy_options::overwrite_existing);
    const Picture fresh = Stored("MD02_thumb");
    ASSERT_NE(fresh, first);
    const std::string said = Run();
    EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
    EXPECT_NE(said.find("Dresses added: 0"), std::string::npos) << said;
    EXPECT_EQ(Stored("RS01_thumb"), fresh);
    EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref = 'RS01'", {"Ref", "RefThumb"}),
              (std::vector<std::string>{"RS01|RS01_thumb"}));
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads ORDER BY Body1", {"Body1", "Imported"}),
              (std::vector<std::string>{"MD02_1_1111_B1_1_|1", "RS01_1_1111_B1_1_|1"}));
    EXPECT_TRUE(fs::is_empty(dresses));
}

// A dress the sewing room downloaded (its record carries the name of its preview) is updated by
// a package of the same pictures: the new pixels replace those its record names, and its record
// stays the one of its preview. A record of the room that lists other pictures is not this
// dress's: nothing of it is replaced.
TEST_F(InstallerClash, ADownloadedDressIsUpdatedByAPackageOfItsPictures)
{
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    const Picture first = Stored("RS01_thumb");
    const Picture fresh = Stored("MD02_thumb");
    ASSERT_GT(first.width, 0);
    ASSERT_NE(fresh, first);
    auto execute = [](const char* sql) {
        VdbDatabase db;
        db.Open(kGameDatabase);
        db.Execute(sql);
    };
    auto dropChanged = [&] {
        DropPackage();
        fs::copy_file(dresses / "MD02_thumb.png", dresses / "RS01_thumb.png", fs::copy_options::overwrite_existing);
    };

    // The room's record of Rose, but with another sixth body: no record names these pictures,
    // so the changed package is not Rose's to take.
    execute("UPDATE T_Downloads SET PreviewFile = 'RS01_prev.png', Body6 = 'RS01_1_1111_B7_1_' WHERE Body1 LIKE 'RS01%'");
    dropChanged();
    std::string said = Run(1);
    EXPECT_NE(said.find("Rose (its pictures' names belong to a dress already in the game, which no record says is this one)"),
              std::string::npos)
        << said;
    EXPECT_EQ(Stored("RS01_thumb"), first);
    for (const auto& entry : fs::directory_iterator(dresses))
        fs::remove(entry.path());

    // The room's record of Rose's own pictures.
    execute("UPDATE T_Downloads SET Body6 = 'RS01_1_1111_B6_1_' WHERE Body1 LIKE 'RS01%'");
    dropChanged();
    said = Run();
    EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
    EXPECT_EQ(Stored("RS01_thumb"), fresh);
    EXPECT_EQ(Rows("SELECT * FROM T_Downloads WHERE Body1 LIKE 'RS01%'", {"PreviewFile", "Downloaded", "Imported"}),
              (std::vector<std::string>{"RS01_prev.png|1|1"}));
    EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref = 'RS01'", {"Ref", "RefThumb"}),
              (std::vector<std::string>{"RS01|RS01_thumb"}));
    EXPECT_TRUE(fs::is_empty(dresses));
}

// A dress whose row and pictures are in the game but which no record names (an older version's,
// or its record was removed) is in the game already only when its package holds exactly the
// pictures the game has; a changed package is refused, named with its reason, and stays whole
// with its section, and nothing of the dress changes.
TEST_F(InstallerClash, ADressWithoutARecordIsInTheGameOnlyWithItsOwnPictures)
{
    ASSERT_NE(Run().find("Dresses added: 2"), std::string::npos);
    const Picture first = Stored("RS01_thumb");
    ASSERT_GT(first.width, 0);
    {
        VdbDatabase db;
        db.Open(kGameDatabase);
        db.Execute("DELETE FROM T_Downloads WHERE Body1 LIKE 'RS01%'");
    }
    const std::string list = InstallerGame::ReadAll(game / "DressPackage" / "assets.txt");
    const std::string rose = list.substr(0, list.find("[Meadow]"));

    // The same pictures again: in the game already, and the package goes.
    DropPackage();
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
    KeepOnly("RS01");
    std::string said = Run();
    EXPECT_NE(said.find("These dresses are in the game already: Rose"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dresses)) << said;

    // A changed thumbnail: refused, nothing of it goes.
    DropPackage();
    std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::trunc) << rose;
    fs::copy_file(dresses / "MD02_thumb.png", dresses / "RS01_thumb.png", fs::copy_options::overwrite_existing);
    KeepOnly("RS01");
    said = Run(1);
    EXPECT_NE(said.find("Rose (its pictures' names belong to a dress already in the game, which no record says is this one)"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("in the game already"), std::string::npos) << said;
    EXPECT_EQ(Stored("RS01_thumb"), first);
    EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref = 'RS01'", {"Ref", "RefThumb"}),
              (std::vector<std::string>{"RS01|RS01_thumb"}));
    EXPECT_TRUE(Rows("SELECT * FROM T_Downloads WHERE Body1 LIKE 'RS01%'", {"Body1"}).empty());
    EXPECT_EQ(InstallerGame::ReadAll(dresses / "assets.txt"), rose);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dresses))
        files += entry.path().filename().string().rfind("RS01", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 25u);
}
