// The sticker book as a child plays it: a page composed from the drawer (a background, two
// stickers, one painted, one flipped and made larger), two undos, a page turned and turned
// back, a print on the test printer, and the book found as it was on the next visit.
#include "tests/play/PlayHarness.h"

#include "game/database/Trn2Records.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObject.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/CTrn2StarStory.h"
#include "platform/win32/Print_test.h"
#include "tests/LxToolsII/Printing/IppPrinter.h"

#include <SDL2/SDL_keycode.h>

#include <fstream>
#include <iterator>

namespace {

// Frame pixels (origin top left) of the sample data's sticker-book screen.
constexpr int kThumbnail1X = 260, kThumbnail2X = 388, kThumbnailY = 414;
constexpr int kStickersX = 34, kStickersY = 265;
constexpr int kColoursX = 34, kColoursY = 155;
constexpr int kSwatch1X = 206, kSwatch1Y = 432;
constexpr int kUndoX = 96, kUndoY = 100;
constexpr int kNextX = 96, kNextY = 265;
constexpr int kPreviousX = 96, kPreviousY = 210;
constexpr int kPrintX = 96, kPrintY = 45;
constexpr int kExitX = 96, kExitY = 325;

class StarStoryPlay : public PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        // Nerys's child comes from the garden.
        ChildSignedIn(Child(7, 0, "SIGN_SNOWGLOBE07", true), "Garden");
        StartAt("StarStory");
        CStarWindow::ForgetWelcome();
    }
    void TearDown() override
    {
        PrintTest::UseSystemDefaultPrinter();
        PlayTest::TearDown();
    }
    PlayScript& ClickAt(int x, int y) { return script.MoveTo(x, y).Wait(100).Click(x, y).Wait(100); }
    static CStarWindow* Board()
    {
        CTrn2StarStory* m = CTrn2StarStory::GetCurrent();
        return m ? m->GetBoard() : nullptr;
    }
    std::vector<StarCollageRecord> Book()
    {
        std::vector<StarCollageRecord> rows;
        WithDatabase([&](CTrn2Database& db) { db.GetStarCollages(rows); });
        return rows;
    }
};

