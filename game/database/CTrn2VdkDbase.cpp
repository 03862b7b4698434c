// The game database object: queries and writers.
#include "game/database/CTrn2VdkDbase.h"

#include "engine/Core/PexaError.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// The faces live in a database file of their own, apart from the one this object has open.
// GetFace, GetFaces and UpdateFace each open it for the length of one call.
const char kFacesFile[] = "Data\\General\\Faces.vdb";

// A table name as an SQL identifier (table names come from the program, never from data).
std::string Ident(const std::string& name)
{
    // The name is put between double quotes and a quote inside it is doubled, so that the name a"b
    // becomes "a""b". A name that is also an SQL keyword then still reads as a name.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Builds the picture names out of two numbers. The format must hold exactly two %ld: the casts to
// long make the arguments match it, since int32_t need not be a long in a variable argument list.
std::string Format(const char* format, int32_t a, int32_t b)
{
    // Each number takes at most 11 characters with its sign, so two of them and the few letters of
    // the names used here stay well under 64. A longer format would be cut short by snprintf, not
    // written past the end.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<long>(a), static_cast<long>(b));
    return buffer;
}

// One garment of an outfit: its record field and its column stem.
struct Garment {
    // A pointer to member, so that one loop can reach a different field of whichever record it is
    // given, as r.*g.field.
    DolLayerValue OutfitRecord::*field;
    const char* column;
};

// Both GetOutfitFields and PutOutfitFields walk this list, which keeps reading and writing in
// step. A stem stands for three columns: Top gives Top, TopColor and TopTexture. A garment added
// here therefore needs all three in T_Outfits.
const Garment kGarments[] = {
    {&OutfitRecord::Top, "Top"},           {&OutfitRecord::Skirt, "Skirt"},
    {&OutfitRecord::Gloves, "Gloves"},     {&OutfitRecord::Belt, "Belt"},
    {&OutfitRecord::HearRing, "HearRing"}, {&OutfitRecord::Sleeve, "Sleeve"},
    {&OutfitRecord::NeckLace, "NeckLace"}, {&OutfitRecord::Bracelet, "Bracelet"},
    {&OutfitRecord::Accessory, "Accessory"}, {&OutfitRecord::Wig, "Wig"},
    {&OutfitRecord::Wing, "Wing"},         {&OutfitRecord::Effect, "Effect"},
    {&OutfitRecord::Dresse, "Dresse"},
};

// The columns that GetDolLayerMask joins, in this order: the order decides where each part lands
// in the mask, so it must not be rearranged. The spelling is that of T_DolLayer and differs from
// the garment stems above (HearRings and Sleeves here, HearRing and Sleeve there).
const char* const kMaskColumns[] = {"Body", "Head", "Wing", "Dresse", "Top", "Skirt", "Gloves", "Belt", "HearRings",
                                    "Sleeves", "NeckLace", "Bracelet", "Accessory", "Wig", "Hair", "Effect", "Undefined"};

// Reads every row of a cursor from the first.
template <class F> void ReadAll(LxDBCursor& c, F&& read)
{
    // The cursor is put back at its first row, because a cached one may have been left anywhere by
    // its last use. The count is taken once before the loop, and an empty cursor calls read not at
    // all. There is no way to stop early: a callback that has found its row has to ignore the rest
    // itself.
    c.First();
    uint32_t count = c.RecordCount();
    for (uint32_t i = 0; i < count; ++i) {
        read(c);
        c.Next();
    }
}

}  // namespace

// Opens nothing and loads nothing: the session, user and princess records keep their initial
// values until something fills them.
CTrn2VdkDbase::CTrn2VdkDbase() = default;

CTrn2VdkDbase::CTrn2VdkDbase(const std::string& fileName, LxLocationId location)
{
    // The order matters. The session gives the number of the user to look for, and that user's row
    // gives the number of the princess. Their results are not checked: where a row is missing, the
    // member keeps its initial value.
    Open(fileName, location);
    GetSession(fSession);
    GetCurrentUser(fCurrentUser);
    GetCurrentPrincess(fCurrentPrincess);
}

CTrn2VdkDbase::~CTrn2VdkDbase()
{
    // The cursors were built on this database object, so they go first, while its base class is
    // still whole; the base destructor runs after this body.
    fCursors.clear();
}

// ---------------------------------------------------------------- cursor cache

LxDBCursor* CTrn2VdkDbase::GetTableCursor(const std::string& table)
{
    // One cursor for a whole table is made at the first request and shared by later ones. The
    // cache owns it: the pointer returned is good only until DropTableCursor is called for that
    // table or this object goes. As it is shared, a loop over it must not start a second loop over
    // the same table.
    auto it = fCursors.find(table);
    if (it != fCursors.end())
        return it->second.get();
    auto cursor = std::make_unique<LxDBCursor>(this, "SELECT * FROM " + Ident(table), 1);
    LxDBCursor* result = cursor.get();
    // Stored only once it has been built, so a query that throws leaves no entry behind.
    fCursors.emplace(table, std::move(cursor));
    return result;
}

void CTrn2VdkDbase::DropTableCursor(const std::string& table)
{
    // Writers call this before they change a table, so that the next reader runs the query again
    // instead of walking the old cursor. Pointers got earlier from GetTableCursor for this table
    // are dead afterwards. Dropping a table that has no cursor does nothing.
    fCursors.erase(table);
}

template <class F> bool CTrn2VdkDbase::ForEachCachedRow(const std::string& table, F&& read)
{
    // The result only says whether the table has rows, not whether the callback kept one. A caller
    // that filters, such as GetUserPortraits, can get true and still find nothing added to its
    // list.
    LxDBCursor* c = GetTableCursor(table);
    if (c->RecordCount() == 0)
        return false;
    ReadAll(*c, read);
    return true;
}

VdbTable* CTrn2VdkDbase::TableNamed(const std::string& name)
{
    // For tables the writers cannot do without: a missing one throws, which inside
    // RunInTransaction gives up the whole write, so callers need no null check.
    VdbTable* t = FindTable(name);
    if (!t)
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__, "DBERROR : Table not found: " + name + ".\n");
    return t;
}

// ---------------------------------------------------------------- record readers

