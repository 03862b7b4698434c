/*
 * Checks how a database hands out objects held in a file's chunks, counts their locks, and saves,
 * purges, replaces and unloads them. The fixture gives each test a file in memory, and a test sees
 * what was stored by ending one database and opening another over the same file. TestObject keeps
 * static counts of live objects, finished reads and deletion hooks, which show what the database
 * did to its objects. Objects are handed out locked, so a test unlocks as often as it asked; an
 * object left over makes the teardown fail.
 */
#include "engine/Stream/Database/PexaDataBase.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using streamtest::Bytes;
using streamtest::ErrorCode;
constexpr uint32_t kTest = PexaFourCC("Tst1");
constexpr uint32_t kOther = PexaFourCC("Tst2");

// A small streamed class: a payload and a reference to another object.
class TestObject : public PexaDBObject {
public:
    TestObject() { ++sAlive; }
    ~TestObject() override { --sAlive; }
    uint32_t GetClassID() const override { return kTest; }
    int32_t GetMemorySize() const override { return memorySize; }
    void WillBeDeleted() override { ++sHooked; }
    // Stored form: a four-byte length, that many payload bytes, then the reference. sReads goes up
    // last, so a read that throws part-way is not counted.
    void ReadClassData(PexaStream& s) override
    {
        BeginRead(s);
        uint32_t n = 0;
        s >> n;
        payload.resize(n);
        if (n)
            s.Read(payload.data(), int32_t(n));
        s >> ref;
        ++sReads;
    }
    // Must write the fields in the order ReadClassData takes them. An empty payload still writes
    // its length 0, so a saved object never leaves an empty chunk.
    void WriteClassData(PexaStream& s) override
    {
        BeginWrite(s);
        s << uint32_t(payload.size());
        if (!payload.empty())
            s.Write(payload.data(), int32_t(payload.size()));
        s << ref;
    }
    // SetModified is what makes a later save write the object; assigning payload directly would
    // leave it looking unchanged.
    void Set(Bytes data)
    {
        payload = std::move(data);
        SetModified();
    }

    Bytes payload;
    PexaDBObjectRef ref;
    // Reported through GetMemorySize. The sums in the budget tests below are multiples of this 60.
    int32_t memorySize = 60;

    // Not reset by SetUp, so a leaked object also shows in the tests that run after it.
    static inline int sAlive = 0;
    static inline int sReads = 0;
    static inline int sHooked = 0;
};

PexaDBObject* MakeTest() { return new TestObject; }
// Acts as a creator that fails; the database turns its null into kPexaErrOutOfMemory.
PexaDBObject* MakeNothing() { return nullptr; }

// An unchecked cast, valid only when the object really is a TestObject.
TestObject* AsTest(PexaDBObject* o) { return static_cast<TestObject*>(o); }

class PexaDataBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class registry and the memory budget are static and outlast a test, so whatever an
        // earlier one set is cleared first.
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::RegisterClass(kTest, MakeTest, 0);
        PexaDataBase::SetMemoryBudget(0);
        TestObject::sReads = TestObject::sHooked = 0;
    }
    // Runs once the test body's locals are gone, so its databases have already closed and no
    // object may still be alive.
    void TearDown() override
    {
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
        EXPECT_EQ(TestObject::sAlive, 0) << "objects leaked";
        EXPECT_TRUE(PexaDataBase::GetOpenDataBases().empty());
    }
    // Outlives the databases, which are locals of the test bodies, so what they write while
    // closing is still there to be reopened.
    FaultyStream file;
};

}  // namespace

TEST_F(PexaDataBaseTest, NewObjectState)
{
    // Built one right after the other, so their age stamps differ by exactly 1.
    TestObject a, b;
    EXPECT_EQ(a.GetChunkClass(), PexaFourCC("null"));
    EXPECT_EQ(a.GetLockCount(), 0);
    EXPECT_EQ(b.GetAgeStamp(), a.GetAgeStamp() + 1);
    EXPECT_FALSE(a.IsLinked());
    PexaDBObject base;
    EXPECT_EQ(base.GetMemorySize(), 44);
    EXPECT_EQ(base.GetClassID(), 0u);
}

