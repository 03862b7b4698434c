// Our database kit on SQLite 3: database files (.vdb files are SQLite files), tables with a
// record buffer, SQL cursors over a snapshot of their result, and typed field objects.
//
// Every table the kit creates has the record id column RecID (INTEGER PRIMARY KEY, the
// table's rowid); field types are declared as INT32 (long), UINT32 (unsigned long), INT16
// (short), TEXT (string) and BOOLEAN; RecID reads as unsigned long. A column without a
// declared type (an expression) takes its type from its first value: long or string.
// Record ids are 64-bit throughout; a reader of 32 or 16 bits refuses a value that does not
// fit it (VdbError kVdbErrRange) and never cuts it.
// Values reach SQL only as bound parameters. Paths are Windows paths, mapped by the kernel32
// stand-in. Failures throw VdbError with SQLite's (extended) result code as the error number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

enum class VdbType { Long, ULong, Short, String, Boolean };

// Error numbers of the kit's own (non-SQLite) failures.
constexpr int32_t kVdbErrNotStarted = 1000;
constexpr int32_t kVdbErrNotOpen = 1001;
constexpr int32_t kVdbErrNoRecord = 1002;
constexpr int32_t kVdbErrReadOnlyCursor = 1003;
constexpr int32_t kVdbErrBadName = 1004;
constexpr int32_t kVdbErrRange = 1005;

class VdbError {
public:
    VdbError(int32_t number, std::string message) : fNumber(number), fMessage(std::move(message)) {}
    int32_t Number() const { return fNumber; }
    const std::string& Message() const { return fMessage; }

private:
    int32_t fNumber;
    std::string fMessage;
};

// One value: null, an integer or a text.
struct VdbValue {
    enum Kind { Null, Integer, Text } kind = Null;
    int64_t integer = 0;
    std::string text;

    VdbValue() = default;
    VdbValue(int32_t v) : kind(Integer), integer(v) {}
    VdbValue(uint32_t v) : kind(Integer), integer(v) {}
    VdbValue(int64_t v) : kind(Integer), integer(v) {}
    VdbValue(bool v) : kind(Integer), integer(v ? 1 : 0) {}
    VdbValue(const char* v) : kind(Text), text(v ? v : "") {}
    VdbValue(std::string v) : kind(Text), text(std::move(v)) {}
};

using VdbParams = std::vector<VdbValue>;

class VdbCursor;

// A field: a name, a type and a value, which is its own (a table's record buffer) or, once
// bound, that of another field (a cursor's field gives the cursor's current record).
class VdbField {
public:
    VdbField(std::string name, VdbType type);
    VdbField(const VdbField&) = delete;
    VdbField& operator=(const VdbField&) = delete;
    virtual ~VdbField();

    const std::string& Name() const { return fName; }
    VdbType Type() const { return fType; }

    // Takes the other field's state: its type and the place its value comes from.
    void Bind(const VdbField& source);

    bool IsNull() const { return Value().kind == VdbValue::Null; }
    // The value in the reader's size; one that does not fit throws kVdbErrRange.
    int32_t GetLong() const;
    uint32_t GetULong() const;
    int16_t GetShort() const;
    // The whole value (record ids).
    int64_t GetInt64() const;
    bool GetBoolean() const;
    // A null value reads as the empty text, a number as its decimal text.
    std::string GetString() const;

    // Writing is for own values (a table's buffer); a bound field throws.
    void SetValue(VdbValue value);
    void SetNull() { SetValue(VdbValue()); }
    const VdbValue& Value() const;

private:
    friend class VdbCursor;
    std::string fName;
    VdbType fType;
    VdbValue fOwn;
    const VdbValue* fRef = nullptr;       // bound to another field's own value
    const VdbCursor* fCursor = nullptr;   // or to a cursor's column
    size_t fColumn = 0;
};

class VdbLongField : public VdbField { public: explicit VdbLongField(std::string n) : VdbField(std::move(n), VdbType::Long) {} };
class VdbULongField : public VdbField { public: explicit VdbULongField(std::string n) : VdbField(std::move(n), VdbType::ULong) {} };
class VdbShortField : public VdbField { public: explicit VdbShortField(std::string n) : VdbField(std::move(n), VdbType::Short) {} };
class VdbStringField : public VdbField { public: explicit VdbStringField(std::string n) : VdbField(std::move(n), VdbType::String) {} };
class VdbBooleanField : public VdbField { public: explicit VdbBooleanField(std::string n) : VdbField(std::move(n), VdbType::Boolean) {} };

// Start-up and shut-down of the kit; databases open only between the two.
namespace VdbKit {
void Startup(uint32_t cacheBytes);
void Shutdown();
bool IsStarted();
uint32_t CacheBytes();
}  // namespace VdbKit

