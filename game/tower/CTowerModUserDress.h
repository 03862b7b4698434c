// A saved outfit as a wardrobe item (kind 7): the item part names its thumbnail, and the whole
// outfit row travels with it, for putting it on and for deleting it.
#pragma once

#include "game/database/Trn2Records.h"
#include "game/tower/CTowerItem.h"

class CTowerModUserDress : public CTowerItem {
public:
    static CTowerModUserDress* Create(const OutfitRecord& outfit);
    ~CTowerModUserDress() override;

    OutfitRecord fOutfitRecord;

private:
    explicit CTowerModUserDress(const OutfitRecord& outfit);
};
