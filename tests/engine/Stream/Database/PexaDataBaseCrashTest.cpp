// A database session stopped at any write leaves a file that opens with the chunks of one of
// the directories it wrote (or of the file it started from).
#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "tests/engine/Stream/Formatted/FaultyStream.h"

#include <gtest/gtest.h>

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
    PexaDataBase::UnregisterAllClasses();
    PexaDataBase::RegisterClass(kPict, MakePicture, 0);
    PexaDataBase::SetMemoryBudget(0);
    Bytes initial;
    {
        FaultyStream file;
        {
            PexaDataBase db(&file);
            Change(db, "keep", Pixels(2500, 11), 9);
            Change(db, "dress1", Pixels(1000, 13), 0);
        }
        initial = file.disk;
    }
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
    PexaDataBase::UnregisterAllClasses();
    PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
}
