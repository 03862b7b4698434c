/*
 * Exercises the database layer from file to field: each test gets a fresh file with two tables,
 * made through VdbDatabase, then opens it through LxVDKDatabase and reads it back with LxDBCursor.
 * Writes go through a table's record buffer: Blank, set the fields, then Add for a new record or
 * Update for the current one. Reads name a field and must ask for its own type. Errors from
 * LxVDKDatabase and LxDBCursor are expected as PexaError, while a table's own Update throws
 * VdbError.
 */
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "TempFolder.h"

#include "engine/Core/PexaError.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

class VDKDatabaseTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the kit is already up when SetUp first creates a database.
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void SetUp() override
    {
        // Drive V must point at the scratch folder before Create below, which is given a V: path.
        Kernel32Test::SetDriveRoot('V', folder.Path());
        // Writing a file makes the lower-case folders, so the mixed-case paths used later only
        // work if lookup ignores case.
        folder.Write("data/general/.keep");
        // The game's files spell their folders in any case.
        VdbDatabase maker;
        maker.Create("V:\\DATA\\General\\Test.vdb");
        // T_Users is created first and T_Ressources second; the cursor test relies on this order
        // when it asks for Table(2).
        VdbTable* users = maker.CreateTable("T_Users", {{"IDUser", VdbType::Long},
                                                        {"Name", VdbType::String},
                                                        {"Slot", VdbType::Short},
                                                        {"Generated", VdbType::Boolean}});
        maker.CreateTable("T_Ressources", {{"Name", VdbType::String}, {"String", VdbType::String}});
        // Added in this order, the rows get the record ids 1, 2 and 3, which differ from IDUser in
        // the last row (record 3 holds user 7).
        const struct { int32_t id; const char* name; int16_t slot; bool generated; } rows[] = {
            {1, "Nerys", 3, true}, {2, "Virra", -2, false}, {7, "Kessaly", 12, true}};
        for (const auto& r : rows) {
            users->Blank();
            users->FieldByName("IDUser")->SetValue(r.id);
            users->FieldByName("Name")->SetValue(r.name);
            users->FieldByName("Slot")->SetValue(int32_t(r.slot));
            users->FieldByName("Generated")->SetValue(r.generated);
            users->Add();
        }
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // Folds a PexaError into "code:message" so that one comparison checks both. The osError field
    // is not included, and an exception of another type passes through and fails the test.
    static std::string Message(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const PexaError& e) {
            return std::to_string(e.code) + ":" + e.message;
        }
        return "no error";
    }

    // Built before SetUp and destroyed after TearDown, so the folder outlives the drive mapping
    // that points to it.
    TempFolder folder;
};

TEST_F(VDKDatabaseTest, OpenFailuresNameTheFileAsGiven)
{
    // Long enough to be a database by size, but its content is not one: this gives error 26, where
    // an absent file gives 14.
    folder.Write("data/general/Broken.vdb", std::string(4096, 'z'));
    folder.Write("data/general/Emptied.vdb", "");
    struct Case { const char* name; int32_t error; };
    // A database file of no bytes lost what it held: never taken for a new one.
    const Case cases[] = {{"V:\\Data\\General\\Missing.vdb", 14},
                          {"V:\\Data\\General\\Broken.vdb", 26},
                          {"V:\\Data\\General\\Emptied.vdb", 26}};
    for (const Case& c : cases) {
        LxVDKDatabase db;
        try {
            db.Open(c.name, kLxFullPath);
            // Reached only when Open returns without throwing, which is a failure for each of
            // these names.
            ADD_FAILURE() << c.name;
        } catch (const PexaError& e) {
            // An open failure keeps code at 0 and carries its number in osError, and again as text
            // at the end of the message.
            EXPECT_EQ(e.code, 0);
            EXPECT_EQ(e.osError, c.error);
            EXPECT_EQ(e.message, std::string("Enable to open VDK Database ") + c.name + " | Error " + std::to_string(c.error));
        }
        // The object stays usable after a failed Open: it reports itself closed and finds no table
        // instead of throwing.
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(db.FindTable("T_Users"), nullptr);
    }
    // A database made new and closed before anything is put in it opens again.
    {
        // The block destroys the maker, and so closes the file, before the next check opens it.
        VdbDatabase made;
        made.Create("V:\\Data\\General\\New.vdb");
    }
    EXPECT_EQ(Message([] { LxVDKDatabase db("V:\\Data\\General\\New.vdb", kLxFullPath); }), "no error");
    // Through a location the message keeps the relative name, not the full path.
    EXPECT_EQ(Message([] { LxVDKDatabase db("Data\\General\\Nope.vdb", kLxAppFolder); }),
              "0:Enable to open VDK Database Data\\General\\Nope.vdb | Error 14");
}