TEST_F(StarStoryPlay, ComposeUndoTurnThePagesPrintAndLeave)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.Ready()) << printer.Log();
    PrintTest::SetDefaultPrinter(printer.Uri());
    size_t objectsBeforeTurn = 0;
    script.WaitForModule("StarStory", 2000).Wait(300).CheckFrame("welcome").Key(SDLK_SPACE).Wait(300);
    // A background from the drawer, which opens on the backgrounds.
    ClickAt(kThumbnail1X, kThumbnailY);
    // Two stickers.
    ClickAt(kStickersX, kStickersY).Wait(2500);
    ClickAt(kThumbnail1X, kThumbnailY).MoveTo(300, 250).Wait(100).MoveTo(320, 190).Wait(200).Click(320, 190).Wait(200);
    ClickAt(kThumbnail2X, kThumbnailY).MoveTo(420, 200).Wait(100).MoveTo(470, 160).Wait(200).Click(470, 160).Wait(200);
    // The gem, still selected: flipped, then made larger with the frame's corner buttons.
    ClickAt(419, 211);  // flip: the frame's lower-left corner
    ClickAt(521, 109);  // enlarge: its upper-right corner
    // The star painted with the first colour.
    ClickAt(kColoursX, kColoursY).Wait(2500);
    ClickAt(kSwatch1X, kSwatch1Y);
    ClickAt(320, 190).Wait(300);
    script.Do([] {
        CStarWindow* b = Board();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetObjects().size(), 3u);
        ASSERT_NE(b->GetBackground(), nullptr);
        CStarObject* gem = b->FindObject(2);
        ASSERT_NE(gem, nullptr);
        EXPECT_TRUE(gem->IsFlipped());
        EXPECT_EQ(gem->GetSizePercent(), 100);
        EXPECT_EQ(b->GetActions().back()->type, kStarUndoFill);
    });
    script.CheckFrame("composed page");
    // Two undos: the fill, then the enlargement.
    ClickAt(kUndoX, kUndoY);
    ClickAt(kUndoX, kUndoY).Wait(300);
    script.Do([&] {
        CStarWindow* b = Board();
        EXPECT_EQ(b->FindObject(2)->GetSizePercent(), 75);
        EXPECT_TRUE(b->FindObject(2)->IsFlipped());
        objectsBeforeTurn = b->GetObjects().size();
    });
    script.CheckFrame("after two undos");
    // The next page is blank; the previous page is the page as it was.
    ClickAt(kNextX, kNextY).Wait(300);
    script.Do([] { EXPECT_TRUE(Board()->IsPageEmpty()); });
    ClickAt(kPreviousX, kPreviousY).Wait(300);
    script.Do([&] {
        EXPECT_EQ(Board()->GetCurrentPage(), 0);
        EXPECT_EQ(Board()->GetObjects().size(), objectsBeforeTurn);
    });
    script.CheckFrame("page turned back");
    ClickAt(kPrintX, kPrintY).Wait(500);
    script.Do([] { EXPECT_EQ(Board()->GetLastPrintStatus(), 3); });
    ClickAt(kExitX, kExitY).WaitForModuleToEnd("StarStory", 5000);
    if (IsBuilt("Garden"))  // the garden, once built, follows: the child closes the game there
        script.WaitForModule("Garden", 5000).CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun().front(), "StarStory");
    // The job file of the page.
    const std::vector<std::string> jobs = printer.JobFiles(1);
    ASSERT_EQ(jobs.size(), 1u);
    std::ifstream in(jobs[0], std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(job.substr(0, 4), "RaS2");
    // The book in the game database: page 0, a background, two stickers and the gem's flip.
    std::vector<int32_t> types;
    for (const StarCollageRecord& r : Book())
        if (r.IDCollage == 0)
            types.push_back(r.EventType);
    EXPECT_EQ(types, (std::vector<int32_t>{8, 6, 6, 2}));
}

// Coming back: the stored page is on the board again as it was left.
TEST_F(StarStoryPlay, ComingBackFindsTheBookAsItWas)
{
    WithDatabase([](CTrn2Database& db) {
        std::vector<StarCollageRecord> book;
        auto add = [&](int32_t type, const char* name, int32_t id, int32_t x, int32_t y, int32_t size) {
            StarCollageRecord r;
            r.EventType = type;
            r.SprName = name;
            r.SprID = id;
            r.PosX = x;
            r.PosY = y;
            r.PosZ = -6 - 2 * id;
            r.PercentSize = size;
            book.push_back(r);
        };
        add(8, "STAR_BKG_SEA", 0, -169, -128, 100);
        add(6, "STAR_STK_CROWN", 1, -60, 20, 100);
        add(6, "STAR_CHR_NYFAIRY", 2, 120, -40, 50);
        add(2, "STAR_CHR_NYFAIRY", 2, 120, -40, 50);
        db.SaveStarCollages(book);
    });
    script.WaitForModule("StarStory", 2000)
        .Wait(300)
        .Key(SDLK_SPACE)
        .Wait(500)
        .Do([] {
            CStarWindow* b = Board();
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->GetObjects().size(), 3u);
            EXPECT_EQ(b->FindObject(1)->GetSizePercent(), 100);
            EXPECT_TRUE(b->FindObject(2)->IsFlipped());
            EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), -1) << "the welcome was skipped";
        })
        .CheckFrame("the book as it was left");
    ClickAt(kExitX, kExitY).WaitForModuleToEnd("StarStory", 5000);
    if (IsBuilt("Garden"))  // the garden, once built, follows: the child closes the game there
        script.WaitForModule("Garden", 5000).CloseWindow();
    Play();
    EXPECT_EQ(Book().size(), 4u) << "saved again unchanged";
}

}  // namespace
