/*
 * Checks how engines, implementations, masters and owners are linked and in which order their
 * notifications and deletions come. An implementation stands in two lists, its engine's and its
 * master's, and has to leave both whichever side deletes it. The test classes write to one log
 * through a global pointer, so a single vector shows the order across objects; tests clear it
 * after the setup whose entries they don't want. The later tests turn to video engines, with their
 * teardown messages, offscreen buffers and screen rectangle.
 */
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaCanvasImplementation.h"
#include "engine/Engines/PexaEngine.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Engines/PexaEngineImplementationMaster.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Points at the running test's log from SetUp to TearDown and is null otherwise. Objects that log
// must therefore be destroyed within the test body, since their destructors write through it
// unchecked.
std::vector<std::string>* gLog = nullptr;

// An implementation that logs its notifications and its deletion.
class LoggingImplementation : public PexaEngineImplementation {
public:
    // Kind and key are filled in afterwards because the base constructor takes just the engine and
    // the master. FindImplementation matches on these two.
    LoggingImplementation(PexaEngine* engine, PexaEngineImplementationMaster* master, std::string name,
                          uint32_t kind = 0, uint32_t key = 0)
        : PexaEngineImplementation(engine, master), name(std::move(name))
    {
        mKind = kind;
        mKey = key;
    }
    ~LoggingImplementation() override { gLog->push_back("delete " + name); }
    void MasterChanged() override { gLog->push_back("changed " + name); }
    std::string name;
};

// A listener that logs each message with what the engine still holds at that moment.
class Recorder : public PexaListener {
public:
    // The data is read as an engine for PexaMsgEngineDeleted alone; for other messages it is left
    // untouched. The count tells whether the implementations were still there when the message
    // came.
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        std::string entry = "msg " + std::to_string(id);
        if (id == PexaMsgEngineDeleted)
            entry += " impls " + std::to_string(static_cast<PexaEngine*>(data)->CountImplementations());
        gLog->push_back(entry);
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }
    std::vector<std::string> log;
};

}  // namespace

// In "rwuu" the third step ends the inner lock and notifies nobody; the fourth brings the count to
// 0 and notifies once, because a write lock was among those taken. "wuwu" has two separate write
// spans and so notifies twice, and "rruu" has none.
TEST_F(EngineTest, MasterLockModesNotifyOnceAtTheOutermostWriteUnlock)
{
    // Steps: 'r' Lock(1), 'w' Lock(2), 'u' Unlock; `after` is the notification count after each step.
    const struct {
        const char* steps;
        const char* after;
    } cases[] = {
        {"rwuu", "0001"},
        {"wruu", "0001"},
        {"ru", "00"},
        {"wu", "01"},
        {"wuwu", "0112"},
        {"rruu", "0000"},
    };
    for (const auto& c : cases) {
        PexaEngine engine(kPexaEngineWindows, nullptr);
        PexaEngineImplementationMaster master;
        LoggingImplementation impl(&engine, &master, "t");
        // Drops the "delete t" that the previous row's implementation logged on leaving the loop
        // body, so the log size counts notifications alone.
        log.clear();
        std::string after;
        for (const char* p = c.steps; *p; ++p) {
            if (*p == 'u')
                master.Unlock();
            else
                master.Lock(*p == 'r' ? kPexaLockRead : kPexaLockWrite);
            // One digit per step is enough, as no row expects more than two notifications.
            after += char('0' + log.size());
        }
        EXPECT_EQ(after, c.after) << c.steps;
        EXPECT_EQ(master.GetLockCount(), 0);
        EXPECT_EQ(master.GetLockModes(), 0);
        log.clear();
    }
}

