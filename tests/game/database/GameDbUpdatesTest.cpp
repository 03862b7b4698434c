/*
 * Checks what the write calls leave in the tables and in the caller's record. Each test starts
 * from rows of session user 4 beside rows of user 5, makes its writes through a database object,
 * then compares a dump of the table, so that a change to a neighbouring row shows as well. Some
 * writes also refresh the user and princess held by the object, and the tests tell these from the
 * ones that store a row and nothing more. In the dumps an unset column and an empty text look
 * alike, while a stored 0 or false shows as 0.
 */
#include "GameDbFixture.h"

#include "game/database/CTrn2Database.h"

namespace {

// Holds a single quote, double quotes, a closing bracket, a semicolon and a comment mark. Stored
// and read back unchanged, it shows that values reach the database as data and not as part of the
// statement.
const char kSqlText[] = "O'Brien \"x\"); DELETE FROM T_Users; --";

class GameDbUpdates : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        Insert("T_Sessions", {{{"IDUser", 4}, {"PrevModule", "SignIn"}}});
        Insert("T_Princess", {{{"IDPrincess", 0}, {"Prefix", "NY"}}, {{"IDPrincess", 1}, {"Prefix", "VR"}}});
        // User 4 has a value in every column that the first test dumps, so a column the rewrite
        // failed to blank would show up.
        Insert("T_Users", {{{"IDUser", 4}, {"IDPrincess", 1}, {"IDOutfit", 2}, {"RefImage", "4P"}, {"SnowGlobe", "SIGN_SNOWGLOBE01"},
                            {"Body", "B"}, {"BodyColor", "BC"}, {"Hair", "H"}, {"HairColor", "HC"}, {"Eyes", "E"},
                            {"EyesColor", "EC"}, {"Face", "3"}, {"Generated", true}},
                           {{"IDUser", 5}, {"IDPrincess", 0}}});
        Insert("T_Outfits", {{{"IDOutfit", 1}, {"IDUser", 5}, {"RefThumb", "5OF1"}},
                             {{"IDOutfit", 2}, {"IDUser", 4}, {"RefThumb", "4OF2"}, {"Top", "T"}, {"TopColor", "TC"},
                              {"TopTexture", "TT"}, {"DresseFrameCount", "4"}}});
        Insert("T_Portraits", {{{"IDPortrait", 1}, {"IDUser", 4}}, {{"IDPortrait", 2}, {"IDUser", 5}}});
        // Both users have item 10, so an update that matched the item without the user would
        // change the row of user 5 too.
        Insert("T_Collections", {{{"IDUser", 4}, {"IDItem", 10}, {"InPouch", true}},
                                 {{"IDUser", 4}, {"IDItem", 11}, {"WarnSTCollect", true}},
                                 {{"IDUser", 5}, {"IDItem", 10}}});
        Insert("T_StarCollages", {{{"IDCollage", 1}, {"IDUser", 4}, {"SprName", "a"}},
                                  {{"IDCollage", 2}, {"IDUser", 4}, {"SprName", "b"}},
                                  {{"IDCollage", 3}, {"IDUser", 5}, {"SprName", "c"}}});
        Insert("T_Items", {{{"IDItem", 10}}});
        // The row to be overwritten. Its support, frame count and two flags are set so that
        // blanking them can be seen.
        Insert("T_DolRef", {{{"IDDolRef", 100}, {"IDDolLayer", 4}, {"Ref", "R'1"}, {"RefThumb", "old"}, {"RefSupport", "sup"},
                             {"FrameCount", "3"}, {"IsNew", true}, {"InPreview", true}}});
        // The highest number in use is 250, and it belongs to a texture. The number given to a new
        // dress reference has to take this table into account.
        Insert("T_DolTexture", {{{"IDDolTexture", 250}}});
        Insert("T_Downloads", {{{"PreviewFile", "other"}, {"Body1", "o1"}}});
        Insert(kFaces, "T_Faces", {{{"IDFace", 3}, {"Indexed", 2}, {"Export9Left", "f9l"}, {"ExportThumbail", "th"}}});
    }
};

