// The downloader on its own against the loopback dress shop: how many files a call takes for
// the time it is given, and that a dress's pictures reach the picture file in the one commit
// that keeps them, not one commit a picture.
#include "tests/game/sewing/SewingFixture.h"

#include "game/sewing/CSewingAssetDownloader.h"
#include "game/web/SewingDownload.h"

#include "engine/Stream/Formatted/PexaFormattedStream.h"

using namespace sewingtest;

namespace {

class SewingDownloader : public SewingFixture {
protected:
    // The shop's first two dresses, as the list page gives them.
    std::vector<DownloadRecord> TwoDresses() const
    {
        std::vector<DownloadRecord> dresses;
        for (auto& record : CSewingDownload::ParsePage(ReadBytes(shop / "dresses.txt")).records)
            if (dresses.size() < 2)
                dresses.push_back(*record);
        return dresses;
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

}  // namespace
