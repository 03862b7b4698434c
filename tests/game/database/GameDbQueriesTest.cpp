/*
 * Checks what the read calls of CTrn2VdkDbase return, against a small set of rows written afresh
 * for each test. SetUp places rows a query must return beside rows it must leave out, mostly as
 * seen by session user 4. A database object is built on those files, its getters fill records, and
 * the records are flattened into short texts that are compared whole. Further tests cover empty
 * tables, cursors kept between reads, the calls a rule object receives, and a dropped column. The
 * expected texts rest on the fixture rows, so changing one row can affect several tests.
 */
#include "GameDbFixture.h"

#include "engine/Core/PexaError.h"
#include "game/database/CTrn2VdkDbase.h"

#include <functional>

namespace {

class GameDbQueries : public GameDbTest {
protected:
    // Columns that a row does not name stay unset, and the tests rely on them reading back as an
    // empty text, 0 or false: item 12, stored without RefItem and Special, comes out as "12::0".
    void SetUp() override
    {
        GameDbTest::SetUp();
        // User 4 is the session user, so the rows of user 5 further down are there to be left out
        // by the queries bound to the session.
        Insert("T_Sessions", {{{"IDUser", 4}, {"Internet", true}, {"NewUser", false}, {"PrevModule", "Garden"}}});
        // The middle row differs in case only and the last one repeats the first name. A lookup of
        // FtpSite therefore has to compare case exactly and take the last of its two matches,
        // "later".
        Insert("T_Ressources", {{{"Name", "FtpSite"}, {"String", "first"}},
                                {{"Name", "ftpsite"}, {"String", "other case"}},
                                {{"Name", "FtpSite"}, {"String", "later"}}});
        // User 5 is stored ahead of user 4, so a list in table order can be told from one sorted
        // by number.
        Insert("T_Users", {{{"IDUser", 5}, {"IDPrincess", 0}, {"IDOutfit", 3}, {"Face", "9"}},
                           {{"IDUser", 4}, {"IDPrincess", 1}, {"IDOutfit", 2}, {"RefImage", "4P"}, {"SnowGlobe", "SIGN_SNOWGLOBE07"},
                            {"Body", "B1"}, {"BodyColor", "C1"}, {"Hair", "H2"}, {"HairColor", "C2"}, {"Eyes", "E3"},
                            {"EyesColor", "C3"}, {"Face", "17"}, {"Generated", true}}});
        Insert("T_Princess", {{{"IDPrincess", 0}, {"Name", "Nerys"}, {"Prefix", "NY"}},
                              {{"IDPrincess", 1}, {"Name", "Virra"}, {"Prefix", "VR"}},
                              {{"IDPrincess", 2}, {"Name", "Kessaly"}, {"Prefix", "KS"}}});
        Insert("T_Outfits", {{{"IDOutfit", 1}, {"IDUser", 4}, {"RefThumb", "4OF1"}, {"Top", "T1"}, {"TopColor", "c"},
                              {"TopTexture", "t"}, {"Dresse", "D1"}, {"DresseFrameCount", "6"}},
                             {{"IDOutfit", 2}, {"IDUser", 4}, {"RefThumb", "4OF2"}, {"Skirt", "S2"}, {"WigColor", "w"}},
                             {{"IDOutfit", 3}, {"IDUser", 5}, {"RefThumb", "5OF3"}}});
        Insert("T_Portraits", {{{"IDPortrait", 1}, {"IDUser", 4}, {"RefImage", "4P1"}},
                               {{"IDPortrait", 2}, {"IDUser", 5}, {"RefImage", "5P2"}}});
        // An item links a princess to a number in IDDolRef. Items 10 to 12 point at dress
        // references 100 to 102, while item 13 points at 200, which is a row of T_DolTexture.
        Insert("T_Items", {{{"IDItem", 10}, {"IDPrincess", 1}, {"IDDolRef", 100}, {"RefItem", "it10"}, {"Special", 7}},
                           {{"IDItem", 11}, {"IDPrincess", 2}, {"IDDolRef", 101}},
                           {{"IDItem", 12}, {"IDPrincess", 1}, {"IDDolRef", 102}},
                           {{"IDItem", 13}, {"IDPrincess", 0}, {"IDDolRef", 200}}});
        // For user 4, item 10 is collected with a warning, 11 is collected but still in the pouch,
        // and 13 is collected with a warning. Item 12 belongs to user 5 alone and must count as
        // not collected.
        Insert("T_Collections", {{{"IDUser", 4}, {"IDItem", 10}, {"InPouch", false}, {"WarnSTCollect", true}},
                                 {{"IDUser", 4}, {"IDItem", 11}, {"InPouch", true}},
                                 {{"IDUser", 5}, {"IDItem", 12}},
                                 {{"IDUser", 4}, {"IDItem", 13}, {"WarnSTCollect", true}}});
        auto ref = [](int32_t id, int32_t layer, int32_t param, const char* r, const char* tex, bool def) {
            return Row{{"IDDolRef", id}, {"IDDolLayer", layer}, {"IDDolParam", param}, {"Ref", r}, {"Texture", tex}, {"Default", def}};
        };
        // In layer 4 with param 0, reference 100 is collected, 101 is in the pouch, 102 is
        // collected by the other user, and 103 is a default without any item. 104 differs in layer
        // and 105 in param, so both stay out of that query although they are defaults.
        Insert("T_DolRef", {ref(100, 4, 0, "R100", "", false), ref(101, 4, 0, "R101", "", false),
                            ref(102, 4, 0, "R102", "", false), ref(103, 4, 0, "R103", "T9", true),
                            ref(104, 5, 0, "R104", "", true), ref(105, 4, 1, "R105", "", true)});
        // Texture 200 is reached through collected item 13 and 201 is a default. 202 is coloriable
        // but neither default nor collected, so neither texture list may show it.
        Insert("T_DolTexture", {{{"IDDolTexture", 200}, {"Ref", "X200"}, {"Coloriable", true}},
                                {{"IDDolTexture", 201}, {"Ref", "X201"}, {"Coloriable", false}, {"Default", true}},
                                {{"IDDolTexture", 202}, {"Ref", "X202"}, {"Coloriable", true}}});
        Insert("T_DolColor", {{{"IDDolColor", 1}, {"Ref", "red"}, {"R", 255}, {"Default", true}},
                              {{"IDDolColor", 2}, {"Ref", "grey"}, {"R", 9}},
                              {{"IDDolColor", 3}, {"Ref", "blue"}, {"B", 200}, {"Default", true}}});
        // Stored in reverse, so the expected "10 20 " can only come from ordering by IDStarColor.
        Insert("T_StarColor", {{{"IDStarColor", 2}, {"R", 20}}, {{"IDStarColor", 1}, {"R", 10}}});
        // A shared sticker, marked by princess 3, is stored ahead of princess 1's own, so a result
        // with the own sticker first cannot be plain table order.
        Insert("T_StarSticker", {{{"IDStarTypeSticker", 1}, {"IDPrincess", 3}, {"szStickerName", "shared1"}},
                                 {{"IDStarTypeSticker", 1}, {"IDPrincess", 1}, {"szStickerName", "own1"}},
                                 {{"IDStarTypeSticker", 2}, {"IDPrincess", 3}, {"szStickerName", "shared2"}},
                                 {{"IDStarTypeSticker", 1}, {"IDPrincess", 2}, {"szStickerName", "otherPrincess"}}});
        Insert("T_StarCollages", {{{"IDCollage", 1}, {"IDUser", 4}, {"SprName", "a"}, {"PosX", -5}, {"ulColorAfter", -1}},
                                  {{"IDCollage", 2}, {"IDUser", 5}, {"SprName", "b"}}});
        // The layer mask is made of the flag columns that hold a text, joined in order: layer 0
        // gives "1", "0", "1" and so "101", while layer 4 has Top alone and gives "1".
        Insert("T_DolLayer", {{{"IDDolLayer", 0}, {"Name", "body"}, {"Type", 1}, {"DefaultRef", "a,b"}, {"ZFront", 1},
                               {"ZRight", 4}, {"Body", "1"}, {"Head", "0"}, {"Undefined", "1"}},
                              {{"IDDolLayer", 4}, {"Name", "top"}, {"Type", 2}, {"Top", "1"}}});
        Insert("T_Downloads", {{{"PreviewFile", "p1"}, {"Body3", "b3"}, {"Downloaded", true}}});
        // Faces are kept in a database of their own, kFaces. Their Indexed values 5, 9 and 7 make
        // the descending order 2, 3, 1, which is neither table order nor order by number.
        Insert(kFaces, "T_Faces", {{{"IDFace", 1}, {"Indexed", 5}, {"Export9Left", "f1"}},
                                   {{"IDFace", 2}, {"Indexed", 9}, {"Export9Left", "f2"}, {"Imported", true}},
                                   {{"IDFace", 3}, {"Indexed", 7}, {"ExportThumbail", "t3"}}});
    }
};

TEST_F(GameDbQueries, ObjectReadsSessionUserAndPrincessWhenBuilt)
{
    // Building the object with both names already reads the session, its user and that user's
    // princess; no getter has to be called first.
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    EXPECT_EQ(db.Session().IDUser, 4);
    EXPECT_TRUE(db.Session().Internet);
    EXPECT_EQ(db.Session().PrevModule, "Garden");
    const UserRecord& u = db.CurrentUser();
    EXPECT_EQ(u.IDUser, 4);
    EXPECT_EQ(u.RefImage, "4P");
    EXPECT_EQ(u.SnowGlobe, "SIGN_SNOWGLOBE07");
    // Joining reference and colour of body, hair and eyes checks six fields at once, and a swapped
    // pair would show in the text.
    EXPECT_EQ(u.Look[kLookBody].Ref + u.Look[kLookBody].Colour + u.Look[kLookHair].Ref + u.Look[kLookHair].Colour +
                  u.Look[kLookEyes].Ref + u.Look[kLookEyes].Colour,
              "B1C1H2C2E3C3");
    EXPECT_EQ(u.Look[kLookFace].Ref, "17");
    // The stored row holds no colour for the face, so this "x" is supplied by the reading code.
    EXPECT_EQ(u.Look[kLookFace].Colour, "x");
    EXPECT_EQ(u.WornOutfit.IDOutfit, 2);
    EXPECT_TRUE(u.WornOutfit.Skirt.Ref.empty());  // only the outfit's number is read with the user
    EXPECT_TRUE(u.Generated);
    EXPECT_EQ(db.CurrentPrincess().Prefix, "VR");
}

// Each query summarised as text, with what it returns.
TEST_F(GameDbQueries, QueriesFillRecords)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    // The query's own return value leaves through the bool reference, while the string returned by
    // run sums up the records it filled. Both are compared, since a getter can return true and
    // still leave the caller's value alone.
    struct Case {
        const char* name;
        std::function<std::string(bool&)> run;
        bool result;
        const char* summary;
    };
    // All cases share one db object and run in the order listed, none of them writing to the
    // database, so the fixture rows hold for the whole table.
    const Case cases[] = {
        {"ressource, last row of the exact name wins", [&](bool& r) { std::string v = "keep"; r = db.GetRessource("FtpSite", v); return v; }, true, "later"},
        {"ressource missing leaves the value", [&](bool& r) { std::string v = "keep"; r = db.GetRessource("None", v); return v; }, true, "keep"},
        {"items of every princess", [&](bool& r) {
             // Princess -1 lifts the filter. Marks follow each number: c for collected, p for in
             // the pouch, w for the warning. Item 12 has none, because its only collection row
             // belongs to user 5.
             std::vector<ItemRecord> v; r = db.GetItems(v, -1); std::string s;
             for (auto& i : v) s += std::to_string(i.IDItem) + (i.Collected ? "c" : "") + (i.InPouch ? "p" : "") + (i.WarnSTCollect ? "w" : "") + " ";
             return s; }, true, "10cw 11cp 12 13cw "},
        {"items of one princess", [&](bool& r) {
             std::vector<ItemRecord> v; r = db.GetItems(v, 1); std::string s;
             for (auto& i : v) s += std::to_string(i.IDItem) + ":" + i.RefItem + ":" + std::to_string(i.Special) + " ";
             return s; }, true, "10:it10:7 12::0 "},
        {"outfits of the user, without the worn one", [&](bool& r) {
             // User 4 owns outfits 1 and 2 and wears 2, so one is left. Its text is 1, 4OF1, T1,
             // c, t, D1 and 6 run together.
             std::vector<OutfitRecord> v; r = db.GetUserOutfits(v); std::string s;
             for (auto& o : v) s += std::to_string(o.IDOutfit) + o.RefThumb + o.Top.Ref + o.Top.Colour + o.Top.Texture + o.Dresse.Ref + o.Dresse.FrameCount + " ";
             return s; }, true, "14OF1T1ctD16 "},
        {"current outfit", [&](bool& r) { OutfitRecord o; r = db.GetCurrentOutfit(o); return std::to_string(o.IDOutfit) + o.Skirt.Ref + o.Wig.Colour; }, true, "2S2w"},
        {"portraits of the session user", [&](bool& r) {
             std::vector<PortraitRecord> v; r = db.GetUserPortraits(v); std::string s;
             for (auto& p : v) s += p.RefImage + " ";
             return s; }, true, "4P1 "},
        {"users in table order", [&](bool& r) {
             std::vector<UserRecord> v; r = db.GetUsers(v); std::string s;
             for (auto& u : v) s += std::to_string(u.IDUser) + u.Look[kLookFace].Ref + u.Look[kLookFace].Colour + " ";
             return s; }, true, "59x 417x "},
        {"dress references the user may use", [&](bool& r) {
             // Reference 100 takes its princess 1 and its warning from item 10. Default 103 has no
             // item and reports princess 3, the number that also marks shared stickers. Its
             // texture is joined to the reference with a comma, giving "R103,T9".
             std::vector<DolRefRecord> v; r = db.GetDolRefs(v, 4, 0); std::string s;
             for (auto& d : v) s += std::to_string(d.IDDolRef) + ":" + d.Ref + ":" + std::to_string(d.IDPrincess) + (d.WarnSTCollect ? "w" : "") + (d.Default ? "d" : "") + " ";
             return s; }, true, "100:R100:1w 103:R103,T9:3d "},
        {"dress references of an empty layer", [&](bool& r) { std::vector<DolRefRecord> v; r = db.GetDolRefs(v, 9, 0); return std::to_string(v.size()); }, true, "0"},
        {"coloriable textures", [&](bool& r) {
             // The warning on 200 comes from the collection row of item 13, so textures are
             // matched to items by the same IDDolRef column as dress references.
             std::vector<DolTextureRecord> v; r = db.GetDolTextures(v, true); std::string s;
             for (auto& t : v) s += t.Ref + (t.WarnSTCollect ? "w" : "") + " ";
             return s; }, true, "X200w "},
        {"plain textures", [&](bool& r) {
             std::vector<DolTextureRecord> v; r = db.GetDolTextures(v, false); std::string s;
             for (auto& t : v) s += t.Ref + (t.WarnSTCollect ? "w" : "") + " ";
             return s; }, true, "X201 "},
        {"default colours", [&](bool& r) {
             std::vector<DolColorRecord> v; r = db.GetDefaultDolColors(v); std::string s;
             for (auto& c : v) s += c.Ref + std::to_string(c.R + c.B) + " ";
             return s; }, true, "red255 blue200 "},
        {"sticker-book colours in their order", [&](bool& r) {
             std::vector<StarColorRecord> v; r = db.GetStarColors(v); std::string s;
             for (auto& c : v) s += std::to_string(c.R) + " ";
             return s; }, true, "10 20 "},
        {"stickers: the princess's, then the shared ones", [&](bool& r) {
             // The second argument picks IDStarTypeSticker. The princess is the current one, 1, so
             // the type 1 row of princess 2 is left out.
             std::vector<std::string> v; r = db.GetStarStickers(v, 1); std::string s;
             for (auto& n : v) s += n + " ";
             return s; }, true, "own1 shared1 "},
        {"stickers: only shared ones", [&](bool& r) { std::vector<std::string> v; r = db.GetStarStickers(v, 2); return v.empty() ? "" : v[0]; }, true, "shared2"},
        {"stickers: none", [&](bool& r) { std::vector<std::string> v; r = db.GetStarStickers(v, 5); return std::to_string(v.size()); }, false, "0"},
        {"sticker-book objects of the session user", [&](bool& r) {
             std::vector<StarCollageRecord> v; r = db.GetStarCollages(v); std::string s;
             for (auto& c : v) s += std::to_string(c.IDCollage) + c.SprName + std::to_string(c.PosX) + std::to_string(c.ulColorAfter) + " ";
             return s; }, true, "1a-5-1 "},
        {"layer masks", [&](bool& r) { std::vector<std::string> v; r = db.GetDolLayerMasks(v); return v.size() == 2 ? v[0] + "/" + v[1] : ""; }, true, "101/1"},
        {"layers", [&](bool& r) {
             // Layer 0 reads as 0, body, 1, "a,b", 1, 4. Layer 4 has no DefaultRef, ZFront or
             // ZRight, so its name and type 2 are followed by two zeros.
             std::vector<DolLayerValue> v; r = db.GetDolLayers(v); std::string s;
             for (auto& l : v) s += std::to_string(l.layer) + l.Name + std::to_string(l.Type) + l.DefaultRef + std::to_string(l.ZFront) + std::to_string(l.ZRight) + " ";
             return s; }, true, "0body1a,b14 4top200 "},
        {"princesses", [&](bool& r) {
             std::vector<PrincessRecord> v; r = db.GetPrincesses(v); std::string s;
             for (auto& p : v) s += p.Prefix;
             return s; }, true, "NYVRKS"},
        {"downloads", [&](bool& r) {
             std::vector<DownloadRecord> v; r = db.GetDownloads(v);
             return v.size() == 1 ? v[0].PreviewFile + v[0].Body3 + (v[0].Downloaded ? "d" : "") + (v[0].Imported ? "i" : "") : ""; }, true, "p1b3d"},
        {"faces, highest Indexed first", [&](bool& r) {
             // Sorted by Indexed 9, 7, 5, which are faces 2, 3 and 1; the i marks face 2 as
             // imported.
             std::vector<FaceRecord> v; r = db.GetFaces(v); std::string s;
             for (auto& f : v) s += std::to_string(f.IDFace) + (f.Imported ? "i" : "") + " ";
             return s; }, true, "2i 3 1 "},
        {"one face", [&](bool& r) { FaceRecord f; f.IDFace = 3; r = db.GetFace(f); return std::to_string(f.Indexed) + f.ExportThumbail; }, true, "7t3"},
        {"a face without a row", [&](bool& r) { FaceRecord f; f.IDFace = 8; f.Export9Left = "keep"; r = db.GetFace(f); return f.Export9Left; }, false, "keep"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a case that forgets to store the query's
        // return value fails instead of passing by luck.
        bool result = !c.result;
        EXPECT_EQ(c.run(result), c.summary) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(GameDbQueries, EmptyTablesAndMissingRowsReportFalse)
{
    // The object is built before the rows are deleted through a second connection. That works
    // because neither table has been read through db yet; a cursor already kept for them could
    // still show the old rows.
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    { VdbDatabase raw; raw.Open(kGame); raw.Execute("DELETE FROM T_Downloads"); raw.Execute("DELETE FROM T_Ressources"); }
    std::vector<DownloadRecord> downloads;
    EXPECT_FALSE(db.GetDownloads(downloads));
    std::string value = "keep";
    // False here means that the table has no rows at all. In a filled table, a name that no row
    // has still returns true, so callers cannot use the result to learn whether the name was
    // found.
    EXPECT_FALSE(db.GetRessource("FtpSite", value));
    EXPECT_EQ(value, "keep");

    // A user who wears nothing: no current outfit, and the caller's record is left alone.
    UserRecord bare = db.CurrentUser();
    bare.WornOutfit.IDOutfit = 0;
    // The reload matters: GetCurrentOutfit goes by the user held in db, so without it the lookup
    // would still be made for outfit 2.
    db.UpdateUserAndReload(bare);
    OutfitRecord outfit;
    outfit.RefThumb = "keep";
    EXPECT_FALSE(db.GetCurrentOutfit(outfit));
    EXPECT_EQ(outfit.RefThumb, "keep");
    // The princess of a user without one is not found; the record is left alone too.
    bare.IDPrincess = 9;
    // The fixture has princesses 0 to 2, so 9 matches no row.
    db.UpdateUserAndReload(bare);
    PrincessRecord princess;
    princess.Name = "keep";
    EXPECT_FALSE(db.GetCurrentPrincess(princess));
    EXPECT_EQ(princess.Name, "keep");
}

TEST_F(GameDbQueries, CachedCursorSeesOwnWritesOnly)
{
    // Two objects on the same files, each with its own cursors. Both read the outfits once before
    // the write, so that there is an earlier result for each to hold on to.
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    CTrn2VdkDbase other(kGameName, kLxSearchPath);
    std::vector<OutfitRecord> before, own, seen;
    db.GetUserOutfits(before);
    other.GetUserOutfits(seen);
    OutfitRecord fresh;
    // A record with number 0 is stored as a new outfit, which adds one row for user 4. The write
    // also makes db read the table anew, while the other object is told nothing.
    db.UpdateOutfit(fresh);
    db.GetUserOutfits(own);
    EXPECT_EQ(own.size(), before.size() + 1);
    // Emptied before the next read so that its size counts the rows of that read alone.
    seen.clear();
    other.GetUserOutfits(seen);
    EXPECT_EQ(seen.size(), before.size());
    // Dropping the kept cursor is what makes a foreign write visible. Code that changes a table
    // through another object has to do this before it reads again.
    other.DropTableCursor("T_Outfits");
    seen.clear();
    other.GetUserOutfits(seen);
    EXPECT_EQ(seen.size(), before.size() + 1);
}

// Records what a rule object is told, as "layer.kind=value" texts in call order.
struct RecordingRules {
    std::vector<std::string> calls;
    // LoadLookIntoRules is handed this plain struct, which has no base class, so the name and
    // parameters here have to fit the call it makes.
    void SetValue(int32_t layer, int32_t kind, const std::string& value)
    {
        calls.push_back(std::to_string(layer) + "." + std::to_string(kind) + "=" + value);
    }
    // A space follows every call, the last one too, so the expected parts in the test below can be
    // joined without separators.
    std::string Joined() const
    {
        std::string s;
        for (const std::string& c : calls)
            s += c + " ";
        return s;
    }
};

TEST_F(GameDbQueries, LookAndOutfitGoIntoTheRules)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    // The look is four layers in a fixed order, 0, 14, 1 and 16, for body, hair, eyes and face.
    // Kind 0 carries the reference and kind 1 the colour.
    const std::string look = "0.0=B1 0.1=C1 14.0=H2 14.1=C2 1.0=E3 1.1=C3 16.0=17 16.1=x ";
    const std::string noLook = "0.0= 0.1= 14.0= 14.1= 1.0= 1.1= 16.0= 16.1= ";
    // Thirteen layers with kinds 0 to 2 make 39 calls. Outfit 2 fills two of them, the skirt at
    // 5.0 and the wig colour at 13.1; the others are still sent, with empty text.
    const std::string outfit = "4.0= 4.1= 4.2= 5.0=S2 5.1= 5.2= 6.0= 6.1= 6.2= 9.0= 9.1= 9.2= 2.0= 2.1= 2.2= 3.0= 3.1= 3.2= "
                               "7.0= 7.1= 7.2= 8.0= 8.1= 8.2= 10.0= 10.1= 10.2= 11.0= 11.1= 11.2= 12.0= 12.1= 12.2= "
                               "13.0= 13.1=w 13.2= 15.0= 15.1= 15.2= ";
    const std::string noOutfit = "4.0= 4.1= 4.2= 5.0= 5.1= 5.2= 6.0= 6.1= 6.2= 9.0= 9.1= 9.2= 2.0= 2.1= 2.2= 3.0= 3.1= 3.2= "
                                 "7.0= 7.1= 7.2= 8.0= 8.1= 8.2= 10.0= 10.1= 10.2= 11.0= 11.1= 11.2= 12.0= 12.1= 12.2= "
                                 "13.0= 13.1= 13.2= 15.0= 15.1= 15.2= ";
    const std::string globals = "17.3=1 17.4=1 17.6=D ";
    struct Case { bool withLook, withOutfit; std::string expected; };
    // A false flag does not skip its part: the same calls are made with empty values, and the
    // layer 17 calls follow in all three cases.
    const Case cases[] = {{true, true, look + outfit + globals},
                          {false, true, noLook + outfit + globals},
                          {true, false, look + noOutfit + globals}};
    for (const Case& c : cases) {
        RecordingRules rules;
        db.LoadLookIntoRules(rules, c.withLook, c.withOutfit);
        EXPECT_EQ(rules.Joined(), c.expected) << c.withLook << c.withOutfit;
    }
    // Without a stored worn outfit only the look is pushed.
    UserRecord bare = db.CurrentUser();
    // No outfit has the number 77. The look is sent before the outfit is looked up, and when that
    // lookup fails neither the outfit calls nor the layer 17 calls follow, unlike with withOutfit
    // set to false, where blanks are sent.
    bare.WornOutfit.IDOutfit = 77;
    db.UpdateUserAndReload(bare);
    RecordingRules rules;
    db.LoadLookIntoRules(rules, true, true);
    EXPECT_EQ(rules.Joined(), look);
}

TEST_F(GameDbQueries, MissingColumnIsAToolkitError)
{
    { VdbDatabase raw; raw.Open(kGame); raw.Execute("ALTER TABLE T_Princess DROP COLUMN Prefix"); }
    // Opened in a separate step because the constructor that takes the names also reads the
    // current princess and her Prefix, the column just dropped. The error wanted here is the one
    // from GetPrincesses.
    CTrn2VdkDbase db;
    db.Open(kGameName, kLxSearchPath);
    std::vector<PrincessRecord> v;
    EXPECT_THROW(db.GetPrincesses(v), PexaError);
}

}  // namespace
