// A list of resource databases (.pxt files) for one owner: entries opened by relative name
// through a file location, loaded on first use, searched by class tag and resource name or id,
// and closed with their owner. A closed entry leaves a hole that the next Open reuses.
#pragma once

#include "LxToolsII/Sources/LxLocations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PexaDataBase;
class PexaDBObject;
class PexaWinFileStream;

constexpr int32_t kLxPXTBudget = 5000000;

struct LxPXTEntry {
    LxPXTEntry();
    ~LxPXTEntry();

    std::unique_ptr<PexaDataBase> database;      // none until loaded
    std::unique_ptr<PexaWinFileStream> stream;   // the open file under the database
    std::string fileName;                        // full path
    int32_t openMode = 1;                        // file-stream permission: 0 write, 1 read, 2 both
    int32_t memoryBudget = kLxPXTBudget;         // applied engine-wide when the entry loads
    bool keep = false;                           // survives CloseAll(false)
};

class LxPXTDatabase {
public:
    LxPXTDatabase();
    LxPXTDatabase(const LxPXTDatabase&) = delete;
    LxPXTDatabase& operator=(const LxPXTDatabase&) = delete;
    // Closes every entry.
    virtual ~LxPXTDatabase();

    // Adds an entry for the file the location makes of the name and returns its index; with
    // loadNow the file is loaded first, and a failure there adds nothing.
    virtual int32_t Open(const std::string& fileName, LxLocationId location, bool loadNow, bool keep,
                         int32_t openMode, int32_t memoryBudget);
    // Makes an empty resource database file of that (full) name, replacing an old one: the new
    // file is written whole and flushed beside the old one, then renamed over it, so a failure
    // leaves the old file as it was. Unless
    // stayOpen, the new database is closed again and -1 returned; with stayOpen it stays open as
    // an entry of the list, whose index is returned.
    virtual int32_t Create(const std::string& fileName, bool stayOpen);
    // The resource of that class and name (or id) from the entry at index, or from the first
    // entry in list order that has one for index -1; locked once more. None when not found.
    virtual PexaDBObject* FindByName(uint32_t classTag, const std::string& name, int16_t index);
    virtual PexaDBObject* FindById(uint32_t classTag, int32_t id, int16_t index);

    // The entry's database, loaded when needed; none outside the list, for a closed slot and
    // for an entry whose file another entry has loaded.
    PexaDataBase* GetDatabase(int32_t index);
    // Closes every entry not marked keep, or every entry.
    void CloseAll(bool all);
    void Close(int32_t index);
    // Drops the entry's database and stream; it loads again on its next use.
    void Unload(LxPXTEntry& entry);
    // Loads the entry unless an entry with the same file name holds a database already.
    void Load(LxPXTEntry& entry);

    size_t GetCount() const { return fEntries.size(); }
    LxPXTEntry* GetEntry(int32_t index);

private:
    int32_t Store(std::unique_ptr<LxPXTEntry> entry);
    template <typename Exists, typename Get>
    PexaDBObject* Find(int16_t index, Exists exists, Get get);

    std::vector<std::unique_ptr<LxPXTEntry>> fEntries;
};
