// The credits' pages, pass by pass on the virtual clock: the twelve pages in turn, each fading
// in and out in eleven steps and resting three seconds, and what makes the credits end.
#include "game/shell/CCreditsDlg.h"

#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Core/PexaEvent.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/support/LxScreenHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the credits dialog on a virtual clock and checks what it shows and when it asks to quit.
// Set-up adds an image for each name in the dialog's page table, attaches a message log, and only
// then loads the pages. From there a test drives the dialog by hand: each pass moves the clock and
// calls the periodical, and the page's alpha and the logged quit messages tell what happened.
// Tear-down puts the system clock back, as the virtual one would otherwise outlast the test.
class CreditsPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        Trn2Test::UseVirtualClock(5000);
        for (const char* name : CCreditsDlg::kPages) {
            auto* page = new LxImage;
            page->SetElementName(name);
            dialog.AddChild(page);
        }
        dialog.AddListener(&log);
        dialog.LoadPages();
    }
    void TearDown() override { Trn2Test::UseSystemClock(); }

    // The clock moves first, so the periodical already sees the later time.
    void Pass(uint32_t ms = 20)
    {
        Trn2Test::AdvanceTickCount(ms);
        dialog.DoPeriodical();
    }
    int Quits() const
    {
        int n = 0;
        for (const auto& e : log.entries)
            n += e.id == PexaMsgQuit;
        return n;
    }
    static PexaEvent KeyEvent(int32_t character)
    {
        PexaEvent e;
        e.kind = kPexaEventKeyDown;
        e.character = character;
        return e;
    }

    CCreditsDlg dialog;
    LxMessageLog log;
};

TEST_F(CreditsPages, AllTwelveShowInTurnThenTheCreditsEnd)
{
    for (const char* name : CCreditsDlg::kPages)
        EXPECT_FALSE(dialog.FindChild(name)->IsVisible()) << name << " hidden until its turn";
    struct Seen {
        std::string name;
        int fadeInSteps = 0;   // passes whose step raised the alpha
        int fadeOutSteps = 0;  // passes whose step lowered it
        uint32_t opaqueMs = 0; // time at full opacity
    };
    std::vector<Seen> seen;
    int passes = 0;
    // The cap stops credits that never quit from looping forever. Twelve pages of about 172 passes
    // (150 at rest, 22 fading) need some 2,070.
    while (Quits() == 0 && passes < 5000) {
        LxSprite* before = dialog.GetPage();
        // The -1 stands for no page and is never compared: a page that was not there before takes
        // the branch for a new page.
        const float alphaBefore = before ? before->GetColour().alpha : -1.0f;
        Pass();
        ++passes;
        LxSprite* page = dialog.GetPage();
        // The pass that changes pages counts no step for either page, hence the looser bound on
        // fade-outs below.
        if (page && page != before) {
            seen.push_back({page->GetElementName()});
            EXPECT_TRUE(page->IsVisible());
            EXPECT_EQ(page->GetColour().alpha, 0.0f) << "a page comes in transparent";
            continue;
        }
        // Without an entry in seen, back() would be undefined.
        if (!page || seen.empty())
            continue;
        const float alpha = page->GetColour().alpha;
        if (alpha > alphaBefore)
            ++seen.back().fadeInSteps;
        else if (alpha < alphaBefore)
            ++seen.back().fadeOutSteps;
        else if (alpha == 1.0f)
            seen.back().opaqueMs += 20;
    }
    ASSERT_EQ(seen.size(), 12u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].name);
        EXPECT_EQ(seen[i].name, CCreditsDlg::kPages[i]);
        EXPECT_EQ(seen[i].fadeInSteps, 11);
        // The last fade-out step of a page is taken in the pass that shows the next one.
        EXPECT_GE(seen[i].fadeOutSteps, 10);
        EXPECT_GE(seen[i].opaqueMs, CCreditsDlg::kDisplayMs);
        // The slack is three passes of 20 ms.
        EXPECT_LE(seen[i].opaqueMs, CCreditsDlg::kDisplayMs + 60);
        // The last page is exempt, as no page follows to replace it.
        EXPECT_FALSE(dialog.FindChild(seen[i].name)->IsVisible() && i + 1 < seen.size()) << "hidden again";
    }
    EXPECT_EQ(Quits(), 1);
}

TEST_F(CreditsPages, AClickOnThePageOrASpaceEndsThemOtherInputDoesNot)
{
    Pass();
    LxSprite* page = dialog.GetPage();
    ASSERT_NE(page, nullptr);
    // The sixth page is not on display after one pass, so a click on it must not count.
    LxSprite* other = dialog.FindChild(CCreditsDlg::kPages[5]);
    PexaEvent enter = KeyEvent('\r');
    PexaEvent letter = KeyEvent('a');
    dialog.ListenToMessage(LxMsgClick, other);
    dialog.ListenToMessage(LxMsgKeyDown, &enter);
    dialog.ListenToMessage(LxMsgKeyDown, &letter);
    dialog.ListenToMessage(LxMsgKeyDown, nullptr);
    // Quitting waits for a pass, so without this one the zero below would prove nothing.
    Pass();
    EXPECT_EQ(Quits(), 0);

    struct Case {
        const char* what;
        bool click;
    };
    for (const Case& c : {Case{"click", true}, Case{"space", false}}) {
        SCOPED_TRACE(c.what);
        // Each case needs its own dialog, since the one before has already quit.
        CCreditsDlg fresh;
        auto* only = new LxImage;
        only->SetElementName(CCreditsDlg::kPages[0]);
        fresh.AddChild(only);
        LxMessageLog freshLog;
        fresh.AddListener(&freshLog);
        fresh.LoadPages();
        fresh.DoPeriodical();  // the first page comes in
        PexaEvent space = KeyEvent(' ');
        if (c.click)
            fresh.ListenToMessage(LxMsgClick, fresh.GetPage());
        else
            fresh.ListenToMessage(LxMsgKeyDown, &space);
        EXPECT_TRUE(freshLog.entries.empty()) << "the credits end on the next pass";
        fresh.DoPeriodical();
        ASSERT_FALSE(freshLog.entries.empty());
        EXPECT_EQ(freshLog.entries.front().id, PexaMsgQuit);
    }
}

}  // namespace
