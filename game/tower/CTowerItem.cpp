/*
 * Makes items from database rows and orders them by thumbnail name; colours and textures get the
 * frame count "1" and keep the default layer.
 */
#include "game/tower/CTowerItem.h"

#include <cstring>

CTowerItem::CTowerItem(TowerItemKind kind, const std::string& thumbnail, const std::string& ref,
                       const std::string& frameCount)
    : fKind(kind), fThumbnail(thumbnail), fRef(ref), fFrameCount(frameCount)
{
}

CTowerItem::~CTowerItem() = default;

// The new item is returned as a plain pointer, for the caller to put into an LxAutoPtr.
CTowerItem* CTowerItem::FromDolRef(TowerItemKind kind, const DolRefRecord& row)
{
    auto* item = new CTowerItem(kind, row.RefThumb, row.Ref, row.FrameCount);
    item->fSupport = row.RefSupport;
    item->fLayer = row.IDDolLayer;
    return item;
}

CTowerItem* CTowerItem::FromColor(const DolColorRecord& row)
{
    return new CTowerItem(kTowerKindColour, row.RefThumb, row.Ref, "1");
}

CTowerItem* CTowerItem::FromTexture(TowerItemKind kind, const DolTextureRecord& row)
{
    return new CTowerItem(kind, row.RefThumb, row.Ref, "1");
}

namespace {

// Compares the common length first, then the sizes: "AB" comes before "ABC", and "B" after both.
bool BytesLess(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
    if (c != 0)
        return c < 0;
    return a.size() < b.size();
}

}  // namespace

// Uses the same order as NameOrder, so a list sorted by that can be searched by name.
bool CTowerItem::NameLess(const CTowerItem* item, const std::string& name)
{
    return BytesLess(item->fThumbnail, name);
}

bool CTowerItem::NameOrder(const LxAutoPtr<CTowerItem>& a, const LxAutoPtr<CTowerItem>& b)
{
    return BytesLess(a->fThumbnail, b->fThumbnail);
}
