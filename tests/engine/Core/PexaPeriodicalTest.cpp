#include "engine/Core/PexaError.h"
#include "engine/Core/PexaPeriodical.h"
#include "platform/win32/Kernel32Time_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Named periodicals that log their name when called and may run an action once.
struct Pass {
    std::map<std::string, std::unique_ptr<PexaPeriodical>> all;
    std::string log;

    struct Probe : PexaPeriodical {
        Pass* pass;
        std::string name;
        std::function<void()> action;
        void DoPeriodical() override
        {
            pass->log += name;
            if (auto a = std::move(action)) {
                action = nullptr;
                a();
            }
        }
    };

    Probe& Make(const std::string& name)
    {
        auto p = std::make_unique<Probe>();
        p->pass = this;
        p->name = name;
        auto& ref = *p;
        all[name] = std::move(p);
        return ref;
    }
    Probe& Get(const std::string& name) { return static_cast<Probe&>(*all.at(name)); }
    void Destroy(const std::string& name) { all.erase(name); }

    std::string Run()
    {
        log.clear();
        PexaPeriodical::RunAll();
        return log;
    }
};

class PexaPeriodicalPass : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PexaPeriodical::Count(), 0) << "a periodical of another test is left over"; }
    void TearDown() override { EXPECT_EQ(PexaPeriodical::Count(), 0); }
};

TEST_F(PexaPeriodicalPass, ChangesMadeInsideAPass)
{
    // Periodicals A, B, C; the action runs inside the first call of the named periodical.
    const struct {
        const char* what;
        const char* actor;
        std::function<void(Pass&)> action;
        const char* first;
        const char* second;
    } cases[] = {
        {"nothing", "A", [](Pass&) {}, "ABC", "ABC"},
        {"B deletes C", "B", [](Pass& p) { p.Destroy("C"); }, "AB", "AB"},
        {"A creates D", "A", [](Pass& p) { p.Make("D"); }, "ABCD", "ABCD"},
        {"A deletes itself", "A", [](Pass& p) { p.Destroy("A"); }, "A", "BC"},
        {"C deletes A", "C", [](Pass& p) { p.Destroy("A"); }, "ABC", "BC"},
        {"A stops B", "A", [](Pass& p) { p.Get("B").SetStopped(true); }, "AC", "AC"},
        {"A stops itself", "A", [](Pass& p) { p.Get("A").SetStopped(true); }, "ABC", "BC"},
        {"A creates D, which deletes B", "A", [](Pass& p) {
             p.Make("D").action = [&p] { p.Destroy("B"); };
         }, "ABCD", "ACD"},
        // Nested passes skip the periodical whose DoPeriodical is running in the outer pass.
        {"B runs a pass", "B", [](Pass&) { PexaPeriodical::RunAll(); }, "ABACC", "ABC"},
        {"B runs a pass in which C deletes itself", "B", [](Pass& p) {
             p.Get("C").action = [&p] { p.Destroy("C"); };
             PexaPeriodical::RunAll();
         }, "ABAC", "AB"},
        {"B deletes C, then runs a pass", "B", [](Pass& p) {
             p.Destroy("C");
             PexaPeriodical::RunAll();
         }, "ABA", "AB"},
        {"B deletes A, then runs a pass", "B", [](Pass& p) {
             p.Destroy("A");
             PexaPeriodical::RunAll();
         }, "ABC", "BC"},
        {"C runs a pass in which A creates D", "C", [](Pass& p) {
             p.Get("A").action = [&p] { p.Make("D"); };
             PexaPeriodical::RunAll();
         }, "ABCABDD", "ABCD"},
    };
    for (const auto& c : cases) {
        Pass p;
        for (const char* n : {"A", "B", "C"})
            p.Make(n);
        p.Get(c.actor).action = [&p, &c] { c.action(p); };
        EXPECT_EQ(p.Run(), c.first) << c.what;
        EXPECT_EQ(p.Run(), c.second) << c.what;
    }
}

