// The navigation panel (hovers, the pouch's sequences, the two ways out), the princess's timed
// prompts and the ambient animations, on the sample data.
#include "tests/game/worlds/WorldsFixture.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "game/worlds/CHint.h"
#include "game/worlds/CWorldAnimAmb.h"
#include "game/worlds/CWorldIdle.h"
#include "game/worlds/CWorldInactivity.h"
#include "game/worlds/WorldsMessages.h"

namespace worlds_test {
namespace {

// Factories that are only compared, never called.
int gMade = 0;
// The two factories add different amounts so that their bodies differ. A linker that merges
// identical functions could otherwise give both one address, and comparing against &MakeNothing or
// &MakeOther would prove nothing.
LxModule* MakeNothing()
{
    gMade += 1;
    return nullptr;
}
LxModule* MakeOther()
{
    gMade += 2;
    return nullptr;
}

// Registers a factory for each way out of the panel. "Pouch" and "Transition" share MakeOther, so
// a test tells them apart by which getter returns it, GetNextModule or GetTransitionModule, and
// not by the pointer alone.
class PanelFixture : public WorldsTest {
protected:
    void SetUp() override
    {
        WorldsTest::SetUp();
        app->RegisterModule(&MakeNothing, "Garden");
        app->RegisterModule(&MakeOther, "Pouch");
        app->RegisterModule(&MakeOther, "Transition");
    }
    // The sprite is both the sender and the argument of the message, so hovers and clicks reach
    // its listeners without moving the pointer or picking by coordinates.
    void Send(PexaMessageID id, LxSprite* sprite) { sprite->BroadcastMessage(id, static_cast<LxSprite*>(sprite)); }
    LxSprite* Exit() const { return Panel()->FindButton("EW_EXIT"); }
    LxAnimation* Pouch() const { return Panel()->Pouch(); }
    // Gives up after 200 passes without failing, so a sequence that never pauses shows up in the
    // caller's next expectations and does not hang the test.
    void UntilPouchRests()
    {
        for (int i = 0; i < 200 && !Pouch()->IsPaused(); ++i)
            Pass();
    }
};

using NavigationPanel = PanelFixture;

TEST_F(NavigationPanel, HoveringThePouchHighlightsItAndThePrincessSpeaksOfIt)
{
    Enter(0, "Pouch");
    LxMessageLog log;
    Panel()->AddListener(&log);
    Send(LxMsgMouseEnter, Pouch());
    EXPECT_EQ(Pouch()->GetSequenceIndex(), 1);
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYMAGICP_AQT");
    // Kept to be compared after the second hover: the same player object means that the movie
    // plays on and was not opened afresh.
    LxQTGWorld* player = Scene()->Guide().GetMovie()->GetPlayer();
    Send(LxMsgMouseLeave, Pouch());
    EXPECT_EQ(Pouch()->GetSequenceIndex(), 0);
    Send(LxMsgMouseEnter, Pouch());
    EXPECT_EQ(Scene()->Guide().GetMovie()->GetPlayer(), player) << "its own movie is not started again";
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{WorldMsgPanelEnter, WorldMsgPanelLeave, WorldMsgPanelEnter}));
}

TEST_F(NavigationPanel, AReceivedItemPlaysToItsEndThenThePouchShowsWhereThePointerIs)
{
    Enter(0, "Pouch");
    for (bool enter : {false, true}) {
        Scene()->BroadcastMessage(WorldMsgPouchReceive, nullptr);
        EXPECT_EQ(Pouch()->GetSequenceIndex(), 4);
        Send(enter ? LxMsgMouseEnter : LxMsgMouseLeave, Pouch());
        EXPECT_EQ(Pouch()->GetSequenceIndex(), 4) << "sequence 4 plays to its end first";
        // Reaching the last picture only pauses sequence 4. One more pass is allowed for the panel
        // to notice the pause and choose sequence 0 or 1 from the last hover message.
        UntilPouchRests();
        Pass();
        EXPECT_EQ(Pouch()->GetSequenceIndex(), enter ? 1 : 0);
    }
}