TEST_F(GameDbUpdates, UserRowIsBlankedAndRewritten)
{
    const std::initializer_list<const char*> cols = {"IDUser", "IDPrincess", "IDOutfit", "RefImage", "SnowGlobe", "Body",
                                                     "BodyColor", "Hair", "HairColor", "Eyes", "EyesColor", "Face", "Generated"};
    // The object holds user 4 and princess 1 from here on, which is what lets the reload further
    // down be observed.
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    UserRecord u;
    u.IDUser = 4;
    u.IDPrincess = 0;
    u.SnowGlobe = kSqlText;
    u.Look[kLookHair].Ref = "H2";
    u.Look[kLookFace].Ref = "12";
    u.Look[kLookFace].Colour = "x";
    db.UpdateUserAndReload(u);
    // The whole row is rewritten from the record, not merged with it. RefImage, body and eyes were
    // not set in the record and come out empty, outfit 2 becomes 0, and Generated falls back to 0.
    EXPECT_EQ(Dump("SELECT * FROM T_Users WHERE IDUser = 4", cols),
              std::vector<std::string>{std::string("4|0|0||") + kSqlText + "|||H2||||12|0"});
    EXPECT_EQ(db.CurrentUser().SnowGlobe, kSqlText);
    EXPECT_EQ(db.CurrentPrincess().Prefix, "NY");  // the princess changed with the user

    // New users keep the number they are given and wear nothing.
    for (int32_t id : {7, 0}) {
        UserRecord fresh;
        fresh.IDUser = id;
        // An outfit number handed in with a new user is reset to 0 in the caller's record as well
        // as in the row.
        fresh.WornOutfit.IDOutfit = 9;
        db.UpdateUser(fresh);
        EXPECT_EQ(fresh.WornOutfit.IDOutfit, 0);
    }
    // User number 0 does not identify a row for updating. The dump ends with two rows "0|0",
    // whereas user 5, whose outfit was never written, shows an empty column.
    UserRecord zero;
    db.UpdateUser(zero);  // IDUser 0 again: a second row, never an update
    EXPECT_EQ(Dump("SELECT * FROM T_Users ORDER BY RecID", {"IDUser", "IDOutfit"}),
              (std::vector<std::string>{"4|0", "5|", "7|0", "0|0", "0|0"}));
}

TEST_F(GameDbUpdates, DressReferenceWrittenByTheGame)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    // The record carries no number, so the existing row is found by its contents, here layer 4 and
    // the reference "R'1". Its number 100 is then put into the caller's record.
    DolRefRecord again;
    again.IDDolLayer = 4;
    again.Ref = "R'1";
    again.RefThumb = "new";
    again.Default = true;
    db.UpdateDolRef(again);
    EXPECT_EQ(again.IDDolRef, 100);
    std::vector<DolRefRecord> refs;
    // Row 100 has no item, so it is listed here because the update has just made it a default.
    // Both checks stop the test, as refs[0] would not exist without a row.
    ASSERT_TRUE(db.GetDolRefs(refs, 4, 0));
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].IDDolRef, 100);
    EXPECT_EQ(refs[0].RefThumb, "new");
    EXPECT_EQ(refs[0].RefSupport + refs[0].FrameCount, "");  // blanked, not kept
    EXPECT_FALSE(refs[0].IsNew);
    EXPECT_FALSE(refs[0].InPreview);

    // A new reference takes a number no reference or texture has; its text is stored as given.
    DolRefRecord added;
    added.IDDolLayer = 4;
    added.Ref = kSqlText;
    added.Texture = "1000";
    db.UpdateDolRef(added);
    // One above 250, the highest number across references and textures; counting references alone
    // would give 101. The text "1000" in Texture plays no part in this.
    EXPECT_EQ(added.IDDolRef, 251);
    db.UpdateDolRef(added);  // saved again: the same row
    EXPECT_EQ(Dump("SELECT * FROM T_DolRef ORDER BY RecID", {"IDDolRef", "Ref", "Texture", "IsNew"}),
              (std::vector<std::string>{"100|R'1||", std::string("251|") + kSqlText + "|1000|"}));
}

