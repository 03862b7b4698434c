/*
 * Keeps the contents of the wardrobe drawers and the place the player has reached in each. The
 * drawers are filled once from the database; after that fCurrent and fPosition name the shown
 * choice, and fSaved holds the places of the drawers not shown. A position equal to the number of
 * items stands for the empty slot. Changes are announced by broadcasts, with the drawer before the
 * item.
 */
#include "game/tower/CTowerModEnchantedWardrobe.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/CTowerModUserDress.h"
#include "game/tower/TowerMessage.h"

namespace {

// Space reserved per drawer number, not a limit: a drawer may grow beyond it.
const int32_t kRoom[8] = {12, 12, 12, 6, 32, 12, 32, 32};

}  // namespace

CTowerModEnchantedWardrobe::CTowerModEnchantedWardrobe(CTrn2Database& database, LxPXTDatabase& resources)
    : fDatabase(database), fResources(resources), fLayers(WardrobeCategoryLayers())
{
    Init();
}

CTowerModEnchantedWardrobe::~CTowerModEnchantedWardrobe() = default;

// Drawers are appended in number order because the other methods use the drawer number as index.
// The outfit drawer is filled from the saved outfits, the others from their layers.
void CTowerModEnchantedWardrobe::Init()
{
    fDrawers.reserve(kLastDrawer + 1);
    fSaved.assign(kLastDrawer + 1, 0);
    for (int32_t d = kFirstDrawer; d <= kLastDrawer; ++d) {
        fDrawers.emplace_back(d, true);
        fDrawers.back().fItems.reserve(kRoom[d]);
        if (d == kOutfitDrawer) {
            std::vector<OutfitRecord> outfits;
            fDatabase.GetUserOutfits(outfits);
            for (const OutfitRecord& outfit : outfits)
                fDrawers.back().fItems.emplace_back(CTowerModUserDress::Create(outfit));
        } else {
            FillCategory(d);
        }
        fSaved[d] = 0;  // the first item, or the empty slot of an empty drawer
    }
}

// A drawer can cover several layers, whose rows are added one layer after the other. The new mark
// is cleared in the database as soon as it is read, while fNew keeps it for the life of this
// model.
void CTowerModEnchantedWardrobe::FillCategory(int32_t drawer)
{
    CTowerCategory& category = fDrawers[drawer];
    auto [first, last] = fLayers.equal_range(drawer);
    for (auto it = first; it != last; ++it) {
        std::vector<DolRefRecord> rows;
        fDatabase.GetDolRefs(rows, it->second, 0);
        for (DolRefRecord& row : rows) {
            category.fItems.emplace_back(CTowerItem::FromDolRef(TowerItemKind(drawer), row));
            if (row.WarnSTCollect)
                category.fWarn = 1;
            if (row.IsNew) {
                category.fNew = 1;
                row.IsNew = false;
                ClearNewMark(fDatabase, row);
            }
        }
    }
}

void CTowerModEnchantedWardrobe::ClearNewMark(CTrn2Database& database, const DolRefRecord& row)
{
    // The mark is cleared in place: the row is found by its number, so a row whose Ref carries
    // its texture is not mistaken for a missing one, and nothing else of the row changes.
    database.RunInTransaction([&] {
        LxDBCursor c(&database, "SELECT RecID FROM T_DolRef WHERE IDDolRef = ? AND IDDolLayer = ?", 1,
                     {VdbValue(row.IDDolRef), VdbValue(row.IDDolLayer)});
        // A row that is not found leaves the table unchanged.
        if (c.RecordCount() == 0)
            return;
        c.First();
        int64_t recId = 0;
        c.GetRecordId(&recId, "RecID");
        VdbTable* t = database.FindTable("T_DolRef");
        if (!t || !t->GoToRecord(recId))
            return;
        database.SetBooleanField(t, "IsNew", false);
        t->Update();
        t->Flush();
    });
    database.DropTableCursor("T_DolRef");
}

// Five items and an empty slot give 6 choices, at positions 0 to 5, the last being the empty slot.
int32_t CTowerModEnchantedWardrobe::Choices(int32_t drawer) const
{
    const CTowerCategory& c = fDrawers[drawer];
    return int32_t(c.fItems.size()) + (c.fEmptySlot ? 1 : 0);
}

// Also true before any drawer is selected, so a false result guarantees that both indexes can be
// used.
bool CTowerModEnchantedWardrobe::AtEmptySlot() const
{
    return fCurrent < 0 || fPosition >= int32_t(fDrawers[fCurrent].fItems.size());
}

