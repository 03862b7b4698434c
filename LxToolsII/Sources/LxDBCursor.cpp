// Cursors of game databases with typed readers.
#include "LxToolsII/Sources/LxDBCursor.h"

#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Formats in two passes: the first snprintf only measures, the second writes into a buffer of that
// length plus the terminator. The format must hold exactly one %s, which receives the name. A
// failed measurement gives a one-byte buffer.
[[noreturn]] void Throw44(const char* format, const std::string& name)
{
    int n = std::snprintf(nullptr, 0, format, name.c_str());
    std::vector<char> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, name.c_str());
    throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__, buffer.data());
}

// Reads a bound field; a value that does not fit the reader is a field error.
template <typename T, typename Read> T ReadField(const VdbField& field, Read read)
{
    // Only errors of the database kit are translated here; other exceptions pass through
    // unchanged.
    try {
        return read(field);
    } catch (const VdbError&) {
        Throw44("DBERROR : Value does not fit field %s.\n", field.Name());
    }
}

}  // namespace

// The query runs in the base class constructor, so only a try block around the initializer list
// can catch its failure. The handler turns the kit's error into the toolkit's own.
LxDBCursor::LxDBCursor(LxVDKDatabase* database, const std::string& sql, int32_t option, const VdbParams& params)
try : VdbCursor(*database, sql, option, params)
{
} catch (const VdbError& e) {
    LxVDKDatabase::ThrowKitError(e, __FILE__, __LINE__);
}

LxDBCursor::~LxDBCursor() = default;

// The field object carries the wanted name and type. Both are compared with the cursor's own field
// before binding, so a reader used on a column of another type throws instead of converting the
// value.
void LxDBCursor::BindField(VdbField& field)
{
    const VdbField* found = FieldByName(field.Name());
    if (!found)
        Throw44("DBERROR : Field not found: %s.\n", field.Name());
    if (found->Type() != field.Type())
        Throw44("DBERROR : Data types are different for field %s.\n", field.Name());
    field.Bind(*found);
}

void LxDBCursor::GetLong(int32_t* out, const std::string& fieldName)
{
    VdbLongField field(fieldName);
    BindField(field);
    *out = ReadField<int32_t>(field, [](const VdbField& f) { return f.GetLong(); });
}

void LxDBCursor::GetULong(uint32_t* out, const std::string& fieldName)
{
    VdbULongField field(fieldName);
    BindField(field);
    *out = ReadField<uint32_t>(field, [](const VdbField& f) { return f.GetULong(); });
}

// The field is bound as an unsigned long, the type the column must have, but read with GetInt64,
// so ids above 32 bits are not refused or cut.
void LxDBCursor::GetRecordId(int64_t* out, const std::string& fieldName)
{
    VdbULongField field(fieldName);
    BindField(field);
    *out = ReadField<int64_t>(field, [](const VdbField& f) { return f.GetInt64(); });
}

void LxDBCursor::GetShort(int16_t* out, const std::string& fieldName)
{
    VdbShortField field(fieldName);
    BindField(field);
    *out = ReadField<int16_t>(field, [](const VdbField& f) { return f.GetShort(); });
}

void LxDBCursor::GetBoolean(bool* out, const std::string& fieldName)
{
    VdbBooleanField field(fieldName);
    BindField(field);
    *out = ReadField<bool>(field, [](const VdbField& f) { return f.GetBoolean(); });
}

void LxDBCursor::GetString(std::string& out, const std::string& fieldName)
{
    VdbStringField field(fieldName);
    BindField(field);
    out = field.GetString();
}

void LxDBCursor::GetStringBuffer(char* buffer, int32_t length, const std::string& fieldName)
{
    VdbStringField field(fieldName);
    BindField(field);
    std::string value = field.GetString();
    // strncpy fills the rest of the length with zeros, so the buffer must have room for the full
    // length even when the text is short. The cast keeps the low 16 bits: a length of 65537 copies
    // one byte.
    std::strncpy(buffer, value.c_str(), static_cast<uint16_t>(length));
}
