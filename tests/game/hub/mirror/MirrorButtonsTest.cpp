// The mirror's button sets, choice panel and princess voice on buttons made by the test: radio
// groups, flashing, the rest hint, the lock of the voice, and a panel whose screen lacks some
// of its buttons.
#include "MirrorFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/hub/mirror/CMirrorBtn.h"
#include "game/hub/mirror/CMirrorInhibiteur.h"
#include "game/hub/mirror/CMirrorPrincessTalk.h"
#include "game/hub/mirror/CMirrorSubDlg.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture for the button tests: each test builds a dialog by hand and drives it through real
// pointer moves and timed passes. The canvases are owned here, while the buttons are handed to the
// dialog and not deleted by the fixture.
class MirrorButtons : public LxScreenHarness {
protected:
    void TearDown() override
    {
        app->ResetWorld();  // the buttons go before their canvases
        for (PexaCanvas* c : canvases)
            delete c;
        LxScreenHarness::TearDown();
    }
    // A 40 x 40 button named so, centred on (x, y), in the dialog.
    LxButton* AddButton(LxDlgUnknown& dialog, const std::string& name, int x, int y, int32_t message = 0)
    {
        auto* button = new LxButton;
        auto* canvas = new PexaCanvas;
        canvas->SetSize(40, 40, nullptr);
        canvas->Lock(2);
        // All 40 * 40 * 4 = 6400 bytes become 0xFF, so every pixel has full alpha and a
        // pixel-exact hit test succeeds anywhere in the square. The pixels are touched only
        // between Lock and Unlock.
        std::fill(canvas->GetPixels(), canvas->GetPixels() + 40 * 40 * 4, uint8_t(0xFF));
        canvas->Unlock();
        canvases.push_back(canvas);
        button->SetStateCanvas(canvas, kLxButtonUp);
        // Centre alignment makes a button at (-100, 0) span -120 to -80 in x; neighbours 100 apart
        // therefore never overlap, and a click on a centre reaches one button.
        button->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        button->SetElementName(name);
        button->SetMessageNumber(message);
        dialog.AddChild(button);
        button->SetPosition(float(x), float(y), 0.0f);
        return button;
    }
    static MirrorButtonEntry Entry(int32_t group, bool enabled = true, const std::string& hover = "")
    {
        MirrorButtonEntry e;
        e.group = group;
        e.enabled = enabled;
        // A count of 2 means two full on/off blinks, that is four changes of the checked state.
        e.flashCount = 2;
        e.cue.hoverVoice = hover;
        return e;
    }
    std::vector<PexaCanvas*> canvases;
};

// A lock the test switches by hand, standing in for the voice as the inhibitor of a button set.
struct Lock : CMirrorInhibiteur {
    bool on = false;
    bool IsInhibited() override { return on; }
};

TEST_F(MirrorButtons, AGroupIsRadioAndAClickReportsLeaveClickAndTheButtonsMessage)
{
    LxDlgUnknown dialog;
    dialog.Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    LxButton* a = AddButton(dialog, "A", -100, 0, 41);
    LxButton* b = AddButton(dialog, "B", 0, 0, 42);
    LxButton* other = AddButton(dialog, "C", 100, 0, 43);
    LxButton* off = AddButton(dialog, "D", 0, 100, 44);
    AddButton(dialog, "E", 0, -100, 45);  // in the dialog, not in the set
    CMirrorBtn set;
    Lock lock;
    set.SetInhibitor(&lock);
    set.AddButton(a, Entry(1));
    set.AddButton(b, Entry(1));
    set.AddButton(other, Entry(2));
    set.AddButton(off, Entry(1, false));
    set.AddButton(nullptr, Entry(1));  // a button the screen lacks adds nothing
    EXPECT_TRUE(off->IsDisabled());
    LxMessageLog log;
    set.AddListener(&log);
    // Set directly rather than by a click, so that clicks in group 1 can be shown to leave group 2
    // alone.
    other->SetChecked(true);
    set.SetFlashing(b, true);

    ClickAt(-100, 0);
    ClickAt(0, 0);
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_TRUE(other->IsChecked()) << "another group";
    EXPECT_FALSE(set.Find(b)->flashing) << "a click stops the flashing";
    // Each click logs enter (7000), leave (7010), click (7040) and then the button's own number.
    // The fifth entry, 7010, is the pointer leaving the first button on its way to the second.
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7000, 7010, 7040, 41, 7010, 7000, 7010, 7040, 42}));
    EXPECT_EQ(log.entries[3].data, a);
    // The 7040 message carries the set's entry, while the button's own message carries the button
    // itself.
    EXPECT_EQ(log.entries[2].data, set.Find(a));

    log.Clear();
    ClickAt(0, 100);   // disabled: only the leave of the button before
    ClickAt(0, -100);  // not watched
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7010, 7010}));
    EXPECT_FALSE(off->IsChecked());

    log.Clear();
    // The set asks the inhibitor again at each event, so changing the flag takes effect without
    // another SetInhibitor.
    lock.on = true;
    ClickAt(-100, 0);
    EXPECT_TRUE(log.Ids().empty()) << "the voice's lock holds every event";
    EXPECT_FALSE(a->IsChecked());
}