TEST_F(PexaDataBaseTest, RegistryReplacesAndOrders)
{
    EXPECT_EQ(PexaDataBase::FindCreator(kTest), &MakeTest);
    EXPECT_EQ(ErrorCode([] { PexaDataBase::FindCreator(kOther); }), kPexaErrUnregisteredChunkType);
    // A second registration of the same class takes the place of the first.
    PexaDataBase::RegisterClass(kTest, MakeNothing, 5);
    EXPECT_EQ(PexaDataBase::FindCreator(kTest), &MakeNothing);
    PexaDataBase db(&file);
    EXPECT_EQ(ErrorCode([&] { db.GetOrCreateById(kTest, 1); }), kPexaErrOutOfMemory);
    EXPECT_EQ(ErrorCode([&] { db.GetOrCreateByName(kOther, "x"); }), kPexaErrUnregisteredChunkType);
    // Asking whether a chunk exists does not need a registered class: it answers false where
    // creating throws.
    EXPECT_FALSE(db.ChunkExistsByName(kOther, "x"));
}

TEST_F(PexaDataBaseTest, GetOrCreateSharesOneObjectByLocks)
{
    PexaDataBase db(&file);
    PexaDBObject* a = db.GetOrCreateByName(kTest, "pic");
    // The second request finds the object already loaded and only adds a lock.
    PexaDBObject* b = db.GetOrCreateByName(kTest, "pic");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetLockCount(), 2);
    EXPECT_EQ(a->GetChunkClass(), kTest);
    EXPECT_FALSE(a->IsModified());
    EXPECT_TRUE(db.ChunkExistsByName(kTest, "pic"));
    EXPECT_TRUE(db.IsLoaded(kTest, a->GetChunk()->id));
    PexaDBObject* c = db.GetOrCreateById(kTest, 7);
    EXPECT_EQ(c->GetLockCount(), 1);
    EXPECT_TRUE(db.ChunkExists(kTest, 7));
    EXPECT_EQ(db.GetOrCreateById(kTest, 7), c);
    // One unlock for each request: both objects were asked for twice.
    a->Unlock();
    a->Unlock();
    c->Unlock();
    c->Unlock();
}

TEST_F(PexaDataBaseTest, ObjectsSaveAndLoadBack)
{
    const Bytes data{1, 2, 3, 4, 5};
    {
        PexaDataBase db(&file);
        auto* a = AsTest(db.GetOrCreateByName(kTest, "a"));
        a->Set(data);
        a->SetCompressionLevel(9);
        // Its chunk exists in the directory but holds no bytes, as the object was never marked
        // modified.
        db.GetOrCreateByName(kTest, "empty")->Unlock();  // never filled
        a->Unlock();
    }
    EXPECT_EQ(TestObject::sAlive, 0);
    PexaDataBase db(&file);
    auto* a = AsTest(db.GetOrCreateByName(kTest, "a"));
    EXPECT_EQ(a->payload, data);
    EXPECT_EQ(a->GetChunk()->level, 9);
    EXPECT_FALSE(a->IsModified());
    // An empty chunk loads as the object its constructor made.
    auto* e = AsTest(db.GetOrCreateByName(kTest, "empty"));
    EXPECT_TRUE(e->payload.empty());
    // Only "a" was read to the end. Neither the new chunks of the first block nor the empty one
    // reached the counter.
    EXPECT_EQ(TestObject::sReads, 1);
    // Saving an unmodified object writes nothing; a modified one is rewritten whole.
    int64_t writes = file.WriteCount();
    db.SaveAll();
    // Closing the current chunk before comparing the counts lets anything held back until then
    // show up as a write.
    db.GetStream().CloseCurrent();
    EXPECT_EQ(file.WriteCount(), writes);
    a->Set(Bytes(3000, 7));
    a->Save();
    EXPECT_FALSE(a->IsModified());
    a->Unlock();
    e->Unlock();
    // Purging a modified object writes it first.
    auto* b = AsTest(db.GetOrCreateById(kTest, 50));
    b->Set(Bytes{9});
    b->Unlock();
    // The three are "a", "empty" and 50, all unlocked by now; an argument of 0 purges every
    // unlocked object.
    EXPECT_EQ(db.PurgeUnlocked(0), 3);
    EXPECT_FALSE(db.IsLoaded(kTest, 50));
    auto* again = AsTest(db.GetOrCreateById(kTest, 50));
    EXPECT_EQ(again->payload, Bytes{9});
    again->Unlock();
    auto* big = AsTest(db.GetOrCreateByName(kTest, "a"));
    EXPECT_EQ(big->payload, Bytes(3000, 7));
    big->Unlock();
}

