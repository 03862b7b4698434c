// The resource-database list.
#include "LxToolsII/Sources/LxPXTDatabase.h"

#include "LxToolsII/Sources/LxReplaceFile.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Measures the text with a null buffer first, then prints into a buffer of that size plus the
// terminator, so a long path is not cut. If measuring fails, the result is an empty text.
std::string FormatName(const char* format, const std::string& name)
{
    int n = std::snprintf(nullptr, 0, format, name.c_str());
    std::vector<char> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, name.c_str());
    return buffer.data();
}

}  // namespace

LxPXTEntry::LxPXTEntry() = default;

LxPXTEntry::~LxPXTEntry()
{
    database.reset();  // before the stream under it
    stream.reset();
}

LxPXTDatabase::LxPXTDatabase() = default;

LxPXTDatabase::~LxPXTDatabase() { CloseAll(true); }

// Fills the first slot that Close emptied, else appends. Callers hold indices, so entries are not
// shifted: with slots 0 and 2 in use and 1 closed, the next entry gets 1 and the one after it 3.
int32_t LxPXTDatabase::Store(std::unique_ptr<LxPXTEntry> entry)
{
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (!fEntries[i]) {
            fEntries[i] = std::move(entry);
            return static_cast<int32_t>(i);
        }
    }
    fEntries.push_back(std::move(entry));
    return static_cast<int32_t>(fEntries.size() - 1);
}

int32_t LxPXTDatabase::Open(const std::string& fileName, LxLocationId location, bool loadNow, bool keep,
                            int32_t openMode, int32_t memoryBudget)
{
    auto entry = std::make_unique<LxPXTEntry>();
    entry->fileName = LxLocationTable::MakePath(fileName, location);
    entry->openMode = openMode;
    entry->memoryBudget = memoryBudget;
    entry->keep = keep;
    // Loading comes before storing, so when Load throws, the entry is destroyed and takes no slot.
    // Without loadNow the file is first opened by Find or GetDatabase, and an error in opening it
    // comes out there.
    if (loadNow)
        Load(*entry);
    return Store(std::move(entry));
}

void LxPXTDatabase::Load(LxPXTEntry& entry)
{
    // Only one entry at a time has a database open for a given file name, compared as exact text.
    // A further entry returns from here with no database and no error, so callers must test
    // entry.database after Load.
    for (const auto& other : fEntries) {
        if (other && other->database && other->fileName == entry.fileName)
            return;
    }
    if (entry.database)
        return;
    // The budget is set through a static call just before the database is constructed, so each
    // load puts its own entry's figure in force.
    PexaDataBase::SetMemoryBudget(static_cast<uint32_t>(entry.memoryBudget));
    PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
    PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
    try {
        entry.stream = std::make_unique<PexaWinFileStream>();
        PexaWinFilePath path(entry.fileName, 0, 0);
        entry.stream->SetPath(path);
        entry.stream->Open(entry.openMode, false, false);
        // Every database file holds at least its header (Create makes a new one whole): a file
        // of no bytes lost what it held, and is damaged, never taken as a new one.
        if (entry.stream->GetSize() == 0)
            PEXA_THROW(kPexaErrBadFormattedStream);
        entry.database = std::make_unique<PexaDataBase>(entry.stream.get());
    } catch (PexaError& e) {
        // Leaves the entry with neither database nor stream, so a later Load can try again. The
        // same error goes on to the caller, with its message and file name replaced.
        entry.database.reset();
        entry.stream.reset();
        e.message = FormatName("Enable to open PXT Database %s", entry.fileName);
        e.dataFile = entry.fileName;
        throw;
    }
}

