/*
 * Calls named probe listeners through a broadcaster and compares the order of their calls, spelled
 * as a string, with an expected one, also when a handler edits the list, destroys a listener or
 * destroys the broadcaster in mid-broadcast. The supervisor tests build small trees whose nodes
 * append to a shared log when a message arrives or their destruction ends, so one string shows
 * routing and deletion order. The top supervisor is static state, and the test that sets it
 * expects it back at null.
 */
#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaSupervisor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// A broadcaster with named listeners that write their name to a log when called; a listener
// can be given an action to run inside its handler.
struct Scene {
    // Held by pointer so that a case can destroy it in mid-broadcast. Being declared before the
    // listeners, it is destroyed after them unless a test has reset it.
    std::unique_ptr<PexaBroadcaster> broadcaster = std::make_unique<PexaBroadcaster>();
    std::map<std::string, std::unique_ptr<PexaListener>> listeners;
    std::string log;

    struct Probe : PexaListener {
        Scene* scene;
        std::string name;
        std::function<void(Probe&)> action;  // run (and then dropped) on the next call
        void ListenToMessage(PexaMessageID, void*) override
        {
            scene->log += name;
            // Moved to a local first, since the action may destroy this probe and its member while
            // it runs; nothing after the call touches the probe. Clearing the member also keeps a
            // nested broadcast started by the action from running it again.
            if (auto a = std::move(action)) {
                action = nullptr;
                a(*this);
            }
        }
    };

    // A known name reuses its probe but is added to the broadcaster again, which is how a test
    // gets a duplicate entry or puts a removed listener back.
    Probe& Add(const std::string& name)
    {
        auto& slot = listeners[name];
        if (!slot) {
            auto p = std::make_unique<Probe>();
            p->scene = this;
            p->name = name;
            slot = std::move(p);
        }
        broadcaster->AddListener(slot.get());
        return Get(name);
    }
    Probe& Get(const std::string& name) { return static_cast<Probe&>(*listeners.at(name)); }
    void Destroy(const std::string& name) { listeners.erase(name); }

    // Clears the log first, so the result covers one broadcast. Handlers that broadcast again call
    // the broadcaster directly, which keeps the outer calls in the log.
    std::string Broadcast()
    {
        log.clear();
        if (broadcaster)
            broadcaster->BroadcastMessage(1, nullptr);
        return log;
    }
};

TEST(PexaBroadcaster, OrderStopFlagAndDuplicates)
{
    Scene s;
    EXPECT_EQ(s.Broadcast(), "") << "empty broadcaster";

    s.Add("A");
    s.Add("B").action = [](Scene::Probe& p) { p.StopBroadcast(); };
    s.Add("C");
    EXPECT_EQ(s.Broadcast(), "AB") << "the second of three stops";
    EXPECT_EQ(s.Broadcast(), "ABC") << "the flag is cleared before each call";

    s.Add("A");
    EXPECT_EQ(s.Broadcast(), "ABCA") << "a listener added twice is called twice";
    EXPECT_EQ(s.Get("A").CountAttachments(), 2);
    s.broadcaster->RemoveListener(&s.Get("A"));
    EXPECT_EQ(s.Broadcast(), "BC") << "one removal takes both entries";
    EXPECT_EQ(s.Get("A").CountAttachments(), 0);
    EXPECT_EQ(s.broadcaster->CountListeners(), 2);
}

// The first string shows the effect inside the running broadcast, the second what stays in the
// list. With "B adds E", E is silent in "ABCD" and is called from the next broadcast on.
TEST(PexaBroadcaster, HandlersChangeTheListDuringABroadcast)
{
    // Listeners A, B, C, D; B acts inside its first call. Then two broadcasts are compared.
    const struct {
        const char* what;
        std::function<void(Scene&)> action;
        const char* first;
        const char* second;
    } cases[] = {
        {"nothing", [](Scene&) {}, "ABCD", "ABCD"},
        {"B removes itself", [](Scene& s) { s.broadcaster->RemoveListener(&s.Get("B")); }, "ABCD", "ACD"},
        {"B removes the next one", [](Scene& s) { s.broadcaster->RemoveListener(&s.Get("C")); }, "ABD", "ABD"},
        {"B removes the last one", [](Scene& s) { s.broadcaster->RemoveListener(&s.Get("D")); }, "ABC", "ABC"},
        {"B removes one already called", [](Scene& s) { s.broadcaster->RemoveListener(&s.Get("A")); }, "ABCD", "BCD"},
        {"B destroys itself", [](Scene& s) { s.Destroy("B"); }, "ABCD", "ACD"},
        {"B destroys the next one", [](Scene& s) { s.Destroy("C"); }, "ABD", "ABD"},
        {"B removes C and D and adds D back", [](Scene& s) {
             // D's new entry counts as an addition made during the broadcast, so D waits for the
             // next one although it was in the list when this one began.
             s.broadcaster->RemoveListener(&s.Get("C"));
             s.broadcaster->RemoveListener(&s.Get("D"));
             s.Add("D");
         }, "AB", "ABD"},
        {"B adds E", [](Scene& s) { s.Add("E"); }, "ABCD", "ABCDE"},
        {"B removes itself and stops", [](Scene& s) {
             s.Get("B").StopBroadcast();
             s.broadcaster->RemoveListener(&s.Get("B"));
         }, "AB", "ACD"},
        {"B broadcasts again", [](Scene& s) { s.broadcaster->BroadcastMessage(2, nullptr); }, "ABABCDCD", "ABCD"},
        {"B removes D, then broadcasts again", [](Scene& s) {
             s.broadcaster->RemoveListener(&s.Get("D"));
             s.broadcaster->BroadcastMessage(2, nullptr);
         }, "ABABCC", "ABC"},
        {"B destroys C inside a nested broadcast", [](Scene& s) {
             // The outer A and B, the nested A, B and D, then the outer D give ABABDD: C is gone
             // for both levels.
             s.Get("A").action = [&s](Scene::Probe&) { s.Destroy("C"); };
             s.broadcaster->BroadcastMessage(2, nullptr);
         }, "ABABDD", "ABD"},
        {"B destroys the broadcaster", [](Scene& s) { s.broadcaster.reset(); }, "AB", ""},
    };
    for (const auto& c : cases) {
        Scene s;
        for (const char* n : {"A", "B", "C", "D"})
            s.Add(n);
        s.Get("B").action = [&s, &c](Scene::Probe&) { c.action(s); };
        EXPECT_EQ(s.Broadcast(), c.first) << c.what;
        EXPECT_EQ(s.Broadcast(), c.second) << c.what;
    }
}

