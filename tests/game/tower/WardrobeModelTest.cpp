// The enchanted wardrobe's drawers over a game database made by the test.
#include "tests/game/database/GameDbFixture.h"
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/CTowerModEnchantedWardrobe.h"
#include "game/tower/CTowerModUserDress.h"
#include "game/tower/TowerMessage.h"

#include <memory>

namespace {

// The wardrobe fills its drawers when it is constructed, so a test must insert its rows before
// that.
class WardrobeModelTest : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        resources.Create("G:\\Data\\General\\LxData.pxt", true);
        Insert("T_Sessions", {{{"IDUser", 4}}});
        Insert("T_Users", {{{"IDUser", 4}, {"IDPrincess", 0}, {"IDOutfit", 0}}});
        // Layer 5 belongs to drawer 0, and layers 12, 6, 2 and 7 to drawer 4. The two rows of
        // layer 12 stand apart, so row order alone would not give the drawer's order. Only the
        // second row has a texture and a new mark.
        Insert("T_DolRef", {
                               {{"IDDolRef", 1}, {"IDDolLayer", 5}, {"Ref", "S1"}, {"RefThumb", "TH_S1"}, {"Default", true}},
                               {{"IDDolRef", 2}, {"IDDolLayer", 5}, {"Ref", "S2"}, {"RefThumb", "TH_S2"}, {"Default", true},
                                {"Texture", "1111"}, {"IsNew", true}},
                               {{"IDDolRef", 3}, {"IDDolLayer", 7}, {"Ref", "L1"}, {"RefThumb", "TH_L1"}, {"Default", true}},
                               {{"IDDolRef", 4}, {"IDDolLayer", 12}, {"Ref", "A1"}, {"RefThumb", "TH_A1"}, {"Default", true}},
                               {{"IDDolRef", 5}, {"IDDolLayer", 6}, {"Ref", "V1"}, {"RefThumb", "TH_V1"}, {"Default", true}},
                               {{"IDDolRef", 6}, {"IDDolLayer", 2}, {"Ref", "G1"}, {"RefThumb", "TH_G1"}, {"Default", true}},
                               {{"IDDolRef", 7}, {"IDDolLayer", 12}, {"Ref", "A2"}, {"RefThumb", "TH_A2"}, {"Default", true}},
                           });
    }
    // The outfits are numbered from 101, so the first has the thumbnail OUTFIT101.
    void AddOutfits(int count)
    {
        std::vector<Row> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back({{"IDOutfit", 100 + i}, {"IDUser", 4}, {"RefThumb", "OUTFIT" + std::to_string(100 + i)}});
        Insert("T_Outfits", rows);
    }
    std::unique_ptr<CTrn2Database> Open() { return std::make_unique<CTrn2Database>(kGameName, kLxSearchPath); }

    LxPXTDatabase resources;  // the shared picture file, empty
};

TEST_F(WardrobeModelTest, DrawersHoldTheirLayersGarmentsInLayerOrder)
{
    auto db = Open();
    CTowerModEnchantedWardrobe wardrobe(*db, resources);
    std::vector<std::string> accessories;
    for (const auto& item : wardrobe.fDrawers[4].fItems)
        accessories.push_back(item->fRef);
    // Layer order comes first and row order within a layer second: A1 and A2 of layer 12, then V1
    // of 6, G1 of 2 and L1 of 7.
    EXPECT_EQ(accessories, (std::vector<std::string>{"A1", "A2", "V1", "G1", "L1"}));
    // A garment with a texture has it joined to its reference by a comma: "S2" and "1111" become
    // "S2,1111".
    EXPECT_EQ(wardrobe.fDrawers[0].fItems[1]->fRef, "S2,1111");
    EXPECT_EQ(wardrobe.fCurrent, -1);
    EXPECT_EQ(wardrobe.Choices(3), 1);  // an empty drawer has its empty slot
}

TEST_F(WardrobeModelTest, NewMarkRaisesTheDrawerOnceAndAddsNoRow)
{
    {
        // The inner block destroys the wardrobe and closes the database before the rows are
        // dumped. The count stays at 1 for this wardrobe although the mark is cleared in the
        // table.
        auto db = Open();
        CTowerModEnchantedWardrobe wardrobe(*db, resources);
        EXPECT_EQ(wardrobe.fDrawers[0].fNew, 1);
        EXPECT_EQ(wardrobe.fDrawers[1].fNew, 0);
    }
    // The textured row's mark is cleared in its own row; no row is added for "S2,1111".
    EXPECT_EQ(Dump("SELECT * FROM T_DolRef WHERE IDDolLayer = 5 ORDER BY IDDolRef", {"IDDolRef", "Ref", "Texture", "IsNew"}),
              (std::vector<std::string>{"1|S1||", "2|S2|1111|0"}));
    // Opened again, the wardrobe finds the mark cleared, so a garment counts as new for one
    // opening only.
    auto db = Open();
    CTowerModEnchantedWardrobe again(*db, resources);
    EXPECT_EQ(again.fDrawers[0].fNew, 0);
}

