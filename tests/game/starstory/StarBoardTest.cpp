// The drawing board and its page objects on the sample data: the screen it builds, the lock of
// the welcome voice, depths, the background slot and the trash, drag and drop with the board's
// limits and the clipping at its lower edge.
#include "tests/game/starstory/StarStoryFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/World/PexaViewport.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CStarObjBackground.h"
#include "game/starstory/CStarObjImageOutline.h"

TEST_F(StarStoryTest, TheBoardBuildsItsScreenAndWaitsForTheWelcome)
{
    CStarWindow* b = MakeModule(false);
    LxDlgUnknown* d = b->GetDialog();
    EXPECT_EQ(d->GetElementName(), "MAINWINDOW");
    EXPECT_NE(d->FindButton("STAR_NYCHARACTER"), nullptr);
    EXPECT_NE(d->FindChild("STAR_NYDRAWINGBOARD2_BKG")->GetFlags() & 0x20, 0u);
    EXPECT_EQ(b->GetMode(), kStarModeDefaultColours);
    // The drawer opens at once on the backgrounds.
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    EXPECT_EQ(drawer->GetSlideState(), kStarDrawerOpen);
    EXPECT_EQ(drawer->GetCategory(), kStarBackground);
    EXPECT_EQ(drawer->GetItems().size(), 3u);
    // The welcome holds the board until the space bar skips it.
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), kStarVoWelcome1);
    Passes(5);
    EXPECT_TRUE(b->IsBusy());
    EXPECT_NE(d->GetFlags() & 0x10, 0u);
    TypeKey(SDLK_SPACE);
    Pass();
    EXPECT_FALSE(b->IsBusy());
    EXPECT_EQ(d->GetFlags(), 0u);
    // A second visit in the same run says the second welcome.
    Leave();
    CStarWindow* again = MakeModule(false);
    EXPECT_EQ(again->GetGuide()->GetCurrentVoice(), kStarVoWelcome2);
}

// The drawer's dialog comes after the board's: the viewport draws by depth while the book shows,
// so that a shut drawer lies behind the board, and draws as it did before once the book goes.
TEST_F(StarStoryTest, TheViewportDrawsByDepthWhileTheBookShows)
{
    PexaViewport* viewport = LxCApplication::GetInstance()->GetViewport();
    ASSERT_NE(viewport, nullptr);
    const uint32_t before = kPexaViewEnabled | kPexaViewClearColour;
    viewport->firstPassFlags = before;
    MakeModule();
    EXPECT_EQ(viewport->firstPassFlags, before | kPexaViewBatch);
    Leave();
    EXPECT_EQ(viewport->firstPassFlags, before);
}

TEST_F(StarStoryTest, DepthsComeFromTheFrontCounterAndAreRenumberedPastMinus100)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* a = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    CStarObjImage* c = AddSticker(b, "STAR_STK_GEM", 2, 50, 0);
    ASSERT_TRUE(a && c);
    c->SetZ(-2);
    b->ResetDepth();
    b->AddObjectInFront(a);
    EXPECT_EQ(a->GetZ(), -6.0f);
    EXPECT_EQ(b->GetObjects().back(), a);
    EXPECT_TRUE(b->IsInFront(a));
    EXPECT_FALSE(b->IsInFront(c));
    // PlaceObject lowers the counter but never renumbers.
    for (int i = 0; i < 60; ++i)
        b->PlaceObject(c, false, true);
    EXPECT_LT(b->GetFrontDepth(), -100.0f);
    EXPECT_LT(c->GetZ(), -100.0f);
    b->AddObjectInFront(a);
    EXPECT_EQ(c->GetZ(), -6.0f) << "renumbered in list order";
    EXPECT_EQ(a->GetZ(), -8.0f);
    b->SortByDepth();
    EXPECT_EQ(b->GetObjects().front(), c) << "back to front";
}

