// The control panel, the category toolbar, the drawer, the selection frame and the guide on
// the sample data, as the child uses them: clicks, hovering, second clicks within 9 seconds,
// the drawer's slide and lists, the frame's buttons and the voices.
#include "tests/game/starstory/StarStoryFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CStarCPLeftToolbar.h"
#include "game/starstory/CStarObjImageOutline.h"
#include "game/starstory/CStarObjOutsideRect.h"

TEST_F(StarStoryTest, ClearPageNeedsASecondClickWithinNineSeconds)
{
    CStarWindow* b = MakeModule();
    CStarControlPanel* panel = b->GetControlPanel();
    AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    panel->OnClick(kStarCtlClear);
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), kStarVoClearAgain);
    Passes(100, 100);  // 10 s
    panel->OnClick(kStarCtlClear);
    EXPECT_EQ(b->GetObjects().size(), 1u) << "only asks again";
    Passes(80, 100);  // 8 s
    panel->OnClick(kStarCtlClear);
    EXPECT_TRUE(b->IsPageEmpty());
    EXPECT_EQ(panel->GetClearAnimState(), 2);
}

TEST_F(StarStoryTest, RestingOnAControlForOneAndAHalfSecondsSpeaksItsPrompt)
{
    CStarWindow* b = MakeModule();
    CStarControlPanel* panel = b->GetControlPanel();
    Passes(20, 100);  // the welcome is over
    panel->OnPointerEnter(kStarCtlPrint);
    Passes(70);  // 1.4 s
    panel->OnPointerLeave(kStarCtlPrint);
    Passes(10);
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), -1);
    panel->OnPointerEnter(kStarCtlPrint);
    Passes(76);
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), kStarVoPrintPicture);
    EXPECT_FALSE(panel->IsHovering()) << "once";
}

TEST_F(StarStoryTest, ThePagePromptsAndThePortraitPrompt)
{
    CStarWindow* b = MakeModule();
    CStarGuide* guide = b->GetGuide();
    struct Case {
        int32_t control;
        bool nextUsed, hasPortraits;
        int32_t voice;
    } cases[] = {
        {kStarCtlNextPage, true, false, -1},
        {kStarCtlNextPage, false, false, kStarVoNewPicture},
        {kStarCtlPrincessPicture, false, false, kStarVoNoPicture},
        {kStarCtlPrincessPicture, false, true, kStarVoPrincessPicture},
        {kStarCtlSwatch1, false, false, -1},
    };
    for (const Case& c : cases) {
        Passes(60, 100);  // whatever played has ended
        guide->SetNextPageUsed(c.nextUsed);
        guide->SetHasPortraits(c.hasPortraits);
        guide->PlayForEvent(c.control);
        EXPECT_EQ(guide->GetCurrentVoice(), c.voice) << c.control;
    }
}

TEST_F(StarStoryTest, TheWelcomeCannotBeCutButTheSpaceBarSkipsIt)
{
    CStarWindow* b = MakeModule(false);
    CStarGuide* guide = b->GetGuide();
    guide->PlayForEvent(kStarCtlPrint);
    EXPECT_EQ(guide->GetCurrentVoice(), kStarVoWelcome1);
    TypeKey(SDLK_SPACE);
    Pass();
    EXPECT_FALSE(b->IsBusy());
    EXPECT_TRUE(guide->IsInterruptible());
    guide->PlayForEvent(kStarCtlPrint);
    EXPECT_EQ(guide->GetCurrentVoice(), kStarVoPrintPicture);
}

// A welcome voice that is not in the data does not hold the board, and a voice that did not
// play is not taken for the current one.
TEST_F(StarStoryTest, AMissingWelcomeVoiceDoesNotLockTheBoard)
{
    starstory_test::GameSql("UPDATE T_Princess SET Prefix = 'ZZ' WHERE IDPrincess = 0");
    CStarWindow* b = MakeModule(false);
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), -1);
    EXPECT_FALSE(b->GetGuide()->PlayVoice(kStarVoUndo));
    EXPECT_EQ(b->GetGuide()->GetCurrentVoice(), -1);
    Pass();
    EXPECT_FALSE(b->IsBusy());
}

