// The game database object: the open game database with the session, the current user and the
// current princess read from it, a cache of one "all rows" cursor per table, the queries that
// fill caller-owned records and the writers that store them. Values reach SQL only as bound
// parameters.
#pragma once

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "game/database/Trn2Records.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTrn2VdkDbase : public LxVDKDatabase {
public:
    CTrn2VdkDbase();
    // Opens the game database and reads the session, the current user and the current princess.
    CTrn2VdkDbase(const std::string& fileName, LxLocationId location);
    ~CTrn2VdkDbase() override;

    // Queries: appending ones add at the end of the caller's vector.
    virtual bool GetFace(FaceRecord& face);
    virtual bool GetFaces(std::vector<FaceRecord>& faces);
    virtual bool GetStarColors(std::vector<StarColorRecord>& colors);
    virtual bool GetStarStickers(std::vector<std::string>& names, int32_t kind);
    virtual bool GetDolLayerMasks(std::vector<std::string>& masks);
    virtual bool GetDolLayers(std::vector<DolLayerValue>& layers);
    virtual bool GetDownloads(std::vector<DownloadRecord>& downloads);
    // Pushes the current user's look and worn outfit into a rule object through its
    // SetValue(layer, kind, text) (kinds 0 ref, 1 colour, 2 texture); a part switched off is
    // pushed as empty texts. Stops after the look when the user wears no stored outfit.
    template <class Rules> void LoadLookIntoRules(Rules& rules, bool withLook, bool withOutfit);
    virtual bool GetDefaultDolColors(std::vector<DolColorRecord>& colors);
    virtual bool GetDolTextures(std::vector<DolTextureRecord>& textures, bool coloriable);
    virtual bool GetPrincesses(std::vector<PrincessRecord>& princesses);
    virtual bool GetStarCollages(std::vector<StarCollageRecord>& collages);
    virtual bool GetDolRefs(std::vector<DolRefRecord>& refs, int32_t layer, int32_t parameter);
    virtual bool GetRessource(const std::string& name, std::string& value);
    virtual bool GetUserOutfits(std::vector<OutfitRecord>& outfits);
    virtual bool GetUserPortraits(std::vector<PortraitRecord>& portraits);
    virtual bool GetItems(std::vector<ItemRecord>& items, int32_t princess);
    virtual bool GetUsers(std::vector<UserRecord>& users);
    virtual bool GetCurrentOutfit(OutfitRecord& outfit);
    virtual bool GetCurrentPrincess(PrincessRecord& princess);
    virtual bool GetSession(SessionRecord& session);
    virtual bool GetCurrentUser(UserRecord& user);

    // The cached "all rows" cursor of a table, made on first use.
    LxDBCursor* GetTableCursor(const std::string& table);
    void DropTableCursor(const std::string& table);

    // Writers.
    void UpdateSession(SessionRecord& session);
    void UpdateUser(UserRecord& user);
    void UpdateUserAndReload(UserRecord& user);
    void UpdateOutfit(OutfitRecord& outfit);
    void UpdatePortrait(PortraitRecord& portrait);
    void UpdateCollections(std::vector<ItemRecord>& items);
    void UpdateStarCollages(std::vector<StarCollageRecord>& collages);
    void UpdateDolRef(DolRefRecord& ref);
    // Replaces the dress's download rows by one: the rows of its preview, or for a dress without
    // one (an installed dress) the rows that name the same pictures.
    void UpdateDownload(DownloadRecord& download);
    void UpdateFace(FaceRecord& face);
    void DeleteUserRows(const std::string& table, int32_t idUser);
    // Deletes the dress's download rows (the same dress as UpdateDownload's).
    void DeleteDownloadRows(DownloadRecord download);
    void DeleteUserData(UserRecord& user);
    void DeleteOutfitRow(OutfitRecord& outfit);
    void DeletePortraitRow(PortraitRecord& portrait);

    const SessionRecord& Session() const { return fSession; }
    const PrincessRecord& CurrentPrincess() const { return fCurrentPrincess; }
    const UserRecord& CurrentUser() const { return fCurrentUser; }

    // Record readers: the current row of the cursor.
    void GetSessionFields(LxDBCursor& c, SessionRecord& r);
    void GetUserFields(LxDBCursor& c, UserRecord& r);
    void GetPrincessFields(LxDBCursor& c, PrincessRecord& r);
    void GetOutfitFields(LxDBCursor& c, OutfitRecord& r);
    void GetPortraitFields(LxDBCursor& c, PortraitRecord& r);
    void GetItemFields(LxDBCursor& c, ItemRecord& r);
    void GetDolRefFields(LxDBCursor& c, DolRefRecord& r);
    void GetDolTextureFields(LxDBCursor& c, DolTextureRecord& r);
    void GetDolColorFields(LxDBCursor& c, DolColorRecord& r);
    void GetDolLayerFields(LxDBCursor& c, DolLayerValue& r);
    void GetDolLayerMask(LxDBCursor& c, std::string& mask);
    void GetStarColorFields(LxDBCursor& c, StarColorRecord& r);
    void GetStarStickerName(LxDBCursor& c, std::string& name);
    void GetStarCollageFields(LxDBCursor& c, StarCollageRecord& r);
    void GetFaceFields(LxDBCursor& c, FaceRecord& r);
    void GetDownloadFields(LxDBCursor& c, DownloadRecord& r);

    // Record writers: the table's record buffer.
    void PutSessionFields(VdbTable* t, const SessionRecord& r);
    void PutUserFields(VdbTable* t, const UserRecord& r);
    void PutOutfitFields(VdbTable* t, const OutfitRecord& r);
    void PutPortraitFields(VdbTable* t, const PortraitRecord& r);
    void PutCollectionFields(VdbTable* t, const ItemRecord& r);
    void PutDolRefFields(VdbTable* t, const DolRefRecord& r);
    void PutStarCollageFields(VdbTable* t, const StarCollageRecord& r);
    void PutDownloadFields(VdbTable* t, const DownloadRecord& r);
    void PutFaceImported(VdbTable* t, const FaceRecord& r);