void CTrn2VdkDbase::GetSessionFields(LxDBCursor& c, SessionRecord& r)
{
    c.GetLong(&r.IDUser, "IDUser");
    c.GetBoolean(&r.Internet, "Internet");
    c.GetBoolean(&r.NewUser, "NewUser");
    c.GetString(r.PrevModule, "PrevModule");
}

void CTrn2VdkDbase::GetUserFields(LxDBCursor& c, UserRecord& r)
{
    // Of the worn outfit the row holds only the number; its garments are in T_Outfits and are read
    // by GetCurrentOutfit. The look is spread over named columns, a reference and a colour for
    // body, hair and eyes, and a reference alone for the face.
    c.GetLong(&r.IDUser, "IDUser");
    c.GetLong(&r.IDPrincess, "IDPrincess");
    c.GetLong(&r.WornOutfit.IDOutfit, "IDOutfit");
    c.GetString(r.RefImage, "RefImage");
    c.GetString(r.SnowGlobe, "SnowGlobe");
    c.GetString(r.Look[kLookBody].Ref, "Body");
    c.GetString(r.Look[kLookBody].Colour, "BodyColor");
    c.GetString(r.Look[kLookHair].Ref, "Hair");
    c.GetString(r.Look[kLookHair].Colour, "HairColor");
    c.GetString(r.Look[kLookEyes].Ref, "Eyes");
    c.GetString(r.Look[kLookEyes].Colour, "EyesColor");
    c.GetString(r.Look[kLookFace].Ref, "Face");
    r.Look[kLookFace].Colour = "x";  // the face layer carries no colour
    c.GetBoolean(&r.Generated, "Generated");
}

void CTrn2VdkDbase::GetPrincessFields(LxDBCursor& c, PrincessRecord& r)
{
    c.GetLong(&r.IDPrincess, "IDPrincess");
    c.GetString(r.Name, "Name");
    c.GetString(r.Prefix, "Prefix");
}

void CTrn2VdkDbase::GetOutfitFields(LxDBCursor& c, OutfitRecord& r)
{
    c.GetLong(&r.IDOutfit, "IDOutfit");
    c.GetString(r.RefThumb, "RefThumb");
    // The counterpart of the loop in PutOutfitFields, over the same list. The dress has one column
    // more than the other garments, its frame count, which is read after the loop.
    for (const Garment& g : kGarments) {
        DolLayerValue& v = r.*g.field;
        std::string stem = g.column;
        c.GetString(v.Ref, stem);
        c.GetString(v.Colour, stem + "Color");
        c.GetString(v.Texture, stem + "Texture");
    }
    c.GetString(r.Dresse.FrameCount, "DresseFrameCount");
}

void CTrn2VdkDbase::GetPortraitFields(LxDBCursor& c, PortraitRecord& r)
{
    c.GetLong(&r.IDPortrait, "IDPortrait");
    c.GetString(r.RefImage, "RefImage");
    c.GetString(r.RefImageSS, "RefImageSS");
    c.GetString(r.RefThumb, "RefThumb");
}

void CTrn2VdkDbase::GetItemFields(LxDBCursor& c, ItemRecord& r)
{
    // The row must be current already. The item itself comes from the cursor, but whether it is
    // collected depends on the session's user, so fSession has to be loaded before items are read.
    c.GetLong(&r.IDItem, "IDItem");
    c.GetLong(&r.IDDolParam, "IDDolParam");
    c.GetLong(&r.IDPrincess, "IDPrincess");
    c.GetLong(&r.IDDolRef, "IDDolRef");
    c.GetString(r.RefItem, "RefItem");
    c.GetString(r.RefPouch, "RefPouch");
    c.GetString(r.QTWorlds, "QTWorlds");
    c.GetString(r.QTHint, "QTHint");
    c.GetLong(&r.Special, "Special");
    // A separate query for each item, on a cursor of its own, so that the shared T_Items cursor
    // that GetItems is walking does not move.
    LxDBCursor collection(this, "SELECT * FROM T_Collections WHERE IDUser = ? AND IDItem = ?", 1,
                          {VdbValue(fSession.IDUser), VdbValue(r.IDItem)});
    // Collected is not a column: the mere presence of a row for this user and item means it. That
    // is why PutCollectionFields writes no such field.
    r.Collected = collection.RecordCount() > 0;
    // Set before the test so that an item without a collection row gets definite values even when
    // the record was used before.
    r.InPouch = false;
    r.WarnSTCollect = false;
    if (r.Collected) {
        collection.First();
        collection.GetBoolean(&r.InPouch, "InPouch");
        collection.GetBoolean(&r.WarnSTCollect, "WarnSTCollect");
    }
}

void CTrn2VdkDbase::GetDolRefFields(LxDBCursor& c, DolRefRecord& r)
{
    c.GetLong(&r.IDDolRef, "IDDolRef");
    c.GetLong(&r.IDDolLayer, "IDDolLayer");
    c.GetLong(&r.IDDolParam, "IDDolParam");
    c.GetString(r.FrameCount, "FrameCount");
    c.GetString(r.RefThumb, "RefThumb");
    c.GetString(r.RefSupport, "RefSupport");
    c.GetString(r.Ref, "Ref");
    c.GetString(r.Texture, "Texture");
    // The texture is folded into the reference: Ref "robe" with Texture "silk" gives "robe,silk",
    // while an empty texture leaves "robe" with no trailing comma. Texture itself is kept as well.
    if (!r.Texture.empty())
        r.Ref += "," + r.Texture;
    c.GetBoolean(&r.IsNew, "IsNew");
    c.GetBoolean(&r.Default, "Default");
    c.GetBoolean(&r.InPreview, "InPreview");
}

void CTrn2VdkDbase::GetDolTextureFields(LxDBCursor& c, DolTextureRecord& r)
{
    c.GetLong(&r.IDDolTexture, "IDDolTexture");
    c.GetString(r.RefThumb, "RefThumb");
    c.GetString(r.Ref, "Ref");
    c.GetBoolean(&r.Coloriable, "Coloriable");
    c.GetBoolean(&r.InPreview, "InPreview");
}