TEST_F(PexaPeriodicalPass, StoppedPeriodicalKeepsItsPlace)
{
    Pass p;
    EXPECT_EQ(p.Run(), "") << "no periodical";
    for (const char* n : {"A", "B", "C"})
        p.Make(n);
    p.Get("B").SetStopped(true);
    EXPECT_EQ(p.Run(), "AC");
    p.Get("B").SetStopped(false);
    EXPECT_EQ(p.Run(), "ABC");
}

TEST_F(PexaPeriodicalPass, ListIsRebuiltAfterTheLastPeriodicalGoes)
{
    Pass p;
    p.Make("A");
    p.Make("B");
    p.Destroy("A");
    p.Destroy("B");
    EXPECT_EQ(PexaPeriodical::Count(), 0);
    EXPECT_EQ(p.Run(), "");
    p.Make("C");
    p.Make("D");
    EXPECT_EQ(p.Run(), "CD");
}

TEST_F(PexaPeriodicalPass, AnErrorLeavesThePassReusable)
{
    Pass p;
    for (const char* n : {"A", "B", "C"})
        p.Make(n);
    p.Get("B").action = [] { PEXA_THROW(kPexaErrBadFormat); };
    EXPECT_THROW(p.Run(), PexaError);
    EXPECT_EQ(p.log, "AB");
    EXPECT_EQ(p.Run(), "ABC") << "B is no longer taken to be running";
}

// On the real clock passes come once a display refresh at most: seven passes in a row span six
// refreshes (1/60 s each). On a test's virtual clock a pass never sleeps.
TEST_F(PexaPeriodicalPass, PassesComeAtMostOnceADisplayRefreshOnTheRealClock)
{
    Pass pass;
    pass.Make("a");
    using Clock = std::chrono::steady_clock;
    Trn2Test::UseSystemClock();
    // Timed from before the first pass: each later one is due a refresh after the one before
    // it was due, so a sleep that overruns (on a loaded machine) cannot shorten the span.
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 7; ++i)
        PexaPeriodical::RunAll();
    const double real = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(real, 6 * 16.0);

    Trn2Test::UseVirtualClock(10000);
    start = Clock::now();
    for (int i = 0; i < 120; ++i)  // two seconds' worth of refreshes
        PexaPeriodical::RunAll();
    const double onVirtual = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Trn2Test::UseSystemClock();
    EXPECT_LT(onVirtual, 500.0);
    EXPECT_EQ(pass.log, std::string(127, 'a'));
}

// Only the main loop's pass waits for its refresh: a pass run from inside a pass belongs to the
// frame around it and runs at once, however many there are.
TEST_F(PexaPeriodicalPass, APassInsideAPassDoesNotWaitForARefresh)
{
    Trn2Test::UseVirtualClock(20000);  // a still clock: every main-loop pass comes early
    Pass p;
    for (const char* n : {"A", "B"})
        p.Make(n);
    PexaPeriodical::RunAll();  // the next main-loop pass is due a refresh from now
    uint64_t askedInside = 0;
    p.Get("B").action = [&] {
        const uint64_t before = Trn2Test::VirtualSleepAsked();
        for (int i = 0; i < 3; ++i)
            PexaPeriodical::RunAll();
        askedInside = Trn2Test::VirtualSleepAsked() - before;
    };
    const uint64_t start = Trn2Test::VirtualSleepAsked();
    EXPECT_EQ(p.Run(), "ABAAA");
    const uint64_t outer = Trn2Test::VirtualSleepAsked() - start - askedInside;
    EXPECT_EQ(askedInside, 0u) << "three nested passes asked to sleep";
    EXPECT_GE(outer, 16u) << "the main-loop pass still waits for its refresh";
    EXPECT_LE(outer, 17u);
    // The nested passes did not move the next main-loop pass's due time either: once the clock
    // has moved by the outer pass's sleep, the next pass waits one refresh more.
    Trn2Test::AdvanceTickCount(static_cast<DWORD>(outer));
    const uint64_t next = Trn2Test::VirtualSleepAsked();
    EXPECT_EQ(p.Run(), "AB");
    EXPECT_GE(Trn2Test::VirtualSleepAsked() - next, 16u);
    EXPECT_LE(Trn2Test::VirtualSleepAsked() - next, 17u);
    Trn2Test::UseSystemClock();
}

}  // namespace
