// The database kit on SQLite 3 (see Vdb.h).
#include "platform/vdb/Vdb.h"

#include "platform/win32/Kernel32Paths.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One instance serves the whole process. Connect refuses to work until started is set, and it
// reads cacheBytes afresh for each database it opens.
struct KitState {
    bool started = false;
    uint32_t cacheBytes = 0;
};

// A function-local static is built on first use, so the state is ready even when another file's
// static initializer asks for it.
KitState& Kit()
{
    static KitState kit;
    return kit;
}

// Names cannot be bound as parameters, so they go into the SQL text through here. An embedded
// quote is doubled: a"b becomes "a""b", which SQLite reads as one identifier.
std::string Quote(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The names CreateTable writes; TypeOfDeclared has to know each of them, or a field would come
// back from Reload as String.
const char* DeclaredType(VdbType type)
{
    switch (type) {
    case VdbType::Long: return "INT32";
    case VdbType::ULong: return "UINT32";
    case VdbType::Short: return "INT16";
    case VdbType::String: return "TEXT";
    case VdbType::Boolean: return "BOOLEAN";
    }
    return "TEXT";
}

// The field type of a declared column type; false for none.
bool TypeOfDeclared(const char* decl, VdbType& type)
{
    // The type is left untouched here: Reload keeps its preset String, while a cursor goes on to
    // judge by the values.
    if (!decl || !*decl)
        return false;
    struct Name { const char* text; VdbType type; };
    static const Name names[] = {
        {"INTEGER", VdbType::ULong},  // the record id, RecID
        {"INT32", VdbType::Long},     {"LONG", VdbType::Long},      {"INT", VdbType::Long},
        {"UINT32", VdbType::ULong},   {"ULONG", VdbType::ULong},    {"INT16", VdbType::Short},
        {"SHORT", VdbType::Short},    {"TEXT", VdbType::String},    {"STRING", VdbType::String},
        {"BOOLEAN", VdbType::Boolean}, {"BOOL", VdbType::Boolean},
    };
    // The whole declaration must match, in either case of letters. VARCHAR(20) matches no entry,
    // falls through to String and still counts as a declared type.
    for (const Name& n : names) {
        if (::strcasecmp(decl, n.text) == 0) {
            type = n.type;
            return true;
        }
    }
    type = VdbType::String;
    return true;
}

// The value's stored type decides, not the column's declared one. Reals and blobs take the default
// branch and come out as text, so 1.5 becomes "1.5".
VdbValue ColumnValue(sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
        return VdbValue();
    case SQLITE_INTEGER:
        return VdbValue(static_cast<int64_t>(sqlite3_column_int64(st, column)));
    default: {
        const unsigned char* text = sqlite3_column_text(st, column);
        // The length is asked for after the text, because sqlite3_column_text may convert the
        // value and the byte count must be that of the converted form. Using the count also keeps
        // text with embedded zero bytes whole.
        int n = sqlite3_column_bytes(st, column);
        return VdbValue(std::string(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const unsigned char*>("")),
                                    static_cast<size_t>(n)));
    }
    }
}

