// The undo list on a page of the sample data: every kind of step and its undo, and the replay
// of an object's outline, flips and fills when it is rebuilt.
#include "tests/game/starstory/StarStoryFixture.h"

#include "game/starstory/CStarObjBackground.h"
#include "game/starstory/CStarObjMaster.h"

namespace {

// The key colour of a sticker's middle region (its fill in the master picture).
uint32_t MiddleKey(CStarObjImage* s)
{
    PexaCanvas* c = s->GetCanvas();
    c->Lock(1);
    const uint32_t p = reinterpret_cast<const uint32_t*>(c->GetPixels())[(c->GetHeight() / 2) * c->GetWidth() + c->GetWidth() / 2];
    c->Unlock();
    return p;
}

constexpr uint32_t kRed = 0xFF0000FFu;   // red 255, alpha 255
constexpr uint32_t kBlue = 0xFFFF0000u;  // blue 255, alpha 255

}  // namespace

TEST_F(StarStoryTest, UndoOnAnEmptyListOrOnThePageMarkerDoesNothing)
{
    CStarWindow* b = MakeModule();
    b->Undo();
    EXPECT_TRUE(b->GetActions().empty());
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    b->RecordPageLoaded();
    b->Undo();
    EXPECT_EQ(b->GetActions().size(), 1u);
    EXPECT_EQ(b->FindObject(1), s);
}

TEST_F(StarStoryTest, ADragThatEndsWhereItBeganRecordsNothing)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 10, 20);
    b->RecordDragStart(s);
    b->RecordMove(s);
    EXPECT_TRUE(b->GetActions().empty());
    b->RecordDragStart(s);
    s->SetPosition(60, 20, s->GetZ());
    b->RecordMove(s);
    ASSERT_EQ(b->GetActions().size(), 2u);
    b->Undo();
    EXPECT_EQ(s->GetPosition().x, 10.0f);
    EXPECT_TRUE(b->GetActions().empty());
}

// Through the pointer: a press on a page object and its release at the same place lift the
// object and put it down again in front (the board's next depth) and record nothing; a press
// that moves it and comes back before the release records nothing either; a real move is one
// undo step that puts the object back at its place and depth.
TEST_F(StarStoryTest, AClickOnAPageObjectRecordsNothingThroughThePointer)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 10, 20);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetZ(), -12.0f);
    const int cx = 10 + static_cast<int>(s->GetWidth()) / 2, cy = 20 + static_cast<int>(s->GetHeight()) / 2;
    MoveTo(cx, cy);
    Press();
    ASSERT_EQ(s->GetDragState(), kStarDragMove) << "the press lifts the object";
    Release();
    EXPECT_EQ(s->GetDragState(), kStarDragIdle);
    EXPECT_TRUE(b->GetActions().empty()) << "nothing to undo";
    EXPECT_EQ(s->GetPosition().x, 10.0f);
    EXPECT_EQ(s->GetPosition().y, 20.0f);
    const float front = s->GetZ();
    EXPECT_LT(front, -12.0f) << "put down in front";
    EXPECT_GT(front, -100.0f) << "not left at the lifted depth";
    b->Undo();
    EXPECT_EQ(s->GetPosition().x, 10.0f);
    EXPECT_EQ(s->GetZ(), front);

    Press();
    MoveTo(cx + 40, cy - 30);
    MoveTo(cx, cy);
    Release();
    EXPECT_TRUE(b->GetActions().empty()) << "away and back before the release";
    EXPECT_EQ(s->GetPosition().x, 10.0f);

    const float before = s->GetZ();
    Press();
    MoveTo(cx + 40, cy - 30);
    Release();
    EXPECT_EQ(s->GetPosition().x, 50.0f);
    EXPECT_EQ(s->GetPosition().y, -10.0f);
    ASSERT_EQ(b->GetActions().size(), 2u) << "the place before the drag under the move";
    b->Undo();
    EXPECT_EQ(s->GetPosition().x, 10.0f);
    EXPECT_EQ(s->GetPosition().y, 20.0f);
    EXPECT_EQ(s->GetZ(), before);
    EXPECT_TRUE(b->GetActions().empty());
}

TEST_F(StarStoryTest, EachResizeIsUndoneByOneUndo)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_GEM", 1, 0, 0, 50);
    ASSERT_EQ(s->GetSizePercent(), 50);
    EXPECT_EQ(s->GetCanvas()->GetWidth(), 60);
    for (int i = 0; i < 3; ++i) {  // 50 -> 75 -> 100 -> 100 (at the end, still recorded)
        b->RecordSizeBefore(s);
        s->Enlarge();
        b->RecordSizeAfter(s);
    }
    EXPECT_EQ(s->GetSizePercent(), 100);
    EXPECT_EQ(s->GetCanvas()->GetWidth(), 120);
    EXPECT_EQ(b->GetActions().size(), 6u);
    const int32_t expected[] = {100, 75, 50};
    for (int32_t size : expected) {
        b->Undo();
        EXPECT_EQ(s->GetSizePercent(), size);
    }
    EXPECT_EQ(s->GetCanvas()->GetWidth(), 60);
    EXPECT_TRUE(b->GetActions().empty());
}

