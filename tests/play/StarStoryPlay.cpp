// The sticker book as a child plays it: a page composed from the drawer (a background, two
// stickers, one painted, one flipped and made larger), two undos, a page turned and turned
// back, a print on the test printer, the book found as it was on the next visit, a portrait
// from the tower put on a page, and the drawer shut behind the board for a child who asks for
// portraits she does not have.
#include "tests/play/PlayHarness.h"
#include "tests/play/DrawnSwatch.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "game/database/Trn2Records.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObjOutsideRect.h"
#include "game/starstory/CStarObject.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/CTrn2StarStory.h"
#include "game/tower/CTowerCtrlModel.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerViewSecretTower.h"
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
constexpr int kSwatch1X = 206, kSwatch1Y = 433;
constexpr int kUndoX = 96, kUndoY = 100;
constexpr int kNextX = 96, kNextY = 265;
constexpr int kPreviousX = 96, kPreviousY = 210;
constexpr int kPrintX = 96, kPrintY = 45;
constexpr int kExitX = 96, kExitY = 325;
constexpr int kPortraitsX = 34, kPortraitsY = 210;
// Where the shut drawer lies: its first slot, and its strip beside the arrow; and a place of the
// page far from it.
constexpr int kShutThumbnail1X = 270, kShutThumbnailY = 345;
constexpr int kShutStripX = 200, kShutStripY = 355;
constexpr int kPageX = 380, kPageY = 190;
// The tower's photo and mirror buttons.
constexpr int kTowerPhotoX = 476, kTowerPhotoY = 98;
constexpr int kTowerMirrorX = 476, kTowerMirrorY = 158;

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
        // The chosen swatch keeps the colour it paints with and wears the ring.
        LxButton* swatch = b->GetControlPanel()->GetDrawer()->GetSwatch(0);
        const StarColorRecord* paint = b->GetPaintColour();
        ASSERT_TRUE(swatch && swatch->IsChecked() && paint);
        const uint32_t rgb = uint32_t(paint->R) << 16 | uint32_t(paint->G) << 8 | uint32_t(paint->B);
        EXPECT_TRUE(DrawnChosen(User32Test::ShownFrame(PlayScript::Hwnd()), DrawnAt(*swatch), rgb));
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

// A child without portraits asks for them: the drawer shuts and stays shut, behind the board. The
// page is whole where the drawer lies, and a click on the first slot of the drawer shown before
// lands on the page, which takes nothing.
TEST_F(StarStoryPlay, AskingForPortraitsWithoutAnyShutsTheDrawerBehindTheBoard)
{
    script.WaitForModule("StarStory", 2000).Wait(300).Key(SDLK_SPACE).Wait(300);
    ClickAt(kPortraitsX, kPortraitsY).Wait(2500);
    script.CheckFrame("drawer shut").Do([] {
        CStarCPBottomToolbar* drawer = Board()->GetControlPanel()->GetDrawer();
        EXPECT_EQ(drawer->GetSlideState(), kStarDrawerClosed);
        EXPECT_EQ(drawer->GetY(), 0.0f);
        const User32Test::Frame frame = User32Test::ShownFrame(PlayScript::Hwnd());
        for (auto [x, y] : {std::pair{kShutThumbnail1X, kShutThumbnailY}, std::pair{kShutStripX, kShutStripY}})
            EXPECT_EQ(frame.Pixel(x, y), frame.Pixel(kPageX, kPageY)) << "the page at " << x << ", " << y;
    });
    ClickAt(kShutThumbnail1X, kShutThumbnailY).Wait(300);
    script.Do([] {
        CStarWindow* b = Board();
        EXPECT_FALSE(b->IsObjectInHand());
        EXPECT_TRUE(b->GetObjects().empty());
        EXPECT_EQ(b->GetBackground(), nullptr);
    });
    ClickAt(kExitX, kExitY).WaitForModuleToEnd("StarStory", 5000);
    if (IsBuilt("Garden"))
        script.WaitForModule("Garden", 5000).CloseWindow();
    Play();
}

}  // namespace

