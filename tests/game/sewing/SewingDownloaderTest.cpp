// The downloader on its own against the loopback dress shop: how many files a call takes for
// the time it is given, and that a dress's pictures reach the picture file in the one commit
// that keeps them, not one commit a picture.
#include "tests/game/sewing/SewingFixture.h"
#include "tests/support/StoredCanvases.h"

#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CStagedPictures.h"
#include "game/web/SewingDownload.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"

#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <unistd.h>

using namespace sewingtest;

namespace {

class SewingDownloader : public SewingFixture {
protected:
    // The shop's dresses, as the list page gives them.
    std::vector<DownloadRecord> ShopDresses() const
    {
        std::vector<DownloadRecord> dresses;
        for (auto& record : CSewingDownload::ParsePage(ReadBytes(shop / "dresses.txt")).records)
            dresses.push_back(*record);
        return dresses;
    }
    // The shop's first two dresses.
    std::vector<DownloadRecord> TwoDresses() const
    {
        std::vector<DownloadRecord> dresses = ShopDresses();
        if (dresses.size() > 2)
            dresses.resize(2);
        return dresses;
    }
    // Another dress of the shop's pictures: the dress's names begin with `to` in place of its
    // name, and the shop serves them from its pictures.
    DownloadRecord Borrowing(DownloadRecord dress, const std::string& to)
    {
        const std::string from = CSewingAssetDownloader::DressRef(dress);
        for (std::string* name : {&dress.Body1, &dress.Body2, &dress.Body3, &dress.Body4, &dress.Body5, &dress.Body6,
                                  &dress.PreviewFile, &dress.ThumFile})
            if (name->starts_with(from))
                *name = to + name->substr(from.size());
        std::lock_guard<std::mutex> hold(lock);
        aliases.emplace_back(to, from);
        return dress;
    }
};

// Each call takes a file at once, then more while its time lasts, from one dress into the next;
// a clock that does not move lets one call take the whole queue.
TEST_F(SewingDownloader, ACallTakesTheFilesThatFitInItsTime)
{
    const std::vector<DownloadRecord> dresses = TwoDresses();
    ASSERT_EQ(dresses.size(), 2u);
    struct Case {
        uint32_t pictureMs;
        uint32_t budgetMs;
        int32_t filesACall;
    };
    const Case cases[] = {{5, 12, 3}, {4, 12, 3}, {12, 12, 1}, {20, 12, 1}, {5, 0, 1}, {0, 12, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a picture takes " + std::to_string(c.pictureMs) + " ms, a call has " +
                     std::to_string(c.budgetMs) + " ms");
        pictureMs = c.pictureMs;
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        CSewingAssetDownloader downloader(nullptr, &store);
        for (size_t i = 0; i < dresses.size(); ++i)
            downloader.Enqueue(dresses[i], int32_t(i));
        std::vector<int32_t> calls, expected;
        while (!downloader.IsQueueEmpty() && calls.size() < 100)
            calls.push_back(downloader.DownloadFor(c.budgetMs));
        for (int32_t left = 50; left > 0; left -= c.filesACall)
            expected.push_back(std::min(left, c.filesACall));
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(downloader.FinishedCount(), 2);
    }
}

// The shop goes silent after the first dress: the transfer that runs into its time-out is the
// last. The finished dress stays finished; every other dress is given up and said so, the one
// of the silent picture and each queued after it, the fourth and fifth as well as the third.
TEST_F(SewingDownloader, AShopThatGoesSilentGivesUpEveryDressNotFinished)
{
    std::vector<DownloadRecord> dresses = ShopDresses();
    ASSERT_EQ(dresses.size(), 3u);
    dresses.push_back(Borrowing(dresses[1], "SH04"));
    dresses.push_back(Borrowing(dresses[2], "SH05"));
    const ShortTimeOut timeOut(1000);
    const auto state =
        SilenceShop([](const std::string& name) { return IsDressPicture(name) && !name.starts_with("SH01"); });
    std::string log;
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        CSewingAssetDownloader downloader(nullptr, &store);
        for (size_t i = 0; i < dresses.size(); ++i)
            downloader.Enqueue(dresses[i], int32_t(i));
        testing::internal::CaptureStderr();
        for (int calls = 0; !downloader.IsQueueEmpty() && calls < 1000; ++calls)
            downloader.DownloadFor(CSewingAssetDownloader::kPassBudgetMs);
        log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(downloader.IsQueueEmpty());
        EXPECT_EQ(downloader.FinishedCount(), 1);
        EXPECT_EQ(downloader.GetDownloadedNames(0), CSewingAssetDownloader::DressFileNames(dresses[0]));
    }
    const int unanswered = state->Unanswered();
    state->Release();
    EXPECT_EQ(unanswered, 1) << "no transfer is started after the one that timed out\n" << log;
    EXPECT_EQ(log.find("dress 0 not downloaded"), std::string::npos) << log;
    EXPECT_NE(log.find("sewing room: dress 1 not downloaded: SH02_1_1111_B1_1_1.png: the shop did not answer in time\n"),
              std::string::npos)
        << log;
    for (int dress = 2; dress < 5; ++dress)
        EXPECT_NE(log.find("sewing room: dress " + std::to_string(dress) +
                           " not downloaded: the shop stopped answering\n"),
                  std::string::npos)
            << "dress " << dress << "\n"
            << log;
    EXPECT_TRUE(DressesFolderFiles().empty());
}