void CTrn2VdkDbase::GetDolColorFields(LxDBCursor& c, DolColorRecord& r)
{
    c.GetLong(&r.IDDolColor, "IDDolColor");
    c.GetString(r.RefThumb, "RefThumb");
    c.GetString(r.Ref, "Ref");
    c.GetLong(&r.R, "R");
    c.GetLong(&r.G, "G");
    c.GetLong(&r.B, "B");
    c.GetBoolean(&r.InPreview, "InPreview");
}

void CTrn2VdkDbase::GetDolLayerFields(LxDBCursor& c, DolLayerValue& r)
{
    // Fills the description of the layer (number, name, type, default and the drawing depths of
    // four sides). The reference, colour and texture worn on it are not touched here; those come
    // from the outfit and user readers.
    c.GetLong(&r.layer, "IDDolLayer");
    c.GetString(r.Name, "Name");
    c.GetLong(&r.Type, "Type");
    c.GetString(r.DefaultRef, "DefaultRef");
    c.GetLong(&r.ZFront, "ZFront");
    c.GetLong(&r.ZLeft, "ZLeft");
    c.GetLong(&r.ZBack, "ZBack");
    c.GetLong(&r.ZRight, "ZRight");
}

void CTrn2VdkDbase::GetDolLayerMask(LxDBCursor& c, std::string& mask)
{
    // The mask is rebuilt from nothing, column after column in the order of kMaskColumns. Columns
    // holding "1", "0" and "1" at the start would give a mask that begins with "101".
    mask.clear();
    for (const char* column : kMaskColumns) {
        std::string part;
        c.GetString(part, column);
        mask += part;
    }
}

void CTrn2VdkDbase::GetStarColorFields(LxDBCursor& c, StarColorRecord& r)
{
    c.GetLong(&r.R, "R");
    c.GetLong(&r.G, "G");
    c.GetLong(&r.B, "B");
}

void CTrn2VdkDbase::GetStarStickerName(LxDBCursor& c, std::string& name)
{
    c.GetString(name, "szStickerName");
}

void CTrn2VdkDbase::GetStarCollageFields(LxDBCursor& c, StarCollageRecord& r)
{
    c.GetLong(&r.IDCollage, "IDCollage");
    c.GetLong(&r.EventType, "EventType");
    c.GetString(r.SprName, "SprName");
    c.GetLong(&r.PosX, "PosX");
    c.GetLong(&r.PosY, "PosY");
    c.GetLong(&r.PosZ, "PosZ");
    c.GetLong(&r.PercentSize, "PercentSize");
    c.GetLong(&r.SprID, "SprID");
    c.GetLong(&r.ulColorToChange, "ulColorToChange");
    c.GetLong(&r.ulColorAfter, "ulColorAfter");
}

void CTrn2VdkDbase::GetFaceFields(LxDBCursor& c, FaceRecord& r)
{
    c.GetString(r.Export9Left, "Export9Left");
    c.GetString(r.Export9Front, "Export9Front");
    c.GetString(r.Export9Right, "Export9Right");
    c.GetString(r.Export6Left, "Export6Left");
    c.GetString(r.Export6Front, "Export6Front");
    c.GetString(r.Export6Right, "Export6Right");
    c.GetString(r.ExportThumbail, "ExportThumbail");
    c.GetLong(&r.Indexed, "Indexed");
    c.GetLong(&r.IDFace, "IDFace");
    c.GetBoolean(&r.Imported, "Imported");
}

void CTrn2VdkDbase::GetDownloadFields(LxDBCursor& c, DownloadRecord& r)
{
    c.GetString(r.Body1, "Body1");
    c.GetString(r.Body2, "Body2");
    c.GetString(r.Body3, "Body3");
    c.GetString(r.Body4, "Body4");
    c.GetString(r.Body5, "Body5");
    c.GetString(r.Body6, "Body6");
    c.GetString(r.PreviewFile, "PreviewFile");
    c.GetString(r.ThumFile, "ThumFile");
    c.GetBoolean(&r.Downloaded, "Downloaded");
    c.GetBoolean(&r.Imported, "Imported");
    c.GetBoolean(&r.WarnSTDownload, "WarnSTDownload");
}

// ---------------------------------------------------------------- queries

bool CTrn2VdkDbase::GetFace(FaceRecord& face)
{
    // Declared before the cursor so that it is destroyed after it: the cursor works on this
    // database. The same order is kept in GetFaces and UpdateFace.
    LxVDKDatabase faces(kFacesFile, kLxSearchPath);
    // IDFace is the input and must be set by the caller; the other fields are filled from the row
    // found. Without such a row the record stays as it was.
    LxDBCursor c(&faces, "SELECT * FROM T_Faces WHERE IDFace = ?", 1, {VdbValue(face.IDFace)});
    if (c.RecordCount() == 0)
        return false;
    c.First();
    GetFaceFields(c, face);
    return true;
}