TEST(PexaBroadcaster, EitherSideMayBeDestroyedFirst)
{
    Scene s;
    PexaBroadcaster other;
    auto& a = s.Add("A");
    s.Add("B");
    other.AddListener(&a);
    other.AddListener(&s.Get("B"));
    EXPECT_EQ(a.CountAttachments(), 2);

    s.Destroy("A");
    EXPECT_EQ(s.Broadcast(), "B");
    EXPECT_EQ(other.CountListeners(), 1);
    EXPECT_EQ(s.broadcaster->CountListeners(), 1);

    s.broadcaster.reset();
    EXPECT_EQ(s.Get("B").CountAttachments(), 1) << "only the entry in the other broadcaster is left";
    s.Get("B").DetachAll();
    EXPECT_EQ(other.CountListeners(), 0);
}

// Logs when an object's destruction is complete: as the first base it is destroyed last.
struct DeathTag {
    std::string name;
    std::string* log;
    ~DeathTag() { *log += "~" + name; }
};

// Supervisors that log their destruction and the messages that reach them.
struct Node : DeathTag, PexaSupervisor {
    Node(std::string n, std::string* l, PexaSupervisor* sup = nullptr) : DeathTag{std::move(n), l}, PexaSupervisor(sup) {}
};

struct Root : Node {
    using Node::Node;
    void ListenToMessage(PexaMessageID id, void*) override { *log += name + std::to_string(id); }
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override
    {
        *static_cast<int32_t*>(out) = id + extra;
        return true;
    }
};

// A supervisor deletes its children before its own log entry is written: deleting A goes to B,
// which first deletes C, then to E, and ends with A itself.
TEST(PexaSupervisor, DeletesItsSubtreeDeepestFirst)
{
    std::string log;
    auto* a = new Node("A", &log);
    auto* b = new Node("B", &log, a);
    new Node("C", &log, b);
    auto* d = new Node("D", &log, a);
    new Node("E", &log, a);
    delete d;  // leaves the middle of A's list
    EXPECT_EQ(log, "~D");
    ASSERT_EQ(a->GetFirstSupervised(), b);
    ASSERT_NE(b->GetNextSupervised(), nullptr);
    EXPECT_EQ(static_cast<Node*>(b->GetNextSupervised())->name, "E");
    EXPECT_EQ(b->GetNextSupervised()->GetNextSupervised(), nullptr);

    log.clear();
    delete a;
    EXPECT_EQ(log, "~C~B~E~A");
}

// The root answers the child's query with -100 + 3 = -97. Once detached, the child is no longer
// the root's to delete, hence the delete at the end.
TEST(PexaSupervisor, ForwardsUpAndDropsWithoutASupervisor)
{
    std::string log;
    Root root("R", &log);
    auto* child = new Node("X", &log, &root);
    child->ListenToMessage(-100, nullptr);
    EXPECT_EQ(log, "R-100");
    int32_t answer = 0;
    EXPECT_TRUE(child->QueryMessage(-100, &answer, 3));
    EXPECT_EQ(answer, -97);

    child->SetSupervisor(nullptr);
    EXPECT_EQ(root.GetFirstSupervised(), nullptr);
    log.clear();
    child->ListenToMessage(-100, nullptr);
    // Preset so that a write by the refused query would show.
    answer = 7;
    EXPECT_FALSE(child->QueryMessage(-100, &answer, 3));
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(log, "");
    delete child;
}

// The inner block ends outer's life while it is the top, so the last check shows that no pointer
// to the destroyed node stays behind. The log lives outside the block because the destructors
// write to it.
TEST(PexaSupervisor, DestroyedTopHandsTheRoleToItsSupervisor)
{
    std::string log;
    {
        Node outer("O", &log);
        auto* inner = new Node("I", &log, &outer);
        PexaSupervisor::SetTopSupervisor(inner);
        delete inner;
        EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), &outer);
    }
    EXPECT_EQ(PexaSupervisor::GetTopSupervisor(), nullptr) << "a top without supervisor leaves none";
}

}  // namespace
