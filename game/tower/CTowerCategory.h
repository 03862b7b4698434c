// A group of tower items: one wardrobe drawer or one fabric shelf. Copying shares the items.
#pragma once

#include "game/tower/CTowerItem.h"

#include <cstdint>
#include <string>
#include <vector>

using TowerItemList = std::vector<LxAutoPtr<CTowerItem>>;

class CTowerCategory {
public:
    CTowerCategory(int32_t kind, bool emptySlot);

    // The first item of a sorted category whose thumbnail name equals the name, or none.
    CTowerItem* FindByName(const std::string& name) const;
    void Sort();

    int32_t fKind;
    TowerItemList fItems;
    uint8_t fEmptySlot;
    uint8_t fWarn = 0;
    uint8_t fNew = 0;
};