TEST_F(StarStoryTest, UndoOfAFillPaintsThePreviousColourEvenAfterTwoFills)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_BALL", 1, 0, 0);
    const uint32_t key = MiddleKey(s);
    s->FillRegion(key, kRed);
    b->RecordFill(s, key, key, kRed);
    s->FillRegion(key, kBlue);
    b->RecordFill(s, key, kRed, kBlue);
    EXPECT_EQ(MiddleKey(s), kBlue);
    b->Undo();
    EXPECT_EQ(MiddleKey(s), kRed);
    b->Undo();
    EXPECT_EQ(MiddleKey(s), key);
    EXPECT_EQ(b->GetColorChanges().size(), 2u) << "colour changes stay until the list is cleared";
}

// A flipped, enlarged and painted sticker removed with the frame's close button comes back at
// its place and depth with its size, its flip and its fill, whitened in outline mode; the flip
// of another object does not reach it.
TEST_F(StarStoryTest, UndoOfARemovalBringsTheStickerBackAsItWas)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_CAKE", 1, 20, 30);
    CStarObjImage* other = AddSticker(b, "STAR_STK_GEM", 2, 200, 30);
    const uint32_t key = MiddleKey(s);
    // In outline mode, then painted.
    b->RecordOutline();
    b->ShowOutline();
    s->FillRegion(key, kRed);
    b->RecordFill(s, key, key, kRed);
    s->Flip();
    b->RecordFlip(s);
    other->Flip();
    b->RecordFlip(other);
    b->RecordSizeBefore(s);
    s->Enlarge();
    b->RecordSizeAfter(s);
    const float z = s->GetZ();
    s->Remove();
    Pass();
    EXPECT_EQ(b->FindObject(1), nullptr);
    b->Undo();
    CStarObject* back = b->FindObject(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPosition().x, 20.0f);
    EXPECT_EQ(back->GetPosition().y, 30.0f);
    EXPECT_EQ(back->GetZ(), z);
    EXPECT_EQ(back->GetSizePercent(), 100);
    EXPECT_TRUE(back->IsFlipped());
    EXPECT_EQ(MiddleKey(static_cast<CStarObjImage*>(back)), kRed) << "the fill after the outline switch";
    // Whitened: every coloured pixel is now white or the fill's red.
    PexaCanvas* c = back->GetCanvas();
    int white = 0, stray = 0;
    c->Lock(1);
    const uint32_t* p = reinterpret_cast<const uint32_t*>(c->GetPixels());
    for (int i = 0; i < c->GetWidth() * c->GetHeight(); ++i) {
        if ((p[i] >> 24) == 0 || (p[i] & 0x00FFFFFFu) == 0 || p[i] == kRed)
            continue;
        if ((p[i] & 0x00FFFFFFu) == 0x00FFFFFFu)
            ++white;
        else
            ++stray;
    }
    c->Unlock();
    EXPECT_GT(white, 0);
    EXPECT_EQ(stray, 0);
}

TEST_F(StarStoryTest, UndoOfABackgroundBringsThePreviousOneBack)
{
    CStarWindow* b = MakeModule();
    auto place = [&](const char* name) {
        auto* bg = new CStarObjBackground;
        bg->SetKind(kStarBackground);
        bg->SetCreatorBoard(b);
        bg->SetRecordName(name);
        bg->SetBoard(b, true);
        bg->SetImageNames(std::string(name) + "C_IMG", std::string(name) + "L_IMG");
        EXPECT_TRUE(bg->CreateImages());
        bg->AttachToPointer();
        return bg;
    };
    place("STAR_BKG_MEADOW");
    place("STAR_BKG_SEA");
    Pass();
    EXPECT_EQ(b->GetBackground()->GetRecordName(), "STAR_BKG_SEA");
    b->Undo();
    ASSERT_NE(b->GetBackground(), nullptr);
    EXPECT_EQ(b->GetBackground()->GetRecordName(), "STAR_BKG_MEADOW");
    EXPECT_EQ(b->GetObjects().size(), 1u);
    Pass();
    b->Undo();
    EXPECT_EQ(b->GetBackground(), nullptr) << "the first background of the page just goes";
    EXPECT_TRUE(b->GetActions().empty());
}

TEST_F(StarStoryTest, UndoOfTheOutlineSwitchBringsBackTheFillsSinceDefaultColours)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    const uint32_t key = MiddleKey(s);
    s->FillRegion(key, kBlue);
    b->RecordFill(s, key, key, kBlue);
    b->RecordDefaultColors();  // drops the blue
    s->ShowDefaultColors();
    s->FillRegion(key, kRed);
    b->RecordFill(s, key, key, kRed);
    b->RecordOutline();
    b->ShowOutline();
    b->GetControlPanel()->SwapModeButtons();
    EXPECT_EQ(b->GetMode(), kStarModeOutline);
    b->Undo();
    EXPECT_EQ(b->GetMode(), kStarModeDefaultColours);
    EXPECT_EQ(MiddleKey(s), kRed);
}