// Back from the pouch, it closes and stays on the closing's last picture (the resting pouch)
// however long nothing happens; only the pointer entering or leaving it changes it.
TEST_F(NavigationPanel, BackFromThePouchTheClosingStaysOnItsLastPictureUntilThePointerMoves)
{
    // The world is entered anew for each move, because the first move already ends the closing
    // sequence that the test is about.
    for (PexaMessageID move : {LxMsgMouseEnter, LxMsgMouseLeave}) {
        SCOPED_TRACE(move == LxMsgMouseEnter ? "enter" : "leave");
        Enter(0, "Pouch");
        EXPECT_EQ(Pouch()->GetSequenceIndex(), 3);
        UntilPouchRests();
        const int32_t last = Pouch()->FrameIndex();
        EXPECT_GT(last, 0) << "the closing plays";
        Passes(100);  // two seconds
        EXPECT_EQ(Pouch()->GetSequenceIndex(), 3);
        EXPECT_EQ(Pouch()->FrameIndex(), last);
        EXPECT_TRUE(Pouch()->IsPaused());
        // The closing's last canvas, held for the leave case: sequence 0 must show this very
        // canvas, so the change of sequence cannot be seen on the screen.
        PexaCanvas* closed = Pouch()->GetCanvas();
        Send(move, Pouch());
        EXPECT_EQ(Pouch()->GetSequenceIndex(), move == LxMsgMouseEnter ? 1 : 0);
        Pass();
        if (move == LxMsgMouseLeave) {
            EXPECT_EQ(Pouch()->GetCanvas(), closed) << "the closing ends on the resting picture";
        }
        Leave();
    }
}

TEST_F(NavigationPanel, AClickOnThePouchWhileItReceivesStillLeadsToThePouchWithoutATransition)
{
    Enter(0, "Pouch");
    Scene()->BroadcastMessage(WorldMsgPouchReceive, nullptr);
    // The click is only noted while sequence 4 runs. The request is set at once, but the module
    // quits only after the sequence has come to rest.
    Send(LxMsgClick, Pouch());
    EXPECT_TRUE(Panel()->IsPouchTripRequested());
    EXPECT_EQ(Pouch()->GetSequenceIndex(), 4);
    EXPECT_FALSE(worlds->IsQuitting());
    UntilPouchRests();
    Pass();
    EXPECT_TRUE(worlds->IsQuitting());
    EXPECT_EQ(app->GetNextModule(), &MakeOther);
    EXPECT_EQ(app->GetTransitionModule(), nullptr);
}

TEST_F(NavigationPanel, TheExitLeavesForTheGardenThroughTheTransitionOnce)
{
    Enter(0, "Pouch");
    LxMessageLog log;
    Panel()->AddListener(&log);
    Send(LxMsgClick, Exit());
    Send(LxMsgClick, Exit());  // ignored while leaving
    Passes(70);                // 1400 ms
    EXPECT_FALSE(worlds->IsQuitting());
    // The pass of the deadline holds a pass of its own (a find shows at once), as in a click.
    class Nested : public PexaPeriodical {
        void DoPeriodical() override
        {
            if (!done) {
                // Set before RunAll, which calls this object again; set afterwards, the nested
                // passes would recurse without end.
                done = true;
                PexaPeriodical::RunAll();
            }
        }
        bool done = false;
    };
    // These 4 passes bring the time to 1480 ms, so the nested pass falls in the next one, at 1500
    // ms, where the panel's deadline is handled. The 2 passes after it end at 1520 ms.
    Passes(4);
    auto nested = std::make_unique<Nested>();
    Passes(2);
    EXPECT_TRUE(worlds->IsQuitting());
    EXPECT_EQ(app->GetNextModule(), &MakeNothing);
    EXPECT_EQ(app->GetTransitionModule(), &MakeOther);
    int quits = 0;
    // Neither the second click nor the nested pass may send another quit message, so the count has
    // to be exactly one.
    for (PexaMessageID id : log.Ids())
        quits += id == PexaMsgQuit;
    EXPECT_EQ(quits, 1);
}

