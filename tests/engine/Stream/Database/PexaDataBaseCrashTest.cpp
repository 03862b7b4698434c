// A database session stopped at any write leaves a file that opens with the chunks of one of
// the directories it wrote (or of the file it started from).
#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPict = PexaFourCC("Pict");

class Picture : public PexaDBObject {
public:
    uint32_t GetClassID() const override { return kPict; }
    void ReadClassData(PexaStream& s) override
    {
        BeginRead(s);
        uint32_t n = 0;
        s >> n;
        pixels.resize(n);
        if (n)
            s.Read(pixels.data(), int32_t(n));
    }
    void WriteClassData(PexaStream& s) override
    {
        BeginWrite(s);
        s << uint32_t(pixels.size());
        if (!pixels.empty())
            s.Write(pixels.data(), int32_t(pixels.size()));
    }
    Bytes pixels;
};

PexaDBObject* MakePicture() { return new Picture; }

Bytes Pixels(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i / 7) * seed);
    return b;
}

using State = std::map<int32_t, std::pair<std::string, Bytes>>;

State ReadState(const Bytes& disk)
{
    FaultyStream file(disk);
    PexaDataBase db(&file);
    State state;
    PexaDataBase::Iterator it;
    for (PexaDBObject* o = db.FirstOfClass(kPict, &it); o; o = db.NextOfClass(&it)) {
        state[o->GetChunk()->id] = {o->GetChunk()->name, static_cast<Picture*>(o)->pixels};
        o->Unlock();
    }
    return state;
}

void Change(PexaDataBase& db, const char* name, Bytes pixels, uint16_t level)
{
    auto* p = static_cast<Picture*>(db.GetOrCreateByName(kPict, name));
    p->pixels = std::move(pixels);
    p->SetCompressionLevel(level);
    p->SetModified();
    p->Unlock();
}

// The pictures' class registered and the memory budget off for a test; both put back after it.
struct PictureClass {
    PictureClass()
    {
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::RegisterClass(kPict, MakePicture, 0);
        PexaDataBase::SetMemoryBudget(0);
    }
    ~PictureClass()
    {
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
    }
};

// The file a session starts from: a compressed picture "keep" and a raw one "dress1".
Bytes KeepAndDress1()
{
    FaultyStream file;
    {
        PexaDataBase db(&file);
        Change(db, "keep", Pixels(2500, 11), 9);
        Change(db, "dress1", Pixels(1000, 13), 0);
    }
    return file.disk;
}

// Imports into a shared file, with a small budget purging (and so saving) pictures on the way,
// a save, deletions and renames, then the close.
void Session(FaultyStream& file, const std::function<void()>& saved)
{
    PexaDataBase db(&file);
    PexaDataBase::SetMemoryBudget(120);
    Change(db, "dress1", Pixels(4000, 3), 9);
    Change(db, "dress2", Pixels(9000, 5), 9);
    Change(db, "old", Pixels(300, 1), 0);
    db.SaveAll();
    db.GetStream().Save();
    saved();
    Change(db, "dress1", Pixels(6000, 7), 9);
    db.DeleteObject(kPict, db.GetStream().FindChunkByName(db.GetStream().FindClass(kPict), "keep")->id);
    PexaDBObject* o = db.GetOrCreateByName(kPict, "old");
    o->SetName("renamed");
    o->Unlock();
    Change(db, "dress3", Pixels(2000, 9), 0);
}

}  // namespace

TEST(PexaDataBaseCrash, EveryStopOfAnImportSessionLeavesAConsistentFile)
{
    const PictureClass registered;
    const Bytes initial = KeepAndDress1();
    std::vector<State> states{ReadState(initial)};
    FaultyStream clean(initial);
    Session(clean, [&] { states.push_back(ReadState(clean.disk)); });
    PexaDataBase::SetMemoryBudget(0);
    states.push_back(ReadState(clean.disk));
    ASSERT_EQ(states.size(), 3u);
    ASSERT_NE(states[1], states[2]);
    int64_t total = clean.WriteCount();
    ASSERT_GT(total, 10);
    size_t last = 0;
    for (int64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("stopped at write " + std::to_string(n));
        FaultyStream file(initial);
        file.StopAtWrite(n);
        Session(file, [] {});
        PexaDataBase::SetMemoryBudget(0);
        State found = ReadState(file.disk);
        size_t which = last;
        while (which < states.size() && states[which] != found)
            ++which;
        ASSERT_LT(which, states.size()) << "a mixture of old and new content, or an earlier state";
        last = which;
    }
    EXPECT_EQ(last, 2u);
}

namespace {

// What an installation does to the shared pictures: new pictures written (one stored raw, one
// compressed, one large enough to span many buffer windows), a picture replaced, the whole
// committed; then a picture deleted and the file made compact again. Run again on its own result
// it changes nothing.
void Install(PexaDataBase& db)
{
    Change(db, "staged1", Pixels(9000, 3), 0);
    Change(db, "staged2", Pixels(7000, 5), 9);
    Change(db, "keep", Pixels(2600, 17), 0);
    Change(db, "big", Pixels(40000, 19), 0);
    db.Commit();
    // A picture that goes, and the space it leaves filled by moving the later ones down.
    if (PexaFormattedStream::Chunk* gone = db.GetStream().FindChunkByName(db.GetStream().FindClass(kPict), "dress1"))
        db.DeleteObject(kPict, gone->id);
    db.Commit();
    db.GetStream().Defragment();
    db.Commit();
}

}  // namespace

