// Game database files.
#include "LxToolsII/Sources/LxVDKDatabase.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "engine/Core/PexaError.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kKitCacheBytes = 1048576;

std::string Format(const char* format, const std::string& text, long number)
{
    // The first call only measures; the second writes into a buffer one byte longer for the
    // closing zero. A text of 10 characters gets 11 bytes. A negative count, snprintf's error,
    // still leaves one zeroed byte.
    int n = std::snprintf(nullptr, 0, format, text.c_str(), number);
    std::vector<char> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, text.c_str(), number);
    return buffer.data();
}

std::string FormatName(const char* format, const std::string& name)
{
    int n = std::snprintf(nullptr, 0, format, name.c_str());
    std::vector<char> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, name.c_str());
    return buffer.data();
}

// The field of the table's buffer that a setter writes, checked.
VdbField& SetterField(VdbTable* table, const std::string& fieldName, bool (*fits)(VdbType))
{
    VdbField* field = table ? table->FieldByName(fieldName) : nullptr;
    if (!field)
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__,
                        FormatName("DBERROR : Field not found: %s.\n", fieldName));
    // The caller's test decides which kit types it may write, so a mismatch throws before the
    // record buffer is touched.
    if (!fits(field->Type()))
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__,
                        FormatName("DBERROR : Data types are different for field %s.\n", fieldName));
    return *field;
}

}  // namespace

void LxVDKDatabase::StartKit() { VdbKit::Startup(kKitCacheBytes); }
void LxVDKDatabase::StopKit() { VdbKit::Shutdown(); }

LxVDKDatabase::LxVDKDatabase() = default;

LxVDKDatabase::LxVDKDatabase(const std::string& fileName, LxLocationId location) { Open(fileName, location); }

LxVDKDatabase::~LxVDKDatabase()
{
    if (IsOpen())
        Close();
}

void LxVDKDatabase::Open(const std::string& fileName, LxLocationId location)
{
    // The old database is closed before the new path is tried, so a failed open does not bring it
    // back.
    if (IsOpen())
        Close();
    std::string fullPath = LxLocationTable::MakePath(fileName, location);
    try {
        VdbDatabase::Open(fullPath);
    } catch (const VdbError& e) {
        throw PexaError(kPexaErrNull, e.Number(), __FILE__, __LINE__,
                        Format("Enable to open VDK Database %s | Error %ld", fileName, e.Number()));
    }
}

VdbTable* LxVDKDatabase::FindTable(const std::string& name)
{
    if (!IsOpen())
        return nullptr;
    // The kit numbers tables from 1, so the last index equals TableCount.
    for (uint32_t i = 1; i <= TableCount(); ++i) {
        VdbTable* table = Table(i);
        if (table && table->Name() == name)
            return table;
    }
    return nullptr;
}

bool LxVDKDatabase::SetStringField(VdbTable* table, const std::string& fieldName, const std::string& text)
{
    // The value ends at its first zero, as a C text does.
    SetterField(table, fieldName, [](VdbType t) { return t == VdbType::String; })
        .SetValue(VdbValue(std::string(text.c_str())));
    return true;
}

bool LxVDKDatabase::SetLongField(VdbTable* table, const std::string& fieldName, int32_t value)
{
    // Three integer types are accepted, but the value is handed over as int32_t whichever one the
    // field has.
    SetterField(table, fieldName, [](VdbType t) { return t == VdbType::Long || t == VdbType::ULong || t == VdbType::Short; })
        .SetValue(VdbValue(value));
    return true;
}

bool LxVDKDatabase::SetBooleanField(VdbTable* table, const std::string& fieldName, bool value)
{
    SetterField(table, fieldName, [](VdbType t) { return t == VdbType::Boolean; }).SetValue(VdbValue(value));
    return true;
}

uint32_t LxVDKDatabase::DeleteRecords(const std::string& sql, const VdbParams& params)
{
    LxDBCursor cursor(this, sql, 1, params);
    // The count is taken before the first deletion and serves as both loop limit and return value.
    // With no matching record the loop is skipped and 0 is returned.
    uint32_t n = cursor.RecordCount();
    try {
        for (uint32_t i = 0; i < n; ++i) {
            cursor.DeleteCurrent();
            cursor.Next();
        }
        // The deletions count only once Update succeeds, so it stays inside the try with them.
        cursor.Update();
    } catch (const VdbError& e) {
        ThrowKitError(e, __FILE__, __LINE__);  // the cursor's destructor rolls the deletions back
    }
    return n;
}

void LxVDKDatabase::RunInTransaction(const std::function<void()>& body)
{
    // Begin has a try of its own: if it fails, this call has opened nothing, and a Rollback here
    // could hit an enclosing transaction instead.
    try {
        Begin();
    } catch (const VdbError& e) {
        ThrowKitError(e, __FILE__, __LINE__);
    }
    try {
        body();
        // Commit shares the try with the body, so a failed commit is rolled back like a failed
        // write.
        Commit();
    } catch (...) {
        // A kit error escaping from Rollback would replace the one being handled, so it is
        // swallowed here.
        try {
            Rollback();
        } catch (const VdbError&) {
            // The first error is the one to report; closing the database rolls back too.
        }
        // The bare throw raises the original exception again to sort it by type: a VdbError is
        // turned into a PexaError, and anything else, such as a PexaError from a field setter,
        // passes through as it is.
        try {
            throw;
        } catch (const VdbError& e) {
            ThrowKitError(e, __FILE__, __LINE__);
        }
    }
}

void LxVDKDatabase::ThrowKitError(const VdbError& error, const char* file, int32_t line)
{
    // Callers pass their own file and line, so the error points at the failed operation and not at
    // this helper.
    throw PexaError(kPexaErrNull, error.Number(), file, line,
                    "VDK Database error " + std::to_string(error.Number()) + ": " + error.Message());
}
