// The secret tower's portrait book and wardrobe when they are full, and the model's turn
// buttons, played through the whole game.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/tower/CTowerCtrlEnchantedWardrobe.h"
#include "game/tower/CTowerCtrlModel.h"
#include "game/tower/CTowerCtrlPortraitBk.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerModEnchantedWardrobe.h"
#include "game/tower/CTowerModPortraitBk.h"
#include "game/tower/CTowerModViewModel.h"
#include "game/tower/CTowerViewSecretTower.h"

#include <SDL2/SDL_keycode.h>

namespace {

struct At {
    int x, y;
};
constexpr At kSaveOutfit{163, 98};
constexpr At kSavePicture{476, 98};
constexpr At kMirror{476, 158};
constexpr At kTurnRight{470, 370};
constexpr At kTurnLeft{170, 370};
constexpr At kBook{600, 435};
constexpr At kBookDelete{102, 412};
constexpr At kBookClose{92, 62};

class TowerBookPlay : public PlayTest {
protected:
    // Nerys (princess 0) signed in as user 1, with that many portraits in her book.
    void SeedPlayer(int32_t portraits)
    {
        ChildSignedIn(ChildWithALook(1, 0, "1"), "Garden");
        WithDatabase([portraits](CTrn2Database& db) {
            VdbTable* p = db.FindTable("T_Portraits");
            for (int32_t i = 1; i <= portraits; ++i) {
                p->Blank();
                db.SetLongField(p, "IDPortrait", i);
                db.SetLongField(p, "IDUser", 1);
                db.SetStringField(p, "RefImage", "1PORTRAIT" + std::to_string(i));
                p->Add();
            }
            p->Flush();
        });
    }
    // That many saved outfits in her wardrobe, rows as the game writes them.
    void SeedOutfits(int32_t outfits)
    {
        WithDatabase([outfits](CTrn2Database& db) {
            for (int32_t i = 0; i < outfits; ++i) {
                OutfitRecord outfit;
                outfit.Skirt.Ref = "S1";
                outfit.Top.Ref = "T1";
                db.SaveOutfit(outfit, nullptr, nullptr);
            }
        });
    }
    std::vector<OutfitRecord> StoredOutfits()
    {
        std::vector<OutfitRecord> outfits;
        WithDatabase([&outfits](CTrn2Database& db) { db.GetUserOutfits(outfits); });
        return outfits;
    }
    static CTowerCtrlSecretTower& Tower() { return *CTowerCtrlSecretTower::Live(); }
    void EnterTower()
    {
        script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
            return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
        });
    }
    PlayScript& ClickAt(At at) { return script.Click(at.x, at.y).Wait(60); }
    void Leave()
    {
        script.Click(kMirror.x, kMirror.y);
        if (IsBuilt("Mirror"))
            script.WaitForModule("Mirror", 5000).CloseWindow();
    }
    // Whether the voice player holds a voice of that name, queued or playing.
    static bool VoiceHeld(const std::string& name)
    {
        CCmnCtrlDelayVO* player = CCmnCtrlDelayVO::Instance();
        if (player->GetCurrentName() == name)
            return true;
        for (const auto& v : player->GetQueue())
            if (v->name == name)
                return true;
        return false;
    }
    int32_t StoredPortraits()
    {
        int32_t n = -1;
        WithDatabase([&n](CTrn2Database& db) {
            std::vector<PortraitRecord> portraits;
            db.GetUserPortraits(portraits);
            n = int32_t(portraits.size());
        });
        return n;
    }
    // One click on the save-picture button, then the wait until it can be pressed again.
    void SavePicture()
    {
        ClickAt(kSavePicture);
        script.Do([this] { heard.push_back(VoiceHeld("STOW_NYBOOKFULL_VOF") ? "full" : VoiceHeld("STOW_NYBEAUPICT_VOF") ? "taken" : "?"); });
        script.WaitUntil("the picture button is back", [] {
            return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSavePicture)->IsDisabled() &&
                   !Tower().Model()->IsPictureBusy() && !Tower().View().IsBusy();
        });
        script.Do([this] { stored.push_back(StoredPortraits()); });
    }

    std::vector<std::string> heard;
    std::vector<int32_t> stored;
};

}  // namespace