TEST_F(VDKDatabaseTest, CursorReadsTypedFieldsAndChecksThem)
{
    LxVDKDatabase db("V:\\Data\\GENERAL\\test.VDB", kLxFullPath);
    ASSERT_NE(db.FindTable("T_Users"), nullptr);
    EXPECT_EQ(db.FindTable("t_users"), nullptr);  // names match byte for byte
    EXPECT_EQ(db.FindTable("T_Ressources"), db.Table(2));

    // IDUser > 1 leaves users 2 and 7, and the descending order puts 7 (Kessaly) first. The cursor
    // already stands on that first row, so no Next is needed before reading.
    LxDBCursor cursor(&db, "SELECT RecID,* FROM T_Users WHERE IDUser > ? ORDER BY IDUser DESC", 1, {int32_t(1)});
    ASSERT_EQ(cursor.RecordCount(), 2u);
    int32_t id = 0;
    uint32_t rec = 0;
    int16_t slot = 0;
    bool generated = false;
    std::string name;
    cursor.GetLong(&id, "IDUser");
    cursor.GetULong(&rec, "RecID");
    cursor.GetShort(&slot, "Slot");
    cursor.GetBoolean(&generated, "Generated");
    cursor.GetString(name, "Name");
    EXPECT_EQ(id, 7);
    // Kessaly was the third row added, hence record id 3 beside user id 7.
    EXPECT_EQ(rec, 3u);
    EXPECT_EQ(slot, 12);
    EXPECT_TRUE(generated);
    EXPECT_EQ(name, "Kessaly");
    ASSERT_TRUE(cursor.Next());
    cursor.GetShort(&slot, "Slot");
    cursor.GetBoolean(&generated, "Generated");
    EXPECT_EQ(slot, -2);
    EXPECT_FALSE(generated);
    // Two rows matched, so the second Next has nowhere to go and returns false. GoTo counts rows
    // from one and brings the cursor back to user 7.
    EXPECT_FALSE(cursor.Next());
    EXPECT_TRUE(cursor.GoTo(1));
    cursor.GetLong(&id, "IDUser");
    EXPECT_EQ(id, 7);

    // A missing field, or one of another type, never reads as a default.
    EXPECT_EQ(Message([&] { cursor.GetLong(&id, "Slot"); }), "44:DBERROR : Data types are different for field Slot.\n");
    // RecID is read with GetULong above; the signed reader refuses it even though the value 3
    // would fit.
    EXPECT_EQ(Message([&] { cursor.GetLong(&id, "RecID"); }), "44:DBERROR : Data types are different for field RecID.\n");
    EXPECT_EQ(Message([&] { cursor.GetString(name, "IDUser"); }), "44:DBERROR : Data types are different for field IDUser.\n");
    EXPECT_EQ(Message([&] { cursor.GetBoolean(&generated, "Princess"); }), "44:DBERROR : Field not found: Princess.\n");
    // The refused reads left the output variable alone: Slot would have given 12 and RecID 3.
    EXPECT_EQ(id, 7);
}

TEST_F(VDKDatabaseTest, StringBufferFillsWithoutTerminatorWhenFull)
{
    LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);
    VdbTable* res = db.FindTable("T_Ressources");
    // Ten letters fill the buffer size passed below exactly; nine leave room for one terminator.
    for (const char* value : {"ABCDEFGHIJ", "ABCDEFGHI"}) {
        res->Blank();
        db.SetStringField(res, "Name", value);
        res->Add();
    }
    LxDBCursor cursor(&db, "SELECT * FROM T_Ressources ORDER BY RecID", 1);
    // Two bytes longer than the size passed to GetStringBuffer, so that a write past the tenth
    // byte would replace a '#'.
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    cursor.GetStringBuffer(buffer, 10, "Name");
    EXPECT_EQ(std::string(buffer, 12), "ABCDEFGHIJ##");
    cursor.Next();
    std::memset(buffer, '#', sizeof buffer);
    cursor.GetStringBuffer(buffer, 10, "Name");
    // The explicit length of 12 is needed because the text holds a zero byte, at which a plain
    // literal would end.
    EXPECT_EQ(std::string(buffer, 12), std::string("ABCDEFGHI\0##", 12));
    std::string empty = "x";
    cursor.GetString(empty, "String");  // no value: the empty text
    EXPECT_EQ(empty, "");
}

