/*
 * Exercises a list of picture databases: opening files now or on first use, finding pictures
 * across entries, closing and unloading, and creating files. The fixture writes two small
 * databases to a temporary folder mounted as R:, and each test then reads them through lists of
 * its own. A found picture comes back locked and must be unlocked by whoever asked for it. The
 * width stored in each picture, 10 for A and 20 for B, shows which file answered.
 */
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "TempFolder.h"
#include "tests/LxToolsII/SyncRecorder.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>

#include <sys/resource.h>

namespace {

class PXTDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kernel32Test::SetDriveRoot('R', folder.Path());
        // Create does not make a missing folder, so the folder has to exist before the first Make.
        std::filesystem::create_directories(folder.Path() + "/data");
        // Pictures named by the file they live in, so a find tells which entry answered.
        ids["A"] = Make("R:\\Data\\A.pxt", {"shared", "onlyA"}, 10);
        ids["B"] = Make("R:\\Data\\B.pxt", {"shared", "onlyB", "extraB"}, 20);
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // Makes a resource database with one canvas per name, whose width tells the file apart;
    // returns the chunk ids in name order.
    std::vector<int32_t> Make(const std::string& path, const std::vector<std::string>& names, int32_t width)
    {
        // The list lives only as long as this call, so the file is closed again before a test
        // opens it through another list.
        LxPXTDatabase list;
        int32_t index = list.Create(path, true);
        EXPECT_EQ(index, 0);
        PexaDataBase* db = list.GetDatabase(index);
        std::vector<int32_t> chunkIds;
        for (const std::string& name : names) {
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
            canvas->SetSize(width, 1, nullptr);
            canvas->SetModified();
            chunkIds.push_back(canvas->GetChunk()->id);
            canvas->PexaDBObject::Unlock();
        }
        return chunkIds;
    }

    // A miss becomes -1, which no stored width equals, so a table row can expect a miss and a hit
    // with the same comparison.
    static int32_t Width(PexaDBObject* object) { return object ? static_cast<PexaCanvas*>(object)->GetWidth() : -1; }

    TempFolder folder;
    std::map<std::string, std::vector<int32_t>> ids;
};

TEST_F(PXTDatabaseTest, FindsByNameAndIdInListOrderWithLocks)
{
    LxPXTDatabase list;
    // The third argument decides when the file is loaded: false waits for the first use, true
    // loads it inside Open. Finds must work the same for both, so A takes one way and B the other.
    EXPECT_EQ(list.Open("R:\\Data\\A.pxt", kLxFullPath, false, false, 1, kLxPXTBudget), 0);
    EXPECT_EQ(list.Open("R:\\DATA\\b.PXT", kLxFullPath, true, false, 1, kLxPXTBudget), 1);

    // Index -1 searches the entries in list order, so "shared" gives A's 10, while index 1 asks B
    // alone and gives 20. Indexes 2 and -2 name no entry and find nothing.
    struct Case { const char* name; int16_t index; int32_t width; };
    const Case cases[] = {
        {"shared", -1, 10}, {"shared", 1, 20}, {"onlyB", -1, 20}, {"onlyB", 0, -1},
        {"onlyA", 1, -1},   {"none", -1, -1},  {"shared", 2, -1}, {"shared", -2, -1},
    };
    for (const Case& c : cases) {
        PexaDBObject* found = list.FindByName(kPexaCanvasClassID, c.name, c.index);
        EXPECT_EQ(Width(found), c.width) << c.name << " " << c.index;
        if (found)
            found->Unlock();
    }
    EXPECT_EQ(list.FindByName(PexaFourCC("Wave"), "shared", -1), nullptr);

    // By id, every entry is searched as well: B's picture of an id that A does not have.
    int32_t onlyInB = ids["B"][2];
    ASSERT_FALSE(list.GetDatabase(0)->ChunkExists(kPexaCanvasClassID, onlyInB));
    PexaDBObject* byId = list.FindById(kPexaCanvasClassID, onlyInB, -1);
    EXPECT_EQ(Width(byId), 20);
    EXPECT_EQ(list.FindById(kPexaCanvasClassID, onlyInB, 0), nullptr);

    // Each find locks once more; each holder lets go once.
    PexaDBObject* first = list.FindByName(kPexaCanvasClassID, "onlyA", -1);
    PexaDBObject* second = list.FindByName(kPexaCanvasClassID, "onlyA", 0);
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->GetLockCount(), 2);
    first->Unlock();
    second->Unlock();
    EXPECT_EQ(first->GetLockCount(), 0);
    // byId still holds the lock from its first find, so this find brings the count to 2 and two
    // unlocks must follow.
    EXPECT_EQ(list.FindById(kPexaCanvasClassID, onlyInB, 1), byId);
    EXPECT_EQ(byId->GetLockCount(), 2);
    byId->Unlock();
    byId->Unlock();
}

