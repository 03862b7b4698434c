/*
 * Builds a wardrobe item around its own copy of an outfit row and returns it as a raw pointer with
 * fOutfit set.
 */
#include "game/tower/CTowerModUserDress.h"

CTowerModUserDress::CTowerModUserDress(const OutfitRecord& outfit)
    : CTowerItem(kTowerKindOutfit, outfit.RefThumb, std::string(), outfit.Dresse.FrameCount), fOutfitRecord(outfit)
{
}

CTowerModUserDress::~CTowerModUserDress() = default;

CTowerModUserDress* CTowerModUserDress::Create(const OutfitRecord& outfit)
{
    auto* dress = new CTowerModUserDress(outfit);
    dress->fOutfit = 1;
    return dress;
}