TEST_F(MirrorButtons, FlashingTogglesEvery750MsAndRestingTwoSecondsAsksForTheHintOnce)
{
    LxDlgUnknown dialog;
    dialog.Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    LxButton* a = AddButton(dialog, "A", -100, 0);
    LxButton* quiet = AddButton(dialog, "Q", 100, 0);
    CMirrorBtn set;
    set.AddButton(a, Entry(1, true, "HINT_VOF"));
    set.AddButton(quiet, Entry(1));
    set.SetFlashing(a, true);
    LxMessageLog log;
    set.AddListener(&log);

    // Flash count 2: on, off, on, off, and it stops by itself.
    std::vector<bool> seen;
    // Four changes 750 ms apart take about 3 s; the loop runs 80 passes of 50 ms, or 4 s, leaving
    // room to catch an unwanted fifth change.
    for (int i = 0; i < 4000 / 50; ++i) {
        Pass(50);
        if (seen.empty() || seen.back() != a->IsChecked())
            seen.push_back(a->IsChecked());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_FALSE(set.Find(a)->flashing);

    MoveTo(-100, 0);
    // At 20 ms a pass, 99 passes make 1980 ms, just short of the two seconds; the next two reach
    // 2020 ms and bring the hint request (7200). A further 4 s on the same button must not repeat
    // it.
    Passes(99);
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7000}));
    Passes(2);
    Passes(200);
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7000, 7200}));
    MoveTo(100, 0);  // a button without a hint never asks
    Passes(200);
    // Leaving and entering again starts a new rest, so the hint is asked for a second time after
    // another 2020 ms.
    MoveTo(-100, 0);
    Passes(101);
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{7000, 7200, 7010, 7000, 7010, 7000, 7200}));
}

TEST_F(MirrorButtons, APanelWithoutSomeButtonsWorksWithTheRestAndOpensColoursAfterAShape)
{
    CMirrorSubDlg panel(true, nullptr);
    panel.Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    panel.SetDialogId(5101);
    LxButton* shape = AddButton(panel, "CHWK_HSTYLEICON2", -100, 0);
    LxButton* colour = AddButton(panel, "CHWK_HAIRSWATCH5", 100, 0);
    LxButton* stranger = AddButton(panel, "CHWK_BSHAPEICON1", 0, 100);
    // Build looks the buttons up by name among the panel's children, so they must be added first.
    // Kind 1 takes the hair names and ignores the body shape one.
    panel.Build(1, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(panel.Buttons().IsWatched(shape));
    EXPECT_TRUE(panel.Buttons().IsWatched(colour));
    EXPECT_FALSE(panel.Buttons().IsWatched(stranger)) << "not a hair button";
    EXPECT_TRUE(colour->IsDisabled());
    LxMessageLog log;
    panel.AddListener(&log);

    // The colour is still disabled because no shape is chosen, so this click must leave no trace
    // in the log checked below.
    ClickAt(100, 0);
    EXPECT_FALSE(panel.IsColourChosen());
    ClickAt(-100, 0);
    EXPECT_TRUE(panel.IsShapeChosen());
    EXPECT_FALSE(colour->IsDisabled());
    EXPECT_TRUE(colour->GetFlags() & kPexaCanvasElementPixelHit);
    ClickAt(100, 0);
    EXPECT_TRUE(panel.IsComplete());
    // Each choice: the click (7040), the choice under the panel's kind, the step voice (6666).
    std::vector<PexaMessageID> mine;
    const MirrorChoice* last = nullptr;
    for (const auto& e : log.entries)
        if (e.id != 5101) {
            mine.push_back(e.id);
            if (e.id == kMirrorMsgStepVoice)
                last = static_cast<const MirrorChoice*>(e.data);
        }
    EXPECT_EQ(mine, (std::vector<PexaMessageID>{7040, 1, 6666, 7040, 1, 6666}));
    ASSERT_NE(last, nullptr);
    // Kind and choice are checked in one number: the colour click gives kind 1 and which 1, so 1 *
    // 10 + 1 = 11.
    EXPECT_EQ(last->kind * 10 + last->which, 11);
}

using MirrorVoice = mirror_test::MirrorTest;

TEST_F(MirrorVoice, ALockingLineHoldsUntilItEndsAndAMissingLineTakesNoLock)
{
    // Declared before the talk object, so it is destroyed after it and the pointer passed to Talk
    // stays valid throughout.
    LxPXTDatabase voices;
    voices.Open("Data\\PrincessMirror\\PrincessMirrorVOF.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    const char line[] = "CHWK_NYHSTYLEBTN_VOF";  // a short line
    CMirrorPrincessTalk talk;
    talk.Repeat();  // before any line: plays nothing
    EXPECT_EQ(talk.GetChannel(), nullptr);

    // A missing line never plays and so would never send the end message that releases a lock.
    talk.Talk("NO_SUCH_VOF", &voices, -1, 5999, true);
    EXPECT_FALSE(talk.IsInhibited()) << "a line that is not found must not lock for good";
    talk.Talk(line, &voices, -1, 5999, false);
    ASSERT_NE(talk.GetChannel(), nullptr);
    // A locking line over a line with the same end message keeps its lock.
    talk.Talk(line, &voices, -1, 5999, true);
    // Both lines end with 5999, so the end of the replaced line must not be mistaken for the end
    // of the new one.
    EXPECT_TRUE(talk.IsInhibited());
    talk.Talk("CHWK_NYMODIFY_VOF", &voices, -1, 5999, false);
    EXPECT_EQ(talk.GetLastVoice(), line) << "dropped while locked";
    Passes(100, 100);
    EXPECT_FALSE(talk.IsInhibited()) << "its end message unlocks";
    talk.Talk(line, &voices, -1, 5999, true);
    // Stopping frees the lock and the channel at once, without waiting for the end message, but
    // the last line stays remembered for Repeat.
    talk.StopTalk();
    EXPECT_FALSE(talk.IsInhibited());
    EXPECT_EQ(talk.GetChannel(), nullptr);
    talk.Repeat();
    EXPECT_NE(talk.GetChannel(), nullptr);
}

}  // namespace