TEST_F(PXTDatabaseTest, SameFileTwiceInOneListButOncePerList)
{
    // In the first list entry 0 is A, entry 1 is A again and entry 2 is B. The repeated file keeps
    // its place in the numbering but has no database, so B stays at index 2.
    LxPXTDatabase one, other;
    one.Open("R:\\Data\\A.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    one.Open("R:\\Data\\A.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    one.Open("R:\\Data\\B.pxt", kLxFullPath, false, false, 1, kLxPXTBudget);
    other.Open("R:\\Data\\A.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    EXPECT_NE(one.GetDatabase(0), nullptr);
    EXPECT_EQ(one.GetDatabase(1), nullptr);
    EXPECT_EQ(one.FindByName(kPexaCanvasClassID, "onlyA", 1), nullptr);
    PexaDBObject* a = one.FindByName(kPexaCanvasClassID, "onlyB", -1);  // skips entry 1
    EXPECT_EQ(Width(a), 20);
    a->Unlock();
    ASSERT_NE(other.GetDatabase(0), nullptr);
    EXPECT_NE(other.GetDatabase(0), one.GetDatabase(0));  // its own copy
    EXPECT_EQ(one.GetDatabase(3), nullptr);
    // Here -1 is just an index out of range; it means every entry only for the finds.
    EXPECT_EQ(one.GetDatabase(-1), nullptr);
}

TEST_F(PXTDatabaseTest, ClosedSlotsAreReusedAndKeptEntriesSurvive)
{
    LxPXTDatabase list;
    list.Open("R:\\Data\\A.pxt", kLxFullPath, true, true, 1, kLxPXTBudget);
    list.Open("R:\\Data\\B.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    list.Open("R:\\Data\\A.pxt", kLxFullPath, false, false, 1, kLxPXTBudget);
    list.Close(1);
    EXPECT_EQ(list.GetDatabase(1), nullptr);
    // Open takes the freed slot 1 first. With slots 0 to 2 then in use, the next Open appends at
    // 3.
    EXPECT_EQ(list.Open("R:\\Data\\B.pxt", kLxFullPath, false, false, 1, kLxPXTBudget), 1);
    EXPECT_EQ(list.Open("R:\\Data\\B.pxt", kLxFullPath, false, false, 1, kLxPXTBudget), 3);

    PexaDBObject* held = list.FindByName(kPexaCanvasClassID, "onlyB", -1);
    ASSERT_NE(held, nullptr);
    // Entry 0 was opened with the fourth argument true, and CloseAll(false) spares such entries.
    list.CloseAll(false);
    EXPECT_NE(list.GetEntry(0), nullptr);
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(list.GetEntry(i), nullptr) << i;
    EXPECT_EQ(Width(held), 20);  // a held picture outlives its closed file
    held->Unlock();

    // An unloaded entry loads again on its next use.
    list.Unload(*list.GetEntry(0));
    PexaDBObject* again = list.FindByName(kPexaCanvasClassID, "shared", 0);
    EXPECT_EQ(Width(again), 10);
    again->Unlock();
}

TEST_F(PXTDatabaseTest, FailuresNameTheFullPath)
{
    folder.Write("data/NotADatabase.pxt", std::string(64, 'q'));
    LxPXTDatabase list;
    LxSearchPath search;
    search.AddLocation(LxFileLocation("R:\\"));
    const std::string missing = search.MakeFullPath("Data\\Missing.pxt");
    for (const std::string& name : {missing, std::string("R:\\Data\\NotADatabase.pxt")}) {
        try {
            list.Open(name, kLxFullPath, true, false, 1, kLxPXTBudget);
            ADD_FAILURE() << name;
        } catch (const PexaError& e) {
            EXPECT_EQ(e.message, "Enable to open PXT Database " + name);
            EXPECT_EQ(e.dataFile, name);
        }
    }
    EXPECT_EQ(list.GetCount(), 0u);  // a failed load adds no entry

    // With loading put off, Open does not notice the missing file and still adds entry 0. The
    // error comes at the first use and again at the next one; a search over all entries throws
    // too, instead of passing over this entry as it does for a repeated file.
    EXPECT_EQ(list.Open(missing, kLxFullPath, false, false, 1, kLxPXTBudget), 0);
    EXPECT_THROW(list.FindByName(kPexaCanvasClassID, "shared", -1), PexaError);
    EXPECT_THROW(list.GetDatabase(0), PexaError);
    EXPECT_NE(list.GetEntry(0), nullptr);  // the entry stays, without a database
    EXPECT_EQ(list.GetEntry(0)->stream, nullptr);

    try {
        list.Create("R:\\NoFolder\\New.pxt", false);
        ADD_FAILURE();
    } catch (const PexaError& e) {
        EXPECT_EQ(e.message, "Enable to create PXT Database R:\\NoFolder\\New.pxt");
    }
}

TEST_F(PXTDatabaseTest, CreateReplacesAnOldFile)
{
    LxPXTDatabase list;
    // With false the file is made but not kept open in the list, hence -1 and no entry; it has to
    // be opened to look inside.
    EXPECT_EQ(list.Create("R:\\Data\\A.pxt", false), -1);
    EXPECT_EQ(list.GetCount(), 0u);
    list.Open("R:\\Data\\A.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    EXPECT_EQ(list.FindByName(kPexaCanvasClassID, "shared", -1), nullptr);  // empty now
}

// A new database is made whole before it takes the old one's place: a failure on the way (here
// the file-size limit refuses its first bytes) leaves the old file; a success flushes the new
// file before the rename and the folder after it.
TEST_F(PXTDatabaseTest, CreateReplacesTheOldFileOnlyWhenTheNewOneIsWhole)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which by default ends the process; when
    // ignored, the write fails with an error that Create can report. Only the soft limit is
    // lowered, so it can be raised again afterwards.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        LxPXTDatabase().Create("R:\\Data\\A.pxt", false);
    } catch (const PexaError& e) {
        threw = e.message == "Enable to create PXT Database R:\\Data\\A.pxt";
    }
    // The limit holds for the whole process, test output to a file included, so it is lifted
    // before any check on the result can print.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(threw);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/data"))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.pxt", "B.pxt"})) << "no temporary file left";
    {
        LxPXTDatabase list;
        list.Open("R:\\Data\\A.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
        PexaDBObject* kept = list.FindByName(kPexaCanvasClassID, "onlyA", 0);
        EXPECT_EQ(Width(kept), 10);
        if (kept)
            kept->Unlock();
    }

    // The recorder must exist before Create runs, to see its flushes and its rename.
    SyncRecorder recorder;
    LxPXTDatabase list;
    EXPECT_EQ(list.Create("R:\\Data\\A.pxt", true), 0);
    EXPECT_EQ(list.FindByName(kPexaCanvasClassID, "onlyA", 0), nullptr);  // a new, empty database
    const std::string posix = folder.Path() + "/data/A.pxt";
    // Flushing the file first keeps the name from pointing at unwritten data after a crash;
    // flushing the folder afterwards makes the rename itself last.
    EXPECT_TRUE(recorder.SyncedBeforeRenameTo(posix));
    EXPECT_TRUE(recorder.FolderSyncedAfterRenameTo(posix, folder.Path() + "/data"));
}

}  // namespace