// Staging writes the pictures without a commit; keeping a dress commits it once (data and
// directory, then the header: two syncs), and then the file holds all its pictures by name.
TEST_F(SewingDownloader, ADressReachesTheDiskInTheOneCommitThatKeepsIt)
{
    const std::vector<DownloadRecord> dresses = TwoDresses();
    ASSERT_EQ(dresses.size(), 2u);
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        CSewingAssetDownloader downloader(nullptr, &store);
        for (size_t i = 0; i < dresses.size(); ++i)
            downloader.Enqueue(dresses[i], int32_t(i));
        uint64_t syncs = Kernel32Test::FileSyncCount();
        while (!downloader.IsQueueEmpty())
            downloader.DownloadFor(CSewingAssetDownloader::kPassBudgetMs);
        ASSERT_EQ(downloader.FinishedCount(), 2);
        EXPECT_EQ(Kernel32Test::FileSyncCount() - syncs, 0u) << "50 pictures staged";
        for (int32_t i = 0; i < 2; ++i) {
            syncs = Kernel32Test::FileSyncCount();
            std::string why;
            EXPECT_TRUE(downloader.KeepFinished(i, why)) << why;
            EXPECT_EQ(Kernel32Test::FileSyncCount() - syncs, 2u) << "dress " << i << " kept";
        }
    }
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    PexaDataBase* db = store.GetDatabase(0);
    ASSERT_NE(db, nullptr);
    for (const DownloadRecord& dress : dresses)
        for (const std::string& name : CSewingAssetDownloader::DressFileNames(dress))
            EXPECT_TRUE(db->ChunkExistsByName(kPexaCanvasClassID, name)) << name;
    for (const auto& chunk : db->GetStream().FindClass(kPexaCanvasClassID)->chunks)
        EXPECT_NE(chunk->name.front(), '~') << chunk->name << " left staged";
}

// The pictures of the picture file, by name (staged ones too).
std::map<std::string, StoredCanvases::Canvas> StoredPictures()
{
    return StoredCanvases::Read("Data\\General\\LxData.pxt", kLxSearchPath);
}

// Downloads the two dresses and keeps each; false when an error stopped it.
bool DownloadAndKeep(const std::vector<DownloadRecord>& dresses)
{
    try {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        CSewingAssetDownloader downloader(nullptr, &store);
        for (size_t i = 0; i < dresses.size(); ++i)
            downloader.Enqueue(dresses[i], int32_t(i));
        while (!downloader.IsQueueEmpty())
            downloader.DownloadFor(CSewingAssetDownloader::kPassBudgetMs);
        bool all = downloader.FinishedCount() == int32_t(dresses.size());
        for (int32_t i = 0; i < downloader.FinishedCount(); ++i) {
            std::string why;
            all = downloader.KeepFinished(i, why) && all;
        }
        return all;
    } catch (const PexaError&) {
        return false;
    }
}

// A write of the picture file that fails while the dresses come (the disk full for a moment, or
// an error of the disk), early, in the middle of a picture or in the commit that keeps a dress:
// nothing half written stays, and the next visit leaves what one clean download leaves.
TEST_F(SewingDownloader, AFailedWriteOfThePictureFileLeavesWhatTheNextVisitCompletes)
{
    const std::vector<DownloadRecord> dresses = TwoDresses();
    ASSERT_EQ(dresses.size(), 2u);
    const fs::path pictures = fs::path(folder.Path()) / "Data" / "General" / "LxData.pxt";
    const fs::path pristine = fs::path(folder.Path()) / "pristine.pxt";
    fs::copy_file(pictures, pristine);

    Kernel32Test::FailFileWrite("LxData.pxt", 0, 0);
    ASSERT_TRUE(DownloadAndKeep(dresses));
    const uint64_t total = Kernel32Test::FileWriteCount();
    const auto clean = StoredPictures();
    ASSERT_GT(total, 100u);

    const struct {
        uint64_t write;
        int error;
    } failures[] = {{1, ENOSPC}, {total / 4, EIO}, {total / 2, ENOSPC}, {total - 2, ENOSPC}, {total, EIO}};
    for (const auto& failure : failures) {
        SCOPED_TRACE("write " + std::to_string(failure.write) + " of " + std::to_string(total) + ", error " +
                     std::to_string(failure.error));
        fs::copy_file(pristine, pictures, fs::copy_options::overwrite_existing);
        Kernel32Test::FailFileWrite("LxData.pxt", failure.write, failure.error);
        EXPECT_FALSE(DownloadAndKeep(dresses));
        EXPECT_GE(Kernel32Test::FileWriteCount(), failure.write);
        Kernel32Test::FailFileWrite("", 0, 0);
        for (const auto& [name, picture] : StoredPictures()) {
            EXPECT_NE(name.front(), '~') << name << " left staged";
            EXPECT_TRUE(clean.contains(name) && clean.at(name) == picture) << name << " is not as a clean download leaves it";
        }
        EXPECT_TRUE(DownloadAndKeep(dresses));
        EXPECT_EQ(StoredPictures(), clean);
    }
}

}  // namespace

