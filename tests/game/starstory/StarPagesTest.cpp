// The book of twenty pages: a page stored as records and shown again, the round trip through
// T_StarCollages, the page arrows with their gap closing and wrapping, and rows that would
// otherwise break the page loops.
#include "tests/game/starstory/StarStoryFixture.h"

#include "game/starstory/CStarObjBackground.h"

namespace {

StarCollageRecord Row(int32_t page, int32_t type, const std::string& name, int32_t id, int32_t size = 75)
{
    StarCollageRecord r;
    r.IDCollage = page;
    r.EventType = type;
    r.SprName = name;
    r.SprID = id;
    r.PercentSize = size;
    r.PosX = 10 * id;
    r.PosY = 5 * id;
    r.PosZ = -6 - 2 * id;
    return r;
}

void StoreRows(const std::vector<StarCollageRecord>& rows)
{
    LxVDKDatabase::StartKit();
    CTrn2Database db(CStarWindow::kGameDatabase, kLxSearchPath);
    std::vector<StarCollageRecord> copy = rows;
    db.SaveStarCollages(copy);
}

std::vector<int32_t> Types(const std::vector<StarCollageRecord>& rows, int32_t page)
{
    std::vector<int32_t> t;
    for (const StarCollageRecord& r : rows)
        if (r.IDCollage == page)
            t.push_back(r.EventType);
    return t;
}

std::vector<int32_t> UsedPages(CStarWindow* b)
{
    std::vector<int32_t> used;
    for (int32_t p = 0; p < kStarPageCount; ++p)
        if (b->PageHasRecords(p))
            used.push_back(p);
    return used;
}

}  // namespace

// A page with a background, two stickers (one flipped and enlarged, one filled) in outline
// mode is stored, written to the game database when the module goes, and shown again the same
// on the next visit.
TEST_F(StarStoryTest, APageGoesThroughTheGameDatabaseAndComesBackTheSame)
{
    uint32_t key = 0;
    {
        CStarWindow* b = MakeModule();
        b->CreateObject(Row(0, kStarEventBackground, "STAR_BKG_CASTLE", 0, 100));
        CStarObjImage* a = AddSticker(b, "STAR_STK_STAR", 1, -50, 0);
        CStarObjImage* c = AddSticker(b, "STAR_CHR_NYFAIRY", 2, 100, 50);
        ASSERT_TRUE(a && c);
        a->Flip();
        b->RecordFlip(a);
        a->Enlarge();
        PexaCanvas* canvas = c->GetCanvas();
        key = PixelAt(canvas, canvas->GetWidth() / 2, canvas->GetHeight() / 2);
        b->RecordOutline();
        b->ShowOutline();
        c->FillRegion(key, 0xFF00FF00u);  // painted on the colouring page
        b->RecordFill(c, key, key, 0xFF00FF00u);
        Leave();
    }
    const std::vector<StarCollageRecord> rows = StoredBook();
    EXPECT_EQ(Types(rows, 0), (std::vector<int32_t>{8, 6, 2, 6, 1, 3}));
    EXPECT_EQ(rows[4].SprID, kStarOutlineRecordId);
    EXPECT_EQ(rows[5].SprID, 2);
    EXPECT_EQ(static_cast<uint32_t>(rows[5].ulColorToChange), key);
    EXPECT_EQ(rows[1].PercentSize, 100);
    CStarWindow* b = MakeModule();
    ASSERT_EQ(b->GetObjects().size(), 3u);
    EXPECT_EQ(b->GetBackground()->GetRecordName(), "STAR_BKG_CASTLE");
    CStarObject* a = b->FindObject(1);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsFlipped());
    EXPECT_EQ(a->GetSizePercent(), 100);
    EXPECT_EQ(a->GetPosition().x, -50.0f);
    EXPECT_EQ(b->GetMode(), kStarModeOutline);
    CStarObject* c = b->FindObject(2);
    EXPECT_EQ(PixelAt(c->GetCanvas(), c->GetCanvas()->GetWidth() / 2, c->GetCanvas()->GetHeight() / 2), 0xFF00FF00u);
    EXPECT_EQ(b->GetActions().back()->type, kStarUndoPageLoaded);
    EXPECT_EQ(b->GetNextObjectId(), 3);
}

TEST_F(StarStoryTest, AStoredPageKeepsOnlyTheFillsStillInEffect)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_GEM", 12, 0, 0);
    const uint32_t key = PixelAt(s->GetCanvas(), 45, 45);
    b->RecordFill(s, key, key, 0xFF0000FFu);
    b->RecordFill(s, key, 0xFF0000FFu, 0xFFFF0000u);  // the same region again
    b->StorePage();
    std::vector<StarCollageRecord> page;
    b->GetPageRecords(0, page);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1].EventType, kStarEventFill);
    EXPECT_EQ(static_cast<uint32_t>(page[1].ulColorAfter), 0xFFFF0000u);
    // Default colours drop the fills before them.
    b->RecordDefaultColors();
    b->StorePage();
    page.clear();
    b->GetPageRecords(0, page);
    EXPECT_EQ(page.size(), 1u);
    EXPECT_GE(b->GetNextObjectId(), 13) << "a loaded id 12 makes the next new object 13 or more";
}