// A portrait taken in the tower and dropped in the middle of the page is taller than the page's
// lower half: it runs past the page's lower edge, and its frame's lower buttons, kept at the
// edge, lie clear of the open drawer. Clicked where they are shown, they flip it and make it
// smaller.
TEST_F(StarStoryPlay, APortraitDroppedLowKeepsItsLowerFrameButtonsClearOfTheDrawer)
{
    ChildSignedIn(ChildWithALook(7, 0, "SIGN_SNOWGLOBE07"), "Garden");
    StartAt("Tower");
    script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
        return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
    });
    ClickAt(kTowerPhotoX, kTowerPhotoY);
    script.WaitUntil("the portrait is taken", [] {
        CTowerCtrlSecretTower* t = CTowerCtrlSecretTower::Live();
        return !t->Model()->IsPictureBusy() && !t->View().IsBusy();
    }, 20000);
    script.Click(kTowerMirrorX, kTowerMirrorY);
    if (IsBuilt("Mirror"))
        script.WaitForModule("Mirror", 5000).CloseWindow();
    else
        script.WaitForModuleToEnd("Tower", 5000);
    Play();

    StartAt("StarStory");
    CStarWindow::ForgetWelcome();
    script.WaitForModule("StarStory", 2000).Wait(300).Key(SDLK_SPACE).Wait(300);
    ClickAt(kPortraitsX, kPortraitsY).Wait(2500);
    ClickAt(kThumbnail1X, kThumbnailY).MoveTo(300, 250).Wait(100).MoveTo(320, 240).Wait(200).Click(320, 240).Wait(300);
    script.CheckFrame("portrait dropped");
    // The centre of a frame button in frame pixels, where the child sees it.
    auto buttonAt = [](int32_t which, int& x, int& y) {
        LxButton* b = Board()->GetSelectionFrame()->GetButton(which);
        float wx, wy, wz;
        int16_t a, c, d;
        b->GetWorldPosition(wx, wy, wz, a, c, d);
        x = 320 + int(wx + b->GetWidth() / 2);
        y = 240 - int(wy + b->GetHeight() / 2);
    };
    int flipX = 0, flipY = 0, reduceX = 0, reduceY = 0;
    float bottom = 0;
    script.Do([&] {
        CStarObject* portrait = Board()->FindObject(0);
        ASSERT_NE(portrait, nullptr);
        ASSERT_EQ(portrait->GetKind(), 4);
        float x, z;
        int16_t a, c, d;
        portrait->GetWorldPosition(x, bottom, z, a, c, d);
        ASSERT_NE(Board()->GetSelectionFrame(), nullptr);
        buttonAt(CStarObjOutsideRect::kFlip, flipX, flipY);
        buttonAt(CStarObjOutsideRect::kReduce, reduceX, reduceY);
        // The open drawer lies wholly below the lower buttons: they are seen, not covered.
        LxImage* drawer = Board()->GetControlPanel()->GetDrawer()->GetDialog()->FindImage("STAR_NYDRAWER_IMG");
        ASSERT_NE(drawer, nullptr);
        float top = 0;
        drawer->GetWorldPosition(x, top, z, a, c, d);
        top += drawer->GetHeight();
        for (int32_t which : {CStarObjOutsideRect::kFlip, CStarObjOutsideRect::kReduce}) {
            float bx, by, bz;
            Board()->GetSelectionFrame()->GetButton(which)->GetWorldPosition(bx, by, bz, a, c, d);
            EXPECT_LE(top, by) << "button " << which;
        }
    });
    // A click at a place known only once the game runs.
    auto clickThere = [this](const int& x, const int& y) {
        script.Do([&x, &y] { User32Test::MovePointer(PlayScript::Hwnd(), x, y); }).Wait(100);
        script.Do([&x, &y] { User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, true); }).Wait(40);
        script.Do([&x, &y] { User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, false); }).Wait(200);
    };
    clickThere(flipX, flipY);
    script.Do([] { EXPECT_TRUE(Board()->FindObject(0)->IsFlipped()); });
    clickThere(reduceX, reduceY);
    script.Do([&] {
        EXPECT_LT(bottom, -140.0f);  // it does run past the page's lower edge
        EXPECT_EQ(Board()->FindObject(0)->GetSizePercent(), 50);
    });
    ClickAt(kExitX, kExitY).WaitForModuleToEnd("StarStory", 5000);
    if (IsBuilt("Garden"))
        script.WaitForModule("Garden", 5000).CloseWindow();
    Play();
}