namespace {

// A PNG of that size at a Windows path, drawn by the engine's own writer.
void WritePng(const std::string& path, int32_t width, int32_t height)
{
    PexaCanvas canvas;
    canvas.SetSize(width, height, nullptr);
    PexaWinFileStream file;
    file.SetPath(PexaWinFilePath(path, 0, 0));
    file.Open(kPexaFileWrite, true, false);
    canvas.ExportPNG(file);
    file.Close();
}

int32_t StoredWidth(const std::string& name)
{
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    auto* canvas = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, name, 0));
    if (!canvas)
        return 0;
    const int32_t width = canvas->GetWidth();
    canvas->PexaDBObject::Unlock();
    return width;
}

// A set whose last name is held by someone else (a picture on the screen) is refused before any
// earlier picture of its names goes: the pictures it would have replaced are all still there.
TEST_F(SewingDownloader, ASetRefusedForAHeldPictureDeletesNoneOfItsEarlierPictures)
{
    const std::vector<std::string> names = {"KP_a", "KP_b", "KP_c"};
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        PexaDataBase* db = store.GetDatabase(0);
        ASSERT_NE(db, nullptr);
        for (const std::string& name : names) {
            PexaCanvas* earlier = CTrn2Database::GetCanvas(name, db);
            earlier->SetSize(4, 4, nullptr);
            CTrn2Database::StoreCanvas(earlier, db, true);
        }
        db->Commit();

        CStagedPictures set(db, names);
        for (size_t i = 0; i < names.size(); ++i) {
            WritePng("G:\\" + names[i] + ".png", 8, 8);
            std::string why;
            ASSERT_TRUE(set.Stage(i, "G:\\" + names[i] + ".png", {16, 16}, true, false, why)) << why;
        }
        auto* held = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, names.back(), 0));
        ASSERT_NE(held, nullptr);
        std::string why;
        EXPECT_FALSE(set.Keep(why));
        EXPECT_EQ(why, "the picture KP_c is in use");
        held->PexaDBObject::Unlock();
        set.Drop();
    }
    for (const std::string& name : names)
        EXPECT_EQ(StoredWidth(name), 4) << name;
}