TEST_F(PexaDataBaseTest, SetNameMovesTheNameIndex)
{
    PexaDataBase db(&file);
    PexaDBObject* a = db.GetOrCreateByName(kTest, "old");
    a->SetName("new");
    EXPECT_TRUE(db.ChunkExistsByName(kTest, "new"));
    EXPECT_FALSE(db.ChunkExistsByName(kTest, "old"));
    EXPECT_TRUE(db.GetStream().IsDirectoryModified());
    a->Unlock();
}

TEST_F(PexaDataBaseTest, ReplaceObject)
{
    PexaDataBase db(&file);
    auto* old = AsTest(db.GetOrCreateById(kTest, 1));
    auto* mine = new TestObject;
    mine->Set(Bytes{4, 4});
    // A refused replacement changes nothing: the old object stays in its chunk, and the new one
    // still belongs to the caller, who uses it again below.
    EXPECT_EQ(ErrorCode([&] { db.ReplaceObject(mine, kTest, 1); }), kPexaErrCantReplaceLockedObject);
    EXPECT_EQ(db.GetStream().FindChunk(kTest, 1)->object, old);
    // Unlocked: the old object goes without saving its changes.
    old->Set(Bytes{6, 6, 6});
    old->Unlock();
    int64_t writes = file.WriteCount();
    // On success the database takes over the object, so the test never deletes it. Nothing is
    // written yet; the object stays modified and waits for a save.
    db.ReplaceObject(mine, kTest, 1);
    EXPECT_EQ(file.WriteCount(), writes);
    EXPECT_EQ(db.GetStream().FindChunk(kTest, 1)->object, mine);
    EXPECT_TRUE(mine->IsModified());
    EXPECT_EQ(mine->GetLockCount(), 0);
    db.ReplaceObject(new TestObject, kTest, 30);  // a missing chunk is made
    EXPECT_TRUE(db.IsLoaded(kTest, 30));
    // Unloading saves the modified replacement, so the next request reads 4, 4 back and not the
    // dropped 6, 6, 6.
    db.UnloadAll();
    auto* back = AsTest(db.GetOrCreateById(kTest, 1));
    EXPECT_EQ(back->payload, (Bytes{4, 4}));
    back->Unlock();
}

