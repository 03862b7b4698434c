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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using InstallerGame::OneDressPackage;
using InstallerGame::Picture;
using InstallerGame::PictureOf;
using InstallerGame::ReadAll;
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

// Whether a file (what a link leads to) is opened or read while it is watched: from when it is
// added to the first question.
class FileWatch {
public:
    FileWatch() : fFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileWatch()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    void Add(const fs::path& file) { EXPECT_GE(::inotify_add_watch(fFd, file.c_str(), IN_OPEN | IN_ACCESS), 0) << file; }
    bool Opened()
    {
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t n = ::read(fFd, events, sizeof events);
            if (n < 0)
                return fOpened;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                fOpened = fOpened || (event->mask & (IN_OPEN | IN_ACCESS)) != 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fFd;
    bool fOpened = false;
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
    // Installs dress `index` of the list as the installer does; filesLeft tells whether some of
    // its files could not be deleted.
    Trn2InstallOutcome Install(size_t index, std::string& why, bool& filesLeft)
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
        return Trn2InstallDress(kDresses, *assets.Records()[index], names, gameDb, store.GetDatabase(0), claims, why,
                                &filesLeft);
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

// Right after its check, one picture of the dress is swapped for a named pipe, for a link to
// another picture of the game folder, or for another picture, or it is removed, or the same
// picture is written over it (the package copied in again). The dress is a new one (its pictures
// are staged), or one whose row and pictures are in the game and which no record names (its
// package is compared with the game's pictures). Either way nothing waits on the pipe and
// nothing reads through the link or from the other picture: the picture checked is the one
// staged or compared, and the dress goes in or is found in the game already. Its files go, but
// what was put in the place of one, or written over one after its check, stays as it is; neither
// that nor a file gone is a file that could not be deleted.
TEST_F(InstallerSwap, APictureSwappedAfterItsCheckIsNeitherWaitedOnNorReadThrough)
{
    const fs::path pipe = game / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
    enum class Kind { kPipe, kLink, kPicture, kGone, kWrittenOver };
    const struct {
        const char* what;
        Kind kind;
        size_t dress;         // the dress of the list
        const char* picture;  // its picture swapped
    } swaps[] = {
        {"a named pipe", Kind::kPipe, 0, "RS01_1_1111_B2_1_3"},
        {"a link to another picture of the game folder", Kind::kLink, 1, "MD02_1_1111_B2_1_3"},
        {"another picture", Kind::kPicture, 2, "LL04_thumb"},
        {"nothing", Kind::kGone, 3, "IR05_1_1111_B4_1_2"},
        {"the same picture written over it", Kind::kWrittenOver, 4, "TL03_1_1111_B1_1_1"},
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
        {"a dress in the game that no record names",
         "DELETE FROM T_Downloads WHERE Body1 LIKE 'RS01%' OR Body1 LIKE 'MD02%' OR Body1 LIKE 'LL04%' OR Body1 LIKE "
         "'IR05%' OR Body1 LIKE 'TL03%'",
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
            std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::app)
                << OneDressPackage(game, dresses, "Lily", "LL04") << OneDressPackage(game, dresses, "Iris", "IR05")
                << OneDressPackage(game, dresses, "Tulip", "TL03");
            const std::string name = swap.picture;
            const fs::path at = dresses / (name + ".png");
            const Picture checked = Decoded(kDresses + name + ".png");
            ASSERT_GT(checked.width, 0);
            ASSERT_NE(checked, other);
            const std::string bytes = ReadAll(at);
            // The package came in a while ago: a write now shows a time of its own.
            fs::last_write_time(at, fs::last_write_time(at) - std::chrono::minutes(1));
            bool swapped = false;
            FileWatch opened;
            Trn2SetPictureCheckedHook([&](const std::string& path) {
                if (!path.ends_with("\\" + name + ".png"))
                    return;
                if (swap.kind == Kind::kWrittenOver) {
                    // The same file: its bytes are written again over it.
                    const int fd = ::open(at.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    ASSERT_GE(fd, 0) << std::strerror(errno);
                    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
                    ::close(fd);
                    swapped = true;
                    return;
                }
                fs::remove(at);
                if (swap.kind == Kind::kPipe)
                    fs::create_hard_link(pipe, at);
                else if (swap.kind == Kind::kLink)
                    fs::create_symlink(link, at);
                else if (swap.kind == Kind::kPicture)
                    fs::copy_file(game / "DressShop" / "SH02_1_1111_B2_1_3.png", at);
                // What the link leads to, or the other picture, is watched for a reader (the pipe
                // watches itself).
                if (swap.kind == Kind::kLink || swap.kind == Kind::kPicture)
                    opened.Add(at);
                swapped = true;
            });
            PipeWatch watch(pipe);
            std::string why;
            bool filesLeft = true;
            const Trn2InstallOutcome outcome = Install(swap.dress, why, filesLeft);
            Trn2SetPictureCheckedHook({});
            EXPECT_FALSE(watch.End()) << "the named pipe was opened";
            EXPECT_FALSE(opened.Opened()) << "what was put in the picture's place was read";
            EXPECT_TRUE(swapped);
            EXPECT_EQ(outcome, state.outcome) << why;
            EXPECT_FALSE(filesLeft) << "a file kept or gone is no file that could not be deleted";
            EXPECT_EQ(Stored(name), checked) << "the picture stored is the one checked";
            EXPECT_EQ(fs::symlink_status(at).type(), swap.kind == Kind::kPipe   ? fs::file_type::fifo
                                                     : swap.kind == Kind::kLink ? fs::file_type::symlink
                                                     : swap.kind == Kind::kGone ? fs::file_type::not_found
                                                                                : fs::file_type::regular)
                << "what was put in the picture's place stays";
            if (swap.kind == Kind::kWrittenOver) {
                EXPECT_EQ(ReadAll(at), bytes) << "what was written over the picture stays";
            }
            if (swap.kind == Kind::kLink) {
                EXPECT_EQ(fs::read_symlink(at), link);
            }
            if (swap.kind == Kind::kPicture) {
                EXPECT_EQ(ReadAll(at), ReadAll(game / "DressShop" / "SH02_1_1111_B2_1_3.png"));
            }
            for (const auto& entry : fs::directory_iterator(dresses)) {
                if (const std::string file = entry.path().filename().string(); file != name + ".png") {
                    EXPECT_NE(file.rfind(name.substr(0, 4), 0), 0u) << file << ": the dress's files go";
                }
            }
            EXPECT_EQ(Decoded("G:\\DressShop\\SH02_1_1111_B2_1_3.png"), other) << "the link's picture stays";
        }
    }
}

// A second package is copied into the dresses folder, its pictures before the installer runs (or
// with its list) and its list while it runs, just before the list it read goes or is replaced:
// moved in at the list's name, or written over the list read (the same file, which holds other
// bytes then). The list that came in is kept as it is and never read, the message says so (and
// that the pictures stay with the list, not that no list names them), the run does not end well,
// and the next run installs it. When the list read is rewritten (a dress of it could not be
// added), what the rewrite keeps waits: the next run says so, never that no list names its
// pictures, and the run after it, which finds the list's name free, installs it. (Each case runs
// on the game the one before left: its dresses are updated.)
TEST_F(InstallerSwap, AListPutInPlaceOfTheOneReadIsKeptUnreadAndSoIsWhatItsRewriteKeeps)
{
    using InstallerGame::FileCall;
    using InstallerGame::Then;
    const std::string bothKept = "Another list of new dresses (assets.txt) was put in the dresses folder while the "
                                 "installer ran. It is kept as it is, and so is what was not installed of the list read "
                                 "before it";
    const std::string kept = "Another list of new dresses (assets.txt) was put in the dresses folder while the "
                             "installer ran. It is kept as it is for the next run.";
    const std::string waits = "What was not installed of an earlier list of new dresses (assets.txt) waits in the "
                              "dresses folder for the next run.";
    struct Next {
        int status;
        std::string adds;
        std::string says;  // also said, when not empty
    };
    const struct {
        const char* what;
        // The dress of the list read whose thumbnail is missing at first, so that the list read is
        // rewritten (Meadow, or a dress of its own added to the list); none: the list read goes.
        const char* waitingTitle;
        const char* waitingRef;
        bool writtenOver;    // the second list is written over the list read; else moved in at its name
        bool picturesFirst;  // the second package's pictures are there before the run; else they come with its list
        const char* title;   // the second package's dress
        const char* ref;
        const std::string& says;
        std::vector<Next> next;  // the runs after it
    } cases[] = {
        {"the list read is rewritten", "Meadow", "MD02", false, true, "Tulip", "TL03", bothKept,
         {{1, "Dresses added: 1 (Tulip)", waits}, {0, "Dresses added: 1 (Meadow)", ""}}},
        {"the list read is deleted", nullptr, nullptr, false, true, "Iris", "IR05", kept,
         {{0, "Dresses added: 1 (Iris)", ""}}},
        {"the list read is rewritten, the other written over it", "Poppy", "PP07", true, true, "Lily", "LL04", bothKept,
         {{1, "Dresses added: 1 (Lily)", waits}, {0, "Dresses added: 1 (Poppy)", ""}}},
        {"the list read is deleted, the other written over it and its pictures with it", nullptr, nullptr, true, false,
         "Daisy", "DS06", kept, {{0, "Dresses added: 1 (Daisy)", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshPackage();
        const fs::path second = game / "second";
        fs::remove_all(second);
        fs::create_directory(second);
        const std::string list = OneDressPackage(game, second, c.title, c.ref);
        std::vector<std::string> refs = {"RS01", "MD02", c.ref};
        const fs::path thumbAt = dresses / (std::string(c.waitingRef ? c.waitingRef : "") + "_thumb.png");
        std::string thumb;
        if (c.waitingRef) {
            if (refs.end() == std::find(refs.begin(), refs.end(), c.waitingRef)) {
                std::ofstream(dresses / "assets.txt", std::ios::binary | std::ios::app)
                    << OneDressPackage(game, dresses, c.waitingTitle, c.waitingRef);
                refs.push_back(c.waitingRef);
            }
            thumb = ReadAll(thumbAt);
            fs::remove(thumbAt);
        }
        auto picturesIn = [&] {
            for (const auto& entry : fs::directory_iterator(second))
                fs::rename(entry.path(), dresses / entry.path().filename());
        };
        if (c.picturesFirst)
            picturesIn();
        FileWatch opened;
        bool cameIn = false;
        const InstallerGame::TracedRun run = RunTraced([&](const FileCall& call) {
            // Before the first file call that makes the list read go or take its place.
            const fs::path file = fs::path(call.path).filename();
            if (call.done || (file != "assets.txt" && file != "assets.txt.new"))
                return Then::kGoOn;
            if (c.writtenOver) {
                const int fd = ::open((dresses / "assets.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                EXPECT_GE(fd, 0) << std::strerror(errno);
                EXPECT_EQ(::write(fd, list.data(), list.size()), ssize_t(list.size()));
                ::close(fd);
            } else {
                std::ofstream(second / "assets.txt", std::ios::binary) << list;
                fs::rename(second / "assets.txt", dresses / "assets.txt");
            }
            if (!c.picturesFirst)
                picturesIn();
            opened.Add(dresses / "assets.txt");
            cameIn = true;
            return Then::kLetGo;
        });
        if (!run.traced)
            GTEST_SKIP() << "this system lets no test trace a program";
        EXPECT_TRUE(cameIn);
        EXPECT_EQ(run.status, 1) << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << run.said;
        // Its pictures are named by the list kept: never said to be named by no list.
        EXPECT_EQ(run.said.find("no list names"), std::string::npos) << run.said;
        EXPECT_EQ(run.said.find("The pictures in the dresses folder that were not added stay there with the list.") !=
                      std::string::npos,
                  c.picturesFirst)
            << run.said;
        EXPECT_FALSE(opened.Opened()) << "the list that came in was read";
        EXPECT_EQ(ReadAll(dresses / "assets.txt"), list) << "the list that came in is kept as it is";

        if (c.waitingRef)
            std::ofstream(thumbAt, std::ios::binary) << thumb;
        for (const auto& next : c.next) {
            const std::string said = Run(next.status);
            EXPECT_NE(said.find(next.adds), std::string::npos) << said;
            if (!next.says.empty()) {
                EXPECT_NE(said.find(next.says), std::string::npos) << said;
            }
            EXPECT_EQ(said.find("no list names"), std::string::npos) << said;
        }
        EXPECT_TRUE(fs::is_empty(dresses));
        std::string in;
        for (const std::string& ref : refs)
            in += (in.empty() ? "'" : ", '") + ref + "'";
        EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE Ref IN (" + in + ")", {"Ref"}).size(), refs.size());
    }
}

// A picture written over (the same file) after it was read, just before it goes, is kept as it
// now is: the dress goes in with the picture read, and the run ends as when another file is put
// in a picture's place. Once the package is copied in again beside it, the next run installs the
// picture written.
TEST_F(InstallerSwap, APictureWrittenOverAfterItWasReadIsKeptAndComesInOnTheNextRun)
{
    using InstallerGame::FileCall;
    using InstallerGame::Then;
    FreshPackage();
    const std::string name = "RS01_1_1111_B1_1_1";
    const fs::path at = dresses / (name + ".png");
    const Picture read = Decoded(kDresses + name + ".png");
    const std::string written = ReadAll(dresses / "MD02_1_1111_B1_1_1.png");
    const Picture newer = Decoded(std::string(kDresses) + "MD02_1_1111_B1_1_1.png");
    ASSERT_GT(read.width, 0);
    ASSERT_NE(read, newer);
    bool wrote = false;
    const InstallerGame::TracedRun run = RunTraced([&](const FileCall& call) {
        // Before it is moved aside to go: it was read.
        if (call.done || call.kind != FileCall::kRename || fs::path(call.path).filename() != name + ".png")
            return Then::kGoOn;
        const int fd = ::open(at.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::write(fd, written.data(), written.size()), ssize_t(written.size()));
        ::close(fd);
        wrote = true;
        return Then::kLetGo;
    });
    if (!run.traced)
        GTEST_SKIP() << "this system lets no test trace a program";
    EXPECT_TRUE(wrote);
    EXPECT_EQ(run.status, 0) << run.said;
    EXPECT_NE(run.said.find("Dresses added: 2 (Rose, Meadow)"), std::string::npos) << run.said;
    EXPECT_EQ(ReadAll(at), written) << "what was written over the picture stays";
    EXPECT_EQ(Stored(name), read) << "the picture stored is the one read";

    for (const auto& entry : fs::directory_iterator(game / "DressPackage"))
        fs::copy_file(entry.path(), dresses / entry.path().filename(), fs::copy_options::skip_existing);
    const std::string said = Run();
    EXPECT_NE(said.find("These dresses were updated: Rose, Meadow"), std::string::npos) << said;
    EXPECT_EQ(Stored(name), newer) << "the picture written is stored";
    EXPECT_TRUE(fs::is_empty(dresses)) << said;
}
