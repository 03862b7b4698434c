/*
 * Moves a virtual tick count by hand and checks what a stopwatch reads while it is running,
 * stopped, frozen or restarted, and when the 32-bit count wraps. No test sleeps, so the readings
 * can be compared exactly. The fixture switches the clock for each test and gives the system clock
 * back afterwards.
 */
#include "engine/Core/Stopwatch.h"

#include "platform/win32/Kernel32Time_test.h"

#include <gtest/gtest.h>

namespace {

class StopwatchOnVirtualClock : public ::testing::Test {
protected:
    void SetUp() override { Trn2Test::UseVirtualClock(10000); }
    void TearDown() override { Trn2Test::UseSystemClock(); }
    static void Advance(uint32_t ms) { Trn2Test::AdvanceTickCount(ms); }
};

TEST_F(StopwatchOnVirtualClock, ClockIsTheTickCount)
{
    EXPECT_EQ(PexaGetMilliseconds(), 10000u);
    Advance(25);
    EXPECT_EQ(PexaGetMilliseconds(), 10025u);
}

TEST_F(StopwatchOnVirtualClock, NewStopwatchReadsZeroUntilRestarted)
{
    Stopwatch sw;
    Advance(1000);
    EXPECT_EQ(sw.Elapsed(), 0u);
    sw.Restart();
    Advance(40);
    EXPECT_EQ(sw.Elapsed(), 40u);
}

TEST_F(StopwatchOnVirtualClock, RestartWithOffset)
{
    Stopwatch sw;
    sw.Restart(500);
    EXPECT_EQ(sw.Elapsed(), 500u);
    Advance(100);
    EXPECT_EQ(sw.Elapsed(), 600u);
    // The reading starts at -30, and 10 ms later it is -20, which as an unsigned value is
    // 4294967276.
    sw.Restart(-30);  // a negative offset wraps like the clock
    Advance(10);
    EXPECT_EQ(sw.Elapsed(), static_cast<uint32_t>(-20));
    sw.Restart(0);
    EXPECT_EQ(sw.Elapsed(), 0u);
}

TEST_F(StopwatchOnVirtualClock, StoppedAndFrozenKeepTheirValue)
{
    Stopwatch sw;
    sw.Restart();
    Advance(70);
    sw.Stop();
    Advance(5000);
    EXPECT_EQ(sw.Elapsed(), 70u);
    sw.Stop();  // a stopped stopwatch is left alone
    EXPECT_EQ(sw.Elapsed(), 70u);

    sw.Restart();
    Advance(30);
    EXPECT_EQ(sw.Freeze(), 30u);
    Advance(100);
    EXPECT_EQ(sw.Freeze(), 30u) << "a second freeze keeps the first reading";
    EXPECT_EQ(sw.Elapsed(), 30u);
    sw.Restart(5);
    EXPECT_TRUE(sw.frozen) << "restart keeps the frozen flag";
    EXPECT_EQ(sw.Elapsed(), 30u);
    // The restart took effect behind the frozen reading: 5 from its offset plus the next 10 ms
    // give 15.
    sw.Unfreeze();
    Advance(10);
    EXPECT_EQ(sw.Elapsed(), 15u);

    sw.Stop();
    sw.value = 0;  // how owners make a stopped stopwatch read 0 again
    EXPECT_EQ(sw.Elapsed(), 0u);
}

TEST_F(StopwatchOnVirtualClock, CountsAcrossTheTickCountWrap)
{
    // Adding 0x180 passes 2^32 and leaves the clock at 0x80. Unsigned subtraction still gives the
    // true span: 0x80 - 0xFFFFFF00 = 0x180.
    Trn2Test::SetTickCount(0xFFFFFF00u);
    Stopwatch sw;
    sw.Restart();
    Advance(0x180);
    EXPECT_EQ(PexaGetMilliseconds(), 0x80u);
    EXPECT_EQ(sw.Elapsed(), 0x180u);
    sw.Stop();
    EXPECT_EQ(sw.value, 0x180u);
}

}  // namespace