TEST_F(PexaDataBaseTest, DeleteObjectRefusesLockedObjects)
{
    PexaDataBase db(&file);
    PexaDBObject* a = db.GetOrCreateById(kTest, 3);
    AsTest(a)->Set(Bytes{1});
    a->Save();
    // Writes the directory too, so that a modified directory after the refused deletion could only
    // come from that call.
    db.GetStream().Save();
    Bytes disk = file.disk;
    int64_t writes = file.WriteCount();
    // With the lock still held this does nothing at all: no hook, no write, no change to the
    // directory.
    db.DeleteObject(kTest, 3);
    EXPECT_TRUE(db.IsLoaded(kTest, 3));
    EXPECT_EQ(TestObject::sHooked, 0);
    EXPECT_EQ(file.WriteCount(), writes);
    EXPECT_FALSE(db.GetStream().IsDirectoryModified());
    a->Unlock();
    // Now unlocked, the object gets its WillBeDeleted call once, and the chunk goes from the
    // directory as well.
    db.DeleteObject(kTest, 3);
    EXPECT_EQ(TestObject::sHooked, 1);
    EXPECT_FALSE(db.ChunkExists(kTest, 3));
    db.DeleteObject(kTest, 99);  // missing: nothing
}

TEST_F(PexaDataBaseTest, MemoryBudgetPurgesOldestUnlocked)
{
    // Three objects of 60 make 180 and fit in 200; the fourth brings 240 and forces a purge. The
    // names get the ids 0 to 3 in the order they are created.
    PexaDataBase::SetMemoryBudget(200);
    PexaDataBase db(&file);
    PexaDBObject* objects[3];
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        objects[i] = db.GetOrCreateByName(kTest, names[i]);
        objects[i]->Unlock();
    }
    EXPECT_EQ(db.GetMemoryUsed(), 180u);
    PexaDBObject* d = db.GetOrCreateByName(kTest, "D");
    EXPECT_FALSE(db.IsLoaded(kTest, 0));  // A went: 240 - 200 = 40 bytes, and A's 60 suffice
    EXPECT_TRUE(db.IsLoaded(kTest, 1));
    EXPECT_TRUE(db.IsLoaded(kTest, 2));
    EXPECT_EQ(db.GetStream().FindChunk(kTest, 3)->object, d);
    EXPECT_EQ(PexaDataBase::GetTotalMemoryUsed(), 180u);
    // A locked object is never purged; a size change applies the budget again.
    AsTest(d)->memorySize = 500;
    // The database learns of the new size only through this call. The total becomes 60 + 60 + 500
    // = 620; B and C go, and D stays because it is locked, though 500 is still over the budget.
    d->SizeChanged();
    EXPECT_TRUE(db.IsLoaded(kTest, 3));
    EXPECT_FALSE(db.IsLoaded(kTest, 1));
    EXPECT_FALSE(db.IsLoaded(kTest, 2));
    // Unlocking does not apply the budget by itself: D stays loaded and its 500 bytes are part of
    // the 680 below, with three times 60.
    d->Unlock();
    // No budget: everything stays.
    PexaDataBase::SetMemoryBudget(0);
    for (const char* n : {"A", "B", "C"})
        db.GetOrCreateByName(kTest, n)->Unlock();
    EXPECT_EQ(db.GetMemoryUsed(), 680u);
}

TEST_F(PexaDataBaseTest, PurgeWithBytesDeletesOldestFirstAcrossDatabases)
{
    // Declared before the databases, so it is destroyed after them and is still there when they
    // close.
    FaultyStream otherFile;
    PexaDataBase db(&file);
    PexaDataBase other(&otherFile);
    db.GetOrCreateById(kTest, 0)->Unlock();     // oldest
    other.GetOrCreateById(kTest, 0)->Unlock();
    db.GetOrCreateById(kTest, 1)->Unlock();
    EXPECT_EQ(PexaDataBase::GetTotalMemoryUsed(), 180u);
    // The budget covers all open databases together. Dropping one object of 60 leaves 50 bytes
    // over; dropping the second brings the total to 60, which fits.
    PexaDataBase::SetMemoryBudget(70);  // 110 bytes over: the two oldest go
    EXPECT_FALSE(db.IsLoaded(kTest, 0));
    EXPECT_FALSE(other.IsLoaded(kTest, 0));
    EXPECT_TRUE(db.IsLoaded(kTest, 1));
    PexaDataBase::SetMemoryBudget(0);
    EXPECT_EQ(db.PurgeUnlocked(0), 1);
}