TEST_F(NavigationPanel, ThePointerOverTheExitQueuesTheDragonflyVoiceASecondLater)
{
    Enter(0, "Pouch");
    Scene()->Guide().Play("EWNY_NYBLINK_AQT");
    Send(LxMsgMouseEnter, Exit());
    EXPECT_FALSE(Scene()->Guide().IsPlaying()) << "the princess stops";
    // An assertion, because front() on an empty queue is undefined.
    ASSERT_EQ(CGenVoiceOver::GetQueue().size(), 1u);
    EXPECT_EQ(CGenVoiceOver::GetQueue().front().name, "GLOB_NYDRAGON_VOF");
    EXPECT_EQ(CGenVoiceOver::GetQueue().front().delay, 1000u);
    // 55 passes of 20 ms make 1100 ms, just past the voice's delay of 1000 ms.
    Passes(55);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("GLOB_NYDRAGON_VOF"));
}

// ---------------------------------------------------------------- timed prompts

using TimedPrompts = WorldsTest;

TEST_F(TimedPrompts, HintsStartAfterABusyGuideThenComeEveryHundredSecondsAndRepeatTheThird)
{
    Enter(0, "Pouch");
    CHint* hint = Scene()->GetHint();
    ASSERT_TRUE(Scene()->Guide().Play("EWNY_NYBLINK_AQT"));  // 1.2 s
    hint->SetPrefix("EWNY_NYHINTTRIDENT");
    hint->Start();
    EXPECT_EQ(hint->GetNumber(), 0) << "the princess is busy";
    for (int i = 0; i < 100 && Scene()->Guide().CurrentKey() == "EWNY_NYBLINK_AQT"; ++i)
        Pass(50);
    Pass();
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYHINTTRIDENT1_AQT") << "right after the talk";
    // Both other prompts would speak during the long waits below and be taken for the next hint,
    // so they are stopped.
    Scene()->GetInactivity()->Stop();
    Scene()->GetIdle()->Stop();
    for (const char* key : {"EWNY_NYHINTTRIDENT2_AQT", "EWNY_NYHINTTRIDENT3_AQT", "EWNY_NYHINTTRIDENT3_AQT"}) {
        SpaceBar();  // the hint that plays ends
        int halfSeconds = 0;
        // Counts the silence after a hint in steps of 500 ms, for 200 s at most. A wait of 100 s
        // gives 200 steps, and the bounds below allow one step either way.
        while (halfSeconds < 400 && !Scene()->Guide().IsPlaying()) {
            Pass(500);
            ++halfSeconds;
        }
        EXPECT_EQ(Scene()->Guide().CurrentKey(), key);
        EXPECT_GE(halfSeconds, 199) << key;
        EXPECT_LE(halfSeconds, 201) << key;
    }
}

TEST_F(TimedPrompts, TheInactivityPromptWaitsFortyFiveSecondsAndForAFreeGuide)
{
    Enter(0, "Pouch");
    Scene()->GetIdle()->Stop();
    Passes(89, 500);  // 44.5 s
    EXPECT_FALSE(Scene()->Guide().IsPlaying());
    Scene()->Guide().Play("EWNY_NYBLINK_AQT");
    // 44.5 s and 0.6 s make 45.1 s: the prompt is due, but the 1.2-second movie is still playing.
    Pass(600);
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYBLINK_AQT") << "busy: it waits";
    for (int i = 0; i < 100 && Scene()->Guide().CurrentKey() == "EWNY_NYBLINK_AQT"; ++i)
        Pass(50);
    Pass();
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYEXPLORE_AQT");
}

