/*
 * Stores a pointer to a database object as class id and chunk id, and turns the pair back into a
 * locked object on reading. The database comes from the stream's tag, the object being saved or
 * loaded, so without a tag a reference is written as absent and read as null.
 */
#include "engine/Stream/Database/PexaDBObjectRef.h"

#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaStream.h"

PexaDBObjectRef::~PexaDBObjectRef()
{
    SetObject(nullptr);
}

void PexaDBObjectRef::SetObject(PexaDBObject* object)
{
    // The new lock comes first: setting the object already held would otherwise drop its last
    // lock, which deletes a detached object.
    if (object)
        object->Lock();
    PexaDBObject* previous = fObject;
    fObject = object;
    if (previous)
        previous->Unlock();
}

void PexaDBObjectRef::WriteClassData(PexaStream& stream)
{
    PexaDBObject* tag = stream.GetTag();
    PexaDataBase* dataBase = tag ? tag->GetDataBase() : nullptr;
    if (fObject && dataBase && fObject->GetDataBase() == dataBase) {
        stream << int16_t(1) << fObject->GetChunkClass()
               << int32_t(fObject->GetChunk() ? fObject->GetChunk()->id : 0);
    } else {
        stream << int16_t(0);
    }
}

void PexaDBObjectRef::ReadClassData(PexaStream& stream)
{
    SetObject(nullptr);
    int16_t present = 0;
    stream >> present;
    if (!present)
        return;
    uint32_t classId = 0;
    int32_t id = 0;
    stream >> classId >> id;
    PexaDBObject* tag = stream.GetTag();
    PexaDataBase* dataBase = tag ? tag->GetDataBase() : nullptr;
    // Checked first because GetOrCreateById would create the missing chunk.
    if (!dataBase || !dataBase->ChunkExists(classId, id))
        return;
    PexaFormattedStream& formatted = dataBase->GetStream();
    formatted.PushChunk();
    PexaDBObject* object = nullptr;
    try {
        object = dataBase->GetOrCreateById(classId, id);  // locked once more, for this reference
    } catch (...) {
        formatted.PopChunk();
        throw;
    }
    formatted.PopChunk();
    // GetOrCreateById already took this reference's lock, so SetObject would count it twice.
    fObject = object;
}
