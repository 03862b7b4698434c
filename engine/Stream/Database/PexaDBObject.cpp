/*
 * Ties an object to one chunk of a database stream and writes its class data back when it is
 * modified. Link sets the tie in both directions, Save stores through the virtual WriteClassData,
 * whose BeginWrite selects and empties the chunk, and Detach cuts the tie. The lock count decides
 * how the object ends: a linked one stays cached at count 0 until the database frees it, while a
 * detached one deletes itself in its last Unlock.
 */
#include "engine/Stream/Database/PexaDBObject.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaStream.h"

namespace {
uint32_t gAgeCounter = 0;
}

PexaDBObject::PexaDBObject() : fAge(gAgeCounter++) {}

PexaDBObject::~PexaDBObject()
{
    try {
        // Virtual calls made here reach the base versions, so a derived class's data must have
        // been stored before its own destructor ended; DestroyObject does this by saving first.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    // The link is cut before SizeChanged because a budget pass finds objects through chunk->object
    // and must not find one that is already being destroyed.
    PexaDataBase* dataBase = fDataBase;
    if (fChunk && fChunk->object == this)
        fChunk->object = nullptr;
    fChunk = nullptr;
    fDataBase = nullptr;
    if (dataBase) {
        ++fLockCount;
        try {
            dataBase->SizeChanged();
        } catch (const PexaError&) {
        }
        --fLockCount;
    }
}

void PexaDBObject::WillBeDeleted() {}

uint32_t PexaDBObject::GetClassID() const { return 0; }

int32_t PexaDBObject::GetMemorySize() const { return 44; }

void PexaDBObject::SizeChanged()
{
    if (IsLinked())
        fDataBase->SizeChanged();
}

void PexaDBObject::SetName(const std::string& name)
{
    if (IsLinked())
        fDataBase->GetStream().RenameChunk(fChunk, name);
}

void PexaDBObject::Save()
{
    if (!IsLinked() || !fModified)
        return;
    PexaFormattedStream& stream = fDataBase->GetStream();
    PexaDBObject* previous = stream.GetTag();
    try {
        if (fLevel != fChunk->level)
            stream.SetCompression(fClassID, fChunk->id, fLevel);
        // References inside the class data find their database through this tag; the previous tag
        // comes back afterwards because saves can nest.
        stream.SetTag(this);
        WriteClassData(stream);
    } catch (...) {
        stream.SetTag(previous);
        // A save that stopped part-way leaves the chunk as the disk's directory names it, and the
        // object still to be saved: nothing half written is ever committed.
        stream.RevertChunk(fChunk);
        fModified = true;
        throw;
    }
    stream.SetTag(previous);
}

void PexaDBObject::Link(PexaDataBase* dataBase, PexaFormattedStream::Chunk* chunk, uint32_t classId)
{
    fDataBase = dataBase;
    fChunk = chunk;
    fClassID = classId;
    fDetached = false;
    if (chunk) {
        chunk->object = this;
        fLevel = chunk->level;
    }
}

bool PexaDBObject::OnOwnStream(PexaStream& stream) const
{
    return fDataBase && !fSuspend && &stream == &fDataBase->GetStream();
}

void PexaDBObject::SelectOwnChunk()
{
    fDataBase->GetStream().SelectChunk(fClassID, fChunk ? fChunk->id : 0);
}

void PexaDBObject::BeginRead(PexaStream& stream)
{
    if (!OnOwnStream(stream))
        return;
    SelectOwnChunk();
    PexaFormattedStream::Chunk* chunk = fDataBase->GetStream().GetCurrentChunk();
    if (!chunk || chunk->size == 0)
        PEXA_THROW(kPexaErrEmptyDBChunk);
}

void PexaDBObject::BeginWrite(PexaStream& stream)
{
    if (!OnOwnStream(stream))
        return;
    SelectOwnChunk();
    stream.SetSize(0);
    // Cleared before the data is written, so Save's error path has to set it again.
    fModified = false;
}

void PexaDBObject::Unlock()
{
    if (fLockCount > 0)
        --fLockCount;
    if (fLockCount == 0 && fDetached)
        delete this;
}

void PexaDBObject::Detach()
{
    // After a replacement the chunk may already belong to another object, whose link must stay.
    if (fChunk && fChunk->object == this)
        fChunk->object = nullptr;
    fChunk = nullptr;
    fDataBase = nullptr;
    fDetached = true;
}

void PexaDBObject::ForgetChunk()
{
    Detach();
}
