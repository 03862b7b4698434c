// One thing the tower offers for the dressed model: a garment of a wardrobe drawer, a saved
// outfit, a colour, a pattern or a special effect of the fabric shelves. Items are counted
// objects handed around by LxAutoPtr; they are made from the rows of the game database.
#pragma once

#include "game/database/Trn2Records.h"
#include "game/tower/LxAutoPtr.h"
#include "game/tower/LxPtrCount.h"

#include <cstdint>
#include <string>

// The kind of an item: 0-6 the wardrobe drawer of a garment, 7 a saved outfit, 8-11 the shelf
// (8 + shelf index) of a colour, pattern, special pattern or special effect.
using TowerItemKind = int16_t;

enum : TowerItemKind {
    kTowerKindSkirt = 0,
    kTowerKindTop = 1,
    kTowerKindSleeves = 2,
    kTowerKindSpecialDress = 3,
    kTowerKindAccessory = 4,
    kTowerKindHairDo = 5,
    kTowerKindJewel = 6,
    kTowerKindOutfit = 7,
    kTowerKindColour = 8,
    kTowerKindPattern = 9,
    kTowerKindSpecialPattern = 10,
    kTowerKindEffect = 11,
};

class CTowerItem : public LxPtrCount {
public:
    static constexpr int32_t kNoLayer = 17;

    // The name form: empty support name, layer 17, not an outfit.
    CTowerItem(TowerItemKind kind, const std::string& thumbnail, const std::string& ref, const std::string& frameCount);
    ~CTowerItem() override;

    static CTowerItem* FromDolRef(TowerItemKind kind, const DolRefRecord& row);
    static CTowerItem* FromColor(const DolColorRecord& row);
    static CTowerItem* FromTexture(TowerItemKind kind, const DolTextureRecord& row);

    // Byte order of the thumbnail names (unsigned bytes; a prefix first).
    static bool NameLess(const CTowerItem* item, const std::string& name);
    static bool NameOrder(const LxAutoPtr<CTowerItem>& a, const LxAutoPtr<CTowerItem>& b);

    TowerItemKind fKind;
    std::string fThumbnail;
    std::string fSupport;
    std::string fRef;
    std::string fFrameCount;
    int32_t fLayer = kNoLayer;
    uint8_t fOutfit = 0;
};