TEST_F(VDKDatabaseTest, SettersWriteTheRecordBuffer)
{
    {
        LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);
        VdbTable* users = db.FindTable("T_Users");
        ASSERT_TRUE(users->GoToRecord(2));
        // Blank clears the field values but not the position: the Update below still writes record
        // 2.
        users->Blank();
        EXPECT_TRUE(db.SetLongField(users, "IDUser", 2));
        EXPECT_TRUE(db.SetStringField(users, "Name", "Virra II"));
        EXPECT_TRUE(db.SetBooleanField(users, "Generated", true));
        users->Update();  // Slot was blanked
        users->Blank();
        db.SetLongField(users, "IDUser", 9);
        users->Add();
        // Add makes the new record the current one, with the next id after 1 to 3.
        EXPECT_EQ(users->RecordId(), 4u);
        // A failed move keeps the current record, so the id is still 4 afterwards.
        EXPECT_FALSE(users->GoToRecord(40));
        EXPECT_EQ(users->RecordId(), 4u);
        ASSERT_TRUE(users->GoToRecord(1));
        users->Delete();
        // After Delete no record is current, which shows as id 0 and makes Update throw.
        EXPECT_EQ(users->RecordId(), 0u);
        EXPECT_THROW(users->Update(), VdbError);  // no current record to write
        // Three rows, plus the one added, less the one deleted.
        EXPECT_EQ(users->RecordCount(), 3u);
        users->Flush();

        EXPECT_EQ(Message([&] { db.SetLongField(users, "Nom", 1); }), "44:DBERROR : Field not found: Nom.\n");
        EXPECT_EQ(Message([&] { db.SetBooleanField(users, "Name", true); }),
                  "44:DBERROR : Data types are different for field Name.\n");
        // A null table is reported like a missing field, so a FindTable result that found nothing
        // ends in a PexaError here.
        EXPECT_EQ(Message([&] { db.SetStringField(nullptr, "Name", "x"); }), "44:DBERROR : Field not found: Name.\n");
    }
    LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);  // what reached the file
    LxDBCursor cursor(&db, "SELECT * FROM T_Users WHERE RecID = ?", 1, {uint32_t(2)});
    ASSERT_EQ(cursor.RecordCount(), 1u);
    std::string name;
    // Starts at 5 so that the 0 expected below must come from the record, whose old Slot of -2 was
    // blanked before Update.
    int16_t slot = 5;
    bool generated = false;
    cursor.GetString(name, "Name");
    cursor.GetShort(&slot, "Slot");
    cursor.GetBoolean(&generated, "Generated");
    EXPECT_EQ(name, "Virra II");
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(generated);
    EXPECT_EQ(LxDBCursor(&db, "SELECT * FROM T_Users WHERE IDUser = 9", 1).RecordCount(), 1u);
}

TEST_F(VDKDatabaseTest, QuotesInValuesStayValues)
{
    LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);
    VdbTable* res = db.FindTable("T_Ressources");
    // Holds both kinds of quote, a statement end and a comment mark: pasted into the SQL text it
    // would change the query, passed as a parameter it is just text to compare.
    const std::string tricky = "O'Brien \"x\"'; DELETE FROM T_Users; --";
    res->Blank();
    db.SetStringField(res, "Name", tricky);
    db.SetStringField(res, "String", "it's");
    res->Add();

    LxDBCursor cursor(&db, "SELECT * FROM T_Ressources WHERE Name = ?", 1, {tricky});
    ASSERT_EQ(cursor.RecordCount(), 1u);
    std::string value;
    cursor.GetString(value, "String");
    EXPECT_EQ(value, "it's");
    EXPECT_EQ(LxDBCursor(&db, "SELECT * FROM T_Ressources WHERE Name = ?", 1, {"O'Brien"}).RecordCount(), 0u);
    // No user has this name, so nothing is deleted, and the count of 3 below shows that the DELETE
    // inside the value did not run.
    EXPECT_EQ(db.DeleteRecords("SELECT * FROM T_Users WHERE Name = ?", {tricky}), 0u);
    EXPECT_EQ(LxDBCursor(&db, "SELECT * FROM T_Users", 1).RecordCount(), 3u);
}