protected:
    SessionRecord fSession;
    PrincessRecord fCurrentPrincess;
    UserRecord fCurrentUser;
    std::map<std::string, std::unique_ptr<LxDBCursor>> fCursors;

private:
    static constexpr int32_t kGlobalLayer = 17;
    // Reads every row of a table's cached cursor; false when the table has none.
    template <class F> bool ForEachCachedRow(const std::string& table, F&& read);
    VdbTable* TableNamed(const std::string& name);
};

template <class Rules> void CTrn2VdkDbase::LoadLookIntoRules(Rules& rules, bool withLook, bool withOutfit)
{
    UserRecord user;
    if (!GetCurrentUser(user))
        return;
    const std::pair<int32_t, const DolLayerValue*> look[] = {
        {0, &user.Look[kLookBody]}, {14, &user.Look[kLookHair]}, {1, &user.Look[kLookEyes]}, {16, &user.Look[kLookFace]}};
    for (const auto& [layer, value] : look) {
        rules.SetValue(layer, 0, withLook ? value->Ref : std::string());
        rules.SetValue(layer, 1, withLook ? value->Colour : std::string());
    }
    OutfitRecord outfit;
    if (!GetCurrentOutfit(outfit))
        return;
    const std::pair<int32_t, const DolLayerValue*> garments[] = {
        {4, &outfit.Top},      {5, &outfit.Skirt},     {6, &outfit.Gloves},    {9, &outfit.Sleeve},   {2, &outfit.Wing},
        {3, &outfit.Dresse},   {7, &outfit.Belt},      {8, &outfit.HearRing},  {10, &outfit.NeckLace}, {11, &outfit.Bracelet},
        {12, &outfit.Accessory}, {13, &outfit.Wig},    {15, &outfit.Effect}};
    for (const auto& [layer, value] : garments) {
        rules.SetValue(layer, 0, withOutfit ? value->Ref : std::string());
        rules.SetValue(layer, 1, withOutfit ? value->Colour : std::string());
        rules.SetValue(layer, 2, withOutfit ? value->Texture : std::string());
    }
    rules.SetValue(kGlobalLayer, 3, std::string("1"));
    rules.SetValue(kGlobalLayer, 4, std::string("1"));
    rules.SetValue(kGlobalLayer, 6, std::string("D"));
}
