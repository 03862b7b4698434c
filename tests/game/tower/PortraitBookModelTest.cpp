// The portrait book's content over a game database made by the test: which portrait is shown
// after one is deleted, and what the deletion leaves in the database.
#include "tests/game/database/GameDbFixture.h"
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/CTowerModPortraitBk.h"
#include "game/tower/TowerMessage.h"

#include <memory>

namespace {

// Rows are inserted before a database object is opened on the file and read back with Dump
// afterwards, so each test sees both what the book shows and what it stored.
class PortraitBookModel : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        resources.Create("G:\\Data\\General\\LxData.pxt", true);
        // The session makes user 4 the one the book is loaded for.
        Insert("T_Sessions", {{{"IDUser", 4}}});
        Insert("T_Users", {{{"IDUser", 4}, {"IDPrincess", 0}}});
    }
    // The user's portraits 1..count, each with its picture names; another user's portrait too.
    void AddPortraits(int count)
    {
        std::vector<Row> rows;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            rows.push_back({{"IDPortrait", i}, {"IDUser", 4}, {"RefImage", "4P" + n}, {"RefImageSS", "4S" + n},
                            {"RefThumb", "4T" + n}});
        }
        // User 9's row reuses IDPortrait 1, so a deletion matched by portrait number alone would
        // take it too; deleting the first or the only portrait would show that.
        rows.push_back({{"IDPortrait", 1}, {"IDUser", 9}, {"RefImage", "9P1"}});
        Insert("T_Portraits", rows);
    }
    std::unique_ptr<CTrn2Database> Open() { return std::make_unique<CTrn2Database>(kGameName, kLxSearchPath); }

    LxPXTDatabase resources;  // the shared picture file, empty
};

}  // namespace

TEST_F(PortraitBookModel, DeletingShowsTheNextPortraitOrThePreviousAtTheEndOrNone)
{
    struct Case {
        const char* what;
        int count;     // portraits stored
        int shown;     // index shown when deleting
        int after;     // index shown after
        std::vector<std::string> left;  // IDPortrait of the user's rows left
    };
    // The index stays where it was unless that is now past the end: deleting index 2 of three
    // leaves two portraits, so 1 is shown; deleting the only one gives -1.
    const Case cases[] = {
        {"the last of three", 3, 2, 1, {"1", "2"}},
        {"the middle one", 3, 1, 1, {"1", "3"}},
        {"the first one", 3, 0, 0, {"2", "3"}},
        {"the only one", 1, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp once and will run TearDown at the end, so each
        // case tears down first to get a fresh database and keep the calls paired.
        TearDown();
        SetUp();
        AddPortraits(c.count);
        auto db = Open();
        CTowerModPortraitBk book(*db, resources);
        LxMessageLog log;
        book.AddListener(&log);
        book.Load();
        for (int i = 0; i < c.shown; ++i)
            book.Next();
        ASSERT_EQ(book.GetCurrentIndex(), c.shown);
        // Copied by value, because the deletion takes the record out of the book.
        const PortraitRecord deleted = *book.GetCurrent();
        // Loading and paging send messages of their own; only those of the deletion are to be
        // compared.
        log.entries.clear();
        book.DeleteCurrent();
        EXPECT_EQ(book.Count(), c.count - 1);
        EXPECT_EQ(book.GetCurrentIndex(), c.after);
        if (c.after < 0) {
            EXPECT_EQ(book.GetCurrent(), nullptr);
        } else {
            ASSERT_NE(book.GetCurrent(), nullptr);
            EXPECT_NE(book.GetCurrent()->IDPortrait, deleted.IDPortrait);
        }
        EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{TowerMessage::kPortraitChanged, TowerMessage::kPortraitDeleted}));
        // The database is closed first, so that Dump sees what was left in the file.
        db.reset();
        EXPECT_EQ(Dump("SELECT * FROM T_Portraits WHERE IDUser = 4 ORDER BY IDPortrait", {"IDPortrait"}), c.left);
        EXPECT_EQ(Dump("SELECT * FROM T_Portraits WHERE IDUser = 9", {"IDPortrait"}), std::vector<std::string>{"1"})
            << "another user's portrait of the same number stays";
    }
    // An empty book deletes nothing.
    TearDown();
    // No portraits are added this time, so the book loads with index -1.
    SetUp();
    auto db = Open();
    CTowerModPortraitBk book(*db, resources);
    book.Load();
    LxMessageLog log;
    book.AddListener(&log);
    book.DeleteCurrent();
    EXPECT_EQ(book.GetCurrentIndex(), -1);
    EXPECT_TRUE(log.entries.empty());
}
