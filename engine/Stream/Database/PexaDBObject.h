// An object bound to one chunk of a resource database, which reads and writes itself through
// its class data. Objects are shared by lock counts: whoever keeps a pointer holds a lock.
#pragma once

#include "engine/Stream/Database/PexaClassStreamer.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <cstdint>
#include <string>

class PexaDataBase;
class PexaStream;

class PexaDBObject : public virtual PexaClassStreamer {
public:
    PexaDBObject();
    // Saves the object if it is still linked and modified, tells the database its memory use
    // changed and leaves its chunk. The database saves an object before deleting it; a class
    // deleted directly by its owner saves itself in its own destructor.
    ~PexaDBObject() override;

    // Called by the database just before it deletes the object on request.
    virtual void WillBeDeleted();
    // The class's 4-character code (0 for the base).
    virtual uint32_t GetClassID() const;
    // Bytes the object keeps in memory, counted by the memory budget.
    virtual int32_t GetMemorySize() const;
    // Tells the database that GetMemorySize changed (which may purge other objects).
    virtual void SizeChanged();
    // Renames the chunk.
    virtual void SetName(const std::string& name);
    // Rewrites the whole chunk when the object is linked and modified. When the write fails the
    // chunk is again what the file's directory names and the object stays modified.
    virtual void Save();
    virtual void Link(PexaDataBase* dataBase, PexaFormattedStream::Chunk* chunk, uint32_t classId);

    // The first call of every ReadClassData / WriteClassData: on the database's own stream they
    // select the object's chunk (reading an empty chunk throws code 43; writing empties it).
    void BeginRead(PexaStream& stream);
    void BeginWrite(PexaStream& stream);

    void Lock() { ++fLockCount; }
    // Releases one lock (never below 0). An object its database let go of while it was locked
    // is deleted with its last lock.
    void Unlock();
    int32_t GetLockCount() const { return fLockCount; }

    bool IsModified() const { return fModified; }
    void SetModified(bool modified = true) { fModified = modified; }
    uint16_t GetCompressionLevel() const { return fLevel; }
    void SetCompressionLevel(uint16_t level) { fLevel = level; }
    bool IsSuspended() const { return fSuspend; }
    void SetSuspended(bool suspend) { fSuspend = suspend; }
    uint32_t GetAgeStamp() const { return fAge; }
    uint32_t GetChunkClass() const { return fClassID; }
    PexaFormattedStream::Chunk* GetChunk() const { return fChunk; }
    PexaDataBase* GetDataBase() const { return fDataBase; }
    bool IsLinked() const { return fDataBase && fChunk; }
    bool IsDetached() const { return fDetached; }

    // The database lets go of a locked object: it lives on, unlinked, until its last unlock.
    void Detach();
    // Its chunk went away: the object is unlinked.
    void ForgetChunk();

protected:
    bool fModified = false;
    PexaFormattedStream::Chunk* fChunk = nullptr;
    uint32_t fClassID = PexaFourCC("null");
    int32_t fLockCount = 0;
    uint32_t fAge;
    PexaDataBase* fDataBase = nullptr;
    bool fSuspend = false;
    uint16_t fLevel = 0;
    bool fDetached = false;

private:
    bool OnOwnStream(PexaStream& stream) const;
    void SelectOwnChunk();
};