TEST_F(TimedPrompts, TheIdlePromptKeepsItsOwnRhythmWhateverTheClicks)
{
    Enter(2, "Pouch");
    // The inactivity prompt would speak after 45 s, well before the idle prompt's 100 s.
    Scene()->GetInactivity()->Stop();
    const std::vector<std::string>& keys = Scene()->GetIdle()->GetKeys();
    EXPECT_EQ(keys.size(), 4u);
    // 199 steps make 99.5 s, with clicks at steps 0, 40, 80, 120 and 160. Had the last click, at
    // about 80 s, restarted the idle prompt, it would stay silent until about 180 s, and the check
    // after the extra 600 ms would fail.
    for (int i = 0; i < 199; ++i) {
        Pass(500);
        if (i % 40 == 0)
            Click(Scene()->FindImage("EWKS_BACK_BKG"));  // nothing hidden there: only restarts a prompt
    }
    EXPECT_FALSE(Scene()->Guide().IsPlaying());
    Pass(600);
    ASSERT_TRUE(Scene()->Guide().IsPlaying());
    EXPECT_NE(std::find(keys.begin(), keys.end(), Scene()->Guide().CurrentKey()), keys.end());
}

// ---------------------------------------------------------------- ambient animations

using AmbientAnimations = WorldsTest;

TEST_F(AmbientAnimations, TheyRestUntilTheHuntThenPlayOnTheirOwnDelays)
{
    Enter(2, "Garden");
    LxAnimation* tail = Scene()->FindAnimation("EWKS_ORVATAIL_ANI");
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(tail->IsPaused());
    EXPECT_NE(tail->GetFlags() & 0x20, 0u);
    Pass();
    EXPECT_TRUE(tail->IsPaused()) << "not before the hunt";
    SpaceBar();
    EXPECT_FALSE(tail->IsPaused()) << "a first delay of 0 plays on the first pass";
    // Once the first play has started, the entry already holds its next delay, drawn between 30
    // and 45 s.
    const auto& entries = Scene()->GetAmbient()->GetEntries();
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "EWKS_ORVATAIL_ANI"; });
    ASSERT_NE(entry, entries.end());
    EXPECT_GE(entry->next, 30000u);
    EXPECT_LE(entry->next, 45000u);
    for (int i = 0; i < 100 && !tail->IsPaused(); ++i)
        Pass();
    EXPECT_TRUE(tail->IsPaused());
    EXPECT_EQ(tail->GetSequenceIndex(), 0);
}

TEST_F(AmbientAnimations, AFindRewindsAndHoldsThemAndTheWaitsStartAgainAfterIt)
{
    Enter(2, "Pouch");
    Pass();
    LxAnimation* tail = Scene()->FindAnimation("EWKS_ORVATAIL_ANI");
    ASSERT_FALSE(tail->IsPaused());
    // The tail must be playing before this click, or its pause afterwards would say nothing about
    // the find.
    Click(Item(2201)->GetSprite());
    EXPECT_TRUE(tail->IsPaused());
    EXPECT_FALSE(Scene()->GetAmbient()->IsRunning());
    FinishFind(2201);
    EXPECT_TRUE(Scene()->GetAmbient()->IsRunning());
    // Nearly zero on every stopwatch shows that the waits begin anew after the find and do not
    // resume from where they were held.
    for (const auto& e : Scene()->GetAmbient()->GetEntries())
        EXPECT_LT(e.stopwatch.Elapsed(), 200u) << e.name;
}

TEST_F(AmbientAnimations, RandomDelaysStayWithinTheirBounds)
{
    const std::pair<uint32_t, uint32_t> bounds[] = {{119000, 120000}, {90000, 120000}, {10000, 20000}};
    for (const auto& [low, high] : bounds) {
        // Each starts at the opposite bound, so the first draw replaces it whatever its value.
        uint32_t seenLow = high, seenHigh = low;
        for (int i = 0; i < 3000; ++i) {
            // The clock moves on between draws, so that they are not all made at one tick count.
            Trn2Test::AdvanceTickCount(7);
            const uint32_t d = CWorldAnimAmb::RandomDelay(low, high);
            ASSERT_GE(d, low);
            ASSERT_LE(d, high);
            seenLow = std::min(seenLow, d);
            seenHigh = std::max(seenHigh, d);
        }
        // Staying in range is not enough, since a constant would do that. For 10000 to 20000, the
        // 3000 draws must include one below 11000 and one above 19000.
        EXPECT_LT(seenLow, low + (high - low) / 10);
        EXPECT_GT(seenHigh, high - (high - low) / 10);
    }
}

}  // namespace
}  // namespace worlds_test