// The new database is made whole in a file of its own beside the target and only then put in
// the target's place, so that a failure on the way (or a crash) leaves an old file as it was.
int32_t LxPXTDatabase::Create(const std::string& fileName, bool stayOpen)
{
    const std::string target = LxLocationTable::MakePath(fileName, kLxFullPath);
    static uint32_t counter = 0;
    // The process id keeps two processes apart, the counter two calls in one process: in process
    // 412, the first two calls for a.pxt use a.pxt.~412-0.tmp and a.pxt.~412-1.tmp.
    const std::string temporary = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // Runs for a PexaError from anywhere in the try block, even before the file was made, hence
    // the Exists test. Its own errors are swallowed so that the original one reaches the caller.
    auto removeTemporary = [&] {
        PexaWinFileStream leftover;
        leftover.SetPath(PexaWinFilePath(temporary, 0, 0));
        try {
            if (leftover.Exists())
                leftover.Delete();
        } catch (const PexaError&) {
            // Nothing more to do about a temporary file that will not go.
        }
    };
    try {
        PexaDataBase::SetMemoryBudget(static_cast<uint32_t>(kLxPXTBudget));
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        {
            // The nested scopes fix the order: the database ends before its stream is closed, and
            // the stream is gone before the file is moved, since Windows can refuse to move a file
            // that is still open.
            PexaWinFileStream stream;
            stream.SetPath(PexaWinFilePath(temporary, 0, 0));
            stream.Open(kPexaFileReadWrite, true, false);
            {
                PexaDataBase empty(&stream);
                empty.GetStream().Save();  // throws when the empty database cannot be written
            }
            stream.Close();  // throws when the last bytes cannot be written
        }
        if (!LxReplaceFile(temporary, target))
            PEXA_THROW_OS(kPexaErrOSError, errno);
        // -1 stands for no entry here, and GetEntry answers it with null; passed to a Find method,
        // however, -1 means a search of all entries.
        if (!stayOpen)
            return -1;
        auto entry = std::make_unique<LxPXTEntry>();
        entry->fileName = target;
        entry->openMode = kPexaFileReadWrite;
        entry->memoryBudget = kLxPXTBudget;
        Load(*entry);
        return Store(std::move(entry));
    } catch (PexaError& e) {
        removeTemporary();
        // Also covers an error from Load above, whose own message is replaced while its dataFile
        // stays.
        e.message = FormatName("Enable to create PXT Database %s", fileName);
        throw;
    }
}

// Searches the entry at index, or all of them in slot order for -1; an index outside the list
// finds nothing. The first database for which exists holds wins, so a lower slot hides the same
// object in a higher one, and get is called on that database only. Entries not yet open are loaded
// on the way, so a search can throw Load's error.
template <typename Exists, typename Get>
PexaDBObject* LxPXTDatabase::Find(int16_t index, Exists exists, Get get)
{
    size_t first = 0, last = fEntries.size();
    if (index != -1) {
        if (index < 0 || static_cast<size_t>(index) >= fEntries.size())
            return nullptr;
        first = static_cast<size_t>(index);
        last = first + 1;
    }
    for (size_t i = first; i < last; ++i) {
        LxPXTEntry* entry = fEntries[i].get();
        if (!entry)
            continue;
        if (!entry->database)
            Load(*entry);
        if (!entry->database)
            continue;  // another entry holds this file
        if (exists(*entry->database))
            return get(*entry->database);
    }
    return nullptr;
}

PexaDBObject* LxPXTDatabase::FindByName(uint32_t classTag, const std::string& name, int16_t index)
{
    return Find(
        index, [&](PexaDataBase& db) { return db.ChunkExistsByName(classTag, name); },
        [&](PexaDataBase& db) { return db.GetOrCreateByName(classTag, name); });
}

PexaDBObject* LxPXTDatabase::FindById(uint32_t classTag, int32_t id, int16_t index)
{
    return Find(
        index, [&](PexaDataBase& db) { return db.ChunkExists(classTag, id); },
        [&](PexaDataBase& db) { return db.GetOrCreateById(classTag, id); });
}

LxPXTEntry* LxPXTDatabase::GetEntry(int32_t index)
{
    // Null has two meanings for the caller: an index outside the list, or a slot whose entry was
    // closed.
    if (index < 0 || static_cast<size_t>(index) >= fEntries.size())
        return nullptr;
    return fEntries[static_cast<size_t>(index)].get();
}

PexaDataBase* LxPXTDatabase::GetDatabase(int32_t index)
{
    LxPXTEntry* entry = GetEntry(index);
    if (!entry)
        return nullptr;
    if (!entry->database)
        Load(*entry);
    // Still null after Load when another entry has the same file open.
    return entry->database.get();
}

void LxPXTDatabase::CloseAll(bool all)
{
    // Close empties a slot without shrinking the list, so the loop can go on by index and the kept
    // entries stay at theirs.
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (fEntries[i] && (all || !fEntries[i]->keep))
            Close(static_cast<int32_t>(i));
    }
}

void LxPXTDatabase::Close(int32_t index)
{
    LxPXTEntry* entry = GetEntry(index);
    if (!entry)
        return;
    Unload(*entry);
    // The slot stays in the list as null for Store to fill again. Pointers from GetEntry or
    // GetDatabase for this index are dangling from here on.
    fEntries[static_cast<size_t>(index)].reset();
}

void LxPXTDatabase::Unload(LxPXTEntry& entry)
{
    // The database was built on a raw pointer to the stream, so it must go first. The entry keeps
    // its name and settings, enough for Load to open it again.
    entry.database.reset();
    entry.stream.reset();
}
