// Tower items: counted ownership, name order and lookup, the drawers' layers.
#include "game/tower/CTowerCategory.h"
#include "game/tower/CTowerModUserDress.h"
#include "game/tower/WardrobeCategoryLayers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An item that tells when it is deleted.
struct WatchedItem : CTowerItem {
    // The flag is held by reference and written by the destructor, so the caller's bool must
    // outlive the item.
    explicit WatchedItem(bool& deleted) : CTowerItem(kTowerKindTop, "T", "T1", "1"), fDeleted(deleted) {}
    // Runs when the last holder deletes the item through a CTowerItem pointer.
    ~WatchedItem() override { fDeleted = true; }
    bool& fDeleted;
};

TEST(TowerItems, ItemLivesUntilItsLastHolderLetsGo)
{
    bool deleted = false;
    auto* item = new WatchedItem(deleted);
    CTowerCategory a(1, true);
    // The raw pointer is not counted. The category's entry is the first holder, the copied
    // category the second and the LxAutoPtr the third, which gives the 3 below.
    a.fItems.emplace_back(item);
    {
        CTowerCategory b = a;  // shares the item
        LxAutoPtr<const CTowerItem> held(item);
        EXPECT_EQ(item->GetCount(), 3);
        held = item;  // the same pointer again changes nothing
        EXPECT_EQ(item->GetCount(), 3);
        // The count falls from 3 to 2, so the item survives its first category. At the end of the
        // block the other two holders go and the last one deletes it; the raw pointer must not be
        // used after that.
        a.fItems.clear();
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(TowerItems, ReassigningReleasesTheOldItemFirst)
{
    bool first = false, second = false;
    // The pointer is the only holder of each item, so giving it another one, or null, deletes the
    // old item at once.
    LxAutoPtr<CTowerItem> p(new WatchedItem(first));
    p = new WatchedItem(second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    p = nullptr;
    EXPECT_TRUE(second);
}

// Compared as signed chars, 0xE9 would be -23 and come before 'z' (122); as an unsigned byte it is
// 233 and comes after.
TEST(TowerItems, NamesSortAsUnsignedBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"STOW_A", "STOW_AB", true},   // a prefix first
        {"STOW_AB", "STOW_A", false},
        {"STOW_Z", "STOW_a", true},    // upper case before lower case
        {"STOW_z", "STOW_\xE9", true}, // a byte above 127 after every ASCII byte
        {"STOW_A", "STOW_A", false},   // equal is not less
        {"", "A", true},
    };
    for (const Case& c : cases) {
        // The item carries the left name and the right one is a plain string, the form a search by
        // name in a sorted list needs.
        CTowerItem item(kTowerKindColour, c.a, "", "1");
        EXPECT_EQ(CTowerItem::NameLess(&item, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(TowerItems, SortedCategoryFindsExactNamesOnly)
{
    CTowerCategory shelf(8, false);
    for (const char* name : {"STOW_COL_RED", "STOW_COL_BLUE", "STOW_COL_B", "STOW_COL_GREEN"})
        shelf.fItems.emplace_back(new CTowerItem(kTowerKindColour, name, name, "1"));
    // The items go in unordered, and sorting must come before any lookup by name.
    shelf.Sort();
    std::vector<std::string> order;
    // Each item was given its name as its thumbnail too, so the thumbnails show the order and,
    // below, which item was found.
    for (const auto& item : shelf.fItems)
        order.push_back(item->fThumbnail);
    EXPECT_EQ(order, (std::vector<std::string>{"STOW_COL_B", "STOW_COL_BLUE", "STOW_COL_GREEN", "STOW_COL_RED"}));
    ASSERT_NE(shelf.FindByName("STOW_COL_BLUE"), nullptr);
    EXPECT_EQ(shelf.FindByName("STOW_COL_BLUE")->fThumbnail, "STOW_COL_BLUE");
    // This name sorts between STOW_COL_B and STOW_COL_BLUE, so a search by order alone would stop
    // at the blue item; the names must also be equal. The longer name below sorts after every
    // item, where there is none to compare with.
    EXPECT_EQ(shelf.FindByName("STOW_COL_BL"), nullptr);      // shorter than an item's name
    EXPECT_EQ(shelf.FindByName("STOW_COL_REDS"), nullptr);    // longer than the last one's
}

TEST(TowerItems, RowsBecomeItemsOfTheirKind)
{
    DolRefRecord ref;
    ref.RefThumb = "STOW_THW1";
    ref.RefSupport = "STOW_THW1_SUP";
    ref.Ref = "W1,1000";
    ref.FrameCount = "3";
    ref.IDDolLayer = 13;
    LxAutoPtr<CTowerItem> garment(CTowerItem::FromDolRef(kTowerKindHairDo, ref));
    EXPECT_EQ(garment->fKind, kTowerKindHairDo);
    EXPECT_EQ(garment->fRef, "W1,1000");
    EXPECT_EQ(garment->fSupport, "STOW_THW1_SUP");
    EXPECT_EQ(garment->fLayer, 13);
    EXPECT_EQ(garment->fFrameCount, "3");

    DolColorRecord colour;
    colour.RefThumb = "STOW_COL1";
    colour.Ref = "3001";
    LxAutoPtr<CTowerItem> c(CTowerItem::FromColor(colour));
    // The colour record gives neither a frame count nor a layer, so the item gets "1" and 17,
    // whereas the garment above keeps the 3 and 13 of its row.
    EXPECT_EQ(c->fKind, kTowerKindColour);
    EXPECT_EQ(c->fFrameCount, "1");
    EXPECT_EQ(c->fLayer, 17);

    DolTextureRecord texture;
    texture.Ref = "1111";
    LxAutoPtr<CTowerItem> t(CTowerItem::FromTexture(kTowerKindSpecialPattern, texture));
    EXPECT_EQ(t->fFrameCount, "1");
    EXPECT_EQ(t->fSupport, "");

    OutfitRecord outfit;
    outfit.IDOutfit = 9;
    outfit.RefThumb = "OUTFIT9";
    outfit.Dresse.Ref = "D2";
    outfit.Dresse.FrameCount = "3";
    LxAutoPtr<CTowerModUserDress> dress(CTowerModUserDress::Create(outfit));
    EXPECT_EQ(dress->fKind, kTowerKindOutfit);
    // The outfit's item has no reference of its own: "D2" stays in the record it carries, while
    // the frame count is taken from the record's Dresse part.
    EXPECT_EQ(dress->fRef, "");
    EXPECT_EQ(dress->fLayer, 17);
    EXPECT_EQ(dress->fOutfit, 1);
    EXPECT_EQ(dress->fFrameCount, "3");
    EXPECT_EQ(dress->fOutfitRecord.IDOutfit, 9);
    EXPECT_EQ(dress->fOutfitRecord.Dresse.Ref, "D2");
}

TEST(TowerItems, DrawersListTheirLayersInOrder)
{
    const TowerDrawerLayers& layers = WardrobeCategoryLayers();
    auto layersOf = [&](int32_t drawer) {
        std::vector<int32_t> out;
        // Entries with the same key keep the order in which they were inserted, so the lists below
        // check the table's own order, which is not numeric: 12, 6, 2, 7.
        auto [a, b] = layers.equal_range(drawer);
        for (auto it = a; it != b; ++it)
            out.push_back(it->second);
        return out;
    };
    EXPECT_EQ(layersOf(4), (std::vector<int32_t>{12, 6, 2, 7}));
    EXPECT_EQ(layersOf(6), (std::vector<int32_t>{11, 10, 8}));
    EXPECT_EQ(layersOf(0), (std::vector<int32_t>{5}));
    // Drawer 7 has no garment layers.
    EXPECT_TRUE(layersOf(7).empty());
    // Each call hands out the same table, so a reference to it can be kept.
    EXPECT_EQ(&layers, &WardrobeCategoryLayers());
}

}  // namespace
