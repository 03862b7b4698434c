// The installer's writes of the game's picture file failing: the disk full for a moment, or an
// error of the disk, at one write of a dress's installation. The error reaches the installer, and
// once the disk takes writes again the next run leaves what a run that never failed leaves.
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "installer/AssetListFile.h"
#include "installer/CBundlewright.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/installer/InstallerGame.h"
#include "tests/support/StoredCanvases.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDresses = "G:\\Data\\General\\Dresses\\";
constexpr const char* kPictures = "G:\\Data\\General\\LxData.pxt";

// What an installation leaves: every picture of the game's picture file, the dress rows and
// download records, and the files left in the dresses folder.
struct Outcome {
    std::map<std::string, StoredCanvases::Canvas> pictures;
    std::vector<std::string> rows;
    std::vector<std::string> files;
    bool operator==(const Outcome&) const = default;
};

class InstallerWriteFail : public InstallerGame::Test {
protected:
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }
    void TearDown() override
    {
        Kernel32Test::FailFileWrite("", 0, 0);
        Kernel32Test::TraceFiles(false);
        InstallerGame::Test::TearDown();
    }

    // Installs the list's first dress as the installer does, in this process (where the writes
    // can be made to fail); the error that stopped it, if any.
    static bool InstallFirstDress(PexaError& error)
    {
        try {
            CAssetListFile assets(kDresses);
            if (!assets.ReadAssetList())
                return false;
            assets.StripCarriageReturns();
            assets.ParseAssetRecords();
            assets.BuildImageList();
            const std::vector<std::string> names(assets.ImageNames().begin(),
                                                 assets.ImageNames().begin() + CAssetListFile::kNamesPerRecord);
            LxPXTDatabase store;
            if (store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget) < 0)
                return false;
            CTrn2Database gameDb(kGameDatabase, kLxFullPath);
            DressClaims claims;
            std::string why;
            Trn2InstallDress(kDresses, *assets.Records()[0], names, gameDb, store.GetDatabase(0), claims, why);
        } catch (const PexaError& e) {
            error = e;
            return true;
        }
        return false;
    }

    Outcome Now() const
    {
        Outcome out;
        out.pictures = StoredCanvases::Read(kPictures, kLxFullPath);
        for (const std::string& row :
             Rows("SELECT * FROM T_DolRef ORDER BY Ref", {"Ref", "RefThumb"}))
            out.rows.push_back(row);
        for (const std::string& row :
             Rows("SELECT * FROM T_Downloads ORDER BY Body1", {"Body1", "Downloaded", "Imported"}))
            out.rows.push_back(row);
        for (const auto& entry : fs::directory_iterator(dresses))
            out.files.push_back(entry.path().filename().string());
        std::sort(out.files.begin(), out.files.end());
        return out;
    }
};

}  // namespace

// A write that fails early, in the middle of a picture, in the directory or in the header of the
// picture file: the installation stops with the system's error, and the next run (the disk free
// again) installs exactly what one clean run installs: the same pictures with the same pixels, the
// same rows, nothing left in the dresses folder.
TEST_F(InstallerWriteFail, AFailedWriteOfThePictureFileLeavesWhatTheNextRunCompletes)
{
    NewGame();
    Run();
    const Outcome clean = Now();
    ASSERT_TRUE(clean.files.empty());
    ASSERT_GE(clean.pictures.size(), 50u);

    // The writes one dress's installation makes, and where its last directory and header go.
    NewGame();
    const Outcome fresh = Now();
    Kernel32Test::FailFileWrite("LxData.pxt", 0, 0);
    Kernel32Test::TraceFiles(true);
    PexaError none(0, 0, "", 0);
    ASSERT_FALSE(InstallFirstDress(none)) << none.Text();
    const uint64_t total = Kernel32Test::FileWriteCount();
    const std::vector<Kernel32Test::FileEvent> trace = Kernel32Test::TakeFileTrace();
    Kernel32Test::TraceFiles(false);
    std::vector<uint64_t> headers;  // the places (from 1) of the writes of the header
    uint64_t n = 0;
    for (const auto& event : trace)
        if (event.kind == Kernel32Test::FileEvent::kWrite && ++n && event.offset == 0)
            headers.push_back(n);
    ASSERT_GE(total, 200u);
    ASSERT_EQ(n, total);
    ASSERT_FALSE(headers.empty());
    const uint64_t header = headers.back();

    const struct {
        const char* where;
        uint64_t write;
        int error;
    } failures[] = {
        {"the first write", 1, ENOSPC},
        {"in the middle of a picture", total / 3, ENOSPC},
        {"in the middle of a picture", total / 2, EIO},
        {"the last directory", header - 1, ENOSPC},
        {"the last header", header, EIO},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.where) + ": write " + std::to_string(failure.write) + " of " +
                     std::to_string(total) + ", error " + std::to_string(failure.error));
        NewGame();
        Kernel32Test::FailFileWrite("LxData.pxt", failure.write, failure.error);
        PexaError stopped(0, 0, "", 0);
        EXPECT_TRUE(InstallFirstDress(stopped));
        EXPECT_EQ(stopped.osError, failure.error);
        EXPECT_GE(Kernel32Test::FileWriteCount(), failure.write);
        Kernel32Test::FailFileWrite("", 0, 0);
        // Nothing of the dress stays behind in the pictures (the store as before it, or with it
        // whole when only the last header failed after its pictures were in).
        const Outcome after = Now();
        const bool none = after.pictures == fresh.pictures;
        const bool whole = std::all_of(clean.pictures.begin(), clean.pictures.end(), [&](const auto& p) {
            return !p.first.starts_with("RS01") || (after.pictures.contains(p.first) && after.pictures.at(p.first) == p.second);
        });
        EXPECT_TRUE(none || whole);
        EXPECT_TRUE(std::none_of(after.pictures.begin(), after.pictures.end(),
                                 [](const auto& p) { return p.first.starts_with("~"); }));
        const std::string said = Run();
        EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
        EXPECT_TRUE(Now() == clean) << said;
    }
}

// A picture file that an earlier failed write left with a staging picture cut short (one that no
// longer reads whole): the next run takes it out unread and installs as a clean run does.
TEST_F(InstallerWriteFail, AStagedPictureCutShortIsTakenOutUnread)
{
    NewGame();
    Run();
    const Outcome clean = Now();

    NewGame();
    {
        LxPXTDatabase store;
        ASSERT_GE(store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget), 0);
        PexaFormattedStream& stream = store.GetDatabase(0)->GetStream();
        int32_t id = -1;
        stream.CreateChunk(kPexaCanvasClassID, "~RS01_1_1111_B4_1_4", &id);
        const std::vector<uint8_t> start(64, 0x5a);  // the first bytes of a picture, and no more
        stream.Write(start.data(), int32_t(start.size()));
        stream.Commit();
    }
    const std::string said = Run();
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_TRUE(Now() == clean) << said;
}