// Unlock does not say which lock it ends, so the modes stay ORed together (read and write here)
// until the count is back at 0. The failed unlock leaves the count at 0 instead of taking it to
// -1.
TEST_F(EngineTest, LockModesAreOredAndAnUnbalancedUnlockThrows)
{
    PexaImplementationBase base;
    EXPECT_EQ(base.Lock(kPexaLockRead), 1);
    EXPECT_EQ(base.Lock(kPexaLockWrite), 2);
    EXPECT_EQ(base.GetLockModes(), kPexaLockRead | kPexaLockWrite);
    EXPECT_EQ(base.Unlock(), 1);
    EXPECT_EQ(base.GetLockModes(), kPexaLockRead | kPexaLockWrite);
    EXPECT_EQ(base.Unlock(), 0);
    EXPECT_EQ(base.GetLockModes(), 0);
    // Caught by hand because both the code and the message are checked.
    try {
        base.Unlock();
        FAIL() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, 44);
        EXPECT_EQ(e.message, "Unbalanced PexaEngineImplementation lock count");
    }
    EXPECT_EQ(base.GetLockCount(), 0);

    // A master's unbalanced unlock notifies nobody.
    PexaEngine engine(kPexaEngineWindows, nullptr);
    PexaEngineImplementationMaster master;
    LoggingImplementation impl(&engine, &master, "t");
    EXPECT_THROW(master.Unlock(), PexaError);
    EXPECT_TRUE(log.empty());
}

// With true as the last argument the kind is a bit mask and the first match in list order wins: 6
// finds kind 2, since 6 & 2 is not 0, and 4 finds kind 4 before kind 6. With false the kind must
// be equal, so 6 passes over 2 and 4. Engine and key have to match as well, which is why key 9
// finds the keyed one.
TEST_F(EngineTest, FindImplementationByEngineKindAndKey)
{
    PexaEngine a(kPexaEngineWindows, nullptr), b(kPexaEngineDirectX, nullptr);
    PexaEngineImplementationMaster master;
    LoggingImplementation onB(&b, &master, "b2", 2, 0);
    LoggingImplementation two(&a, &master, "a2", 2, 0);
    LoggingImplementation four(&a, &master, "a4", 4, 0);
    LoggingImplementation six(&a, &master, "a6", 6, 0);
    LoggingImplementation keyed(&a, &master, "a6k", 6, 9);

    EXPECT_EQ(master.FindImplementation(&a, 6, 0, true), &two);
    EXPECT_EQ(master.FindImplementation(&a, 4, 0, true), &four);
    EXPECT_EQ(master.FindImplementation(&a, 6, 0, false), &six);
    EXPECT_EQ(master.FindImplementation(&a, 6, 9, false), &keyed);
    EXPECT_EQ(master.FindImplementation(&b, 2, 0, false), &onB);
    EXPECT_EQ(master.FindImplementation(&b, 4, 0, true), nullptr);
    EXPECT_EQ(master.FindImplementation(&a, 1, 0, true), nullptr);
    log.clear();
}

TEST_F(EngineTest, ImplementationsLeaveBothListsWhicheverSideDeletesThem)
{
    auto engine = std::make_unique<PexaEngine>(kPexaEngineWindows, nullptr);
    PexaEngineImplementationMaster master;
    // Held by raw pointer because the engine and the master delete what is in their lists. After
    // the delete by hand below, both must have forgotten it.
    auto* one = new LoggingImplementation(engine.get(), &master, "one");
    new LoggingImplementation(engine.get(), &master, "two");
    new PexaCanvasImplementation(engine.get(), &master);
    EXPECT_EQ(engine->CountImplementations(), 3);
    EXPECT_EQ(master.CountImplementations(), 3);

    // By hand.
    delete one;
    EXPECT_EQ(engine->CountImplementations(), 2);
    EXPECT_EQ(master.CountImplementations(), 2);
    EXPECT_EQ(master.FindImplementation(engine.get(), 0, 0, false)->GetMaster(), &master);

    // By the master, in list order.
    log.clear();
    master.DeleteAllImplementations();
    // The canvas implementation is deleted too but does not log, so "two" is the sole entry.
    EXPECT_EQ(log, (std::vector<std::string>{"delete two"}));
    EXPECT_EQ(engine->CountImplementations(), 0);
    master.DeleteAllImplementations();  // nothing left: nothing happens

    // By a dying master.
    {
        PexaEngineImplementationMaster shortLived;
        new LoggingImplementation(engine.get(), &shortLived, "s");
    }
    EXPECT_EQ(engine->CountImplementations(), 0);

    // The constructor throws, so no object comes into being and its logging destructor does not
    // run.
    EXPECT_THROW(LoggingImplementation(nullptr, &master, "x"), PexaError);
    EXPECT_THROW(LoggingImplementation(engine.get(), nullptr, "x"), PexaError);
}

