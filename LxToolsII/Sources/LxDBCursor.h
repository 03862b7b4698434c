// An SQL cursor of a game database with typed field readers that take a field name and throw
// PexaError code 44 when the field does not exist, has another type, or holds a value that does
// not fit the reader. A failing query throws PexaError (LxVDKDatabase::ThrowKitError). A cursor
// that deleted records and is destroyed without Update rolls the deletions back.
#pragma once

#include "platform/vdb/Vdb.h"

#include <cstdint>
#include <string>

class LxVDKDatabase;

class LxDBCursor : public VdbCursor {
public:
    // Runs the query now; values reach it only as bound parameters (`?` in the text).
    LxDBCursor(LxVDKDatabase* database, const std::string& sql, int32_t option, const VdbParams& params = {});
    ~LxDBCursor() override;

    // The field of that name of the current record.
    void GetLong(int32_t* out, const std::string& fieldName);
    void GetULong(uint32_t* out, const std::string& fieldName);
    // A record id (an unsigned long field such as RecID) in its full 64 bits.
    void GetRecordId(int64_t* out, const std::string& fieldName);
    void GetShort(int16_t* out, const std::string& fieldName);
    void GetBoolean(bool* out, const std::string& fieldName);
    void GetString(std::string& out, const std::string& fieldName);
    // strncpy of the text into the buffer, limited to `length` taken as 16 bits: a shorter
    // value ends with a zero, a value as long or longer fills exactly length bytes.
    void GetStringBuffer(char* buffer, int32_t length, const std::string& fieldName);

    // Binds a field object to the cursor's field of its name, of its type.
    void BindField(VdbField& field);
};