bool CTrn2VdkDbase::GetFaces(std::vector<FaceRecord>& list)
{
    LxVDKDatabase faces(kFacesFile, kLxSearchPath);
    // The face with the highest Indexed value comes first. Rows are added behind whatever the list
    // already holds, as in the other list queries here, so a caller that wants a fresh list must
    // clear it.
    LxDBCursor c(&faces, "SELECT * FROM T_Faces ORDER BY Indexed DESC", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetFaceFields(row, list.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetStarColors(std::vector<StarColorRecord>& colors)
{
    LxDBCursor c(this, "SELECT * FROM T_StarColor ORDER BY IDStarColor", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetStarColorFields(row, colors.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetStarStickers(std::vector<std::string>& names, int32_t kind)
{
    // The same statement runs twice with different values: once for the current user's princess,
    // once for number 3, whose stickers every user gets. Her own come first in the list.
    const char sql[] = "SELECT * FROM T_StarSticker WHERE IDStarTypeSticker = ? AND IDPrincess = ?";
    LxDBCursor own(this, sql, 1, {VdbValue(kind), VdbValue(fCurrentUser.IDPrincess)});
    LxDBCursor shared(this, sql, 1, {VdbValue(kind), VdbValue(int32_t(3))});
    if (own.RecordCount() == 0 && shared.RecordCount() == 0)
        return false;
    ReadAll(own, [&](LxDBCursor& row) { GetStarStickerName(row, names.emplace_back()); });
    ReadAll(shared, [&](LxDBCursor& row) { GetStarStickerName(row, names.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDolLayerMasks(std::vector<std::string>& masks)
{
    LxDBCursor c(this, "SELECT * FROM T_DolLayer", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetDolLayerMask(row, masks.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDolLayers(std::vector<DolLayerValue>& layers)
{
    LxDBCursor c(this, "SELECT * FROM T_DolLayer", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetDolLayerFields(row, layers.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDownloads(std::vector<DownloadRecord>& downloads)
{
    LxDBCursor c(this, "SELECT * FROM T_Downloads", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetDownloadFields(row, downloads.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDefaultDolColors(std::vector<DolColorRecord>& colors)
{
    // Default is a keyword of SQL, so the column name has to stand in quotes.
    LxDBCursor c(this, "SELECT * FROM T_DolColor WHERE \"Default\" = ?", 1, {VdbValue(true)});
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetDolColorFields(row, colors.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDolTextures(std::vector<DolTextureRecord>& textures, bool coloriable)
{
    // The items are read in full first, for all princesses, to learn which textures the session's
    // user has unlocked. This walks the T_Items cursor to its end before the T_DolTexture one is
    // started.
    std::vector<ItemRecord> items;
    GetItems(items, -1);
    std::map<int32_t, ItemRecord> unlocked;
    for (const ItemRecord& item : items)
        if (item.Collected)
            unlocked[item.IDDolRef] = item;
    return ForEachCachedRow("T_DolTexture", [&](LxDBCursor& row) {
        DolTextureRecord r;
        GetDolTextureFields(row, r);
        bool isDefault = false;
        row.GetBoolean(&isDefault, "Default");
        // A return in this callback only skips the row. Textures of the other kind go first,
        // whether they are default or not.
        if (r.Coloriable != coloriable)
            return;
        // Default textures are open to everyone and need no item. Any other needs a collected item
        // that has left the pouch; one still in the pouch counts as locked. The item also hands
        // over its warning flag.
        if (!isDefault) {
            auto it = unlocked.find(r.IDDolTexture);
            if (it == unlocked.end() || it->second.InPouch)
                return;
            r.WarnSTCollect = it->second.WarnSTCollect;
        }
        textures.push_back(std::move(r));
    });
}

bool CTrn2VdkDbase::GetPrincesses(std::vector<PrincessRecord>& princesses)
{
    LxDBCursor c(this, "SELECT * FROM T_Princess", 1);
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetPrincessFields(row, princesses.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetStarCollages(std::vector<StarCollageRecord>& collages)
{
    LxDBCursor c(this, "SELECT * FROM T_StarCollages WHERE IDUser = ?", 1, {VdbValue(fSession.IDUser)});
    if (c.RecordCount() == 0)
        return false;
    ReadAll(c, [&](LxDBCursor& row) { GetStarCollageFields(row, collages.emplace_back()); });
    return true;
}

bool CTrn2VdkDbase::GetDolRefs(std::vector<DolRefRecord>& refs, int32_t layer, int32_t parameter)
{
    // The same preparation as in GetDolTextures: collected items keyed by the reference they
    // unlock.
    std::vector<ItemRecord> items;
    GetItems(items, -1);
    std::map<int32_t, ItemRecord> unlocked;
    for (const ItemRecord& item : items)
        if (item.Collected)
            unlocked[item.IDDolRef] = item;
    // The whole table is the upper bound of what can be added, so the list does not have to grow
    // during the loop. The cursor made here stays in the cache and is the one the loop uses.
    refs.reserve(refs.size() + GetTableCursor("T_DolRef")->RecordCount());
    return ForEachCachedRow("T_DolRef", [&](LxDBCursor& row) {
        DolRefRecord r;
        GetDolRefFields(row, r);
        bool isDefault = false;
        row.GetBoolean(&isDefault, "Default");
        if (r.IDDolLayer != layer || r.IDDolParam != parameter)
            return;
        // The row has no princess of its own. A default reference gets 3, the number
        // GetStarStickers also uses for what is shared; an unlocked one takes the princess of the
        // item that opened it, so it shows up under her.
        if (isDefault) {
            r.IDPrincess = 3;
        } else {
            auto it = unlocked.find(r.IDDolRef);
            if (it == unlocked.end() || it->second.InPouch)
                return;
            r.WarnSTCollect = it->second.WarnSTCollect;
            r.IDPrincess = it->second.IDPrincess;
        }
        refs.push_back(std::move(r));
    });
}

bool CTrn2VdkDbase::GetRessource(const std::string& name, std::string& value)
{
    // True means only that the table has rows. When no row bears the name, value keeps what the
    // caller put in it, so a fallback can be set beforehand. When several do, the last one read
    // wins.
    return ForEachCachedRow("T_Ressources", [&](LxDBCursor& row) {
        std::string rowName;
        row.GetString(rowName, "Name");
        if (rowName == name)
            row.GetString(value, "String");
    });
}

bool CTrn2VdkDbase::GetUserOutfits(std::vector<OutfitRecord>& outfits)
{
    return ForEachCachedRow("T_Outfits", [&](LxDBCursor& row) {
        int32_t owner = 0;
        row.GetLong(&owner, "IDUser");
        OutfitRecord r;
        GetOutfitFields(row, r);
        // The worn outfit is a row of T_Outfits like the others but is left out here;
        // GetCurrentOutfit reads it. With outfits 5, 6 and 7 and number 6 worn, the list gets 5
        // and 7.
        if (owner == fCurrentUser.IDUser && r.IDOutfit != fCurrentUser.WornOutfit.IDOutfit)
            outfits.push_back(std::move(r));
    });
}

bool CTrn2VdkDbase::GetUserPortraits(std::vector<PortraitRecord>& portraits)
{
    return ForEachCachedRow("T_Portraits", [&](LxDBCursor& row) {
        int32_t owner = 0;
        row.GetLong(&owner, "IDUser");
        // The owner is tested before the record is made, so rows of other users add nothing to the
        // list.
        if (owner == fSession.IDUser)
            GetPortraitFields(row, portraits.emplace_back());
    });
}

bool CTrn2VdkDbase::GetItems(std::vector<ItemRecord>& items, int32_t princess)
{
    return ForEachCachedRow("T_Items", [&](LxDBCursor& row) {
        int32_t owner = 0;
        row.GetLong(&owner, "IDPrincess");
        // A negative number stands for every princess, as in GetItems(items, -1). Each row kept
        // costs one more query, in GetItemFields, so a filter by princess also saves time.
        if (princess < 0 || owner == princess)
            GetItemFields(row, items.emplace_back());
    });
}

bool CTrn2VdkDbase::GetUsers(std::vector<UserRecord>& users)
{
    return ForEachCachedRow("T_Users", [&](LxDBCursor& row) { GetUserFields(row, users.emplace_back()); });
}

bool CTrn2VdkDbase::GetCurrentOutfit(OutfitRecord& outfit)
{
    // Reads through a cursor of its own, not the cached one, and picks the row whose number the
    // current user's record names. fCurrentUser must therefore be up to date.
    LxDBCursor c(this, "SELECT * FROM T_Outfits WHERE IDUser = ?", 1, {VdbValue(fCurrentUser.IDUser)});
    bool found = false;
    ReadAll(c, [&](LxDBCursor& row) {
        // ReadAll cannot be stopped, so the rows after the match are passed over. The first match
        // counts, and without one the caller's record is not touched.
        if (found)
            return;
        OutfitRecord r;
        GetOutfitFields(row, r);
        if (r.IDOutfit == fCurrentUser.WornOutfit.IDOutfit) {
            outfit = std::move(r);
            found = true;
        }
    });
    return found;
}

bool CTrn2VdkDbase::GetCurrentPrincess(PrincessRecord& princess)
{
    LxDBCursor c(this, "SELECT * FROM T_Princess", 1);
    bool found = false;
    ReadAll(c, [&](LxDBCursor& row) {
        if (found)
            return;
        PrincessRecord r;
        GetPrincessFields(row, r);
        // Depends on fCurrentUser: after the user changes princess this has to be called again, as
        // UpdateUserAndReload does.
        if (r.IDPrincess == fCurrentUser.IDPrincess) {
            princess = std::move(r);
            found = true;
        }
    });
    return found;
}

bool CTrn2VdkDbase::GetSession(SessionRecord& session)
{
    // With an empty table the result is false and the record given is left alone. No search is
    // needed, as UpdateSession keeps the table at a single row.
    LxDBCursor* c = GetTableCursor("T_Sessions");
    if (c->RecordCount() == 0)
        return false;
    GetSessionFields(*c, session);
    return true;
}

bool CTrn2VdkDbase::GetCurrentUser(UserRecord& user)
{
    std::vector<UserRecord> users;
    GetUsers(users);
    for (UserRecord& u : users) {
        // The session decides who the current user is. If its number matches no row, the result is
        // false and the caller's record keeps what it held.
        if (u.IDUser == fSession.IDUser) {
            user = std::move(u);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- record writers

void CTrn2VdkDbase::PutSessionFields(VdbTable* t, const SessionRecord& r)
{
    SetLongField(t, "IDUser", r.IDUser);
    SetBooleanField(t, "Internet", r.Internet);
    SetBooleanField(t, "NewUser", r.NewUser);
    SetStringField(t, "PrevModule", r.PrevModule);
}

void CTrn2VdkDbase::PutUserFields(VdbTable* t, const UserRecord& r)
{
    // The face is written without a colour, matching GetUserFields, which fills in a fixed one. Of
    // the worn outfit only the number goes into this row; its garments are stored by UpdateOutfit.
    SetLongField(t, "IDUser", r.IDUser);
    SetLongField(t, "IDPrincess", r.IDPrincess);
    SetLongField(t, "IDOutfit", r.WornOutfit.IDOutfit);
    SetStringField(t, "RefImage", r.RefImage);
    SetStringField(t, "SnowGlobe", r.SnowGlobe);
    SetStringField(t, "Body", r.Look[kLookBody].Ref);
    SetStringField(t, "BodyColor", r.Look[kLookBody].Colour);
    SetStringField(t, "Hair", r.Look[kLookHair].Ref);
    SetStringField(t, "HairColor", r.Look[kLookHair].Colour);
    SetStringField(t, "Eyes", r.Look[kLookEyes].Ref);
    SetStringField(t, "EyesColor", r.Look[kLookEyes].Colour);
    SetStringField(t, "Face", r.Look[kLookFace].Ref);
    SetBooleanField(t, "Generated", r.Generated);
}

void CTrn2VdkDbase::PutOutfitFields(VdbTable* t, const OutfitRecord& r)
{
    // The owner is the session's user, not a field of the record: OutfitRecord is written for
    // whoever is playing. Portraits, collections and star collages are stamped in the same way.
    SetLongField(t, "IDUser", fSession.IDUser);
    SetLongField(t, "IDOutfit", r.IDOutfit);
    SetStringField(t, "RefThumb", r.RefThumb);
    for (const Garment& g : kGarments) {
        const DolLayerValue& v = r.*g.field;
        std::string stem = g.column;
        SetStringField(t, stem, v.Ref);
        SetStringField(t, stem + "Color", v.Colour);
        SetStringField(t, stem + "Texture", v.Texture);
    }
    SetStringField(t, "DresseFrameCount", r.Dresse.FrameCount);
}

void CTrn2VdkDbase::PutPortraitFields(VdbTable* t, const PortraitRecord& r)
{
    SetLongField(t, "IDUser", fSession.IDUser);
    SetLongField(t, "IDPortrait", r.IDPortrait);
    SetStringField(t, "RefImage", r.RefImage);
    SetStringField(t, "RefImageSS", r.RefImageSS);
    SetStringField(t, "RefThumb", r.RefThumb);
}

void CTrn2VdkDbase::PutCollectionFields(VdbTable* t, const ItemRecord& r)
{
    SetLongField(t, "IDUser", fSession.IDUser);
    SetLongField(t, "IDItem", r.IDItem);
    SetBooleanField(t, "InPouch", r.InPouch);
    SetBooleanField(t, "WarnSTCollect", r.WarnSTCollect);
}

void CTrn2VdkDbase::PutDolRefFields(VdbTable* t, const DolRefRecord& r)
{
    // IsNew and InPreview are read by GetDolRefFields but not set here. Ref is stored as the
    // record holds it, next to Texture.
    SetLongField(t, "IDDolRef", r.IDDolRef);
    SetLongField(t, "IDDolLayer", r.IDDolLayer);
    SetBooleanField(t, "Default", r.Default);
    SetStringField(t, "Ref", r.Ref);
    SetLongField(t, "IDDolParam", r.IDDolParam);
    SetStringField(t, "RefThumb", r.RefThumb);
    SetStringField(t, "Texture", r.Texture);
    SetStringField(t, "FrameCount", r.FrameCount);
    SetStringField(t, "RefSupport", r.RefSupport);
}

void CTrn2VdkDbase::PutStarCollageFields(VdbTable* t, const StarCollageRecord& r)
{
    // The record has no owner field, so the user's number comes from the session; GetStarCollages
    // later selects by it.
    SetLongField(t, "IDCollage", r.IDCollage);
    SetLongField(t, "IDUser", fSession.IDUser);
    SetLongField(t, "EventType", r.EventType);
    SetStringField(t, "SprName", r.SprName);
    SetLongField(t, "PosX", r.PosX);
    SetLongField(t, "PosY", r.PosY);
    SetLongField(t, "PosZ", r.PosZ);
    SetLongField(t, "PercentSize", r.PercentSize);
    SetLongField(t, "SprID", r.SprID);
    SetLongField(t, "ulColorToChange", r.ulColorToChange);
    SetLongField(t, "ulColorAfter", r.ulColorAfter);
}

void CTrn2VdkDbase::PutDownloadFields(VdbTable* t, const DownloadRecord& r)
{
    SetStringField(t, "Body1", r.Body1);
    SetStringField(t, "Body2", r.Body2);
    SetStringField(t, "Body3", r.Body3);
    SetStringField(t, "Body4", r.Body4);
    SetStringField(t, "Body5", r.Body5);
    SetStringField(t, "Body6", r.Body6);
    SetStringField(t, "PreviewFile", r.PreviewFile);
    SetStringField(t, "ThumFile", r.ThumFile);
    SetBooleanField(t, "Imported", r.Imported);
    SetBooleanField(t, "Downloaded", r.Downloaded);
    SetBooleanField(t, "WarnSTDownload", r.WarnSTDownload);
}

void CTrn2VdkDbase::PutFaceImported(VdbTable* t, const FaceRecord& r)
{
    SetBooleanField(t, "Imported", r.Imported);
}

// ---------------------------------------------------------------- updates
//
// Every writer runs as one transaction: a failure anywhere (a refused write, a full disk, a
// value that does not fit) leaves the tables as they were and reaches the caller as PexaError.
// Rows are found by their keys, and the record id that a query gives is the row written.

namespace {

// The record id of the first row of a cursor whose query names RecID.
int64_t FirstRecordId(LxDBCursor& c)
{
    // Only for a cursor that has rows and whose query selects RecID; callers check the count
    // first. Every later row is ignored, as the keys searched for are meant to name one row.
    int64_t recId = 0;
    c.First();
    c.GetRecordId(&recId, "RecID");
    return recId;
}

// Makes the row of that record id current; a row that is not there is an error, never a reason
// to write whatever row was current before.
void GoToRow(VdbTable* t, int64_t recId)
{
    // Update writes the current row, so this has to succeed before one. Throwing here undoes the
    // transaction that the caller runs in.
    if (!t->GoToRecord(recId))
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__,
                        "DBERROR : No record " + std::to_string(recId) + " in " + t->Name() + ".\n");
}

// A new row's record id as a key of the records, which hold 32 bits: refused when it does not fit.
int32_t KeyOfRecordId(const VdbTable* t, int64_t recId)
{
    // Accepts 1 to 2147483647. Zero is refused too, because a key of 0 marks a record that has not
    // been stored yet, as UpdateOutfit reads it.
    if (recId <= 0 || recId > INT32_MAX)
        throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                        "DBERROR : Record id " + std::to_string(recId) + " of " + t->Name() + " does not fit a key.\n");
    return static_cast<int32_t>(recId);
}

}  // namespace

void CTrn2VdkDbase::UpdateSession(SessionRecord& session)
{
    // Dropped first, so that the reload after the transaction reads the new row through a fresh
    // cursor.
    DropTableCursor("T_Sessions");
    RunInTransaction([&] {
        VdbTable* t = TableNamed("T_Sessions");
        // The table holds one row: every earlier row goes, so that the new row is the session.
        DeleteRecords("SELECT * FROM T_Sessions");
        t->Blank();
        PutSessionFields(t, session);
        t->Add();
        t->Flush();
    });
    // Reloaded in the order of dependence, as in the constructor: the new session may name another
    // user, and that user another princess. This is reached only when the transaction went
    // through, so a failed save leaves all three members as they were.
    GetSession(fSession);
    GetCurrentUser(fCurrentUser);
    GetCurrentPrincess(fCurrentPrincess);
}

void CTrn2VdkDbase::UpdateUser(UserRecord& user)
{
    DropTableCursor("T_Users");
    RunInTransaction([&] {
        LxDBCursor c(this, "SELECT RecID,* FROM T_Users WHERE IDUser = ?", 1, {VdbValue(user.IDUser)});
        VdbTable* t = TableNamed("T_Users");
        // A number of 0 means a user who is not stored yet and goes straight to the new row. A
        // number without a row is added as well, under that number.
        if (user.IDUser != 0 && c.RecordCount() > 0) {
            GoToRow(t, FirstRecordId(c));
            t->Blank();
            PutUserFields(t, user);
            t->Update();
        } else {
            t->Blank();
            // A new user has no stored outfit to wear yet, and 0 is the number of none. This
            // changes the caller's record as well, not just the row.
            user.WornOutfit.IDOutfit = 0;
            PutUserFields(t, user);
            t->Add();
        }
        t->Flush();
    });
}

void CTrn2VdkDbase::UpdateUserAndReload(UserRecord& user)
{
    // UpdateUser has dropped the T_Users cursor, so the next line reads what was just stored. It
    // reads the session's user, who need not be the one passed in.
    UpdateUser(user);
    GetCurrentUser(fCurrentUser);
    // The princess is read again only when the saved user has a different one, which spares a
    // query on most saves of the same look.
    if (user.IDPrincess != fCurrentPrincess.IDPrincess)
        GetCurrentPrincess(fCurrentPrincess);
}

void CTrn2VdkDbase::UpdateOutfit(OutfitRecord& outfit)
{
    DropTableCursor("T_Outfits");
    // The work is done on a copy: if the transaction fails, the caller's record still has number 0
    // and can be saved again as a new outfit, instead of naming a row that was rolled back.
    OutfitRecord written = outfit;
    RunInTransaction([&] {
        VdbTable* t = TableNamed("T_Outfits");
        // Number 0 means a new outfit. An empty row is added first, only to learn its record id,
        // which becomes the outfit's key; the fields follow through the Update shared with the
        // other branch.
        if (written.IDOutfit == 0) {
            t->Blank();
            t->Add();
            written.IDOutfit = KeyOfRecordId(t, t->RecordId());
            // The picture name is built from the owner and the key: outfit 17 of user 4 is called
            // "4OF17", so no two outfits share a picture.
            written.RefThumb = Format("%ldOF%ld", fCurrentUser.IDUser, written.IDOutfit);
        } else {
            // The row that holds this outfit of the user it is written for (the writer stamps the
            // session's user as its owner).
            LxDBCursor c(this, "SELECT RecID FROM T_Outfits WHERE IDOutfit = ? AND IDUser = ?", 1,
                         {VdbValue(written.IDOutfit), VdbValue(fSession.IDUser)});
            // Leaves only the callback: the transaction ends without a write and no error is
            // raised. The caller cannot tell this from a stored outfit.
            if (c.RecordCount() == 0)
                return;  // the outfit is gone: nothing is written
            GoToRow(t, FirstRecordId(c));
        }
        t->Blank();
        PutOutfitFields(t, written);
        t->Update();
        t->Flush();
    });
    outfit = std::move(written);  // the key and the thumbnail name only once they are stored
}

void CTrn2VdkDbase::UpdatePortrait(PortraitRecord& portrait)
{
    DropTableCursor("T_Portraits");
    PortraitRecord written = portrait;
    RunInTransaction([&] {
        VdbTable* t = TableNamed("T_Portraits");
        // A portrait is always added, whatever number the record carries; existing ones are not
        // rewritten. As with a new outfit, the empty row comes first because its record id is
        // needed for the key and the names.
        t->Blank();
        t->Add();
        written.IDPortrait = KeyOfRecordId(t, t->RecordId());
        // Portrait 12 of user 4 gets "4P12", "4S12" and, for the thumbnail, "4S12T". The letters
        // keep the three names apart, and the key keeps them apart from other portraits.
        written.RefImage = Format("%ldP%ld", fCurrentUser.IDUser, written.IDPortrait);
        written.RefImageSS = Format("%ldS%ld", fCurrentUser.IDUser, written.IDPortrait);
        written.RefThumb = Format("%ldS%ldT", fCurrentUser.IDUser, written.IDPortrait);
        t->Blank();
        PutPortraitFields(t, written);
        t->Update();
        t->Flush();
    });
    portrait = std::move(written);
}

void CTrn2VdkDbase::UpdateCollections(std::vector<ItemRecord>& items)
{
    // Rows are added or changed here but not removed: an item that is not collected is passed
    // over, and a row it may already have stays.
    if (items.empty())
        return;
    DropTableCursor("T_Collections");
    RunInTransaction([&] {
        VdbTable* t = TableNamed("T_Collections");
        for (const ItemRecord& item : items) {
            if (!item.Collected)
                continue;
            LxDBCursor c(this, "SELECT RecID FROM T_Collections WHERE IDUser = ? AND IDItem = ?", 1,
                         {VdbValue(fSession.IDUser), VdbValue(item.IDItem)});
            // The row is looked up by user and item, so saving an item again rewrites its pouch
            // and warning flags instead of adding a second row.
            if (c.RecordCount() == 0) {
                t->Blank();
                PutCollectionFields(t, item);
                t->Add();
            } else {
                GoToRow(t, FirstRecordId(c));
                t->Blank();
                PutCollectionFields(t, item);
                t->Update();
            }
        }
        t->Flush();
    });
}

void CTrn2VdkDbase::UpdateStarCollages(std::vector<StarCollageRecord>& collages)
{
    // An empty list is no order to clear: the stored collages stay as they are.
    if (collages.empty())
        return;
    RunInTransaction([&] {
        // The list replaces everything the user had. Deleting inside the transaction means that a
        // failure while adding brings the old collages back. The call also drops the cached cursor
        // of the table.
        DeleteUserRows("T_StarCollages", fSession.IDUser);
        VdbTable* t = TableNamed("T_StarCollages");
        for (const StarCollageRecord& r : collages) {
            t->Blank();
            PutStarCollageFields(t, r);
            t->Add();
        }
        t->Flush();
    });
}

void CTrn2VdkDbase::UpdateDolRef(DolRefRecord& ref)
{
    DropTableCursor("T_DolRef");
    // The number is settled inside the transaction, so a copy is used and handed back only after
    // success, as in UpdateOutfit.
    DolRefRecord written = ref;
    RunInTransaction([&] {
        // A reference is known by its text and its layer, not by the number the caller has:
        // installing the same one again finds its row and rewrites it.
        LxDBCursor c(this, "SELECT RecID, IDDolRef FROM T_DolRef WHERE Ref = ? AND IDDolLayer = ?", 1,
                     {VdbValue(written.Ref), VdbValue(written.IDDolLayer)});
        VdbTable* t = TableNamed("T_DolRef");
        if (c.RecordCount() > 0) {
            int64_t recId = FirstRecordId(c);
            // The row keeps its number: items name references by it.
            c.GetLong(&written.IDDolRef, "IDDolRef");
            GoToRow(t, recId);
            t->Blank();
            PutDolRefFields(t, written);
            t->Update();
        } else {
            t->Blank();
            // A number that no reference and no texture uses (they share one number space).
            LxDBCursor top(this,
                           "SELECT MAX(n) AS Top FROM (SELECT MAX(IDDolRef) AS n FROM T_DolRef "
                           "UNION ALL SELECT MAX(IDDolTexture) AS n FROM T_DolTexture)",
                           1);
            // MAX over an empty table gives null, so with both tables empty this stays 0 and the
            // first number is 1. With 240 as the highest reference and 310 as the highest texture,
            // the new one gets 311. A shared number would let one item unlock both a reference and
            // a texture.
            int64_t highest = 0;
            if (top.RecordCount() > 0) {
                top.First();
                const VdbField* f = top.FieldByName("Top");
                if (f && !f->IsNull())
                    highest = f->GetInt64();
            }
            // KeyOfRecordId is used here for its range check, though the number is not a record
            // id: past 2147483647 the install is refused and nothing is written.
            written.IDDolRef = KeyOfRecordId(t, std::max<int64_t>(highest, 0) + 1);
            PutDolRefFields(t, written);
            t->Add();
        }
        t->Flush();
    });
    ref = std::move(written);
}

void CTrn2VdkDbase::UpdateDownload(DownloadRecord& download)
{
    RunInTransaction([&] {
        // Earlier rows of the same dress go in the same transaction as the new one comes, so the
        // dress is listed once and a failure keeps the old row. The cursor of T_Downloads is
        // dropped there too.
        DeleteDownloadRows(download);
        VdbTable* t = TableNamed("T_Downloads");
        t->Blank();
        PutDownloadFields(t, download);
        t->Add();
        t->Flush();
    });
}

void CTrn2VdkDbase::UpdateFace(FaceRecord& face)
{
    LxVDKDatabase faces(kFacesFile, kLxSearchPath);
    // The transaction belongs to the face database, not to this object, and so do the table and
    // the field setter used in it.
    faces.RunInTransaction([&] {
        LxDBCursor c(&faces, "SELECT RecID FROM T_Faces WHERE IDFace = ?", 1, {VdbValue(face.IDFace)});
        // A face or a table that is not there ends the call quietly, unlike TableNamed, which
        // throws. Nothing is written then.
        if (c.RecordCount() == 0)
            return;
        int64_t recId = FirstRecordId(c);
        VdbTable* t = faces.FindTable("T_Faces");
        if (!t)
            return;
        GoToRow(t, recId);
        // Of the whole record only this flag is set; picture names and the sort value are not
        // taken from the caller.
        faces.SetBooleanField(t, "Imported", face.Imported);
        t->Update();
        t->Flush();
    });
}

void CTrn2VdkDbase::DeleteUserRows(const std::string& table, int32_t idUser)
{
    // The table name cannot be bound as a value, so it goes into the text through Ident, while the
    // user's number is bound. No transaction is opened here; the callers in this file run it
    // inside theirs.
    DropTableCursor(table);
    DeleteRecords("SELECT * FROM " + Ident(table) + " WHERE IDUser = ?", {VdbValue(idUser)});
}

void CTrn2VdkDbase::DeleteDownloadRows(DownloadRecord download)
{
    DropTableCursor("T_Downloads");
    // The preview file, when there is one, is enough to know a dress by, and rows with the same
    // one are removed whatever their pictures are.
    if (!download.PreviewFile.empty()) {
        DeleteRecords("SELECT * FROM T_Downloads WHERE PreviewFile = ?", {VdbValue(download.PreviewFile)});
        return;
    }
    // A dress without a preview (an installed one) is known by its pictures: the six bodies and
    // the thumbnail's name (its file name without the four-byte extension, a shorter one
    // whole). Only its own rows go, never those of another dress without a preview.
    const std::string& thumb = download.ThumFile;
    // "robe.png" is compared as "robe", and a three-byte name such as "a.b" as it stands. The
    // statement below must cut in the same way, or a dress would not find its own row.
    const std::string thumbName = thumb.size() < 4 ? thumb : thumb.substr(0, thumb.size() - 4);
    // IFNULL makes a null column equal to an empty string, which is what the record holds for it.
    // The thumbnail is cast to BLOB so that LENGTH and SUBSTR count bytes as std::string does,
    // where on text they would count characters; the result is cast back to be compared as text.
    DeleteRecords("SELECT * FROM T_Downloads WHERE IFNULL(PreviewFile, '') = '' AND IFNULL(Body1, '') = ? AND "
                  "IFNULL(Body2, '') = ? AND IFNULL(Body3, '') = ? AND IFNULL(Body4, '') = ? AND "
                  "IFNULL(Body5, '') = ? AND IFNULL(Body6, '') = ? AND "
                  "(CASE WHEN LENGTH(CAST(IFNULL(ThumFile, '') AS BLOB)) < 4 THEN IFNULL(ThumFile, '') "
                  "ELSE CAST(SUBSTR(CAST(ThumFile AS BLOB), 1, LENGTH(CAST(ThumFile AS BLOB)) - 4) AS TEXT) END) = ?",
                  {VdbValue(download.Body1), VdbValue(download.Body2), VdbValue(download.Body3),
                   VdbValue(download.Body4), VdbValue(download.Body5), VdbValue(download.Body6),
                   VdbValue(thumbName)});
}

void CTrn2VdkDbase::DeleteUserData(UserRecord& user)
{
    // The rows of all five tables go together or not at all, so no collection or outfit is left
    // without its user. The session and current user held in memory are not changed here, nor are
    // any pictures.
    RunInTransaction([&] {
        for (const char* table : {"T_Users", "T_Collections", "T_Portraits", "T_Outfits", "T_StarCollages"})
            DeleteUserRows(table, user.IDUser);
    });
}

// An outfit or a portrait is the session user's: the same number of another user's row is
// another outfit.
void CTrn2VdkDbase::DeleteOutfitRow(OutfitRecord& outfit)
{
    // The user is part of the condition for the reason above. Only the row goes: removing the
    // thumbnail is up to the caller, and a number without a row deletes nothing.
    DropTableCursor("T_Outfits");
    DeleteRecords("SELECT * FROM T_Outfits WHERE IDOutfit = ? AND IDUser = ?",
                  {VdbValue(outfit.IDOutfit), VdbValue(fSession.IDUser)});
}

void CTrn2VdkDbase::DeletePortraitRow(PortraitRecord& portrait)
{
    // Works as DeleteOutfitRow does, for the session's user; the pictures the portrait names are
    // not touched.
    DropTableCursor("T_Portraits");
    DeleteRecords("SELECT * FROM T_Portraits WHERE IDPortrait = ? AND IDUser = ?",
                  {VdbValue(portrait.IDPortrait), VdbValue(fSession.IDUser)});
}