// The message has to come while the engine still holds all three implementations, so that
// listeners can reach them; the deletions follow in list order. The engine is taken from the
// middle of the owner's list to show that its neighbours on both sides stay.
TEST_F(EngineTest, EngineDeletionBroadcastsBeforeItDeletesItsImplementations)
{
    PexaEngineOwner owner;
    auto first = std::make_unique<PexaEngine>(kPexaEngineWindows, &owner);
    auto* middle = new PexaEngine(kPexaEngineDirectX, &owner);
    auto last = std::make_unique<PexaEngine>(kPexaEngineWindows, &owner);
    EXPECT_EQ(owner.CountEngines(), 3);
    EXPECT_EQ(middle->GetEngineOwner(), &owner);

    PexaEngineImplementationMaster master;
    for (const char* name : {"i1", "i2", "i3"})
        new LoggingImplementation(middle, &master, name);
    Recorder recorder;
    middle->AddListener(&recorder);
    log.clear();
    delete middle;

    EXPECT_EQ(log, (std::vector<std::string>{"msg -350 impls 3", "delete i1", "delete i2", "delete i3"}));
    EXPECT_EQ(master.CountImplementations(), 0);
    EXPECT_EQ(owner.CountEngines(), 2);
    EXPECT_EQ(owner.GetEngines().front(), first.get());
    EXPECT_EQ(owner.GetEngines().back(), last.get());
}

namespace {

// A memory-backed buffer, enough to watch the engine's list.
class MemoryBuffer : public PexaOffscreenBuffer {
public:
    MemoryBuffer(PexaVideoEngine* engine, std::string name)
        : PexaOffscreenBuffer(engine, 2, 2, kPexaOffscreen32), name(std::move(name))
    {
    }
    ~MemoryBuffer() override { gLog->push_back("delete " + name); }
    void Lock() override {}
    void Unlock() override {}
    // Two pixels of 4 bytes give the pitch of 8, and two such rows fill the 16 bytes. The pointer
    // stays valid as long as the buffer lives, locked or not.
    void GetPixels(uint8_t*& bits, int32_t& pitch) override
    {
        bits = pixels;
        pitch = 8;
    }
    void DrawTo(HWND, int32_t, int32_t) override {}
    uint8_t pixels[16] = {};
    std::string name;
};

// A video engine that records its renderer unlinks and makes memory buffers.
class TestVideoEngine : public PexaVideoEngine {
public:
    explicit TestVideoEngine(PexaEngineOwner* owner) : PexaVideoEngine(kPexaEngineWindows, owner) {}
    // A virtual call made while the base destructor runs no longer reaches this override, so
    // deleting the engine logs no unlink.
    void UnlinkRenderer() override { gLog->push_back("unlink renderer"); }
    // Size and format are ignored. The name uses the count from before the new buffer joins, so
    // the first one is "b0".
    PexaOffscreenBuffer* CreateOffscreenBuffer(int32_t, int32_t, int32_t) override
    {
        return new MemoryBuffer(this, "b" + std::to_string(CountOffscreenBuffers()));
    }
};

}  // namespace

TEST_F(EngineTest, VideoEngineBaseAnswersAndTeardownOrder)
{
    PexaEngineOwner owner;
    auto engine = std::make_unique<PexaVideoEngine>(kPexaEngineDirectX, &owner);
    // Filled with other values to show that the base engine writes an empty rectangle instead of
    // leaving the argument alone.
    PexaRect r{1, 2, 3, 4};
    engine->GetScreenRect(r);
    EXPECT_EQ(r, PexaRect{});
    EXPECT_EQ(engine->GetCurrentVideoMode(), nullptr);
    EXPECT_FALSE(engine->IsFlipped());
    EXPECT_EQ(engine->CreateOffscreenBuffer(4, 4, 0), nullptr);
    EXPECT_EQ(engine->GetFlags(), 0);
    EXPECT_TRUE(engine->GetRendererDefs().empty());

    Recorder recorder;
    engine->AddListener(&recorder);
    log.clear();
    engine.reset();
    // The video engine's own two messages come before the base engine's -350, as a derived
    // destructor runs before that of its base.
    EXPECT_EQ(log, (std::vector<std::string>{"msg -505", "msg -506", "msg -350 impls 0"}));
    EXPECT_EQ(owner.CountEngines(), 0);
}

