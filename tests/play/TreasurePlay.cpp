// Treasures of the worlds played through the whole game: what Virra found waits in the magic
// pouch, the tower offers none of it; once the pouch has put them away on the way back to the
// tower, the wardrobe's drawers hold the garments they stand for, and one of them goes on the
// model. The drawers of new finds flash with their magic dust on them.
#include "tests/play/PlayHarness.h"
#include "tests/play/DrawnSwatch.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "game/common/CCmnCtrlFlashButtons.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/tower/CTowerCtrlFabricShelves.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerModEnchantedWardrobe.h"
#include "game/tower/CTowerModViewFabricShelves.h"
#include "game/tower/CTowerModViewModel.h"
#include "game/tower/CTowerViewEnchantedWardrobe.h"
#include "game/tower/CTowerViewSecretTower.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <string>

namespace {

// Pixel centres of the tower's and the pouch's elements (origin top left).
struct At {
    int x, y;
};
constexpr At kAccessoryDrawer{33, 112};
constexpr At kWardrobePicture{65, 335};
constexpr At kWardrobeRight{107, 414};
constexpr At kPouch{510, 435};
constexpr At kModelTop{320, 215};
constexpr At kKnotString{65, 415};
constexpr At kMirror{476, 158};

// Virra's ribbon, teacup and fan, and the garments they unlock: a sash (the accessories drawer,
// with the belts), earrings (the jewels drawer) and a fan (the accessories drawer).
constexpr int32_t kRibbon = 2104, kTeacup = 2107, kFan = 2115;
constexpr int32_t kAccessories = 4, kJewels = 6;
const char* const kSash = "L5";
const char* const kEarrings = "R6";
const char* const kFanRef = "A10";

// The tower's magic dust sparkling now: the shown animations of the dust's pictures.
void SparklingDust(const PexaElementContainer& container, std::vector<LxAnimation*>& out)
{
    for (PexaElement* e : container.GetChildren()) {
        auto* a = dynamic_cast<LxAnimation*>(e);
        if (a && a->IsVisible() && a->GetElementName().rfind("GLOB_MAGICDUST", 0) == 0)
            out.push_back(a);
        SparklingDust(*e, out);
    }
}

class TreasurePlay : public PlayTest {
protected:
    static CTowerCtrlSecretTower& Tower() { return *CTowerCtrlSecretTower::Live(); }
    // A garment's code, without the texture the game database joins to it.
    static std::string Code(const std::string& ref) { return ref.substr(0, ref.find(',')); }
    // The garment codes of a wardrobe drawer, in its order.
    static std::vector<std::string> Drawer(int32_t drawer)
    {
        std::vector<std::string> refs;
        for (const auto& item : Tower().Wardrobe()->Model().fDrawers[size_t(drawer)].fItems)
            refs.push_back(Code(item->fRef));
        return refs;
    }
    static bool Holds(int32_t drawer, const std::string& ref)
    {
        const std::vector<std::string> refs = Drawer(drawer);
        return std::find(refs.begin(), refs.end(), ref) != refs.end();
    }
    PlayScript& ClickAt(At at) { return script.Click(at.x, at.y).Wait(60); }
    // The wardrobe's drawer buttons that flash now, as their drawer numbers.
    static std::vector<int32_t> FlashingDrawers()
    {
        std::vector<int32_t> drawers;
        for (int32_t d = 0; d < 8; ++d)
            for (CCmnCtrlFlashButtons* flasher : CCmnCtrlFlashButtons::Flashers())
                if (flasher->GetButtons().contains(Tower().Wardrobe()->View().GetDrawerButton(d))) {
                    drawers.push_back(d);
                    break;
                }
        return drawers;
    }
    // Her finds of an earlier visit to the worlds, written as the worlds and the pouch write them.
    void Found(bool inPouch)
    {
        WithDatabase([inPouch](CTrn2Database& db) {
            std::vector<ItemRecord> found;
            for (int32_t id : {kRibbon, kTeacup, kFan}) {
                ItemRecord item;
                item.IDItem = id;
                item.Collected = true;
                item.InPouch = inPouch;
                item.WarnSTCollect = true;
                found.push_back(item);
            }
            db.SaveCollections(found);
        });
    }
    void SkipIntroduction()
    {
        script.Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
            return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
        });
    }
    void LeaveByTheMirror()
    {
        script.Click(kMirror.x, kMirror.y);
        if (IsBuilt("Mirror"))
            script.WaitForModule("Mirror", 5000).CloseWindow();
    }
};