TEST_F(PexaDataBaseTest, ReferencesResolveInTheSameDatabase)
{
    FaultyStream otherFile;
    {
        PexaDataBase db(&file);
        PexaDataBase other(&otherFile);
        auto* x = AsTest(db.GetOrCreateByName(kTest, "x"));
        PexaDBObject* y = db.GetOrCreateByName(kTest, "y");
        AsTest(y)->Set(Bytes{42});
        // The reference takes a lock of its own, which adds to the one the test holds.
        x->ref.SetObject(y);
        EXPECT_EQ(y->GetLockCount(), 2);
        x->SetModified();
        // A reference into another database is written absent: 00 00.
        auto* z = AsTest(db.GetOrCreateByName(kTest, "z"));
        PexaDBObject* foreign = other.GetOrCreateById(kTest, 0);
        z->ref.SetObject(foreign);
        z->SetModified();
        z->Save();
        db.GetStream().SelectChunk(kTest, z->GetChunk()->id);
        uint8_t form[6];
        // Four bytes for the payload length 0 and two for the absent reference.
        ASSERT_EQ(db.GetStream().GetSize(), 6);
        db.GetStream().Read(form, 6);
        EXPECT_EQ(Bytes(form, form + 6), (Bytes{0, 0, 0, 0, 0, 0}));
        // Gives back the reference's lock on the foreign object, so the unlock below is its last
        // one before its database closes.
        z->ref.SetObject(nullptr);
        foreign->Unlock();
        x->Unlock();
        y->Unlock();
        z->Unlock();
    }
    PexaDataBase db(&file);
    auto* x = AsTest(db.GetOrCreateByName(kTest, "x"));
    // y was not asked for here: reading x loaded it through the reference.
    PexaDBObject* y = x->ref.GetObject();
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(AsTest(y)->payload, Bytes{42});
    EXPECT_EQ(y->GetLockCount(), 1);  // the reference's lock
    // The tag names the object being read, which tells a reference what database to look in. It
    // must be cleared after a load, including one that loads another object inside it.
    EXPECT_EQ(db.GetStream().GetTag(), nullptr);
    // A reference to a chunk that is gone reads as empty.
    x->ref.SetObject(nullptr);
    // y has id 1, as the second chunk made. The reference held its only lock, so emptying it first
    // is what lets the deletion through.
    db.DeleteObject(kTest, 1);
    EXPECT_FALSE(db.ChunkExists(kTest, 1));
    PexaMemoryStream copy;
    // A present reference, written by hand: the marker 1, then the class and the id of the deleted
    // chunk.
    copy << int16_t(1) << kTest << int32_t(1);
    copy.Seek(0, 0);
    copy.SetTag(x);
    x->Lock();
    x->ref.ReadClassData(copy);
    EXPECT_EQ(x->ref.GetObject(), nullptr);
    x->Unlock();
    x->Unlock();
}

TEST_F(PexaDataBaseTest, ReadObjectFromAnotherStream)
{
    PexaDataBase db(&file);
    PexaDBObject* y = db.GetOrCreateById(kTest, 5);
    PexaMemoryStream data;
    // The payload 8, 9 and a reference to chunk 5. That chunk exists and is loaded, so an empty
    // result cannot come from a missing target.
    data << uint32_t(2) << char(8) << char(9) << int16_t(1) << kTest << int32_t(5);
    data.Seek(0, 0);
    TestObject loose;
    db.ReadObject(data, &loose);
    EXPECT_EQ(loose.payload, (Bytes{8, 9}));
    EXPECT_EQ(loose.ref.GetObject(), nullptr);  // the loose object belongs to no database
    y->Unlock();
}

