// A picture of a dress that is swapped for something else right after the installer checked it
// is a plain file is neither waited on nor read: the dress goes in, or is found in the game, with
// the picture that was checked.
#include "LxToolsII/Sources/LxFileTypePng.h"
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

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using InstallerGame::Picture;
using InstallerGame::PictureOf;
using InstallerGame::Stored;

constexpr const char* kDresses = "G:\\Data\\General\\Dresses\\";
constexpr const char* kPictures = "G:\\Data\\General\\LxData.pxt";

// Whoever opens a named pipe for reading while it is watched: each such open is let go at once
// (the pipe ends without a byte), so that a reader never waits; the watch ends when the test
// opens the pipe itself.
class PipeWatch {
public:
    explicit PipeWatch(fs::path pipe) : fPipe(std::move(pipe))
    {
        fThread = std::thread([this] {
            for (;;) {
                const int fd = ::open(fPipe.c_str(), O_WRONLY | O_CLOEXEC);
                const bool ending = fEnding.load();
                if (fd >= 0)
                    ::close(fd);
                if (fd < 0 || ending)
                    return;
                fOpened = true;
            }
        });
    }
    ~PipeWatch() { End(); }
    // Whether someone other than the test opened the pipe.
    bool End()
    {
        if (fThread.joinable()) {
            fEnding = true;
            const int fd = ::open(fPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            fThread.join();
            if (fd >= 0)
                ::close(fd);
        }
        return fOpened;
    }

private:
    fs::path fPipe;
    std::atomic<bool> fEnding{false};
    std::atomic<bool> fOpened{false};
    std::thread fThread;
};

class InstallerSwap : public InstallerGame::Test {
protected:
    void SetUp() override
    {
        LxVDKDatabase::StartKit();
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        MakeGame();
    }
    void TearDown() override
    {
        Trn2SetPictureCheckedHook({});
        InstallerGame::Test::TearDown();
        LxVDKDatabase::StopKit();
    }

    // The dresses folder holds the sample package again (whatever stood in it goes first, never
    // written through).
    void FreshPackage()
    {
        for (const auto& entry : fs::directory_iterator(dresses))
            fs::remove(entry.path());
        DropPackage();
    }
    // Installs dress `index` of the list as the installer does.
    Trn2InstallOutcome Install(size_t index, std::string& why)
    {
        CAssetListFile assets(kDresses);
        EXPECT_TRUE(assets.ReadAssetList());
        assets.StripCarriageReturns();
        assets.ParseAssetRecords();
        assets.BuildImageList();
        EXPECT_GT(assets.Records().size(), index);
        if (assets.Records().size() <= index)
            return Trn2InstallOutcome::kSkipped;
        const auto first = assets.ImageNames().begin() + ptrdiff_t(index * CAssetListFile::kNamesPerRecord);
        const std::vector<std::string> names(first, first + CAssetListFile::kNamesPerRecord);
        LxPXTDatabase store;
        EXPECT_GE(store.Open(kPictures, kLxFullPath, true, false, 2, kLxPXTBudget), 0);
        CTrn2Database gameDb(kGameDatabase, kLxFullPath);
        DressClaims claims;
        return Trn2InstallDress(kDresses, *assets.Records()[index], names, gameDb, store.GetDatabase(0), claims, why);
    }
    static Picture Decoded(const std::string& path)
    {
        PexaCanvas canvas;
        PexaCanvas* target = &canvas;
        LxFileTypePng png;
        if (png.Read(path, &target) != kLxPngOK)
            return {};
        return PictureOf(canvas);
    }
};

}  // namespace

// Right after its check, one picture of the dress is swapped for a named pipe or for a link to
// another picture of the game folder. The dress is a new one (its pictures are staged), or one
// whose row and pictures are in the game and which no record names (its package is compared
// with the game's pictures). Either way nothing waits on the pipe and nothing reads through the
// link: the picture checked is the one staged or compared, and the dress goes in or is found in
// the game already, its files going as always (the link's own name only).
TEST_F(InstallerSwap, APictureSwappedAfterItsCheckIsNeitherWaitedOnNorReadThrough)
{
    const fs::path pipe = game / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
    enum class Kind { kPipe, kLink };
    const struct {
        const char* what;
        Kind kind;
        size_t dress;         // the dress of the list
        const char* picture;  // its picture swapped
    } swaps[] = {
        {"a named pipe", Kind::kPipe, 0, "RS01_1_1111_B2_1_3"},
        {"a link to another picture of the game folder", Kind::kLink, 1, "MD02_1_1111_B2_1_3"},
    };
    const char* const link = "../../../DressShop/SH02_1_1111_B2_1_3.png";
    const Picture other = Decoded("G:\\DressShop\\SH02_1_1111_B2_1_3.png");
    ASSERT_GT(other.width, 0);

    const struct {
        const char* what;
        const char* before;  // what the game forgets first
        Trn2InstallOutcome outcome;
    } states[] = {
        {"a new dress", nullptr, Trn2InstallOutcome::kAdded},
        {"a dress in the game that no record names", "DELETE FROM T_Downloads WHERE Body1 LIKE 'RS01%' OR Body1 LIKE 'MD02%'",
         Trn2InstallOutcome::kAlreadyThere},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        if (state.before) {
            VdbDatabase db;
            db.Open(kGameDatabase);
            db.Execute(state.before);
        }
        for (const auto& swap : swaps) {
            SCOPED_TRACE(swap.what);
            FreshPackage();
            const std::string name = swap.picture;
            const fs::path at = dresses / (name + ".png");
            const Picture checked = Decoded(std::string("G:\\DressPackage\\") + name + ".png");
            ASSERT_GT(checked.width, 0);
            ASSERT_NE(checked, other);
            bool swapped = false;
            Trn2SetPictureCheckedHook([&](const std::string& path) {
                if (!path.ends_with("\\" + name + ".png"))
                    return;
                fs::remove(at);
                if (swap.kind == Kind::kPipe)
                    fs::create_hard_link(pipe, at);
                else
                    fs::create_symlink(link, at);
                swapped = true;
            });
            PipeWatch watch(pipe);
            std::string why;
            const Trn2InstallOutcome outcome = Install(swap.dress, why);
            Trn2SetPictureCheckedHook({});
            EXPECT_FALSE(watch.End()) << "the named pipe was opened";
            EXPECT_TRUE(swapped);
            EXPECT_EQ(outcome, state.outcome) << why;
            EXPECT_EQ(Stored(name), checked) << "the picture stored is the one checked";
            EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << "the dress's files go";
            EXPECT_EQ(Decoded("G:\\DressShop\\SH02_1_1111_B2_1_3.png"), other) << "the link's picture stays";
        }
    }
}
