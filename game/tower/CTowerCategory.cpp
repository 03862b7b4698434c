/*
 * Finds items by binary search on the thumbnail name, so FindByName gives dependable results only
 * while fItems is in the order that Sort leaves.
 */
#include "game/tower/CTowerCategory.h"

#include <algorithm>

CTowerCategory::CTowerCategory(int32_t kind, bool emptySlot) : fKind(kind), fEmptySlot(emptySlot ? 1 : 0) {}

CTowerItem* CTowerCategory::FindByName(const std::string& name) const
{
    auto it = std::lower_bound(fItems.begin(), fItems.end(), name,
                               [](const LxAutoPtr<CTowerItem>& item, const std::string& n) {
                                   return CTowerItem::NameLess(item.Get(), n);
                               });
    // lower_bound stops at the first name not less than the wanted one, so a missing name lands on
    // its successor or on end().
    if (it != fItems.end() && (*it)->fThumbnail == name)
        return it->Get();
    return nullptr;
}

void CTowerCategory::Sort()
{
    std::stable_sort(fItems.begin(), fItems.end(), &CTowerItem::NameOrder);
}