TEST_F(GameDbUpdates, OutfitsAndPortraitsTakeTheNewRecordId)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    // With number 0 the outfit is new. It becomes record 3 after the two fixture rows, takes that
    // as its IDOutfit, and gets the thumbnail name 4OF3 from user 4 and number 3.
    OutfitRecord outfit;
    outfit.Skirt.Ref = "S";
    outfit.Skirt.Texture = kSqlText;
    outfit.Dresse.FrameCount = "8";
    db.UpdateOutfit(outfit);
    EXPECT_EQ(outfit.IDOutfit, 3);
    EXPECT_EQ(outfit.RefThumb, "4OF3");
    // The record now carries number 3, so the second save updates that row and does not add a
    // fourth.
    outfit.Skirt.Colour = "SC";
    db.UpdateOutfit(outfit);
    // Rewriting the worn outfit clears what the record no longer holds.
    OutfitRecord worn;
    worn.IDOutfit = 2;
    worn.RefThumb = "4OF2";
    db.UpdateOutfit(worn);
    // A number other than 0 that no row has stores nothing: the dump below still ends at record 3.
    OutfitRecord gone;
    gone.IDOutfit = 99;
    db.UpdateOutfit(gone);
    EXPECT_EQ(Dump("SELECT RecID,* FROM T_Outfits ORDER BY RecID",
                   {"RecID", "IDOutfit", "IDUser", "RefThumb", "Top", "TopColor", "Skirt", "SkirtColor", "SkirtTexture", "DresseFrameCount"}),
              (std::vector<std::string>{"1|1|5|5OF1||||||", "2|2|4|4OF2||||||",
                                        std::string("3|3|4|4OF3|||S|SC|") + kSqlText + "|8"}));

    // The same rule as for outfits: record 3 gives the number, and the three picture names are
    // built from user 4 and that number.
    PortraitRecord portrait;
    db.UpdatePortrait(portrait);
    EXPECT_EQ(portrait.IDPortrait, 3);
    EXPECT_EQ(portrait.RefImage + " " + portrait.RefImageSS + " " + portrait.RefThumb, "4P3 4S3 4S3T");
    std::vector<PortraitRecord> mine;
    db.GetUserPortraits(mine);
    // Portraits 1 and 3 belong to user 4, so the new one is at index 1; with fewer rows that
    // access would be out of range.
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[1].RefThumb, "4S3T");

    db.DeleteOutfitRow(outfit);
    db.DeletePortraitRow(portrait);
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits", {"IDOutfit"}), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Dump("SELECT * FROM T_Portraits", {"IDPortrait"}), (std::vector<std::string>{"1", "2"}));
}

TEST_F(GameDbUpdates, CollectionsAndStickerBookObjects)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    std::vector<ItemRecord> items(3);
    items[0].IDItem = 10, items[0].Collected = true, items[0].WarnSTCollect = true;  // was in the pouch
    items[1].IDItem = 11;                                                             // not collected: row stays
    items[2].IDItem = 12, items[2].Collected = true, items[2].InPouch = true;
    db.UpdateCollections(items);
    // Item 10 leaves the pouch and gains the warning in its existing row. Item 11 keeps its row
    // and its warning although the record says not collected, so this call does not remove items.
    // Item 12 is added, and the row of user 5 is unchanged.
    EXPECT_EQ(Dump("SELECT * FROM T_Collections ORDER BY RecID", {"IDUser", "IDItem", "InPouch", "WarnSTCollect"}),
              (std::vector<std::string>{"4|10|0|1", "4|11||1", "5|10||", "4|12|1|0"}));

    // An empty list changes nothing, so it cannot be used to clear a user's sticker book.
    std::vector<StarCollageRecord> none;
    db.UpdateStarCollages(none);
    EXPECT_EQ(Dump("SELECT * FROM T_StarCollages", {"SprName"}).size(), 3u);
    // A list with entries replaces everything the user had: objects 1 and 2 go, number 9 is stored
    // as given, and object 3 of user 5 stays. The negative values check that signed numbers
    // survive the trip.
    std::vector<StarCollageRecord> one(1);
    one[0].IDCollage = 9, one[0].SprName = kSqlText, one[0].PosZ = -2, one[0].ulColorToChange = -16777216;
    db.UpdateStarCollages(one);
    EXPECT_EQ(Dump("SELECT * FROM T_StarCollages ORDER BY IDCollage", {"IDCollage", "IDUser", "SprName", "PosZ", "ulColorToChange"}),
              (std::vector<std::string>{"3|5|c||", std::string("9|4|") + kSqlText + "|-2|-16777216"}));
}