// A picture staged from a file its caller has open is read from the file's start, wherever the
// descriptor stands (it stands there still), and is refused for the reasons a picture staged
// from its path is: missing (no descriptor), not a PNG (also a header cut short), empty (no
// columns, however many rows), larger than the bound, not read whole. Before it is decoded, a file larger than any picture
// of the bound needs is refused from its size (a valid header, then one data chunk of nearly
// 2 GB holding the picture's data and a sparse hole), and one whose chunk is said to be longer
// than the rest of the file from that length.
TEST_F(SewingDownloader, APictureStagedFromAnOpenFileIsReadFromItsStart)
{
    const fs::path root(folder.Path());
    WritePng("G:\\SF_whole.png", 8, 8);
    WritePng("G:\\SF_large.png", 32, 8);
    WritePng("G:\\SF_cut.png", 8, 8);
    fs::resize_file(root / "SF_cut.png", 40);
    std::ofstream(root / "SF_text.png", std::ios::binary) << "not a picture, but long enough to have a header";
    // Signature, the header's length and type, the width and three bytes of the height.
    std::ofstream(root / "SF_short.png", std::ios::binary) << ReadBytes(root / "SF_whole.png").substr(0, 23);
    // The picture's one data chunk said to be 0x7FFFFFF0 bytes long: in a file that long (the
    // rest a hole), and in the file as it is.
    const std::string whole = ReadBytes(root / "SF_whole.png");
    const size_t data = whole.find("IDAT") - 4;
    std::string longChunk = whole;
    longChunk.replace(data, 4, std::string("\x7f\xff\xff\xf0", 4));
    std::ofstream(root / "SF_long.png", std::ios::binary) << longChunk;
    std::ofstream(root / "SF_huge.png", std::ios::binary) << longChunk.substr(0, longChunk.find("IEND") - 4);
    // The header says 0 x 390 (its check value is not looked at: the size refuses it first).
    std::string empty = whole;
    empty.replace(16, 8, std::string("\0\0\0\0\0\0\x01\x86", 8));
    std::ofstream(root / "SF_empty.png", std::ios::binary) << empty;
    const uintmax_t huge = data + 8 + 0x7FFFFFF0u + 4;
    fs::resize_file(root / "SF_huge.png", huge);
    const struct {
        const char* file;  // null: no descriptor
        std::string why;   // empty: staged
    } cases[] = {
        {nullptr, "is missing"},
        {"SF_text.png", "is not a PNG picture"},
        {"SF_short.png", "is not a PNG picture"},
        {"SF_empty.png", "is an empty picture (0 x 390)"},
        {"SF_large.png", "is larger than 16 x 16"},
        {"SF_huge.png", "is too large: " + std::to_string(huge) + " bytes"},
        {"SF_long.png", "is cut short: a part of it is said to be 2147483632 bytes long, but only " +
                            std::to_string(whole.size() - data - 8) + " bytes follow"},
        {"SF_cut.png", "cannot be read"},
        {"SF_whole.png", ""},
    };
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(cases); ++i)
        names.push_back("SF_" + std::to_string(i));
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
    ASSERT_NE(store.GetDatabase(0), nullptr);
    CStagedPictures set(store.GetDatabase(0), names);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.file ? c.file : "no file");
        const int fd = c.file ? ::open((root / c.file).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        ASSERT_TRUE(!c.file || fd >= 0) << std::strerror(errno);
        const off_t stands = fd >= 0 ? ::lseek(fd, 1, SEEK_SET) : -1;
        std::string why;
        EXPECT_EQ(set.Stage(i, fd, {16, 16}, false, why), c.why.empty()) << why;
        EXPECT_EQ(why, c.why);
        if (fd >= 0) {
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), stands) << "the descriptor stands where it stood";
            ::close(fd);
        }
    }
    EXPECT_TRUE(store.GetDatabase(0)->ChunkExistsByName(kPexaCanvasClassID, CStagedPictures::StagingName(names.back())));
    set.Drop();
}

}  // namespace

namespace {

// A stored picture is a dress's own only while no other dress's record lists it too: a picture
// that two records name may be replaced by neither, while the dress's other pictures may.
TEST_F(SewingDownloader, APictureThatAnotherDressesRecordListsTooIsNotTheDresssOwn)
{
    auto record = [](const std::string& ref) {
        DownloadRecord r;
        std::string* bodies[] = {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6};
        for (int i = 0; i < 6; ++i)
            *bodies[i] = ref + "_1_1111_B" + std::to_string(i + 1) + "_1_";
        r.ThumFile = ref + "_thumb.png";
        r.PreviewFile = ref + "_preview.png";
        r.Downloaded = true;
        return r;
    };
    const DownloadRecord own = record("SH01");
    DownloadRecord other = record("SH02");
    other.Body3 = own.Body3;  // the other dress lists SH01_1_1111_B3_1_<n> too
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        for (const DownloadRecord& r : {own, other})
            AddRow(db, "T_Downloads", {{"Body1", VdbValue(r.Body1)}, {"Body2", VdbValue(r.Body2)}, {"Body3", VdbValue(r.Body3)},
                                       {"Body4", VdbValue(r.Body4)}, {"Body5", VdbValue(r.Body5)}, {"Body6", VdbValue(r.Body6)},
                                       {"ThumFile", VdbValue(r.ThumFile)}, {"PreviewFile", VdbValue(r.PreviewFile)},
                                       {"Downloaded", VdbValue(true)}, {"Imported", VdbValue(true)}});
    }
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
    PexaDataBase* pictures = store.GetDatabase(0);
    ASSERT_NE(pictures, nullptr);
    CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
    const struct {
        const char* stored;
        const char* why;  // empty: taken
    } cases[] = {
        {"SH01_1_1111_B1_1_1", ""},  // listed by its own record alone
        {"SH01_1_1111_B3_1_2", "the game has a picture called SH01_1_1111_B3_1_2"},
    };
    for (const auto& c : cases) {
        PexaCanvas* canvas = CTrn2Database::GetCanvas(c.stored, pictures);
        canvas->SetSize(2, 2, nullptr);
        CTrn2Database::StoreCanvas(canvas, pictures, true);
        std::string why;
        EXPECT_EQ(CSewingAssetDownloader::MayTake(own, game, pictures, nullptr, why), *c.why == '\0') << c.stored << ": " << why;
        EXPECT_EQ(why, c.why) << c.stored;
    }
}

}  // namespace