TEST_F(StarStoryTest, TheBackgroundSlotAndTheTrash)
{
    CStarWindow* b = MakeModule();
    StarCollageRecord r;
    r.EventType = kStarEventBackground;
    r.SprName = "STAR_BKG_MEADOW";
    r.SprID = 3;
    r.PercentSize = 100;
    b->CreateObject(r);
    CStarObject* first = b->GetBackground();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPosition().x, -169.0f);
    EXPECT_EQ(first->GetPosition().y, -128.0f);
    EXPECT_EQ(first->GetZ(), -1.0f);
    b->SetBackground(first, true);
    EXPECT_EQ(b->GetActions().size(), 0u) << "the same background changes nothing";
    r.SprName = "STAR_BKG_SEA";
    r.SprID = 4;
    b->CreateObject(r);
    EXPECT_NE(b->GetBackground(), first);
    ASSERT_EQ(b->GetTrash().size(), 1u);
    EXPECT_EQ(b->GetTrash()[0], first);
    EXPECT_EQ(b->GetActions().back()->type, kStarUndoPreviousBackground);
    Pass();
    EXPECT_TRUE(b->GetTrash().empty()) << "emptied on the next pass";
    b->SetBackground(nullptr, false);
    EXPECT_EQ(b->GetBackground(), nullptr);
}

// Objects still in the trash when the board goes are deleted with it (none leaks: the address
// sanitizer's leak check fails the program otherwise).
TEST_F(StarStoryTest, ObjectsLeftInTheTrashAreFreedWithTheBoard)
{
    CStarWindow* b = MakeModule();
    auto* loose = new CStarObjImage;  // never made it into the dialog
    loose->SetCreatorBoard(b);
    b->AddObject(loose);
    b->DiscardObject(loose);
    CStarObjImage* s = AddSticker(b, "STAR_STK_BALL", 1, 0, 0);
    b->DiscardObject(s);
    EXPECT_EQ(b->GetTrash().size(), 2u);
    Leave();
}

TEST_F(StarStoryTest, TheBoardAreaCountsAnyOverlap)
{
    struct Case {
        float x, y;
        bool on;
    } cases[] = {
        {0, -123 - 90, true},    // one row over the area (y + h = -123)
        {0, -124 - 90, false},   // none
        {-160 - 90, 0, true},    // x + w = -160
        {-161 - 90, 0, false},
        {307, 0, true},
        {308, 0, false},
        {0, 223, true},
        {0, 224, false},
    };
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);  // 90 x 90
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        s->SetPosition(c.x, c.y, -10);
        EXPECT_EQ(CStarObject::IsOnBoard(s), c.on) << c.x << ", " << c.y;
    }
}

TEST_F(StarStoryTest, RowsBelowTheBoardEdgeAreHiddenAndComeBack)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_CAKE", 1, 0, -150);
    ASSERT_NE(s, nullptr);
    PexaCanvas* canvas = s->GetCanvas();
    const int32_t h = canvas->GetHeight(), mid = canvas->GetWidth() / 2;
    EXPECT_TRUE(s->IsClipped());
    EXPECT_EQ(PixelAt(canvas, mid, h - 1) >> 24, 0u);
    EXPECT_EQ(PixelAt(canvas, mid, h - 10) >> 24, 0u);
    EXPECT_NE(PixelAt(canvas, mid, h - 11) >> 24, 0u) << "only the bottom 10 rows";
    PexaCanvas* line = s->GetOutline()->GetCanvas();
    EXPECT_EQ(PixelAt(line, 2, line->GetHeight() - 1) >> 24, 0u) << "the lines are cut too";
    s->BeginDrag();
    EXPECT_FALSE(s->IsClipped());
    EXPECT_NE(PixelAt(s->GetCanvas(), mid, h - 5) >> 24, 0u);
    EXPECT_EQ(s->GetZ(), kStarLiftedDepth);
}