// A prepared statement, finalized on every way out.
class Statement {
public:
    Statement(const VdbDatabase& db, const std::string& sql, const VdbParams& params) : fDB(db)
    {
        // Handle throws for a closed database before anything is prepared. No tail pointer is
        // passed, so just the first statement of the text is compiled.
        int rc = sqlite3_prepare_v2(db.Handle(), sql.c_str(), static_cast<int>(sql.size()), &fStmt, nullptr);
        if (rc != SQLITE_OK)
            db.Fail(rc);
        if (!fStmt)  // an empty text
            throw VdbError(SQLITE_MISUSE, "empty SQL text");
        // SQLite would read an unbound parameter as NULL without complaint, so a mismatch in
        // number is refused before the first bind.
        if (static_cast<size_t>(sqlite3_bind_parameter_count(fStmt)) != params.size())
            throw VdbError(SQLITE_RANGE, "parameter count does not match the query");
        for (size_t i = 0; i < params.size(); ++i) {
            const VdbValue& v = params[i];
            // SQLite numbers parameters from 1. Text is bound as SQLITE_TRANSIENT so that SQLite
            // takes its own copy: callers pass temporary lists that are gone before the first
            // Step.
            int at = static_cast<int>(i + 1);
            if (v.kind == VdbValue::Null)
                rc = sqlite3_bind_null(fStmt, at);
            else if (v.kind == VdbValue::Integer)
                rc = sqlite3_bind_int64(fStmt, at, v.integer);
            else
                rc = sqlite3_bind_text(fStmt, at, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
            if (rc != SQLITE_OK)
                db.Fail(rc);
        }
    }
    ~Statement() { sqlite3_finalize(fStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True for a row, false when done.
    bool Step()
    {
        // Column pointers taken from a row last until the next Step, so callers copy what they
        // keep. Fail always throws, which is why nothing is returned after it.
        int rc = sqlite3_step(fStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fDB.Fail(rc);
    }
    sqlite3_stmt* Get() const { return fStmt; }

private:
    const VdbDatabase& fDB;
    sqlite3_stmt* fStmt = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Kit

namespace VdbKit {

// Has to run before any Connect. A later call with another size affects databases opened from then
// on; those already open keep the cache they were given.
void Startup(uint32_t cacheBytes)
{
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw VdbError(rc, sqlite3_errstr(rc));
    Kit().started = true;
    Kit().cacheBytes = cacheBytes;
}

// Blocks further connections, but SQLite itself is not shut down and Handle does not look at the
// flag, so a database still open goes on working.
void Shutdown()
{
    Kit().started = false;
    sqlite3_release_memory(0x7fffffff);
}

bool IsStarted() { return Kit().started; }
uint32_t CacheBytes() { return Kit().cacheBytes; }

}  // namespace VdbKit

// ---------------------------------------------------------------------------------------------
// Fields

VdbField::VdbField(std::string name, VdbType type) : fName(std::move(name)), fType(type) {}
VdbField::~VdbField() = default;

// Makes this field a live view of the source, under its own name. Chains collapse: if B is bound
// to A and C is then bound to B, C points straight at A's value. Nothing is copied or owned, so
// the cursor or field at the end must outlive this one.
void VdbField::Bind(const VdbField& source)
{
    fType = source.fType;
    fCursor = source.fCursor;
    fColumn = source.fColumn;
    fRef = source.fCursor ? nullptr : (source.fRef ? source.fRef : &source.fOwn);
}

// Looked up again at each call, so a field bound to a cursor follows it as it moves. The cursor
// comes first because Bind sets either the cursor or the reference, not both.
const VdbValue& VdbField::Value() const
{
    if (fCursor)
        return fCursor->CurrentValue(fColumn);
    return fRef ? *fRef : fOwn;
}

void VdbField::SetValue(VdbValue value)
{
    if (fCursor || fRef)
        throw VdbError(kVdbErrReadOnlyCursor, "a bound field cannot be written: " + fName);
    fOwn = std::move(value);
}

// Null reads as 0. Text is parsed from its leading digits: "12abc" gives 12 and "abc" gives 0.
int64_t VdbField::GetInt64() const
{
    const VdbValue& v = Value();
    if (v.kind == VdbValue::Integer)
        return v.integer;
    if (v.kind == VdbValue::Text) {
        // strtoll sets errno only on failure, so a stale ERANGE from an earlier call would
        // otherwise look like an overflow here.
        errno = 0;
        long long n = std::strtoll(v.text.c_str(), nullptr, 10);
        if (errno == ERANGE)
            throw VdbError(kVdbErrRange, "the value of " + fName + " does not fit 64 bits");
        return n;
    }
    return 0;
}

namespace {

// Refuses a value rather than cutting it short: 70000 read by GetShort throws, and so does -1 read
// by GetULong. Both limits are widened to 64 bits so that signed and unsigned types compare alike.
template <typename T> T Fitting(int64_t value, const std::string& name)
{
    if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<int64_t>(std::numeric_limits<T>::max()))
        throw VdbError(kVdbErrRange, "the value " + std::to_string(value) + " of " + name + " does not fit its reader");
    return static_cast<T>(value);
}

}  // namespace

int32_t VdbField::GetLong() const { return Fitting<int32_t>(GetInt64(), fName); }
uint32_t VdbField::GetULong() const { return Fitting<uint32_t>(GetInt64(), fName); }
int16_t VdbField::GetShort() const { return Fitting<int16_t>(GetInt64(), fName); }
bool VdbField::GetBoolean() const { return GetInt64() != 0; }

// Null gives an empty string, so a caller who must tell it from empty text has to look at Value.
std::string VdbField::GetString() const
{
    const VdbValue& v = Value();
    if (v.kind == VdbValue::Text)
        return v.text;
    if (v.kind == VdbValue::Integer)
        return std::to_string(v.integer);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Database

VdbDatabase::VdbDatabase() = default;

VdbDatabase::~VdbDatabase() { Close(); }

// The gate to the connection: code that needs an open database takes the pointer from here, and so
// gets kVdbErrNotOpen instead of handing SQLite a null.
sqlite3* VdbDatabase::Handle() const
{
    if (!fDB)
        throw VdbError(kVdbErrNotOpen, "the database is not open");
    return fDB;
}

// Never returns. With a connection open, its own last error replaces the code passed in, so this
// must follow the failed call before another call on the connection. The number is the extended
// one: a unique constraint gives 2067, whose low byte is the plain code 19.
void VdbDatabase::Fail(int32_t code) const
{
    std::string text = fDB ? sqlite3_errmsg(fDB) : sqlite3_errstr(code);
    int32_t number = fDB ? sqlite3_extended_errcode(fDB) : code;
    throw VdbError(number, text);
}

void VdbDatabase::Connect(const std::string& path, bool create)
{
    // The database open until now is let go first, so a failed Connect leaves this object closed,
    // not on its former file.
    Close();
    if (!VdbKit::IsStarted())
        throw VdbError(kVdbErrNotStarted, "the database kit is not started");
    std::string posix;
    if (!Kernel32MapPath(path.c_str(), posix))
        throw VdbError(SQLITE_CANTOPEN, "no such drive: " + path);
    // Creating replaces: an existing file is removed first, and having none to remove (ENOENT) is
    // no error.
    if (create && ::unlink(posix.c_str()) != 0 && errno != ENOENT)
        throw VdbError(SQLITE_CANTOPEN, "cannot replace " + path);
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(posix.c_str(), &db, flags, nullptr);
    // SQLite usually hands back a connection even when opening fails, and the details live in it.
    // Number and text are therefore copied out before the close, which accepts null as well.
    if (rc != SQLITE_OK) {
        int32_t number = db ? sqlite3_extended_errcode(db) : rc;
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw VdbError(number, text);
    }
    // SQLite takes a file of no bytes for a new database; an existing database file always holds
    // its first page, so one of no bytes lost what it held and is no database.
    struct stat st {};
    if (!create && ::stat(posix.c_str(), &st) == 0 && st.st_size == 0) {
        sqlite3_close(db);
        throw VdbError(SQLITE_NOTADB, sqlite3_errstr(SQLITE_NOTADB));
    }
    // Execute and LoadTables reach the connection through Handle, so the member is set before
    // them. From here on a failure is undone by Close in the handler below.
    fDB = db;
    // A negative cache_size counts KiB instead of pages: 2097152 bytes give -2048. Below 1024
    // bytes the division yields 0, and 1 is used instead.
    try {
        // The cache size in KiB, and a first read that fails for a file that is no database.
        Execute("PRAGMA cache_size = -" + std::to_string(VdbKit::CacheBytes() / 1024 ? VdbKit::CacheBytes() / 1024 : 1));
        // A new database is written whole at once (its first page), so that it opens again as a
        // database even when it is closed before anything is put in it.
        if (create) {
            Execute("BEGIN IMMEDIATE");
            Execute("COMMIT");
        }
        LoadTables();
    } catch (...) {
        Close();
        throw;
    }
}

void VdbDatabase::Create(const std::string& path) { Connect(path, true); }
void VdbDatabase::Open(const std::string& path) { Connect(path, false); }

// May be called repeatedly. Table pointers handed out by Table or CreateTable, and the fields
// inside them, die here. sqlite3_close_v2 puts off the real close while a statement is still
// unfinished, where sqlite3_close would refuse.
void VdbDatabase::Close()
{
    fTables.clear();
    fDepth = 0;  // closing rolls back what was not committed
    if (fDB) {
        sqlite3_close_v2(fDB);
        fDB = nullptr;
    }
}

void VdbDatabase::Execute(const std::string& sql, const VdbParams& params)
{
    // Rows are stepped over and dropped. Stepping to the end matters, since a statement has
    // finished its work only when SQLite reports it done.
    Statement st(*this, sql, params);
    while (st.Step()) {
    }
}

// Each level is a savepoint; the outermost one is the transaction itself.
void VdbDatabase::Begin()
{
    // Levels can share one name because SQLite matches RELEASE and ROLLBACK TO with the most
    // recent savepoint of that name. The depth grows only once the savepoint exists.
    Execute("SAVEPOINT trn2");
    ++fDepth;
}

// With two levels open, the first call merges the inner one into the outer and the second writes
// to the file. The depth drops after the release succeeds, so a failed commit can still be rolled
// back.
void VdbDatabase::Commit()
{
    if (fDepth == 0)
        throw VdbError(SQLITE_ERROR, "no transaction to commit (it was rolled back)");
    Execute("RELEASE trn2");
    --fDepth;
}

void VdbDatabase::Rollback()
{
    // Without an open level this does nothing, so cleanup code may call it freely.
    if (fDepth == 0 || !fDB)
        return;
    if (sqlite3_get_autocommit(fDB)) {
        fDepth = 0;  // the engine has rolled the whole transaction back already
        return;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint itself in place; the RELEASE after
    // it takes it off, so that the next Commit or Rollback meets the enclosing level. From depth 2
    // this ends at depth 1 with the outer changes kept.
    --fDepth;
    try {
        Execute("ROLLBACK TO trn2");
        Execute("RELEASE trn2");
    } catch (const VdbError&) {
        // If the failure ended the whole transaction, no outer level is left to commit either.
        if (sqlite3_get_autocommit(fDB))
            fDepth = 0;
        throw;
    }
}

// Asks the engine instead of fDepth, so a transaction begun with a plain BEGIN through Execute
// counts too.
bool VdbDatabase::InTransaction() const { return fDB && !sqlite3_get_autocommit(fDB); }

void VdbDatabase::LoadTables()
{
    fTables.clear();
    // In LIKE a bare underscore matches any character; the escape makes it literal, so SQLite's
    // own sqlite_ tables are skipped but a table named sqlitex is kept. The order here fixes the
    // positions that Table takes.
    Statement st(*this, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid", {});
    std::vector<std::string> names;
    // Names are gathered first, so the schema query has run to its end before Reload starts
    // statements of its own.
    while (st.Step())
        names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 0)));
    for (const std::string& name : names) {
        auto table = std::make_unique<VdbTable>(*this, name);
        table->Reload();
        fTables.push_back(std::move(table));
    }
}

// Positions count from 1; 0 or one past the end gives null. The database keeps ownership.
VdbTable* VdbDatabase::Table(uint32_t position)
{
    if (position < 1 || position > fTables.size())
        return nullptr;
    return fTables[position - 1].get();
}

VdbTable* VdbDatabase::CreateTable(const std::string& name, const std::vector<VdbFieldDef>& fields)
{
    if (name.empty())
        throw VdbError(kVdbErrBadName, "a table needs a name");
    // INTEGER PRIMARY KEY makes RecID an alias of SQLite's rowid, which is why records can be
    // found by rowid elsewhere. A Long field Level in table Cues gives CREATE TABLE "Cues" (RecID
    // INTEGER PRIMARY KEY, "Level" INT32). A field that is itself named RecID fails as a duplicate
    // column.
    std::string sql = "CREATE TABLE " + Quote(name) + " (RecID INTEGER PRIMARY KEY";
    for (const VdbFieldDef& f : fields) {
        if (f.name.empty())
            throw VdbError(kVdbErrBadName, "a field needs a name");
        sql += ", " + Quote(f.name) + " " + DeclaredType(f.type);
    }
    sql += ")";
    Execute(sql);
    auto table = std::make_unique<VdbTable>(*this, name);
    table->Reload();
    // The new table takes the last position. Tables are held by pointer, so those handed out
    // earlier stay valid when the vector grows.
    fTables.push_back(std::move(table));
    return fTables.back().get();
}

// ---------------------------------------------------------------------------------------------
// Tables

VdbTable::VdbTable(VdbDatabase& db, std::string name) : fDB(db), fName(std::move(name)) {}

// Builds new field objects, so pointers from FieldByName and fields bound to the old ones must not
// be used afterwards. The fields follow column order, on which GoToRecord depends.
void VdbTable::Reload()
{
    fFields.clear();
    Statement st(fDB, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid", {VdbValue(fName)});
    while (st.Step()) {
        std::string field = reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 0));
        const unsigned char* decl = sqlite3_column_text(st.Get(), 1);
        VdbType type = VdbType::String;
        TypeOfDeclared(reinterpret_cast<const char*>(decl), type);
        fFields.push_back(std::make_unique<VdbField>(field, type));
    }
    // Zero stands for no current record. The record with the lowest id is then loaded, or the
    // fields are blanked when the table is empty.
    fCurrent = 0;
    Statement first(fDB, "SELECT rowid FROM " + Quote(fName) + " ORDER BY rowid LIMIT 1", {});
    if (first.Step())
        GoToRecord(sqlite3_column_int64(first.Get(), 0));
    else
        Blank();
}

// The match is exact, including case; null when there is no such field.
VdbField* VdbTable::FieldByName(const std::string& name)
{
    for (auto& f : fFields) {
        if (f->Name() == name)
            return f.get();
    }
    return nullptr;
}

// Clears the fields but not fCurrent: a following Add stores a new record, whereas Update would
// write the nulls over the current one.
void VdbTable::Blank()
{
    for (auto& f : fFields)
        f->SetNull();
}

static bool IsRecId(const VdbField& f) { return ::strcasecmp(f.Name().c_str(), "RecID") == 0; }

void VdbTable::Add()
{
    std::string names, marks;
    VdbParams params;
    // Names, marks and values grow in step, so the nth mark receives the nth field. Two fields A
    // and B give ("A", "B") VALUES (?, ?).
    for (auto& f : fFields) {
        if (IsRecId(*f))
            continue;  // the kit gives the new record its id
        names += (names.empty() ? "" : ", ") + Quote(f->Name());
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(f->Value());
    }
    // SQL does not allow an empty column list, so a table with nothing but RecID needs the DEFAULT
    // VALUES form.
    std::string sql = names.empty() ? "INSERT INTO " + Quote(fName) + " DEFAULT VALUES"
                                    : "INSERT INTO " + Quote(fName) + " (" + names + ") VALUES (" + marks + ")";
    fDB.Execute(sql, params);
    // SQLite keeps one last rowid per connection, so it is read before any other insert can
    // replace it. The new record becomes the current one.
    fCurrent = sqlite3_last_insert_rowid(fDB.Handle());
    if (VdbField* id = FieldByName("RecID"))
        id->SetValue(VdbValue(fCurrent));
}

// Writes every field except the id, changed or not, to the current record.
void VdbTable::Update()
{
    if (fCurrent == 0)
        throw VdbError(kVdbErrNoRecord, "no current record in " + fName);
    std::string sets;
    VdbParams params;
    for (auto& f : fFields) {
        if (IsRecId(*f))
            continue;
        sets += (sets.empty() ? "" : ", ") + Quote(f->Name()) + " = ?";
        params.push_back(f->Value());
    }
    if (sets.empty())
        return;
    // The id goes in last because its mark, in the WHERE clause, follows all those of the SET
    // list.
    params.push_back(VdbValue(fCurrent));
    fDB.Execute("UPDATE " + Quote(fName) + " SET " + sets + " WHERE rowid = ?", params);
}

// Having no current record is no error here, unlike in Update. The fields keep the deleted values,
// so Add could store them again under a new id.
void VdbTable::Delete()
{
    if (fCurrent == 0)
        return;
    fDB.Execute("DELETE FROM " + Quote(fName) + " WHERE rowid = ?", {VdbValue(fCurrent)});
    fCurrent = 0;
}

// When the id is not found, the fields and the current record stay as they were.
bool VdbTable::GoToRecord(int64_t recId)
{
    Statement st(fDB, "SELECT rowid, * FROM " + Quote(fName) + " WHERE rowid = ?", {VdbValue(recId)});
    if (!st.Step())
        return false;
    // Column 0 is the extra rowid in front of the star, so field 0 reads column 1, field 1 column
    // 2 and so on.
    for (size_t i = 0; i < fFields.size(); ++i)
        fFields[i]->SetValue(ColumnValue(st.Get(), static_cast<int>(i + 1)));
    fCurrent = recId;
    return true;
}

uint32_t VdbTable::RecordCount()
{
    Statement st(fDB, "SELECT count(*) FROM " + Quote(fName), {});
    // count(*) yields exactly one row even for an empty table, so the result of Step needs no
    // test.
    st.Step();
    return static_cast<uint32_t>(sqlite3_column_int64(st.Get(), 0));
}

// Pushes changed pages from the cache to the file; it does not commit, and an open transaction can
// still be rolled back.
void VdbTable::Flush()
{
    int rc = sqlite3_db_cacheflush(fDB.Handle());
    if (rc != SQLITE_OK)
        fDB.Fail(rc);
}

// ---------------------------------------------------------------------------------------------
// Cursors

VdbCursor::VdbCursor(VdbDatabase& db, const std::string& sql, int32_t /*option*/, const VdbParams& params) : fDB(db)
{
    // The whole result is copied into fRows and the statement ends with the constructor, so later
    // changes to the database do not show in this cursor.
    Statement st(db, sql, params);
    sqlite3_stmt* s = st.Get();
    int columns = sqlite3_column_count(s);
    // Records can be deleted only when every column comes straight from one table. An expression
    // such as count(*) has no table name, and a join brings a second one; either clears the flag.
    bool oneTable = columns > 0;
    for (int c = 0; c < columns; ++c) {
        const char* table = sqlite3_column_table_name(s, c);
        if (!table) {
            oneTable = false;
        } else if (fTable.empty()) {
            fTable = table;
        } else if (fTable != table) {
            oneTable = false;
        }
        const char* origin = sqlite3_column_origin_name(s, c);
        if (fRecIdColumn < 0 && origin && table) {
            // The rowid alias of the table is its record id.
            const char* declType = nullptr;
            // SQLite aliases the rowid only for a primary key declared exactly INTEGER; one
            // declared INT has ids of its own, so both conditions are tested. The first such
            // column is kept.
            int primary = 0;
            if (sqlite3_table_column_metadata(db.Handle(), sqlite3_column_database_name(s, c), table, origin,
                                              &declType, nullptr, nullptr, &primary, nullptr) == SQLITE_OK &&
                primary && declType && ::strcasecmp(declType, "INTEGER") == 0)
                fRecIdColumn = c;
        }
    }
    if (!oneTable)
        fTable.clear();

    while (st.Step()) {
        std::vector<VdbValue> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(ColumnValue(s, c));
        fRows.push_back(std::move(row));
    }
    // Runs after the rows are read, because a column without a declared type is judged by its
    // first non-null value: max() over integers becomes Long, a column of nulls String.
    for (int c = 0; c < columns; ++c) {
        VdbType type = VdbType::String;
        if (!TypeOfDeclared(sqlite3_column_decltype(s, c), type)) {
            type = VdbType::String;
            for (const auto& row : fRows) {
                if (row[c].kind != VdbValue::Null) {
                    type = row[c].kind == VdbValue::Integer ? VdbType::Long : VdbType::String;
                    break;
                }
            }
        }
        auto field = std::make_unique<VdbField>(sqlite3_column_name(s, c), type);
        // The field keeps this cursor's address and reads through CurrentValue, so the cursor must
        // not move and must outlive any field bound to it.
        field->fCursor = this;
        field->fColumn = static_cast<size_t>(c);
        fFields.push_back(std::move(field));
    }
    fPosition = fRows.empty() ? 0 : 1;
}

// Deletions not confirmed by Update are undone here, provided this cursor began the transaction.
// The database must therefore outlive the cursor.
VdbCursor::~VdbCursor()
{
    if (!fInTransaction)
        return;
    // An exception leaving a destructor would end the program.
    try {
        fDB.Rollback();
    } catch (const VdbError&) {
        // Nothing to report from a destructor; closing the database rolls back too.
    }
}

// Answers a shared null when there is no current row, so fields of an empty cursor read as null
// instead of failing. A returned reference into a row lasts until that row is deleted.
const VdbValue& VdbCursor::CurrentValue(size_t column) const
{
    static const VdbValue null;
    if (fPosition == 0 || fPosition > fRows.size() || column >= fRows[fPosition - 1].size())
        return null;
    return fRows[fPosition - 1][column];
}

bool VdbCursor::First() { return GoTo(1); }
bool VdbCursor::Last() { return GoTo(RecordCount()); }
bool VdbCursor::Next() { return GoTo(fPosition + 1); }
// Position 0 is tested first, since subtracting from it would wrap the unsigned number round to
// 4294967295.
bool VdbCursor::Prev() { return fPosition > 1 && GoTo(fPosition - 1); }

// A refused move keeps the position, so after Next fails at the end the last row is still current.
bool VdbCursor::GoTo(uint32_t position)
{
    if (position < 1 || position > fRows.size())
        return false;
    fPosition = position;
    return true;
}

const VdbField* VdbCursor::FieldByName(const std::string& name) const
{
    for (const auto& f : fFields) {
        if (f->Name() == name)
            return f.get();
    }
    return nullptr;
}

void VdbCursor::DeleteCurrent()
{
    if (fPosition == 0)
        throw VdbError(kVdbErrNoRecord, "the cursor has no current record");
    if (fTable.empty() || fRecIdColumn < 0)
        throw VdbError(kVdbErrReadOnlyCursor, "the cursor's records cannot be deleted");
    // Successive deletions share one transaction. If one is already open elsewhere, the deletion
    // joins it and its owner decides the outcome; Update and the destructor then do nothing.
    if (!fInTransaction && !fDB.InTransaction()) {
        fDB.Begin();
        fInTransaction = true;
    }
    // This refers into the row itself, so the row is erased only after the statement has used it.
    // If the statement throws, the row stays in the cursor.
    const VdbValue& id = fRows[fPosition - 1][static_cast<size_t>(fRecIdColumn)];
    fDB.Execute("DELETE FROM " + Quote(fTable) + " WHERE rowid = ?", {id});
    fRows.erase(fRows.begin() + (fPosition - 1));
    // The next row slides into the same position: deleting row 2 of 3 leaves the former row 3
    // current at 2. Deleting the last row steps back by one, and deleting the only row gives 0.
    if (fPosition > fRows.size())
        fPosition = static_cast<uint32_t>(fRows.size());
}

void VdbCursor::Update()
{
    if (!fInTransaction)
        return;
    // The flag is cleared only after the commit succeeds, so a failed one is still rolled back by
    // the destructor.
    fDB.Commit();
    fInTransaction = false;
}