TEST_F(StarStoryTest, IdleHintsRepeatEveryTwentyOrSixtySeconds)
{
    CStarWindow* b = MakeModule();
    CStarGuide* guide = b->GetGuide();
    auto untilQuiet = [&] {
        for (int i = 0; i < 200 && guide->GetCurrentVoice() != -1; ++i)
            Pass(100);
    };
    untilQuiet();
    guide->SetCategory(kStarSticker);
    guide->SetHintMode(true);
    // The stopwatch restarts with each hint and when it has been said, so the hint comes 20 s
    // after the last one ended.
    for (int round = 0; round < 2; ++round) {
        Passes(199, 100);
        EXPECT_EQ(guide->GetCurrentVoice(), -1) << round;
        Passes(2, 100);
        EXPECT_EQ(guide->GetCurrentVoice(), kStarVoAddSticker) << round;
        untilQuiet();
    }
    guide->SetHintMode(false);
    Passes(599, 100);
    EXPECT_EQ(guide->GetCurrentVoice(), -1);
    Passes(2, 100);
    EXPECT_EQ(guide->GetCurrentVoice(), kStarVoOpenDrawer);
}

TEST_F(StarStoryTest, AfterTheExitButtonTheBookLeavesOnceTheGuideIsQuiet)
{
    CStarWindow* b = MakeModule(false);  // the welcome still plays
    CStarControlPanel* panel = b->GetControlPanel();
    b->GetGuide()->SetSoundMuted(false);
    Pass();
    // The panel ignores the pointer while the board is busy; the exit is clicked afterwards.
    panel->ListenToMessage(3040, b->GetDialog()->FindButton("GLOB_DRAGONFLY"));
    EXPECT_FALSE(panel->IsExitPending());
    b->GetGuide()->PlayVoice(kStarVoUndo);  // refused: the welcome cannot be cut
    TypeKey(SDLK_SPACE);
    Pass();
    ASSERT_FALSE(b->IsBusy());
    b->GetGuide()->PlayVoice(kStarVoUndo);
    panel->OnClick(kStarCtlExit);
    EXPECT_TRUE(panel->IsExitPending());
    EXPECT_FALSE(b->GetGuide()->PlayVoice(kStarVoClear)) << "no voice starts any more";
    EXPECT_FALSE(module->IsQuitting());
    for (int i = 0; i < 400 && !module->IsQuitting(); ++i)
        Pass();
    EXPECT_TRUE(module->IsQuitting());
    EXPECT_TRUE(b->IsGuideQuiet());
}

TEST_F(StarStoryTest, TheColourModeButtonsNeedASecondClickWithinNineSeconds)
{
    CStarWindow* b = MakeModule();
    CStarCPLeftToolbar* toolbar = b->GetControlPanel()->GetCategoryToolbar();
    EXPECT_FALSE(toolbar->IsOutlineButtonShown());
    toolbar->OnClick(kStarCtlDefaultColours);
    Passes(100, 100);  // 10 s
    toolbar->OnClick(kStarCtlDefaultColours);
    EXPECT_EQ(b->GetMode(), kStarModeDefaultColours) << "10 s later it only asks again";
    Passes(80, 100);  // 8 s
    toolbar->OnClick(kStarCtlDefaultColours);
    EXPECT_EQ(b->GetMode(), kStarModeOutline);
    EXPECT_TRUE(toolbar->IsOutlineButtonShown());
    EXPECT_GT(toolbar->GetButton(kStarCtlDefaultColours)->GetHideCounter(), 0);
    EXPECT_EQ(toolbar->GetButton(kStarCtlOutline)->GetHideCounter(), 0);
    EXPECT_EQ(b->GetActions().back()->type, kStarUndoOutline);
}

TEST_F(StarStoryTest, CategoryButtonsOpenAndCloseTheDrawer)
{
    CStarWindow* b = MakeModule();
    CStarControlPanel* panel = b->GetControlPanel();
    CStarCPLeftToolbar* toolbar = panel->GetCategoryToolbar();
    CStarCPBottomToolbar* drawer = panel->GetDrawer();
    // The background button is on: clicking it closes the drawer and leaves no category.
    toolbar->OnClick(kStarCtlBackground);
    EXPECT_EQ(drawer->GetSlideState(), kStarDrawerClosing);
    EXPECT_EQ(panel->GetCurrentCategory(), -1);
    EXPECT_FALSE(toolbar->GetButton(kStarCtlBackground)->IsChecked());
    Passes(60);
    EXPECT_EQ(drawer->GetSlideState(), kStarDrawerClosed);
    EXPECT_EQ(drawer->GetY(), 0.0f);
    // Without portraits the princess-picture button turns nothing on and opens nothing.
    toolbar->OnClick(kStarCtlPrincessPicture);
    Passes(60);
    EXPECT_EQ(drawer->GetSlideState(), kStarDrawerClosed);
    for (int32_t id = kStarCtlBackground; id <= kStarCtlSticker; ++id)
        EXPECT_FALSE(toolbar->GetButton(id)->IsChecked()) << id;
}