struct VdbFieldDef {
    std::string name;
    VdbType type;
};

class VdbDatabase;

// A table: its fields (RecID first) hold the record buffer; a current record by record id
// (0 for none). Opening the database makes the first record current.
class VdbTable {
public:
    VdbTable(VdbDatabase& db, std::string name);
    VdbTable(const VdbTable&) = delete;
    VdbTable& operator=(const VdbTable&) = delete;

    const std::string& Name() const { return fName; }
    size_t FieldCount() const { return fFields.size(); }
    VdbField* Field(size_t index) { return fFields[index].get(); }
    // The field of that name, or none.
    VdbField* FieldByName(const std::string& name);

    // Clears the record buffer: null for every field (empty, zero or false when read).
    void Blank();
    // Stores the buffer as a new row, which becomes the current record.
    void Add();
    // Stores the buffer into the current record (throws without one).
    void Update();
    // Removes the current record; afterwards there is none.
    void Delete();
    // Makes the record of that id current and loads it into the buffer; false (nothing
    // changed) when there is no such record.
    bool GoToRecord(int64_t recId);
    int64_t RecordId() const { return fCurrent; }
    uint32_t RecordCount();
    // Writes what the connection holds in its cache to the file.
    void Flush();

    void Reload();  // fields from the schema, first record current

private:
    void LoadCurrent();
    VdbDatabase& fDB;
    std::string fName;
    std::vector<std::unique_ptr<VdbField>> fFields;
    int64_t fCurrent = 0;
};

class VdbDatabase {
public:
    VdbDatabase();
    VdbDatabase(const VdbDatabase&) = delete;
    VdbDatabase& operator=(const VdbDatabase&) = delete;
    virtual ~VdbDatabase();

    // A new, empty database file at that path (an old file is replaced); it is then open.
    virtual void Create(const std::string& path);
    // Opens an existing database file; throws when it is missing or not a database.
    virtual void Open(const std::string& path);
    virtual void Close();
    virtual bool IsOpen() const { return fDB != nullptr; }

    // Tables in creation order, positions 1 to count.
    virtual uint32_t TableCount() const { return static_cast<uint32_t>(fTables.size()); }
    virtual VdbTable* Table(uint32_t position);
    // Makes a table with RecID and the given fields.
    virtual VdbTable* CreateTable(const std::string& name, const std::vector<VdbFieldDef>& fields);

    // Runs a statement that returns no rows.
    void Execute(const std::string& sql, const VdbParams& params = {});

    // Transactions nest: the outermost Commit stores everything; Rollback undoes what was
    // written since the matching Begin (nothing when the engine has already rolled the whole
    // transaction back after a failure such as a full disk).
    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    sqlite3* Handle() const;
    [[noreturn]] void Fail(int32_t code) const;

private:
    void Connect(const std::string& path, bool create);
    void LoadTables();
    sqlite3* fDB = nullptr;
    std::vector<std::unique_ptr<VdbTable>> fTables;
    int fDepth = 0;  // open Begin calls
};

// An SQL cursor: the query runs at creation over its bound parameters and its records are
// kept; the first record is current (positions 1 to count, 0 when empty). The option is taken
// for the callers' sake and changes nothing here: every cursor is a snapshot of its result.
class VdbCursor {
public:
    VdbCursor(VdbDatabase& db, const std::string& sql, int32_t option, const VdbParams& params = {});
    VdbCursor(const VdbCursor&) = delete;
    VdbCursor& operator=(const VdbCursor&) = delete;
    // Rolls back deletions not stored with Update.
    virtual ~VdbCursor();

    uint32_t RecordCount() const { return static_cast<uint32_t>(fRows.size()); }
    uint32_t Position() const { return fPosition; }
    bool First();
    bool Last();
    bool Next();
    bool Prev();
    // Position 1 to count; false (position unchanged) outside.
    bool GoTo(uint32_t position);

    size_t FieldCount() const { return fFields.size(); }
    // The first field of that name, or none.
    const VdbField* FieldByName(const std::string& name) const;

    // Deletes the current record from its table and from the cursor's records; the record
    // that followed (or the last) becomes current. Needs a query of one table that returns
    // RecID (SELECT * does).
    void DeleteCurrent();
    // Stores the changes made through the cursor (inside a caller's transaction they are
    // stored when that transaction commits).
    void Update();

private:
    friend class VdbField;
    const VdbValue& CurrentValue(size_t column) const;

    VdbDatabase& fDB;
    std::vector<std::unique_ptr<VdbField>> fFields;
    std::vector<std::vector<VdbValue>> fRows;
    uint32_t fPosition = 0;
    std::string fTable;       // the one source table, or empty
    int fRecIdColumn = -1;
    bool fInTransaction = false;
};
