// A resource database: a formatted stream together with a process-wide registry of object
// creators by class id, a cache of loaded objects shared by lock counts, and a memory budget
// shared by all open databases that deletes unlocked objects, earliest constructed first.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PexaDBObject;
class PexaStream;

// Makes a new, unlinked object of its class (or null when memory is short).
using PexaDBObjectCreator = PexaDBObject* (*)();

class PexaDataBase : public PexaListener {
public:
    using Chunk = PexaFormattedStream::Chunk;

    struct Iterator {
        uint32_t classId = 0;
        size_t index = 0;
    };

    static constexpr uint32_t kBudgetUnset = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultBudget = 2000000;

    // Reads (or creates) the formatted stream over `stream`, which stays the caller's.
    explicit PexaDataBase(PexaStream* stream);
    PexaDataBase(const PexaDataBase&) = delete;
    PexaDataBase& operator=(const PexaDataBase&) = delete;
    // Saves and lets go of every loaded object, then writes the directory back if anything
    // changed; a failure is reported on standard error. Objects still locked outlive the
    // database, unlinked, until their last unlock.
    ~PexaDataBase() override;

    // A database listens to nothing and answers no query.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    // Loads (or creates, empty and unmodified) the object of a chunk and locks it once more.
    virtual PexaDBObject* GetOrCreateByName(uint32_t classId, const std::string& name);
    virtual PexaDBObject* GetOrCreateById(uint32_t classId, int32_t id);
    // Makes a caller's object the object of chunk (class, id), replacing an unlocked loaded one
    // without saving it; a locked one throws code 34.
    virtual void ReplaceObject(PexaDBObject* object, uint32_t classId, int32_t id);
    virtual bool ChunkExistsByName(uint32_t classId, const std::string& name);
    virtual bool ChunkExists(uint32_t classId, int32_t id);
    // Deletes the object and its chunk; nothing happens when the object is locked.
    virtual void DeleteObject(uint32_t classId, int32_t id);
    virtual bool IsLoaded(uint32_t classId, int32_t id);
    // Reads an object's class data from any stream, references resolving against this database.
    virtual void ReadObject(PexaStream& stream, PexaDBObject* object);
    virtual void SaveAll();
    // Saves every loaded object, then commits the file (PexaFormattedStream::Commit): when it
    // returns, everything stored so far is on the disk and found by the next reader; a failure
    // throws, and the file keeps what its last commit held.
    virtual void Commit();
    // Walk the chunks of a class in directory order, each loaded and locked once more.
    virtual PexaDBObject* FirstOfClass(uint32_t classId, Iterator* iterator);
    virtual PexaDBObject* NextOfClass(Iterator* iterator);
    // Deletes a loaded object (saving it) unless it is locked and force is false; a locked
    // object is let go of instead of freed. Returns whether it left the database.
    virtual bool Unload(PexaDBObject* object, bool force);
    // Deletes unlocked objects: all when bytes is 0, else oldest first until their sizes reach
    // bytes. Returns how many were deleted.
    virtual int32_t PurgeUnlocked(uint32_t bytes);
    virtual void UnloadAll();
    virtual void UnloadClass(uint32_t classId);
    virtual uint32_t GetMemoryUsed();
    virtual void SizeChanged();
    virtual void DeleteLoaded(Chunk* chunk);
    virtual PexaDBObject* LoadObject(uint32_t classId, Chunk* chunk);

    PexaFormattedStream& GetStream() { return *fStream; }

    // Class registry (process-wide), kept sorted by order, highest first.
    static void RegisterClass(uint32_t classId, PexaDBObjectCreator creator, uint32_t order);
    // Throws code 33 for a class nobody registered.
    static PexaDBObjectCreator FindCreator(uint32_t classId);
    static void UnregisterAllClasses();

    static uint32_t GetTotalMemoryUsed();
    // 0 switches the budget off; kBudgetUnset means nothing is ever over budget.
    static void SetMemoryBudget(uint32_t bytes);
    static uint32_t GetMemoryBudget();
    static const std::vector<PexaDataBase*>& GetOpenDataBases();

private:
    struct Candidate {
        PexaDataBase* dataBase;
        Chunk* chunk;
        PexaDBObject* object;
        uint32_t age;
    };

    static void ApplyMemoryBudget();
    static int32_t PurgeBytes(uint32_t bytes);
    static int32_t PurgeCandidates(std::vector<Candidate>& candidates, uint32_t bytes);
    void CollectUnlocked(std::vector<Candidate>& out);
    // Saves the object, then frees it, or lets go of it while it is locked.
    void DestroyObject(PexaDBObject* object);
    PexaDBObject* NewObject(uint32_t classId, PexaDBObjectCreator creator, Chunk* chunk);

    std::unique_ptr<PexaFormattedStream> fStream;
    uint32_t fMemoryUsed = 0;
    bool fStale = true;
};