// The slide keeps 70 units a second at any pass length, 5 ms passes included.
TEST_F(StarStoryTest, TheDrawerSlidesAtShortPassesToo)
{
    CStarWindow* b = MakeModule();
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    drawer->Close();
    Passes(200, 5);  // one second
    EXPECT_EQ(drawer->GetY(), 0.0f);
    EXPECT_EQ(drawer->GetSlideState(), kStarDrawerClosed);
    drawer->Open(kStarSticker);
    Passes(100, 5);
    EXPECT_NEAR(drawer->GetY(), -35.0f, 1.0f);
}

TEST_F(StarStoryTest, TheDrawerTurnsItsListAndItsSwatchPages)
{
    CStarWindow* b = MakeModule();
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    drawer->OpenAtOnce(kStarSticker);
    ASSERT_EQ(drawer->GetItems().size(), 5u);
    EXPECT_FALSE(drawer->GetArrow(true)->IsDisabled());
    for (int i = 0; i < 4; ++i)
        drawer->OnClick(kStarCtlDrawerRight);
    EXPECT_EQ(drawer->GetPage(), 4);
    EXPECT_EQ(drawer->GetPreview(0)->GetElementName(), "STAR_STK_CAKET_IMG");
    EXPECT_EQ(drawer->GetPreview(1)->GetElementName(), "STAR_STK_START_IMG");
    EXPECT_EQ(drawer->GetPreview(2)->GetElementName(), "STAR_STK_GEMT_IMG");
    drawer->OnClick(kStarCtlDrawerRight);
    EXPECT_EQ(drawer->GetPage(), 0);
    drawer->OnClick(kStarCtlDrawerLeft);
    EXPECT_EQ(drawer->GetPage(), 4);
    // Three backgrounds: both arrows off, items in order.
    drawer->OpenAtOnce(kStarBackground);
    EXPECT_TRUE(drawer->GetArrow(true)->IsDisabled());
    EXPECT_TRUE(drawer->GetArrow(false)->IsDisabled());
    EXPECT_EQ(drawer->GetPreview(2)->GetElementName(), "STAR_BKG_SEAT_IMG");
    // Colours: swatches 1-15, then 16-30, then 1-15 again.
    drawer->OpenAtOnce(kStarColour);
    EXPECT_EQ(drawer->GetView(), kStarViewSwatches1);
    EXPECT_EQ(drawer->GetSwatch(0)->GetHideCounter(), 0);
    EXPECT_GT(drawer->GetSwatch(15)->GetHideCounter(), 0);
    drawer->OnClick(kStarCtlDrawerLeft);
    EXPECT_EQ(drawer->GetView(), kStarViewSwatches2);
    EXPECT_GT(drawer->GetSwatch(0)->GetHideCounter(), 0);
    EXPECT_EQ(drawer->GetSwatch(29)->GetHideCounter(), 0);
    drawer->OnClick(kStarCtlDrawerRight);
    EXPECT_EQ(drawer->GetView(), kStarViewSwatches1);
    // Swatch 3 picks the third colour row and is the only one on.
    drawer->OnClick(kStarCtlSwatch1 + 2);
    ASSERT_NE(b->GetPaintColour(), nullptr);
    EXPECT_EQ(b->GetPaintColour()->R, drawer->GetColours()[2].R);
    EXPECT_EQ(b->GetPaintColour()->G, drawer->GetColours()[2].G);
    EXPECT_TRUE(b->IsPaintMode());
    for (int k = 0; k < kStarSwatchCount; ++k)
        EXPECT_EQ(drawer->GetSwatch(k)->IsChecked(), k == 2) << k;
}

