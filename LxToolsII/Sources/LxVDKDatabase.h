// A database file of the game opened by relative name through a file location, with table
// lookup, record-buffer field setters and deletion by query. Kit start-up and shut-down live
// here too.
#pragma once

#include "LxToolsII/Sources/LxLocations.h"
#include "platform/vdb/Vdb.h"

#include <cstdint>
#include <functional>
#include <string>

class LxVDKDatabase : public VdbDatabase {
public:
    // The kit with a cache of 1 MiB, once before any database opens; shut down once at the end.
    static void StartKit();
    static void StopKit();

    LxVDKDatabase();
    LxVDKDatabase(const std::string& fileName, LxLocationId location);
    // Closes the database when it is open.
    ~LxVDKDatabase() override;

    // Closes an open database, then opens the file the location makes of the name. A kit failure
    // throws PexaError code 0 with the kit's error number and
    // "Enable to open VDK Database <file name as given> | Error <number>".
    virtual void Open(const std::string& fileName, LxLocationId location);
    using VdbDatabase::Open;

    // The table of exactly that name (first match in the kit's order), or none; none when closed.
    VdbTable* FindTable(const std::string& name);

    // Write the record buffer of the table's field of that name; the caller adds or updates the
    // record. A missing table or field, or a field of another type, throws PexaError code 44.
    bool SetStringField(VdbTable* table, const std::string& fieldName, const std::string& text);
    bool SetLongField(VdbTable* table, const std::string& fieldName, int32_t value);
    bool SetBooleanField(VdbTable* table, const std::string& fieldName, bool value);

    // Deletes every record the query selects and returns how many there were. The query's
    // values are bound parameters. All of them go, or (on an error) none.
    uint32_t DeleteRecords(const std::string& sql, const VdbParams& params = {});

    // Runs the writes of `body` as one transaction: committed when it returns, rolled back
    // when it throws. Calls nest; only the outermost commit stores. A kit failure inside leaves
    // as PexaError (see ThrowKitError); any other error passes unchanged after the rollback.
    void RunInTransaction(const std::function<void()>& body);

    // A kit failure as the wrappers report it: PexaError code 0 with the kit's error number as
    // its system error and "VDK Database error <number>: <kit's text>".
    [[noreturn]] static void ThrowKitError(const VdbError& error, const char* file, int32_t line);
};