// A write that fails anywhere in an installation (in a picture, in the directory, in the
// header), once or a few times over, with the disk taking every write again afterwards: the
// error reaches the caller, and the file opens with every picture as it was or whole as written
// (never a picture cut short, which no later session could read). The next installation then
// leaves exactly what one that never failed leaves.
TEST(PexaDataBaseCrash, AWriteThatFailsLeavesAFileTheNextSessionCompletes)
{
    const PictureClass registered;
    const Bytes initial = KeepAndDress1();
    const State before = ReadState(initial);
    for (int32_t buffer : {0, 2048}) {
        FaultyStream clean(initial, buffer);
        {
            PexaDataBase db(&clean);
            Install(db);
        }
        const State installed = ReadState(clean.disk);
        ASSERT_EQ(installed.size(), 4u);
        const int64_t total = clean.RawWriteCount();
        ASSERT_GE(total, 8);
        const struct {
            int error;
            int64_t count;  // writes failing one after the other
        } failures[] = {{ENOSPC, 1}, {EIO, 1}, {ENOSPC, 2}, {ENOSPC, 3}};
        for (const auto& failure : failures)
            for (int64_t n = 1; n <= total; ++n) {
                const int error = failure.error;
                SCOPED_TRACE("buffer " + std::to_string(buffer) + ", error " + std::to_string(error) + " at write " +
                             std::to_string(n) + " of " + std::to_string(total) + ", " +
                             std::to_string(failure.count) + " failing");
                Bytes after;
                {
                    FaultyStream file(initial, buffer);
                    file.FailWrite(n, error, failure.count);
                    bool thrown = false;
                    try {
                        PexaDataBase db(&file);
                        Install(db);
                    } catch (const PexaError& e) {
                        thrown = true;
                        EXPECT_EQ(e.osError, error);
                    }
                    EXPECT_TRUE(file.Failed());
                    EXPECT_TRUE(thrown);
                    file.FailWrite(0, 0);  // the disk takes writes again
                    file.Flush();
                    after = file.disk;
                }
                State found;
                ASSERT_NO_THROW(found = ReadState(after));
                for (const auto& [id, picture] : found) {
                    // A picture new to the file is there whole, or named with nothing of it written.
                    const bool old = before.contains(id) ? before.at(id) == picture : picture.second.empty();
                    const bool written = installed.contains(id) && installed.at(id) == picture;
                    EXPECT_TRUE(old || written) << picture.first << " is neither as it was nor as written";
                }
                FaultyStream next(after, buffer);
                {
                    PexaDataBase db(&next);
                    Install(db);
                }
                ASSERT_EQ(ReadState(next.disk), installed);
            }
    }
}

// A commit whose header write failed may still reach the disk: the file keeps its header in the
// buffer and writes it with the next writes. Until a later commit, what that header points at
// stays whole: a picture saved meanwhile never lands on its directory, and a power cut then
// leaves a file that opens, as before the commit or as after it.
TEST(PexaDataBaseCrash, AHeaderWhoseWriteFailedFindsItsDirectoryWholeIfItReachesTheDisk)
{
    const PictureClass registered;
    Bytes initial;
    {
        FaultyStream file;
        {
            PexaDataBase db(&file);
            Change(db, "keep", Pixels(2500, 11), 0);
        }
        initial = file.disk;
    }
    const State before = ReadState(initial);
    int64_t header = 0;  // the place (from 1) of the commit's header write
    State committed;
    {
        FaultyStream clean(initial, 2048);
        {
            PexaDataBase db(&clean);
            Change(db, "dress", Pixels(9000, 3), 0);
            db.Commit();
            for (size_t i = 0; i < clean.rawWriteAt.size(); ++i)
                if (clean.rawWriteAt[i] == 0)
                    header = int64_t(i) + 1;
        }
        committed = ReadState(clean.disk);
    }
    ASSERT_GT(header, 1);
    FaultyStream file(initial, 2048);
    file.FailWrite(header, EIO);
    {
        PexaDataBase db(&file);
        Change(db, "dress", Pixels(9000, 3), 0);
        EXPECT_THROW(db.Commit(), PexaError);
        Change(db, "later", Pixels(9000, 5), 0);
        db.SaveAll();
        db.GetStream().Flush();
        file.Flush();
        file.StopAtWrite(file.WriteCount() + 1);  // the power goes here
    }
    State found;
    ASSERT_NO_THROW(found = ReadState(file.disk));
    EXPECT_TRUE(found == before || found == committed);
}


// A picture moved down into the space a deleted one left, the copy failing part-way: it stays at
// its old place, whole, and the directory committed next names it there.
TEST(PexaDataBaseCrash, AMoveThatFailsLeavesThePictureAtItsOldPlace)
{
    const PictureClass registered;
    for (int32_t buffer : {0, 2048}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        FaultyStream file({}, buffer);
        {
            PexaDataBase db(&file);
            Change(db, "gone", Pixels(60000, 3), 0);
            Change(db, "moved", Pixels(40000, 5), 0);
            db.Commit();
            db.DeleteObject(kPict, db.GetStream().FindChunkByName(db.GetStream().FindClass(kPict), "gone")->id);
            db.Commit();
            file.Flush();
            file.FailWrite(file.RawWriteCount() + 2, ENOSPC);
            EXPECT_THROW(db.GetStream().Defragment(), PexaError);
            EXPECT_TRUE(file.Failed());
            db.Commit();
        }
        const State found = ReadState(file.disk);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.begin()->second, std::make_pair(std::string("moved"), Pixels(40000, 5)));
    }
}