// With fewer than thirty colour rows, a swatch without a row picks nothing.
TEST_F(StarStoryTest, ASwatchWithoutAColourRowPicksNothing)
{
    using starstory_test::GameSql;
    GameSql("CREATE TABLE T_StarColorKept AS SELECT * FROM T_StarColor");
    GameSql("DELETE FROM T_StarColor WHERE IDStarColor > 20");
    CStarWindow* b = MakeModule();
    GameSql("INSERT INTO T_StarColor SELECT * FROM T_StarColorKept WHERE IDStarColor > 20");
    GameSql("DROP TABLE T_StarColorKept");
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    ASSERT_EQ(drawer->GetColours().size(), 20u);
    drawer->OpenAtOnce(kStarColour);
    drawer->OnClick(kStarCtlSwatch1 + 29);
    EXPECT_FALSE(b->IsPaintMode());
    drawer->OnClick(kStarCtlSwatch1 + 19);
    EXPECT_TRUE(b->IsPaintMode());
}

// Painting: a press on a sticker fills every pixel of the region's master colour and keeps the
// paint colour; a press on the empty page ends paint mode on the next pass.
TEST_F(StarStoryTest, APressInPaintModeFillsTheRegionUnderThePointer)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_BALL", 1, 0, 0);  // 90 x 90 at (0, 0)
    b->SetAllDraggable(true);
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    drawer->OpenAtOnce(kStarColour);
    drawer->OnClick(kStarCtlSwatch1);  // (230, 25, 75)
    const uint32_t key = PixelAt(s->GetCanvas(), 45, 45);
    const uint32_t paint = CStarObjImage::PixelValue(230, 25, 75, 255);
    MoveTo(45, 45);
    Pass();
    Press();
    Release();
    ASSERT_EQ(b->GetActions().size(), 1u);
    EXPECT_EQ(b->GetActions()[0]->type, kStarUndoFill);
    int keyLeft = 0, painted = 0;
    PexaCanvas* c = s->GetCanvas();
    c->Lock(1);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(c->GetPixels());
    for (int i = 0; i < c->GetWidth() * c->GetHeight(); ++i) {
        keyLeft += p[i] == key;
        painted += p[i] == paint;
    }
    c->Unlock();
    EXPECT_EQ(keyLeft, 0);
    EXPECT_GT(painted, 3000);
    Pass();
    EXPECT_TRUE(b->IsPaintMode()) << "the press was used";
    ClickAt(250, 150);  // the empty page
    Pass();
    EXPECT_FALSE(b->IsPaintMode());
    EXPECT_FALSE(drawer->GetSwatch(0)->IsChecked());
}

TEST_F(StarStoryTest, PixelTestsAndTheOutlineLook)
{
    struct Case {
        uint32_t pixel;
        bool fillable, black;
    } cases[] = {
        {0x00000000u, false, true},   // transparent
        {0xFF000000u, false, true},   // black line
        {0xFF000001u, true, false},   // red 1
        {0x80FFFFFFu, true, false},
        {0x00FF0000u, false, false},  // blue but transparent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStarObjImage::IsFillable(c.pixel), c.fillable) << std::hex << c.pixel;
        EXPECT_EQ(CStarObjImage::IsBlack(c.pixel), c.black) << std::hex << c.pixel;
    }
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    PexaCanvas* canvas = s->GetCanvas();
    canvas->Lock(2);
    uint32_t* p = reinterpret_cast<uint32_t*>(canvas->GetPixels());
    p[0] = 0xFF000001u;
    p[1] = 0xFF000000u;
    p[2] = 0x000000FFu;
    canvas->Unlock();
    s->ShowOutline(true);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(canvas, 1, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(canvas, 2, 0), 0x000000FFu);
}