TEST_F(TreasurePlay, FoundTreasuresOutOfThePouchPutTheirGarmentsInTheWardrobe)
{
    ChildSignedIn(ChildWithALook(1, 1, "SIGN_SNOWGLOBE01"), "Garden");
    Found(true);  // still in the pouch
    StartAt("Tower");
    script.WaitForModule("Tower");
    SkipIntroduction();
    script.Do([] {
        EXPECT_FALSE(Holds(kAccessories, kSash)) << "still in the pouch";
        EXPECT_FALSE(Holds(kJewels, kEarrings));
        EXPECT_FALSE(Holds(kAccessories, kFanRef));
    });
    ClickAt(kPouch);
    script.WaitForModule("Pouch", 5000).Wait(300);
    ClickAt(kKnotString);  // back to the tower, everything put away
    script.WaitForModule("Tower", 5000).WaitUntil("the pouch has closed", [] {
        return CTowerCtrlSecretTower::Live() && !Tower().View().IsBusy();
    });
    script.Do([] {
        EXPECT_TRUE(Holds(kAccessories, kSash));
        EXPECT_TRUE(Holds(kJewels, kEarrings));
        EXPECT_TRUE(Holds(kAccessories, kFanRef));
    });
    // The accessories drawer shows the two accessories everyone has, then the fan.
    ClickAt(kAccessoryDrawer);
    ClickAt(kWardrobeRight);
    ClickAt(kWardrobeRight);
    script.Do([] {
        auto item = Tower().Wardrobe()->Model().GetCurrentItem();
        ASSERT_TRUE(item.Get());
        EXPECT_EQ(Code(item->fRef), kFanRef);
    });
    ClickAt(kWardrobePicture);
    ClickAt(kModelTop);
    script.Do([] {
        EXPECT_EQ(Code(Tower().Model()->Model().GetModelSprite()->Engine().GetValue(kDolAccessory, kDolKindRef)), kFanRef);
    });
    script.CheckFrame("the fan on the model");
    LeaveByTheMirror();
    Play();
    const std::vector<std::string> modules = ModulesRun();
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(modules.begin(), modules.begin() + 3),
              (std::vector<std::string>{"Tower", "Pouch", "Tower"}));
    EXPECT_TRUE(EndedCleanly());
}

// Finds already out of the pouch make their drawers flash once: the tower writes the shown
// marks away on the first visit, and the next visit flashes nothing.
TEST_F(TreasurePlay, TheDrawersOfNewFindsFlashOnTheFirstVisitOnly)
{
    ChildSignedIn(ChildWithALook(1, 1, "SIGN_SNOWGLOBE01"), "Garden");
    Found(false);
    StartAt("Tower");
    script.WaitForModule("Tower").Do([] {
        EXPECT_EQ(FlashingDrawers(), (std::vector<int32_t>{kAccessories, kJewels}));
    });
    SkipIntroduction();
    LeaveByTheMirror();
    Play();
    WithDatabase([](CTrn2Database& db) {
        std::vector<ItemRecord> items;
        db.GetItems(items, 1);
        ASSERT_FALSE(items.empty());
        for (const ItemRecord& item : items)
            EXPECT_FALSE(item.WarnSTCollect) << "item " << item.IDItem << " still marked as newly found";
    });

    StartAt("Tower");
    script.WaitForModule("Tower").Do([] { EXPECT_EQ(FlashingDrawers(), std::vector<int32_t>{}); });
    SkipIntroduction();
    LeaveByTheMirror();
    Play();
}

