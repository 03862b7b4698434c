// Writers that must not touch another row, and must keep every row when a write fails part-way.
#include "GameDbFixture.h"

#include "engine/Core/PexaError.h"
#include "game/database/CTrn2Database.h"

#include <functional>

namespace {

class GameDbSafeWrites : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        Insert("T_Sessions", {{{"IDUser", 4}, {"PrevModule", "SignIn"}}});
        Insert("T_Princess", {{{"IDPrincess", 0}, {"Prefix", "NY"}}});
        Insert("T_Users", {{{"IDUser", 4}, {"RefImage", "4P"}}, {{"IDUser", 5}, {"RefImage", "5P"}}});
        // Outfit 1 of user 5 lives at record 1, outfit 1 of user 4 at record 3.
        Insert("T_Outfits", {{{"IDOutfit", 1}, {"IDUser", 5}, {"RefThumb", "5OF1"}, {"Top", "five"}},
                             {{"IDOutfit", 2}, {"IDUser", 4}, {"RefThumb", "4OF2"}},
                             {{"IDOutfit", 1}, {"IDUser", 4}, {"RefThumb", "4OF1"}, {"Top", "four"}}});
        Insert("T_Portraits", {{{"IDPortrait", 1}, {"IDUser", 5}}, {{"IDPortrait", 1}, {"IDUser", 4}}});
        Insert("T_Collections", {{{"IDUser", 4}, {"IDItem", 10}, {"InPouch", true}}});
        Insert("T_StarCollages", {{{"IDCollage", 1}, {"IDUser", 4}, {"SprName", "a"}},
                                  {{"IDCollage", 2}, {"IDUser", 4}, {"SprName", "b"}}});
        Insert("T_Downloads", {{{"PreviewFile", "dress"}, {"Body1", "d1"}}});
    }

    // Runs SQL of the test's own on the game database file (triggers, rows at chosen ids).
    static void Sql(const std::string& sql, const VdbParams& params = {})
    {
        VdbDatabase db;
        db.Open(kGame);
        db.Execute(sql, params);
    }

    // Every row of every table, record ids included.
    static std::vector<std::string> Everything()
    {
        std::vector<std::string> out;
        for (const auto& [table, fields] : GameSchema()) {
            std::vector<std::string> names = {"RecID"};
            for (const VdbFieldDef& f : fields)
                names.push_back(f.name);
            VdbDatabase db;
            db.Open(kGame);
            VdbCursor c(db, "SELECT RecID,* FROM " + table + " ORDER BY RecID", 1);
            for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
                c.GoTo(i);
                std::string line = table;
                for (const std::string& n : names) {
                    line += '|';
                    line += c.FieldByName(n)->GetString();
                }
                out.push_back(line);
            }
        }
        return out;
    }
};

TEST_F(GameDbSafeWrites, OutfitsAndPortraitsAreFoundByTheirOwnersKey)
{
    CTrn2Database db(kGameName, kLxSearchPath);
    OutfitRecord mine;
    mine.IDOutfit = 1;
    mine.RefThumb = "4OF1";
    mine.Top.Ref = "new";
    db.UpdateOutfit(mine);
    EXPECT_EQ(Dump("SELECT RecID,* FROM T_Outfits ORDER BY RecID", {"RecID", "IDOutfit", "IDUser", "RefThumb", "Top"}),
              (std::vector<std::string>{"1|1|5|5OF1|five", "2|2|4|4OF2|", "3|1|4|4OF1|new"}));

    // Deleting the user's outfit 1 and portrait 1 leaves those of user 5.
    db.DeleteOutfitRow(mine);
    PortraitRecord portrait;
    portrait.IDPortrait = 1;
    db.DeletePortraitRow(portrait);
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits ORDER BY RecID", {"IDOutfit", "IDUser"}), (std::vector<std::string>{"1|5", "2|4"}));
    EXPECT_EQ(Dump("SELECT * FROM T_Portraits", {"IDPortrait", "IDUser"}), std::vector<std::string>{"1|5"});
}