// A sticker taken from the drawer hangs on the pointer, the panel ignores the pointer, and the
// next click drops it: on the board with its sound and an undo entry, off the board into the
// trash.
TEST_F(StarStoryTest, ANewStickerHangsOnThePointerUntilTheNextClick)
{
    CStarWindow* b = MakeModule();
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    b->GetControlPanel()->SelectCategory(kStarSticker);
    Passes(120);  // closes, then opens on the stickers: a second each way
    ASSERT_EQ(drawer->GetCategory(), kStarSticker);
    ASSERT_EQ(drawer->GetSlideState(), kStarDrawerOpen);
    MoveTo(60, 60);
    drawer->OnClick(kStarCtlThumbnail1);
    Pass();  // as a click would: the pointer has not moved since
    EXPECT_TRUE(b->IsObjectInHand());
    MoveTo(80, 40);
    MoveTo(100, 20);
    ASSERT_TRUE(b->GetObjects().empty()) << "in the hand, not on the page";
    Press();
    Release();
    ASSERT_EQ(b->GetObjects().size(), 1u);
    CStarObject* s = b->GetObjects()[0];
    EXPECT_FALSE(b->IsObjectInHand());
    EXPECT_EQ(s->GetRecordName(), "STAR_STK_STAR");
    EXPECT_EQ(s->GetKind(), kStarSticker);
    EXPECT_NEAR(s->GetPosition().x, 100 - 45, 1);
    EXPECT_EQ(b->GetActions().back()->type, kStarUndoAdd);
    EXPECT_NE(b->GetSelectionFrame(), nullptr);
    // Off the board it goes to the trash.
    MoveTo(0, -150);
    drawer->OnClick(kStarCtlThumbnail1 + 1);
    Pass();
    MoveTo(-230, -170);  // left of the board, the sticker wholly on the screen
    Pass();               // the pick sees it where it followed the pointer
    Press();
    Release();
    EXPECT_EQ(b->GetObjects().size(), 1u);
    EXPECT_FALSE(b->IsObjectInHand());
}

// A drag refused because a paint colour was chosen ends with its drop: the object can be
// picked up again once the paint colour is gone.
TEST_F(StarStoryTest, ARefusedDragEndsWithItsDrop)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    StarColorRecord red{255, 0, 0};
    b->SetPaintColour(true, &red, 1);
    s->SetDraggable(true, false);  // as an undo in paint mode leaves it
    s->ListenToMessage(3050, s);
    EXPECT_EQ(s->GetDragState(), kStarDragRefused);
    EXPECT_EQ(s->GetPosition().x, 0.0f);
    s->ListenToMessage(3060, s);
    EXPECT_EQ(s->GetDragState(), kStarDragIdle);
    b->SetPaintColour(false, nullptr, -1);
    s->ListenToMessage(3050, s);
    EXPECT_EQ(s->GetDragState(), kStarDragMove);
}

// A background taken off the page leaves the slot empty once it is deleted, and an undo whose
// pictures are gone is dropped instead of leaving an empty object.
TEST_F(StarStoryTest, RemovedObjectsLeaveNothingBehind)
{
    CStarWindow* b = MakeModule();
    StarCollageRecord r;
    r.EventType = kStarEventBackground;
    r.SprName = "STAR_BKG_MEADOW";
    r.PercentSize = 100;
    b->CreateObject(r);
    ASSERT_NE(b->GetBackground(), nullptr);
    b->GetBackground()->Remove();
    Pass();
    EXPECT_EQ(b->GetBackground(), nullptr);
    CStarObjImage* s = AddSticker(b, "STAR_STK_GEM", 1, 0, 0);
    s->SetRecordName("STAR_STK_GONE");
    s->Remove();
    Pass();
    b->Undo();  // the sticker, whose pictures are not there: dropped
    EXPECT_EQ(b->FindObject(1), nullptr);
    b->Undo();  // the background comes back
    EXPECT_NE(b->GetBackground(), nullptr);
    EXPECT_EQ(b->GetObjects().size(), 1u);
    EXPECT_TRUE(b->GetActions().empty());
}