TEST_F(PexaDataBaseTest, IterationWalksTheClassInDirectoryOrder)
{
    PexaDataBase db(&file);
    // Deliberately unsorted ids, so that directory order and numeric order give different results.
    for (int32_t id : {4, 2, 9})
        db.GetOrCreateById(kTest, id)->Unlock();
    PexaDataBase::Iterator it;
    std::vector<int32_t> ids;
    // Each step hands out a locked object. The loop must unlock it, and reads the id first, while
    // the lock still holds the object.
    for (PexaDBObject* o = db.FirstOfClass(kTest, &it); o; o = db.NextOfClass(&it)) {
        EXPECT_EQ(o->GetLockCount(), 1);
        ids.push_back(o->GetChunk()->id);
        o->Unlock();
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 2, 9}));
    EXPECT_EQ(db.FirstOfClass(kOther, &it), nullptr);
}

// Unloading never frees an object under its holder: it lives on, unlinked, until its last
// unlock, and its changes are saved first.
TEST_F(PexaDataBaseTest, LockedObjectsOutliveUnloadingAndTheDatabase)
{
    auto db = std::make_unique<PexaDataBase>(&file);
    auto* a = AsTest(db->GetOrCreateById(kTest, 0));
    a->Set(Bytes{1});
    // The database saves the object and lets go of it; the lock alone keeps it alive.
    db->UnloadClass(kTest);
    EXPECT_FALSE(db->IsLoaded(kTest, 0));
    EXPECT_TRUE(a->IsDetached());
    EXPECT_EQ(a->payload, Bytes{1});
    EXPECT_EQ(TestObject::sAlive, 1);
    // With no database owning it any more, the last unlock frees the object.
    a->Unlock();
    EXPECT_EQ(TestObject::sAlive, 0);

    auto* a2 = AsTest(db->GetOrCreateById(kTest, 0));
    EXPECT_EQ(a2->payload, Bytes{1});  // saved before it was let go of
    // Without force a locked object is refused and stays loaded; with force it is detached, like
    // those of UnloadClass.
    EXPECT_FALSE(db->Unload(a2, false));
    EXPECT_TRUE(db->Unload(a2, true));
    EXPECT_TRUE(a2->IsDetached());
    auto* b = AsTest(db->GetOrCreateById(kTest, 1));
    db->DeleteLoaded(db->GetStream().FindChunk(kTest, 1));
    EXPECT_TRUE(b->IsDetached());
    // A holder keeps its object across the database's end.
    auto* d = AsTest(db->GetOrCreateById(kTest, 3));
    d->Set(Bytes{3});
    // Closing saves d's change before detaching it, which the reopened database at the end
    // confirms.
    db.reset();
    EXPECT_TRUE(d->IsDetached());
    // a2, b and d, each kept alive by its holder's lock.
    EXPECT_EQ(TestObject::sAlive, 3);
    a2->Unlock();
    b->Unlock();
    d->Unlock();
    EXPECT_EQ(TestObject::sAlive, 0);
    PexaDataBase again(&file);
    auto* d2 = AsTest(again.GetOrCreateById(kTest, 3));
    EXPECT_EQ(d2->payload, Bytes{3});
    d2->Unlock();
}

// A read that fails (other than on an empty chunk) leaves nothing loaded.
TEST_F(PexaDataBaseTest, FailedLoadLeavesNothingLoaded)
{
    {
        PexaDataBase db(&file);
        db.GetStream().SelectChunk(kTest, 0);
        // Written straight to the chunk, past any object: a length of 1000 followed by a single
        // byte, so the payload read runs short.
        db.GetStream() << uint32_t(1000) << char(1);  // claims more than it holds
    }
    PexaDataBase db(&file);
    EXPECT_NE(ErrorCode([&] { db.GetOrCreateById(kTest, 0); }), -1);
    EXPECT_FALSE(db.IsLoaded(kTest, 0));
    EXPECT_EQ(db.GetStream().GetTag(), nullptr);
    // The half-read object was destroyed on the way out, not left to the caller.
    EXPECT_EQ(TestObject::sAlive, 0);
}