TEST_F(StarStoryTest, AFlippedBackgroundStoresNoFlipRecord)
{
    CStarWindow* b = MakeModule();
    b->CreateObject(Row(0, kStarEventBackground, "STAR_BKG_SEA", 0, 100));
    b->GetBackground()->Flip();
    b->StorePage();
    std::vector<StarCollageRecord> page;
    b->GetPageRecords(0, page);
    EXPECT_EQ(Types(page, 0), (std::vector<int32_t>{8}));
}

TEST_F(StarStoryTest, ThePageArrows)
{
    // The right arrow on a blank page 0 of an empty book stays there.
    {
        CStarWindow* b = MakeModule();
        b->NextPage();
        EXPECT_EQ(b->GetCurrentPage(), 0);
        Leave();
    }
    // Pages 0, 1, 2 used, page 1 cleared: the right arrow from page 1 drops it and page 2
    // becomes page 1.
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1), Row(1, 6, "STAR_STK_GEM", 1), Row(2, 6, "STAR_STK_BALL", 1)});
    {
        CStarWindow* b = MakeModule();
        b->NextPage();
        ASSERT_EQ(b->GetCurrentPage(), 1);
        b->ClearBoard();
        b->NextPage();
        EXPECT_EQ(b->GetCurrentPage(), 1);
        EXPECT_EQ(UsedPages(b), (std::vector<int32_t>{0, 1}));
        ASSERT_EQ(b->GetObjects().size(), 1u);
        EXPECT_EQ(b->GetObjects()[0]->GetRecordName(), "STAR_STK_BALL");
        Leave();
    }
    // The left arrow on page 0 with page 4 the last used goes to the blank page 5; with page
    // 19 used, to page 19; the right arrow on a used page 19 goes to page 0.
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1), Row(4, 6, "STAR_STK_GEM", 1)});
    {
        CStarWindow* b = MakeModule();
        b->PreviousPage();
        EXPECT_EQ(b->GetCurrentPage(), 5);
        EXPECT_TRUE(b->IsPageEmpty());
        Leave();
    }
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1), Row(19, 6, "STAR_STK_GEM", 1)});
    {
        CStarWindow* b = MakeModule();
        b->PreviousPage();
        EXPECT_EQ(b->GetCurrentPage(), 19);
        EXPECT_FALSE(b->IsPageEmpty());
        b->NextPage();
        EXPECT_EQ(b->GetCurrentPage(), 0);
    }
}

// Gaps of any width close in one go: pages 0, 3 and 7 become 0, 1 and 2.
TEST_F(StarStoryTest, PageGapsCloseWhateverTheirWidth)
{
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1), Row(3, 6, "STAR_STK_GEM", 1), Row(7, 6, "STAR_STK_BALL", 1)});
    CStarWindow* b = MakeModule();
    b->ClosePageGaps();
    EXPECT_EQ(UsedPages(b), (std::vector<int32_t>{0, 1, 2}));
    std::vector<StarCollageRecord> page;
    b->GetPageRecords(2, page);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].SprName, "STAR_STK_BALL");
}

// Rows a board cannot show are left out rather than shown wrong or looped on: a page number
// outside 0-19, a size that is not a step, a background not at full size, a picture that is
// missing (or whose line picture is).
TEST_F(StarStoryTest, RowsTheBoardCannotShowAreLeftOut)
{
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1, 60), Row(0, 8, "STAR_BKG_MEADOW", 2, 50), Row(0, 6, "STAR_STK_NOSUCH", 3),
               Row(0, 6, "STAR_STK_GEM", 4, 120), Row(42, 6, "STAR_STK_BALL", 1), Row(-1, 6, "STAR_STK_BALL", 1),
               Row(19, 6, "STAR_STK_BALL", 5), Row(20, 6, "STAR_STK_BALL", 6)});
    CStarWindow* b = MakeModule();
    EXPECT_EQ(b->GetBook().size(), 5u) << "pages 42, 20 and -1 are dropped";
    int32_t lastPageRows = 0;
    for (const StarCollageRecord& r : b->GetBook())
        lastPageRows += r.IDCollage == 19 ? 1 : 0;
    EXPECT_EQ(lastPageRows, 1) << "the last page, 19, is kept";
    EXPECT_EQ(b->LastUsedPage(), 19);
    ASSERT_EQ(b->GetObjects().size(), 3u);
    EXPECT_EQ(b->FindObject(1)->GetSizePercent(), 50);
    EXPECT_EQ(b->FindObject(2)->GetSizePercent(), 100);
    EXPECT_EQ(b->FindObject(3), nullptr);
    EXPECT_EQ(b->FindObject(4)->GetSizePercent(), 100);
    // A background whose line picture is missing stays out too.
    auto* bg = new CStarObjBackground;
    bg->SetCreatorBoard(b);
    bg->SetImageNames("STAR_BKG_MEADOWC_IMG", "STAR_BKG_NOSUCHL_IMG");
    EXPECT_FALSE(bg->CreateImages());
    EXPECT_EQ(bg->GetCanvas(), nullptr);
    delete bg;
}

// A book whose last page was cleared on this visit is saved empty, not left as it was.
TEST_F(StarStoryTest, AnEmptiedBookIsSavedEmpty)
{
    StoreRows({Row(0, 6, "STAR_STK_STAR", 1)});
    CStarWindow* b = MakeModule();
    ASSERT_EQ(b->GetObjects().size(), 1u);
    b->ClearBoard();
    Leave();
    EXPECT_TRUE(StoredBook().empty());
}
