/*
 * Checks GetTickCount against a real sleep and against a virtual clock moved by hand, then hands
 * the clock back to the system.
 */
#include "platform/win32/Kernel32Time.h"
#include "platform/win32/Kernel32Time_test.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Kernel32Time, SystemClockMovesForwardInMilliseconds)
{
    Trn2Test::UseSystemClock();
    const DWORD t0 = GetTickCount();
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    // Unsigned subtraction keeps the difference right even if the counter wraps during the pause.
    const DWORD dt = GetTickCount() - t0;
    EXPECT_GE(dt, 20u);
    EXPECT_LT(dt, 10000u);
}

TEST(Kernel32Time, VirtualClockIsSetAndAdvancedByHand)
{
    Trn2Test::UseVirtualClock(0xFFFFFFF0u);
    EXPECT_TRUE(Trn2Test::IsVirtualClock());
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    Trn2Test::AdvanceTickCount(0x20);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits are 0x10.
    EXPECT_EQ(GetTickCount(), 0x10u) << "wraps in 32 bits";
    Trn2Test::SetTickCount(1234);
    EXPECT_EQ(GetTickCount(), 1234u);
    Trn2Test::UseSystemClock();
    EXPECT_FALSE(Trn2Test::IsVirtualClock());
}

}  // namespace