TEST_F(TowerBookPlay, AFullBookTakesNoMorePortraitsAndDeletingOneMakesRoomForOne)
{
    SeedPlayer(CTowerCtrlModel::kMaxPortraits);
    StartAt("Tower");
    EnterTower();
    SavePicture();
    ClickAt(kBook);
    script.WaitUntil("the book is open", [] { return Tower().PortraitBook() != nullptr; }).Wait(500);
    ClickAt(kBookDelete);
    ClickAt(kBookDelete);  // the second press confirms
    script.Do([] { EXPECT_EQ(Tower().PortraitBook()->Model().Count(), CTowerCtrlModel::kMaxPortraits - 1); });
    ClickAt(kBookClose);
    script.WaitUntil("the book is closed", [] { return !Tower().View().IsBusy() && !Tower().PortraitBook(); });
    SavePicture();
    SavePicture();
    Leave();
    Play();
    EXPECT_EQ(heard, (std::vector<std::string>{"full", "taken", "full"}));
    EXPECT_EQ(stored, (std::vector<int32_t>{20, 20, 20}));
    EXPECT_EQ(StoredPortraits(), 20);
}

// A portrait taken is seen going into the book: the book plays its filling pictures for a good
// second, long enough for a child to see them, then rests again.
TEST_F(TowerBookPlay, ATakenPortraitIsSeenGoingIntoTheBook)
{
    SeedPlayer(0);
    StartAt("Tower");
    EnterTower();
    uint32_t fillingMs = 0;
    ClickAt(kSavePicture);
    script.CheckFrame("the portrait goes into the book");
    script.WaitUntil("the picture button is back", [&fillingMs] {
        const LxAnimation* book = Tower().View().GetAnimation(CTowerViewSecretTower::kBook);
        if (book->GetSequenceIndex() == CTowerViewSecretTower::kFilling && !book->IsPaused())
            fillingMs += kStepMs;
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSavePicture)->IsDisabled() &&
               !Tower().View().IsBusy();
    }, 20000);
    script.Do([] {
        const LxAnimation* book = Tower().View().GetAnimation(CTowerViewSecretTower::kBook);
        EXPECT_NE(book->GetSequenceIndex(), CTowerViewSecretTower::kFilling);
    });
    Leave();
    Play();
    EXPECT_EQ(StoredPortraits(), 1);
    EXPECT_GE(fillingMs, 1000u);
}

// Saving into a wardrobe that holds 20 outfits writes the row and takes it away again: the
// wardrobe keeps its 20, the game database too, and the full-wardrobe voice gives the button back.
TEST_F(TowerBookPlay, AFullWardrobeKeepsNoTwentyFirstOutfit)
{
    SeedPlayer(0);
    SeedOutfits(20);
    const std::vector<OutfitRecord> before = StoredOutfits();
    ASSERT_EQ(before.size(), 20u);
    StartAt("Tower");
    EnterTower();
    bool fullHeard = false;
    ClickAt(kSaveOutfit);
    script.Do([&fullHeard] {
        fullHeard = VoiceHeld("STOW_NYWARDRFULL_VOF");
        EXPECT_EQ(Tower().Wardrobe()->Model().fDrawers[7].fItems.size(), 20u);
    });
    script.WaitUntil("the save button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
    });
    script.Do([this, &before] {
        std::vector<int32_t> ids, was;
        for (const OutfitRecord& o : StoredOutfits())
            ids.push_back(o.IDOutfit);
        for (const OutfitRecord& o : before)
            was.push_back(o.IDOutfit);
        EXPECT_EQ(ids, was);  // during the visit, not only after it
    });
    Leave();
    Play();
    EXPECT_TRUE(fullHeard);
    EXPECT_EQ(StoredOutfits().size(), 20u);
}

// The right-turn button steps the model backward through the views (front 1, left 2, back 3,
// right 4): 4, 3, 2, 1; the left-turn button forward: 2, 3, 4, 1.
TEST_F(TowerBookPlay, TheTurnButtonsStepThroughTheFourViewsEachWay)
{
    SeedPlayer(0);
    StartAt("Tower");
    EnterTower();
    std::vector<int32_t> right, left;
    for (int i = 0; i < 4; ++i) {
        ClickAt(kTurnRight);
        script.Do([&] { right.push_back(Tower().Model()->Model().GetView()); });
    }
    for (int i = 0; i < 4; ++i) {
        ClickAt(kTurnLeft);
        script.Do([&] { left.push_back(Tower().Model()->Model().GetView()); });
    }
    Leave();
    Play();
    EXPECT_EQ(right, (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(left, (std::vector<int32_t>{2, 3, 4, 1}));
}