TEST_F(GameDbUpdates, DownloadSavedTwiceLeavesOneRow)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    DownloadRecord d;
    d.PreviewFile = kSqlText;
    d.Body1 = "first";
    db.UpdateDownload(d);
    // Emptied on purpose. The second save finds the row by PreviewFile and replaces it whole, so
    // "first" must not live on in Body1.
    d.Body1 = "";
    d.Body6 = "b6";
    d.Imported = true;
    db.UpdateDownload(d);
    EXPECT_EQ(Dump("SELECT * FROM T_Downloads ORDER BY RecID", {"PreviewFile", "Body1", "Body6", "Imported", "Downloaded"}),
              (std::vector<std::string>{"other|o1|||", std::string(kSqlText) + "||b6|1|0"}));
    std::vector<DownloadRecord> read;
    db.GetDownloads(read);
    EXPECT_EQ(read.size(), 2u);  // the cursor was dropped by the write
}

// A dress without a preview (an installed one) is known by its pictures: its record replaces
// only the records of the same pictures (the thumbnail's extension aside), never another
// installed dress's, nor a preview's.
TEST_F(GameDbUpdates, AnInstalledDressesRecordReplacesOnlyTheRecordOfItsPictures)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    // PreviewFile is left empty, which is what makes the record count as an installed dress. The
    // row "other" has a preview and should come through every step untouched.
    auto dress = [](const std::string& ref, const std::string& thumb) {
        DownloadRecord d;
        d.Body1 = ref + "_B1_";
        d.Body6 = ref + "_B6_";
        d.ThumFile = thumb;
        d.Downloaded = true;
        return d;
    };
    const struct {
        DownloadRecord record;
        std::vector<std::string> rows;  // after the write
    } writes[] = {
        {dress("RS01", "RS01_thumb.png"), {"other|o1||", "|RS01_B1_|RS01_thumb.png|0"}},
        {dress("MD02", "MD02_thumb.png"), {"other|o1||", "|RS01_B1_|RS01_thumb.png|0", "|MD02_B1_|MD02_thumb.png|0"}},
        {dress("RS01", "RS01_thumb.PNG"), {"other|o1||", "|MD02_B1_|MD02_thumb.png|0", "|RS01_B1_|RS01_thumb.PNG|0"}},
        // Another thumbnail name: another dress.
        {dress("MD02", "MD02_thumb"), {"other|o1||", "|MD02_B1_|MD02_thumb.png|0", "|RS01_B1_|RS01_thumb.PNG|0",
                                       "|MD02_B1_|MD02_thumb|0"}},
    };
    // The steps build on each other, so their order matters. In the third, RS01 with .PNG replaces
    // the .png row and moves to the end, because the old row is deleted and a new one is added. In
    // the fourth, a thumbnail name without an extension does not match the one with .png.
    for (auto w : writes) {
        db.UpdateDownload(w.record);
        EXPECT_EQ(Dump("SELECT * FROM T_Downloads ORDER BY RecID", {"PreviewFile", "Body1", "ThumFile", "Imported"}), w.rows)
            << w.record.Body1 << " " << w.record.ThumFile;
    }
    // Deleting matches in the same way as saving: asked for with .png, it removes the row stored
    // with .PNG and leaves both MD02 rows.
    db.DeleteDownloadRows(dress("RS01", "RS01_thumb.png"));
    EXPECT_EQ(Dump("SELECT * FROM T_Downloads ORDER BY RecID", {"PreviewFile", "Body1", "ThumFile", "Imported"}),
              (std::vector<std::string>{"other|o1||", "|MD02_B1_|MD02_thumb.png|0", "|MD02_B1_|MD02_thumb|0"}));
}

