/*
 * Loads objects from chunks on demand, hands them out locked and keeps them cached through
 * chunk->object. Unlocked objects are saved and freed when the loaded objects of all open
 * databases together exceed one budget. The registry of creators, the list of open databases and
 * the budget are shared by the whole process. A change in what is loaded sets fStale, and the next
 * memory query recounts; budget passes are started after loads and size changes, and one never
 * runs inside another.
 */
#include "engine/Stream/Database/PexaDataBase.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/PexaStream.h"

#include <algorithm>
#include <cstdio>

namespace {

struct RegistryEntry {
    PexaDBObjectCreator creator;
    uint32_t classId;
    uint32_t order;
};

std::vector<RegistryEntry>& Registry()
{
    // Built at the first call, so classes can be registered from static initialisers in any order.
    static std::vector<RegistryEntry> registry;
    return registry;
}

std::vector<PexaDataBase*>& OpenDataBases()
{
    static std::vector<PexaDataBase*> open;
    return open;
}

// Holds the unset value until the first database is opened, which installs the default; a budget
// set earlier is kept.
uint32_t gBudget = PexaDataBase::kBudgetUnset;
// True during a budget pass. Deleting an object reports a size change, which would otherwise start
// a second pass inside the first.
bool gBudgetBusy = false;

// Restores the tag a stream had when it goes out of scope.
class TagScope {
public:
    TagScope(PexaStream& stream, PexaDBObject* tag) : fStream(stream), fPrevious(stream.GetTag())
    {
        stream.SetTag(tag);
    }
    ~TagScope() { fStream.SetTag(fPrevious); }

private:
    PexaStream& fStream;
    PexaDBObject* fPrevious;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

PexaDataBase::PexaDataBase(PexaStream* stream) : fStream(std::make_unique<PexaFormattedStream>(stream))
{
    fStream->SetDataBase(this);
    OpenDataBases().push_back(this);
    if (gBudget == kBudgetUnset)
        gBudget = kDefaultBudget;
}

PexaDataBase::~PexaDataBase()
{
    try {
        UnloadAll();
    } catch (const PexaError& e) {
        // Objects that could not be saved keep their last stored form.
        std::fprintf(stderr, "PexaDataBase: objects could not be saved on closing: %s (code %d, OS error %d)\n",
                     e.message.empty() ? e.Text() : e.message.c_str(), e.code, e.osError);
    }
    // What is still linked after a failed save: freed unsaved, or let go of while locked.
    for (auto& cls : fStream->GetClasses())
        for (auto& chunk : cls->chunks)
            if (PexaDBObject* object = chunk->object) {
                // Detaching clears chunk->object, so the stream's destructor no longer meets this
                // object, and marks a locked one to be deleted by its last Unlock.
                object->Detach();
                if (object->GetLockCount() == 0) {
                    object->SetModified(false);
                    delete object;
                }
            }
    // The stream's destructor writes the directory, so it runs only after the objects have stored
    // their chunks.
    fStream.reset();
    auto& open = OpenDataBases();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void PexaDataBase::ListenToMessage(PexaMessageID, void*) {}

bool PexaDataBase::QueryMessage(PexaMessageID, void*, int32_t)
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Registry

void PexaDataBase::RegisterClass(uint32_t classId, PexaDBObjectCreator creator, uint32_t order)
{
    auto& registry = Registry();
    auto it = std::find_if(registry.begin(), registry.end(),
                           [&](const RegistryEntry& e) { return e.classId == classId; });
    if (it != registry.end()) {
        it->creator = creator;
        it->order = order;
    } else {
        registry.push_back(RegistryEntry{creator, classId, order});
    }
    // UnloadAll follows this order, so classes with a higher order are saved and freed first.
    // Equal orders keep their place: orders 5, 1, 5 become 5, 5, 1 with the two fives as
    // registered.
    std::stable_sort(registry.begin(), registry.end(),
                     [](const RegistryEntry& a, const RegistryEntry& b) { return a.order > b.order; });
}

PexaDBObjectCreator PexaDataBase::FindCreator(uint32_t classId)
{
    for (const RegistryEntry& e : Registry())
        if (e.classId == classId && e.creator)
            return e.creator;
    PEXA_THROW(kPexaErrUnregisteredChunkType);
}

void PexaDataBase::UnregisterAllClasses()
{
    Registry().clear();
}

// ---------------------------------------------------------------------------------------------
// Objects

PexaDBObject* PexaDataBase::NewObject(uint32_t classId, PexaDBObjectCreator creator, Chunk* chunk)
{
    PexaDBObject* object = creator();
    if (!object)
        PEXA_THROW(kPexaErrOutOfMemory);
    // This lock keeps the object out of budget passes while it is read. LoadObject drops it again;
    // the create paths leave it to the caller as the caller's own lock.
    object->Lock();
    object->Link(this, chunk, classId);
    fStale = true;
    return object;
}

PexaDBObject* PexaDataBase::LoadObject(uint32_t classId, Chunk* chunk)
{
    if (!chunk)
        return nullptr;
    // An object already loaded is returned with its lock count unchanged; a caller that keeps it
    // must lock it.
    if (chunk->object)
        return chunk->object;
    PexaDBObject* object = NewObject(classId, FindCreator(classId), chunk);
    try {
        TagScope tag(*fStream, object);
        try {
            object->ReadClassData(*fStream);
        } catch (const PexaError& e) {
            // A chunk that exists but holds no data is no failure: the object stays linked in the
            // state its creator gave it.
            if (e.code != kPexaErrEmptyDBChunk)
                throw;
        }
    } catch (...) {
        // A failed read leaves nothing loaded: the half-read object goes, unsaved.
        object->SetModified(false);
        chunk->object = nullptr;
        object->Detach();
        delete object;
        fStale = true;
        fStream->CloseCurrent();
        throw;
    }
    fStream->CloseCurrent();
    // The budget is applied while the new object is still locked, so a load can push out other
    // objects but not the one it is about to return.
    ApplyMemoryBudget();
    if (object->GetLockCount() > 0)
        object->Unlock();
    return object;
}

PexaDBObject* PexaDataBase::GetOrCreateByName(uint32_t classId, const std::string& name)
{
    Chunk* chunk = fStream->FindChunkByName(fStream->FindClass(classId), name);
    if (chunk) {
        PexaDBObject* object = LoadObject(classId, chunk);
        object->Lock();
        return object;
    }
    // Looked up before the chunk is made, so that an unregistered class throws without leaving an
    // empty chunk in the directory.
    PexaDBObjectCreator creator = FindCreator(classId);
    int32_t id = -1;
    fStream->CreateChunk(classId, name, &id);
    PexaDBObject* object = NewObject(classId, creator, fStream->GetCurrentChunk());
    ApplyMemoryBudget();
    fStream->CloseCurrent();
    return object;
}

PexaDBObject* PexaDataBase::GetOrCreateById(uint32_t classId, int32_t id)
{
    Chunk* chunk = fStream->FindChunk(classId, id);
    if (chunk) {
        PexaDBObject* object = LoadObject(classId, chunk);
        object->Lock();
        return object;
    }
    PexaDBObjectCreator creator = FindCreator(classId);
    // Selecting an id that does not exist adds an empty chunk for it, which becomes the new
    // object's chunk.
    fStream->SelectChunk(classId, id);
    PexaDBObject* object = NewObject(classId, creator, fStream->GetCurrentChunk());
    ApplyMemoryBudget();
    fStream->CloseCurrent();
    return object;
}

void PexaDataBase::ReplaceObject(PexaDBObject* object, uint32_t classId, int32_t id)
{
    Chunk* chunk = fStream->FindChunk(classId, id);
    if (chunk && chunk->object && chunk->object != object) {
        PexaDBObject* old = chunk->object;
        // Tested before anything is changed, so the throw leaves both the old object and the chunk
        // as they were.
        if (old->GetLockCount() > 0)
            PEXA_THROW(kPexaErrCantReplaceLockedObject);
        old->SetModified(false);
        chunk->object = nullptr;
        old->Detach();
        delete old;
    }
    if (!chunk) {
        fStream->SelectChunk(classId, id);
        chunk = fStream->GetCurrentChunk();
        fStream->CloseCurrent();
    }
    object->Link(this, chunk, classId);
    // The chunk still holds the old object's data, or none; marking the new object modified makes
    // the next save write it.
    object->SetModified(true);
    fStale = true;
}

bool PexaDataBase::ChunkExistsByName(uint32_t classId, const std::string& name)
{
    return fStream->FindChunkByName(fStream->FindClass(classId), name) != nullptr;
}

bool PexaDataBase::ChunkExists(uint32_t classId, int32_t id)
{
    return fStream->FindChunk(classId, id) != nullptr;
}

bool PexaDataBase::IsLoaded(uint32_t classId, int32_t id)
{
    Chunk* chunk = fStream->FindChunk(classId, id);
    return chunk && chunk->object;
}

void PexaDataBase::DeleteObject(uint32_t classId, int32_t id)
{
    Chunk* chunk = fStream->FindChunk(classId, id);
    if (!chunk)
        return;
    if (PexaDBObject* object = chunk->object) {
        if (object->GetLockCount() > 0)
            return;
        object->WillBeDeleted();
        DestroyObject(object);
    }
    fStream->DeleteChunk(classId, id);
}

void PexaDataBase::ReadObject(PexaStream& stream, PexaDBObject* object)
{
    TagScope tag(stream, object);
    object->ReadClassData(stream);
}

void PexaDataBase::SaveAll()
{
    for (auto& cls : fStream->GetClasses())
        for (size_t i = 0; i < cls->chunks.size(); ++i)
            if (PexaDBObject* object = cls->chunks[i]->object)
                object->Save();
}

void PexaDataBase::Commit()
{
    SaveAll();
    fStream->Commit();
}

PexaDBObject* PexaDataBase::FirstOfClass(uint32_t classId, Iterator* iterator)
{
    iterator->classId = classId;
    iterator->index = 0;
    return NextOfClass(iterator);
}

PexaDBObject* PexaDataBase::NextOfClass(Iterator* iterator)
{
    PexaFormattedStream::ChunkClass* cls = fStream->FindClass(iterator->classId);
    if (!cls || iterator->index >= cls->chunks.size())
        return nullptr;
    // The index moves on before the load, so after a load that throws, the next call continues
    // with the following chunk.
    PexaDBObject* object = LoadObject(iterator->classId, cls->chunks[iterator->index++].get());
    object->Lock();
    return object;
}

void PexaDataBase::DestroyObject(PexaDBObject* object)
{
    // Saved while the object is still complete, so the derived WriteClassData runs. If the save
    // throws, the object stays loaded, linked and modified.
    object->Save();
    if (object->GetLockCount() > 0) {
        // Never freed under a holder: it lives on, unlinked, until its last unlock.
        object->Detach();
        fStale = true;
        return;
    }
    delete object;
}

bool PexaDataBase::Unload(PexaDBObject* object, bool force)
{
    if (!object || object->GetDataBase() != this)
        return false;
    if (object->GetLockCount() > 0 && !force)
        return false;
    DestroyObject(object);
    return true;
}

void PexaDataBase::UnloadClass(uint32_t classId)
{
    for (auto& cls : fStream->GetClasses()) {
        if (cls->classId != classId)
            continue;
        for (size_t i = 0; i < cls->chunks.size(); ++i)
            if (PexaDBObject* object = cls->chunks[i]->object)
                DestroyObject(object);
    }
}

void PexaDataBase::UnloadAll()
{
    // Repeated because freeing an object can release its locks on others. If A holds the only
    // reference to B, the first pass frees A and the second frees B.
    while (PurgeUnlocked(0) > 0) {
    }
    std::vector<uint32_t> done;
    // Works on a copy, so a change to the registry while objects are freed cannot disturb the
    // loop.
    for (const RegistryEntry& e : std::vector<RegistryEntry>(Registry())) {
        UnloadClass(e.classId);
        done.push_back(e.classId);
    }
    // Objects of classes no creator is registered for (handed over with ReplaceObject).
    std::vector<uint32_t> rest;
    for (auto& cls : fStream->GetClasses())
        if (std::find(done.begin(), done.end(), cls->classId) == done.end())
            rest.push_back(cls->classId);
    for (uint32_t classId : rest)
        UnloadClass(classId);
}

void PexaDataBase::DeleteLoaded(Chunk* chunk)
{
    if (chunk && chunk->object)
        DestroyObject(chunk->object);
}

// ---------------------------------------------------------------------------------------------
// Memory

uint32_t PexaDataBase::GetMemoryUsed()
{
    if (fStale) {
        uint32_t sum = 0;
        // Negative sizes count as 0, so one object cannot hide the memory of others in the
        // unsigned sum.
        for (auto& cls : fStream->GetClasses())
            for (auto& chunk : cls->chunks)
                if (chunk->object)
                    sum += uint32_t(std::max(chunk->object->GetMemorySize(), 0));
        fMemoryUsed = sum;
        fStale = false;
    }
    return fMemoryUsed;
}

uint32_t PexaDataBase::GetTotalMemoryUsed()
{
    uint32_t total = 0;
    for (PexaDataBase* db : OpenDataBases())
        total += db->GetMemoryUsed();
    return total;
}

void PexaDataBase::SizeChanged()
{
    fStale = true;
    ApplyMemoryBudget();
}

void PexaDataBase::SetMemoryBudget(uint32_t bytes)
{
    gBudget = bytes;
    ApplyMemoryBudget();
}

uint32_t PexaDataBase::GetMemoryBudget()
{
    return gBudget;
}

const std::vector<PexaDataBase*>& PexaDataBase::GetOpenDataBases()
{
    return OpenDataBases();
}

void PexaDataBase::ApplyMemoryBudget()
{
    if (gBudget == 0 || gBudgetBusy)
        return;
    // A guard object, so the flag is cleared even when saving a purged object throws.
    struct Busy {
        Busy() { gBudgetBusy = true; }
        ~Busy() { gBudgetBusy = false; }
    } busy;
    uint32_t total = GetTotalMemoryUsed();
    // With a budget of 2000000 and 2300000 bytes loaded, at least 300000 bytes are asked for.
    if (gBudget < total)
        PurgeBytes(total - gBudget);
}

void PexaDataBase::CollectUnlocked(std::vector<Candidate>& out)
{
    for (auto& cls : fStream->GetClasses())
        for (auto& chunk : cls->chunks)
            if (chunk->object && chunk->object->GetLockCount() == 0)
                out.push_back(Candidate{this, chunk.get(), chunk->object, chunk->object->GetAgeStamp()});
}

int32_t PexaDataBase::PurgeCandidates(std::vector<Candidate>& candidates, uint32_t bytes)
{
    // Stamps come from one process-wide counter, so candidates of different databases sort
    // correctly against each other. The order is that of construction, not of last use.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.age < b.age; });
    int32_t deleted = 0;
    uint64_t freed = 0;
    for (const Candidate& c : candidates) {
        // The object that reaches the goal is still freed whole: for 100 bytes and three objects
        // of 60, two go and 120 bytes are freed.
        if (bytes && freed >= bytes)
            break;
        // Deleting one object may have unlocked or let go of others since the list was made.
        if (c.chunk->object != c.object || c.object->GetLockCount() != 0)
            continue;
        // The size is read first because the object may not exist after the next line.
        freed += uint32_t(std::max(c.object->GetMemorySize(), 0));
        c.dataBase->DestroyObject(c.object);
        c.dataBase->fStale = true;
        ++deleted;
    }
    return deleted;
}

int32_t PexaDataBase::PurgeBytes(uint32_t bytes)
{
    if (bytes == 0) {
        int32_t deleted = 0;
        for (PexaDataBase* db : std::vector<PexaDataBase*>(OpenDataBases()))
            deleted += db->PurgeUnlocked(0);
        return deleted;
    }
    std::vector<Candidate> candidates;
    for (PexaDataBase* db : OpenDataBases())
        db->CollectUnlocked(candidates);
    return PurgeCandidates(candidates, bytes);
}

int32_t PexaDataBase::PurgeUnlocked(uint32_t bytes)
{
    std::vector<Candidate> candidates;
    CollectUnlocked(candidates);
    return PurgeCandidates(candidates, bytes);
}