// The frame's buttons: enlarge at 100 still records its pair; a flipped sticker that is
// enlarged stays flipped; close removes and undo brings it back.
TEST_F(StarStoryTest, TheSelectionFrameButtons)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_GEM", 1, 0, 0, 100);
    b->Select(s, true);
    CStarObjOutsideRect* frame = b->GetSelectionFrame();
    ASSERT_NE(frame, nullptr);
    frame->ListenToMessage(3040, frame->GetButton(CStarObjOutsideRect::kEnlarge));
    EXPECT_EQ(b->GetActions().size(), 2u);
    EXPECT_EQ(s->GetSizePercent(), 100);
    frame->ListenToMessage(3040, frame->GetButton(CStarObjOutsideRect::kFlip));
    frame->ListenToMessage(3040, frame->GetButton(CStarObjOutsideRect::kReduce));
    EXPECT_TRUE(s->IsFlipped());
    EXPECT_EQ(s->GetSizePercent(), 75);
    EXPECT_EQ(s->GetCanvas()->GetWidth(), 90);
    EXPECT_FLOAT_EQ(frame->GetLine(CStarObjOutsideRect::kRight)->GetPosition().x, 96.0f) << "laid out again";
    EXPECT_TRUE(frame->IsFrameButton(frame->GetButton(CStarObjOutsideRect::kClose)));
    frame->ListenToMessage(3040, frame->GetButton(CStarObjOutsideRect::kClose));
    Pass();
    EXPECT_EQ(b->FindObject(1), nullptr);
    b->Undo();
    ASSERT_NE(b->FindObject(1), nullptr);
    EXPECT_TRUE(b->FindObject(1)->IsFlipped());
}

// An object 40 units past the right limit: both horizontal lines 40 shorter, the right line at
// 312 and the enlarge and reduce buttons 40 to the left.
TEST_F(StarStoryTest, TheFrameStaysInsideTheVisibleArea)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_BALL", 1, 312 - 96 + 40, 0);  // right line at 352
    b->Select(s, true);
    CStarObjOutsideRect* frame = b->GetSelectionFrame();
    float x, y, z;
    int16_t a, c, d;
    frame->GetLine(CStarObjOutsideRect::kRight)->GetWorldPosition(x, y, z, a, c, d);
    EXPECT_FLOAT_EQ(x, 312.0f);
    EXPECT_FLOAT_EQ(frame->GetLine(CStarObjOutsideRect::kTop)->GetWidth(), 90 + 12 - 40);
    EXPECT_FLOAT_EQ(frame->GetLine(CStarObjOutsideRect::kBottom)->GetWidth(), 90 + 12 - 40);
    const float bw = frame->GetButton(CStarObjOutsideRect::kEnlarge)->GetWidth();
    EXPECT_FLOAT_EQ(frame->GetButton(CStarObjOutsideRect::kEnlarge)->GetPosition().x, 96 - bw / 2 - 40);
    EXPECT_FLOAT_EQ(frame->GetButton(CStarObjOutsideRect::kReduce)->GetPosition().x, 96 - bw / 2 - 40);
}

// A picture whose larger size is missing keeps its size and its picture.
TEST_F(StarStoryTest, APictureWithoutTheNextSizeKeepsItsSize)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_HALF", 1, 0, 0);  // 75 percent only
    ASSERT_NE(s, nullptr);
    s->Enlarge();
    EXPECT_EQ(s->GetSizePercent(), 75);
    ASSERT_NE(s->GetCanvas(), nullptr);
    EXPECT_EQ(s->GetCanvas()->GetWidth(), 90);
    EXPECT_NE(s->GetOutline()->GetCanvas(), nullptr);
    s->Reduce();
    EXPECT_EQ(s->GetSizePercent(), 75);
    // Stored at 100 percent, it comes back at the size it has.
    CStarObjImage* t = AddSticker(b, "STAR_STK_HALF", 2, 100, 0, 100);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetSizePercent(), 75);
}

// A thumbnail whose pictures are missing leaves nothing on the pointer and the board as it was.
TEST_F(StarStoryTest, AThumbnailWithoutPicturesLeavesNothingInTheHand)
{
    starstory_test::GameSql("INSERT INTO T_StarSticker (IDStarTypeSticker, IDPrincess, szStickerName) VALUES (3, 3, 'STAR_STK_NOSUCH')");
    CStarWindow* b = MakeModule();
    starstory_test::GameSql("DELETE FROM T_StarSticker WHERE szStickerName = 'STAR_STK_NOSUCH'");
    CStarCPBottomToolbar* drawer = b->GetControlPanel()->GetDrawer();
    drawer->OpenAtOnce(kStarSticker);
    ASSERT_EQ(drawer->GetItems().back(), "STAR_STK_NOSUCH");
    drawer->OnClick(kStarCtlDrawerLeft);  // the last item on the first thumbnail
    drawer->OnClick(kStarCtlThumbnail1);
    EXPECT_FALSE(b->IsObjectInHand());
    EXPECT_FALSE(b->GetGuide()->IsHintMode());
    Passes(3);
    EXPECT_TRUE(b->GetObjects().empty());
}