// The magic dust of a drawer or shelf with new things sparkles on that drawer's or shelf's own
// button: on the drawers of her new finds as the tower opens, and on each drawer and shelf the
// tower sparkles for; its middle on the button, covering no other drawer or shelf.
TEST_F(TreasurePlay, TheMagicDustSparklesOnTheButtonWhoseThingsAreNew)
{
    ChildSignedIn(ChildWithALook(1, 1, "SIGN_SNOWGLOBE01"), "Garden");
    Found(false);
    StartAt("Tower");
    // Each dust shown has its middle on one of the buttons, which is the expected one, and every
    // expected button has its dust.
    static auto check = [](const std::string& when, const std::vector<LxButton*>& expected) {
        std::vector<LxAnimation*> dust;
        SparklingDust(Tower().View(), dust);
        EXPECT_EQ(dust.size(), expected.size()) << when << ": the dust sparkling";
        std::vector<LxButton*> buttons;
        for (int32_t d = 0; d < 8; ++d)
            buttons.push_back(Tower().Wardrobe()->View().GetDrawerButton(d));
        for (int32_t s = CTowerCtrlFabricShelves::kFirstShelf; s <= CTowerCtrlFabricShelves::kLastShelf; ++s)
            buttons.push_back(Tower().Shelves()->Model().GetShelfButton(s));
        for (LxAnimation* a : dust) {
            const Drawn at = DrawnAt(*a);
            LxButton* on = nullptr;
            for (LxButton* b : buttons)
                if (b && DrawnAt(*b).Holds(at.MiddleX(), at.MiddleY()))
                    on = b;
            EXPECT_TRUE(on && std::find(expected.begin(), expected.end(), on) != expected.end())
                << when << ": " << a->GetElementName() << " " << at.Describe() << " sparkles on "
                << (on ? on->GetElementName() + " " + DrawnAt(*on).Describe() : "no button");
            for (LxButton* b : buttons)
                if (b && b != on && DrawnAt(*b).Meets(at))
                    ADD_FAILURE() << when << ": " << a->GetElementName() << " " << at.Describe() << " covers "
                                  << b->GetElementName() << " " << DrawnAt(*b).Describe();
        }
        for (LxButton* b : expected) {
            const Drawn button = DrawnAt(*b);
            EXPECT_TRUE(std::any_of(dust.begin(), dust.end(), [&](LxAnimation* a) {
                const Drawn at = DrawnAt(*a);
                return button.Holds(at.MiddleX(), at.MiddleY());
            })) << when << ": no dust on " << b->GetElementName() << " " << button.Describe();
        }
    };
    script.WaitForModule("Tower").Do([] {
        const std::vector<int32_t> drawers = FlashingDrawers();
        ASSERT_EQ(drawers, (std::vector<int32_t>{kAccessories, kJewels}));
        check("her new finds", {Tower().Wardrobe()->View().GetDrawerButton(kAccessories),
                                Tower().Wardrobe()->View().GetDrawerButton(kJewels)});
    });
    SkipIntroduction();
    // Then each drawer and shelf in turn sparkles alone, its dust given a pass to show its first
    // picture.
    static size_t sparkled = 0;
    sparkled = 0;
    auto playOnly = [](bool drawer, int32_t which) {
        Tower().Wardrobe()->View().StopCategoryAnimations();
        Tower().Shelves()->Model().StopCategoryAnimations();
        if (drawer)
            Tower().Wardrobe()->View().PlayCategoryAnimation(which);
        else
            Tower().Shelves()->Model().PlayCategoryAnimation(which);
    };
    auto checkOnly = [](bool drawer, int32_t which) {
        std::vector<LxAnimation*> dust;
        SparklingDust(Tower().View(), dust);
        sparkled += dust.size();
        LxButton* button = drawer ? Tower().Wardrobe()->View().GetDrawerButton(which)
                                  : Tower().Shelves()->Model().GetShelfButton(which);
        check((drawer ? "drawer " : "shelf ") + std::to_string(which),
              dust.empty() ? std::vector<LxButton*>{} : std::vector<LxButton*>{button});
    };
    for (int32_t d = 0; d < 8; ++d)
        script.Do([=] { playOnly(true, d); }).Wait(40).Do([=] { checkOnly(true, d); });
    for (int32_t s = CTowerCtrlFabricShelves::kFirstShelf; s <= CTowerCtrlFabricShelves::kLastShelf; ++s)
        script.Do([=] { playOnly(false, s); }).Wait(40).Do([=] { checkOnly(false, s); });
    script.Do([] {
        EXPECT_EQ(sparkled, 6u) << "the drawers and shelves with dust";
        Tower().Wardrobe()->View().StopCategoryAnimations();
        Tower().Shelves()->Model().StopCategoryAnimations();
    });
    LeaveByTheMirror();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