TEST_F(WardrobeModelTest, BrowsingWrapsThroughTheEmptySlotAndDrawersRememberPositions)
{
    auto db = Open();
    CTowerModEnchantedWardrobe wardrobe(*db, resources);
    LxMessageLog log;
    wardrobe.AddListener(&log);
    // The default is drawer 0, entered at its first item. With two garments and the empty slot,
    // browsing there is a ring of three: S1, S2, empty, and S1 again.
    wardrobe.SelectDefaultCategory();
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7100, 7101}));
    wardrobe.SelectCategory(0);  // the current drawer again: nothing
    EXPECT_EQ(log.entries.size(), 2u);

    wardrobe.Previous();  // from the first item to the empty slot
    EXPECT_FALSE(wardrobe.GetCurrentItem());
    wardrobe.Next();      // and back to the first
    EXPECT_EQ(wardrobe.GetCurrentItem()->fRef, "S1");
    // Two steps: from S1 to S2, then past the last item to the empty slot.
    wardrobe.Next();
    wardrobe.Next();
    EXPECT_FALSE(wardrobe.GetCurrentItem());
    wardrobe.Next();
    EXPECT_EQ(wardrobe.GetCurrentItem()->fRef, "S1");
    wardrobe.Next();  // on S2

    wardrobe.SelectCategory(3);  // empty: stays on its empty slot, browsing sends nothing
    // Choosing the drawer sent messages of its own, so the log is cleared after it and before
    // browsing.
    log.Clear();
    wardrobe.Next();
    wardrobe.Previous();
    EXPECT_TRUE(log.entries.empty());
    // Drawer 0 was left on S2 and comes back there, not on its first item.
    wardrobe.SelectCategory(0);
    EXPECT_EQ(wardrobe.GetCurrentItem()->fRef, "S2,1111");
}

TEST_F(WardrobeModelTest, SavingSwitchesToTheOutfitDrawerAndTheTwentyFirstIsRefused)
{
    // Nineteen stored outfits leave room for exactly one more under the limit of twenty.
    AddOutfits(19);
    auto db = Open();
    CTowerModEnchantedWardrobe wardrobe(*db, resources);
    wardrobe.SelectCategory(4);
    wardrobe.Next();  // the second accessory
    LxMessageLog log;
    // The listener is added after the drawer was chosen, so the log holds only what saving sends.
    wardrobe.AddListener(&log);

    OutfitRecord outfit;
    outfit.IDOutfit = 500;
    outfit.RefThumb = "OUTFIT500";
    wardrobe.AddOutfit(outfit);
    // The first two messages are those of a change of drawer; the one for the saved outfit follows
    // once drawer 7 is current.
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7100, 7101, 7801}));
    EXPECT_EQ(wardrobe.fCurrent, 7);
    EXPECT_EQ(wardrobe.GetCurrentItem()->fThumbnail, "OUTFIT500");

    log.Clear();
    outfit.IDOutfit = 501;
    wardrobe.AddOutfit(outfit);
    // A refusal sends its own message alone and leaves the drawer, its twenty outfits and the
    // shown one as they were.
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7802}));
    EXPECT_EQ(wardrobe.fDrawers[7].fItems.size(), 20u);
    EXPECT_EQ(wardrobe.GetCurrentItem()->fThumbnail, "OUTFIT500");

    // The switch made by saving also kept drawer 4's position, the second accessory.
    wardrobe.SelectCategory(4);
    EXPECT_EQ(wardrobe.GetCurrentItem()->fRef, "A2");
}

TEST_F(WardrobeModelTest, DeletingShowsTheFollowingOutfitOrTheEmptySlot)
{
    AddOutfits(3);
    auto db = Open();
    CTowerModEnchantedWardrobe wardrobe(*db, resources);
    wardrobe.SelectCategory(7);
    // With 101 gone, 102 moves into its place and is shown. Next goes on to 103, and deleting that
    // leaves nothing after it, so the empty slot is shown rather than 102.
    wardrobe.DeleteCurrent();  // the first of three
    EXPECT_EQ(wardrobe.GetCurrentItem()->fThumbnail, "OUTFIT102");
    wardrobe.Next();
    wardrobe.DeleteCurrent();  // the last
    EXPECT_FALSE(wardrobe.GetCurrentItem());
    // The database is still open here, so the deletions must have been written when they were
    // made, not when it closes.
    EXPECT_EQ(Dump("SELECT IDOutfit FROM T_Outfits", {"IDOutfit"}), (std::vector<std::string>{"102"}));
}

}  // namespace