// Listeners hear -505 first, while the renderer is still linked.
TEST_F(EngineTest, UnlinkVideoCardBroadcastsThenUnlinksTheRenderer)
{
    TestVideoEngine engine(nullptr);
    Recorder recorder;
    engine.AddListener(&recorder);
    engine.UnlinkVideoCard();
    EXPECT_EQ(log, (std::vector<std::string>{"msg -505", "unlink renderer"}));
    engine.RemoveListener(&recorder);
}

TEST_F(EngineTest, OffscreenBuffersJoinAndLeaveTheirEngine)
{
    auto engine = std::make_unique<TestVideoEngine>(nullptr);
    PexaOffscreenBuffer* b0 = engine->CreateOffscreenBuffer(2, 2, 1);
    engine->CreateOffscreenBuffer(2, 2, 1);
    engine->CreateOffscreenBuffer(2, 2, 1);
    EXPECT_EQ(engine->CountOffscreenBuffers(), 3);
    EXPECT_EQ(b0->GetVideoEngine(), engine.get());

    Recorder recorder;
    b0->AddListener(&recorder);
    engine->DeleteOffscreenBuffers();
    // "delete b0" precedes its message because the derived destructor logs before the base
    // destructor broadcasts. The other two have no listener. From here on b0 points to a deleted
    // buffer.
    EXPECT_EQ(log, (std::vector<std::string>{"delete b0", "msg -351", "delete b1", "delete b2"}));
    EXPECT_EQ(engine->CountOffscreenBuffers(), 0);

    // A buffer that outlives its engine is detached from it, not deleted.
    auto kept = std::make_unique<MemoryBuffer>(engine.get(), "kept");
    log.clear();
    engine.reset();
    EXPECT_EQ(kept->GetVideoEngine(), nullptr);
    EXPECT_TRUE(log.empty());
    kept.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"delete kept"}));
}

// The engine is destroyed after its owner here, so the dying owner has to clear the engine's
// pointer to it.
TEST_F(EngineTest, OwnerOutlivedByItsEnginesLeavesNoDanglingOwner)
{
    auto owner = std::make_unique<PexaEngineOwner>();
    PexaEngine engine(kPexaEngineWindows, owner.get());
    owner.reset();
    EXPECT_EQ(engine.GetEngineOwner(), nullptr);
}

namespace {

// An engine with one linked card, as the derived engines answer GetScreenRect.
class CardEngine : public PexaVideoEngine {
public:
    CardEngine() : PexaVideoEngine(kPexaEngineDirectX, nullptr) {}
    // Cards are held by pointer, so the returned reference stays valid when the vector grows.
    PexaVideoCard& AddCard()
    {
        mCards.push_back(std::make_unique<PexaVideoCard>());
        return *mCards.back();
    }
    void GetScreenRect(PexaRect& out) override { out = ScreenRectOf(card, mode); }
    const PexaVideoCard* card = nullptr;
    const PexaVideoMode* mode = nullptr;
};

}  // namespace

// The card gives the corner and the mode the size: 1280 + 640 = 1920 and -40 + 480 = 440. Without
// a card or without a mode the rectangle is empty.
TEST_F(EngineTest, ScreenRectIsTheCardPositionAndTheModeSize)
{
    CardEngine engine;
    PexaVideoCard& card = engine.AddCard();
    card.left = 1280;
    card.top = -40;
    PexaVideoMode m;
    m.width = 640;
    m.height = 480;
    m.depth = 16;
    // AddMode returns the mode kept by the card, with its link to the card set; the engine below
    // points at that one and not at the local m.
    const PexaVideoMode& mode = card.AddMode(m);
    EXPECT_EQ(mode.card, &card);

    PexaRect r;
    engine.GetScreenRect(r);
    EXPECT_EQ(r, PexaRect{});
    engine.card = &card;
    engine.GetScreenRect(r);
    EXPECT_EQ(r, PexaRect{});  // no current mode
    engine.mode = &mode;
    engine.GetScreenRect(r);
    EXPECT_EQ(r, (PexaRect{1280, -40, 1920, 440}));
}
