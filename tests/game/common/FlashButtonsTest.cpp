#include "LxToolsII/Sources/LxButton.h"
#include "engine/Core/PexaPeriodical.h"
#include "game/common/CCmnCtrlFlashButtons.h"
#include "platform/win32/Kernel32Time_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

struct Told : PexaMessagePort {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        heard.push_back({id, int32_t(reinterpret_cast<intptr_t>(data))});
    }
    std::vector<std::pair<PexaMessageID, int32_t>> heard;
};

class FlashButtons : public ::testing::Test {
protected:
    void SetUp() override { Trn2Test::UseVirtualClock(1000); }
    void TearDown() override
    {
        CCmnCtrlFlashButtons::StopAll();
        Trn2Test::UseSystemClock();
    }
    // Moves the clock to t ms after the start and runs one pass.
    void At(uint32_t t)
    {
        Trn2Test::AdvanceTickCount(t - fNow);
        fNow = t;
        PexaPeriodical::RunAll();
    }
    uint32_t fNow = 0;
    Told told;
};

TEST_F(FlashButtons, AnEmptySetIsAnsweredAtOnce)
{
    CCmnCtrlFlashButtons::Flash({}, &told, 77, 5, 10, 500);
    EXPECT_EQ(told.heard, (std::vector<std::pair<PexaMessageID, int32_t>>{{77, 5}}));
    EXPECT_TRUE(CCmnCtrlFlashButtons::Flashers().empty());
}

TEST_F(FlashButtons, ButtonsAlternateAndEndAsTheyBegan)
{
    LxButton a, b;
    a.SetChecked(true);
    CCmnCtrlFlashButtons::Flash({&a, &b}, &told, 1234, 9, CCmnCtrlFlashButtons::kFlashCount,
                                CCmnCtrlFlashButtons::kFlashPeriod);
    std::vector<std::pair<bool, bool>> looks;
    for (uint32_t t = 0; t < 10000; t += 250) {
        At(t);
        looks.push_back({a.IsChecked(), b.IsChecked()});
    }
    // A toggle at every multiple of 500 ms, the first on the first pass: 20 toggles.
    for (size_t i = 0; i < looks.size(); ++i) {
        const bool toggled = (i / 2) % 2 == 0;
        EXPECT_EQ(looks[i], std::make_pair(!toggled, toggled)) << "at " << i * 250 << " ms";
    }
    EXPECT_EQ(looks.back(), std::make_pair(true, false));  // 20 toggles: back where they began
    EXPECT_TRUE(told.heard.empty());
    At(9999);
    EXPECT_TRUE(told.heard.empty());
    At(10000);
    EXPECT_EQ(told.heard, (std::vector<std::pair<PexaMessageID, int32_t>>{{1234, 9}}));
    EXPECT_TRUE(CCmnCtrlFlashButtons::Flashers().empty());
    EXPECT_TRUE(a.IsChecked());
    EXPECT_FALSE(b.IsChecked());
    EXPECT_EQ(a.CountListeners(), 0);
}

TEST_F(FlashButtons, AHoveredButtonKeepsItsLookAndRejoinsInStep)
{
    LxButton a, b;
    CCmnCtrlFlashButtons::Flash({&a, &b}, &told, 1, 0, 10, 500);
    At(0);
    At(500);
    At(1000);  // 3 toggles: both show the toggled state
    ASSERT_TRUE(a.IsChecked());
    a.MouseEnter();
    for (uint32_t t = 1500; t <= 3000; t += 500) {  // 4 more toggles
        At(t);
        EXPECT_TRUE(a.IsChecked()) << t;
        EXPECT_EQ(b.IsChecked(), (t / 500) % 2 == 0) << t;
    }
    a.MouseLeave();
    EXPECT_TRUE(a.IsChecked());  // entry state + 4 toggles = entry state
    At(3500);
    EXPECT_EQ(a.IsChecked(), b.IsChecked());  // in step again
    EXPECT_FALSE(a.IsChecked());
}

TEST_F(FlashButtons, StopAllAndStopButtonsPutButtonsBack)
{
    LxButton a, b, c;
    Told other;
    CCmnCtrlFlashButtons::Flash({&a, &b}, &told, 10, 1, 10, 500);
    CCmnCtrlFlashButtons::Flash({&c}, &other, 20, 2, 10, 500);
    for (uint32_t t = 0; t <= 2000; t += 500)
        At(t);  // 5 toggles each
    ASSERT_TRUE(a.IsChecked() && b.IsChecked() && c.IsChecked());

    // A button flashed alone goes back to its start; the other flasher flashes on.
    CCmnCtrlFlashButtons::StopButtons({&c});
    EXPECT_FALSE(c.IsChecked());
    EXPECT_EQ(other.heard, (std::vector<std::pair<PexaMessageID, int32_t>>{{20, 2}}));
    EXPECT_EQ(CCmnCtrlFlashButtons::Flashers().size(), 1u);
    At(2500);
    EXPECT_FALSE(a.IsChecked());
    At(3000);
    ASSERT_TRUE(a.IsChecked());

    // Restarting a button: stop, then flash the same one-button set.
    CCmnCtrlFlashButtons::Flash({&c}, &other, 20, 2, 10, 500);
    EXPECT_EQ(CCmnCtrlFlashButtons::Flashers().size(), 2u);

    CCmnCtrlFlashButtons::StopAll();
    EXPECT_FALSE(a.IsChecked());
    EXPECT_FALSE(b.IsChecked());
    EXPECT_FALSE(c.IsChecked());
    EXPECT_EQ(told.heard, (std::vector<std::pair<PexaMessageID, int32_t>>{{10, 1}}));
    EXPECT_EQ(other.heard.size(), 2u);
    EXPECT_TRUE(CCmnCtrlFlashButtons::Flashers().empty());
}

TEST_F(FlashButtons, AFlasherWhoseScreenHasGoneTouchesNothing)
{
    // The buttons and the listener go with their screen while the flasher runs; the sanitizer
    // would see any touch of them.
    auto a = std::make_unique<LxButton>();
    auto b = std::make_unique<LxButton>();
    auto listener = std::make_unique<Told>();
    CCmnCtrlFlashButtons::Flash({a.get(), b.get()}, listener.get(), 1, 0, 10, 500);
    At(0);
    a.reset();
    b.reset();
    listener.reset();
    At(500);
    EXPECT_TRUE(CCmnCtrlFlashButtons::Flashers().empty());

    // The same when the screen is taken down and StopAll comes before the next pass.
    auto c = std::make_unique<LxButton>();
    LxButton d;
    CCmnCtrlFlashButtons::Flash({c.get(), &d}, &told, 1, 0, 10, 500);
    At(1000);
    c.reset();
    CCmnCtrlFlashButtons::StopAll();
    EXPECT_TRUE(d.IsChecked());  // not touched once its screen was going
    EXPECT_TRUE(told.heard.empty());
    EXPECT_TRUE(CCmnCtrlFlashButtons::Flashers().empty());
}

}  // namespace