TEST_F(VDKDatabaseTest, DeleteRecordsRemovesEveryMatch)
{
    LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);
    VdbTable* users = db.FindTable("T_Users");
    // With the Kessaly row already there, three rows now have IDUser 7.
    for (int32_t id : {7, 7, 8}) {
        users->Blank();
        db.SetLongField(users, "IDUser", id);
        users->Add();
    }
    EXPECT_EQ(db.DeleteRecords("SELECT * FROM T_Users WHERE IDUser = ?", {int32_t(42)}), 0u);
    // The ORDER BY must not change which rows go: all three 7s are removed, leaving 1, 2 and 8.
    EXPECT_EQ(db.DeleteRecords("SELECT * FROM T_Users WHERE IDUser = ? ORDER BY RecID DESC", {int32_t(7)}), 3u);
    LxDBCursor rest(&db, "SELECT IDUser FROM T_Users ORDER BY IDUser", 1);
    ASSERT_EQ(rest.RecordCount(), 3u);
    int32_t id = 0;
    for (int32_t expected : {1, 2, 8}) {
        rest.GetLong(&id, "IDUser");
        EXPECT_EQ(id, expected);
        rest.Next();
    }
    // One blank row joins the three left, giving the four that the next call deletes.
    users->Blank();
    users->Add();
    EXPECT_EQ(db.DeleteRecords("SELECT * FROM T_Users", {}), 4u);  // an even count as well
    EXPECT_EQ(users->RecordCount(), 0u);
}

// Deletions that were never stored go back when the cursor goes; a failing query, a value too
// large for its reader and a failing transaction all reach the caller as PexaError.
TEST_F(VDKDatabaseTest, UnstoredDeletionsRollBackAndKitErrorsArePexaErrors)
{
    LxVDKDatabase db("V:\\Data\\General\\Test.vdb", kLxFullPath);
    {
        // The inner block ends the cursor's life with two deletions pending; its destruction is
        // what brings them back.
        LxDBCursor doomed(&db, "SELECT * FROM T_Users", 1);
        doomed.DeleteCurrent();
        doomed.DeleteCurrent();
    }
    EXPECT_EQ(LxDBCursor(&db, "SELECT * FROM T_Users", 1).RecordCount(), 3u);

    // 4294967296 is 2 to the power 32, one more than 32 bits can hold, so GetLong must refuse it.
    // The row is then found by Slot 12, as its IDUser is no longer 7.
    db.Execute("UPDATE T_Users SET IDUser = 4294967296 WHERE IDUser = 7");
    LxDBCursor big(&db, "SELECT IDUser, Slot FROM T_Users WHERE Slot = 12", 1);
    int32_t cut = 0;
    EXPECT_EQ(Message([&] { big.GetLong(&cut, "IDUser"); }), "44:DBERROR : Value does not fit field IDUser.\n");
    EXPECT_EQ(cut, 0);
    // Only the first 23 characters, up to the colon after the error number, are compared; the
    // detail after them is left open.
    EXPECT_EQ(Message([&] { LxDBCursor(&db, "SELECT * FROM T_Nothing", 1); }).substr(0, 23), "0:VDK Database error 1:");

    // A transaction that throws leaves nothing of what it wrote, the deletions of DeleteRecords included.
    VdbTable* users = db.FindTable("T_Users");
    // Three rows are deleted and one is added before the last statement fails on a table that does
    // not exist. Without the rollback the count below would be 1, not 3.
    EXPECT_THROW(db.RunInTransaction([&] {
        db.DeleteRecords("SELECT * FROM T_Users", {});
        users->Blank();
        users->Add();
        db.Execute("INSERT INTO T_Nothing DEFAULT VALUES");
    }),
                 PexaError);
    EXPECT_EQ(users->RecordCount(), 3u);
}

}  // namespace