TEST_F(GameDbUpdates, FaceUpdateWritesOnlyImported)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    FaceRecord face;
    face.IDFace = 3;
    face.Imported = true;  // every other field empty
    // An existing face gets its Imported flag and nothing else, so a record with empty fields
    // cannot wipe the stored ones. For face 4, which has no row, none is created.
    db.UpdateFace(face);
    FaceRecord missing;
    missing.IDFace = 4;
    missing.Imported = true;
    db.UpdateFace(missing);
    EXPECT_EQ(Dump(kFaces, "SELECT * FROM T_Faces", {"IDFace", "Indexed", "Export9Left", "ExportThumbail", "Imported"}),
              std::vector<std::string>{"3|2|f9l|th|1"});
}

TEST_F(GameDbUpdates, DeletingAUserRemovesOnlyItsRows)
{
    CTrn2VdkDbase db(kGameName, kLxSearchPath);
    UserRecord u = db.CurrentUser();
    db.DeleteUserData(u);
    // Each of these tables started with exactly one row of user 5, so a single "5" shows both that
    // user 4 is gone and that the neighbour is kept.
    for (const char* table : {"T_Users", "T_Collections", "T_Portraits", "T_Outfits", "T_StarCollages"})
        EXPECT_EQ(Dump(std::string("SELECT * FROM ") + table, {"IDUser"}), std::vector<std::string>{"5"}) << table;
    // The session row is not part of the user's data and still names user 4 afterwards, so a
    // caller has to save another session itself.
    EXPECT_EQ(Dump("SELECT * FROM T_Sessions", {"IDUser"}), std::vector<std::string>{"4"});
    std::vector<UserRecord> users;
    db.GetUsers(users);
    EXPECT_EQ(users.size(), 1u);
}

TEST_F(GameDbUpdates, SessionIsReplacedAndReadAgain)
{
    Insert("T_Sessions", {{{"IDUser", 9}}});  // a stray second row goes too
    CTrn2Database db(kGameName, kLxSearchPath);
    SessionRecord s;
    s.IDUser = 5;
    s.NewUser = true;
    s.PrevModule = kSqlText;
    db.SaveSession(s);
    EXPECT_EQ(Dump("SELECT * FROM T_Sessions", {"IDUser", "Internet", "NewUser", "PrevModule"}),
              std::vector<std::string>{std::string("5|0|1|") + kSqlText});
    // Saving the session also reads the user and princess again: the object now holds user 5 and,
    // through him, princess 0 with the prefix NY.
    EXPECT_EQ(db.Session().PrevModule, kSqlText);
    EXPECT_EQ(db.CurrentUser().IDUser, 5);
    EXPECT_EQ(db.CurrentPrincess().Prefix, "NY");

    UserRecord u = db.CurrentUser();
    u.IDPrincess = 1;
    // SaveUser reads the user and princess again after writing, which is why the prefix turns to
    // VR at once.
    db.SaveUser(u);
    EXPECT_EQ(db.CurrentPrincess().Prefix, "VR");
    u.RefImage = "5P";
    db.SaveUserRow(u, 0);
    EXPECT_EQ(db.CurrentUser().RefImage, "");  // a row save does not read the user again
    std::vector<UserRecord> users;
    db.GetUsers(users);
    // User 5 is the last row in table order. The new picture name is in the table even though the
    // user held by the object still shows the old one.
    EXPECT_EQ(users.back().RefImage, "5P");
}

}  // namespace