TEST_F(GameDbSafeWrites, RecordIdsKeepTheirSixtyFourBits)
{
    const int64_t high = (int64_t(1) << 32) + 1;  // read in 32 bits it would be record 1, user 4's
    Sql("INSERT INTO T_Users (RecID, IDUser, RefImage) VALUES (?, 6, '6P')", {VdbValue(high)});
    CTrn2Database db(kGameName, kLxSearchPath);
    UserRecord six;
    six.IDUser = 6;
    six.RefImage = "six";
    db.UpdateUser(six);
    EXPECT_EQ(Dump("SELECT RecID,* FROM T_Users ORDER BY RecID", {"RecID", "IDUser", "RefImage"}),
              (std::vector<std::string>{"1|4|4P", "2|5|5P", std::to_string(high) + "|6|six"}));

    // A reader of 32 bits refuses the id instead of cutting it.
    LxDBCursor c(&db, "SELECT RecID FROM T_Users WHERE IDUser = 6", 1);
    uint32_t cut = 0;
    EXPECT_THROW(c.GetULong(&cut, "RecID"), PexaError);

    // A new outfit or portrait whose record id cannot be its 32-bit key is refused, and leaves no row.
    Sql("INSERT INTO T_Outfits (RecID, IDOutfit, IDUser) VALUES (2147483647, 7, 4)");
    Sql("INSERT INTO T_Portraits (RecID, IDPortrait, IDUser) VALUES (2147483647, 7, 4)");
    const auto before = Everything();
    OutfitRecord outfit;
    EXPECT_THROW(db.UpdateOutfit(outfit), PexaError);
    EXPECT_EQ(outfit.IDOutfit, 0);
    PortraitRecord portrait;
    EXPECT_THROW(db.UpdatePortrait(portrait), PexaError);
    EXPECT_EQ(portrait.IDPortrait, 0);
    EXPECT_EQ(Everything(), before);
}

// Each writer meets a failure part-way (a refused write, a full disk): it reports PexaError and
// every row is as it was.
TEST_F(GameDbSafeWrites, AFailedWriteChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(CTrn2Database&)> prepare;
        std::function<void(CTrn2Database&)> write;
    };
    auto refuse = [](const std::string& when) {
        return [when](CTrn2Database&) { Sql("CREATE TRIGGER refuse " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END"); };
    };
    const Case cases[] = {
        {"session", refuse("BEFORE INSERT ON T_Sessions"),
         [](CTrn2Database& db) {
             SessionRecord s;
             s.IDUser = 5;
             db.SaveSession(s);
         }},
        {"sticker book", refuse("BEFORE INSERT ON T_StarCollages WHEN NEW.SprName = 'refused'"),
         [](CTrn2Database& db) {
             std::vector<StarCollageRecord> two(2);
             two[0].SprName = "first";
             two[1].SprName = "refused";
             db.SaveStarCollages(two);
         }},
        {"sticker book on a full disk",
         [](CTrn2Database& db) { db.Execute("PRAGMA max_page_count = 1"); },  // no page more than it has
         [](CTrn2Database& db) {
             std::vector<StarCollageRecord> big(4);
             for (StarCollageRecord& r : big)
                 r.SprName = std::string(200000, 'x');
             db.SaveStarCollages(big);
         }},
        {"download", refuse("BEFORE INSERT ON T_Downloads"),
         [](CTrn2Database& db) {
             DownloadRecord d;
             d.PreviewFile = "dress";
             db.SaveDownload(d);
         }},
        {"user delete", refuse("BEFORE DELETE ON T_StarCollages"),
         [](CTrn2Database& db) {
             UserRecord u = db.CurrentUser();
             db.DeleteUserData(u);
         }},
        {"collections", refuse("BEFORE INSERT ON T_Collections"),
         [](CTrn2Database& db) {
             std::vector<ItemRecord> items(2);
             items[0].IDItem = 10, items[0].Collected = true;  // an update, then a refused insert
             items[1].IDItem = 12, items[1].Collected = true;
             db.SaveCollections(items);
         }},
        {"new outfit", refuse("BEFORE UPDATE ON T_Outfits"),
         [](CTrn2Database& db) {
             OutfitRecord o;
             db.UpdateOutfit(o);
         }},
    };
    // After the failed write the same database object takes a good write, and only that one
    // is stored: the failed one was rolled back at once, not when the object closed.
    auto good = [](CTrn2Database& db) {
        UserRecord five;
        five.IDUser = 5;
        five.RefImage = "5Q";
        db.UpdateUser(five);
    };
    const auto onlyTheGoodWrite = [&] {
        {
            CTrn2Database db(kGameName, kLxSearchPath);
            good(db);
        }
        EXPECT_EQ(Dump("SELECT RecID,* FROM T_Users ORDER BY RecID", {"RecID", "IDUser", "RefImage"}),
                  (std::vector<std::string>{"1|4|4P", "2|5|5Q"}));
        return Everything();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        {
            CTrn2Database db(kGameName, kLxSearchPath);
            c.prepare(db);
            EXPECT_THROW(c.write(db), PexaError);
            EXPECT_EQ(db.Session().IDUser, 4);
            EXPECT_NO_THROW(good(db));
        }
        EXPECT_EQ(Everything(), onlyTheGoodWrite);
    }
}

}  // namespace