// Leaves the old drawer's place in fSaved and returns to the new drawer's last one. The current
// drawer or a number out of range changes nothing and sends nothing.
void CTowerModEnchantedWardrobe::SelectCategory(int32_t drawer)
{
    if (drawer == fCurrent || drawer < kFirstDrawer || drawer > kLastDrawer)
        return;
    if (fCurrent >= 0)
        fSaved[fCurrent] = fPosition;
    fCurrent = drawer;
    fPosition = fSaved[drawer];
    BroadcastMessage(TowerMessage::kDrawerChanged, this);
    BroadcastMessage(TowerMessage::kItemChanged, this);
}

void CTowerModEnchantedWardrobe::SelectDefaultCategory()
{
    SelectCategory(0);
}

// Steps round in a circle. With 3 items and an empty slot, 2 goes to 3 and then to 0; without the
// slot, 2 goes straight to 0.
void CTowerModEnchantedWardrobe::Next()
{
    if (fCurrent < 0)
        return;
    const CTowerCategory& c = fDrawers[fCurrent];
    const int32_t n = int32_t(c.fItems.size());
    const int32_t old = fPosition;
    if (fPosition >= n)
        fPosition = 0;
    else if (++fPosition == n && !c.fEmptySlot)
        fPosition = 0;
    if (n == 0)
        fPosition = 0;  // an empty drawer stays on its empty slot
    // A drawer with a single choice comes back to the same position, and nothing is sent.
    if (fPosition != old)
        BroadcastMessage(TowerMessage::kItemChanged, this);
}

// The same circle backwards: with 3 items, 0 goes to 3 if there is an empty slot and to 2 if not.
void CTowerModEnchantedWardrobe::Previous()
{
    if (fCurrent < 0)
        return;
    const CTowerCategory& c = fDrawers[fCurrent];
    const int32_t n = int32_t(c.fItems.size());
    const int32_t old = fPosition;
    if (n == 0)
        fPosition = 0;
    else if (fPosition >= n)
        fPosition = n - 1;
    else if (fPosition == 0)
        fPosition = c.fEmptySlot ? n : n - 1;
    else
        --fPosition;
    if (fPosition != old)
        BroadcastMessage(TowerMessage::kItemChanged, this);
}

LxAutoPtr<const CTowerItem> CTowerModEnchantedWardrobe::GetCurrentItem() const
{
    if (AtEmptySlot())
        return {};
    return LxAutoPtr<const CTowerItem>(fDrawers[fCurrent].fItems[fPosition].Get());
}

// Adds the outfit to the drawer and shows it. With kMaxOutfits already there it is not added, and
// kWardrobeFull is the only message.
void CTowerModEnchantedWardrobe::AddOutfit(const OutfitRecord& outfit)
{
    CTowerCategory& outfits = fDrawers[kOutfitDrawer];
    if (int32_t(outfits.fItems.size()) >= kMaxOutfits) {
        BroadcastMessage(TowerMessage::kWardrobeFull, this);
        return;
    }
    outfits.fItems.emplace_back(CTowerModUserDress::Create(outfit));
    const int32_t last = int32_t(outfits.fItems.size()) - 1;
    if (fCurrent == kOutfitDrawer) {
        fPosition = last;
    } else {
        // The switch is made here and not by SelectCategory, which would go to the drawer's saved
        // place instead of the new outfit.
        if (fCurrent >= 0)
            fSaved[fCurrent] = fPosition;
        fCurrent = kOutfitDrawer;
        fPosition = last;
        BroadcastMessage(TowerMessage::kDrawerChanged, this);
    }
    BroadcastMessage(TowerMessage::kItemChanged, this);
    BroadcastMessage(TowerMessage::kOutfitAdded, this);
}

// Works only on an outfit being shown; any other drawer or the empty slot is left alone.
void CTowerModEnchantedWardrobe::DeleteCurrent()
{
    if (fCurrent != kOutfitDrawer || AtEmptySlot())
        return;
    TowerItemList& items = fDrawers[kOutfitDrawer].fItems;
    auto* dress = dynamic_cast<CTowerModUserDress*>(items[fPosition].Get());
    if (!dress)
        return;
    OutfitRecord record = dress->fOutfitRecord;
    fDatabase.DeleteOutfit(record, fResources.GetDatabase(0));
    // With 3 outfits and position 1, the former third is shown next; from position 2 the remaining
    // size is 2, which is the empty slot.
    items.erase(items.begin() + fPosition);
    // The position stays: it shows the outfit that followed, or the empty slot.
    BroadcastMessage(TowerMessage::kItemChanged, this);
}
