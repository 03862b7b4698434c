// The collection rules on Nerys's world: finds in groups of four normal items, each group
// followed by one special item alone with its hints, re-entering with earlier finds, and the
// end of a found sequence.
#include "tests/game/worlds/WorldsFixture.h"

#include "game/worlds/CHint.h"
#include "game/worlds/CWorldInactivity.h"
#include "game/worlds/WorldsMessages.h"

namespace worlds_test {
namespace {

std::vector<int32_t> Range(int32_t first, int32_t count)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

class CollectionRules : public WorldsTest {
protected:
    // Nerys's world entered from the pouch with the first `normal` normal and `special` special
    // items found on an earlier visit, and nothing else.
    void EnterFromThePouchHavingFound(int32_t normal, int32_t special)
    {
        Execute(kGame, "DELETE FROM T_Collections");
        std::vector<int32_t> found = Range(kFirstNormal, normal);
        for (int32_t id : Range(kFirstSpecial, special))
            found.push_back(id);
        Collected(found);
        Enter(0, "Pouch");
    }
};

TEST_F(CollectionRules, EveryFourthNormalFindRevealsTheNextSpecialItemAloneWithItsHints)
{
    Enter(0, "Pouch");
    for (int32_t id : Range(kFirstNormal, 3)) {
        ClickItem(id);
        EXPECT_TRUE(Item(id)->Record().Collected && Item(id)->Record().InPouch && Item(id)->Record().WarnSTCollect);
        FinishFind(id);
    }
    EXPECT_EQ(Findable(), Range(kFirstNormal + 3, 13));

    ClickItem(kFirstNormal + 3);
    EXPECT_TRUE(Findable().empty()) << "the fourth find locks every item at the click";
    EXPECT_EQ(Item(kFirstSpecial)->GetSprite()->GetSequenceIndex(), 0) << "not revealed before the sequence ends";
    FinishFind(kFirstNormal + 3);
    EXPECT_EQ(Findable(), std::vector<int32_t>{kFirstSpecial});
    EXPECT_EQ(Scene()->GetHint()->GetState(), HintActive);
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYHINTTRIDENT1_AQT");
    EXPECT_FALSE(Scene()->GetInactivity()->IsArmed());

    SpaceBar();  // ends the hint, so that the next click counts
    ClickItem(kFirstSpecial);
    EXPECT_EQ(Scene()->GetHint()->GetState(), HintIdle);
    EXPECT_TRUE(Scene()->GetInactivity()->IsArmed());
    EXPECT_TRUE(Findable().empty());
    FinishFind(kFirstSpecial);
    EXPECT_EQ(Findable(), Range(kFirstNormal + 4, 12)) << "the normal items again, without the special ones";
    EXPECT_EQ(CCollectableItem::sNormalFound, 4);
    EXPECT_EQ(CCollectableItem::sSpecialFound, 1);
}

TEST_F(CollectionRules, AFoundSequenceLastsFiveSecondsUnlessItsMovieIsStopped)
{
    Enter(0, "Pouch");
    ClickItem(kFirstNormal);
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYPEARL_AQT");
    EXPECT_EQ(Item(kFirstNormal)->GetSprite()->GetSequenceIndex(), 2);
    EXPECT_TRUE(CCollectableItem::sFoundSequence);
    Passes(24, 200);  // 4.8 s: the 2-second movie is over, the sequence not yet
    EXPECT_TRUE(Item(kFirstNormal)->IsFoundSequenceRunning());
    Passes(2, 200);
    EXPECT_FALSE(Item(kFirstNormal)->IsFoundSequenceRunning());
    EXPECT_FALSE(CCollectableItem::sFoundSequence);
    EXPECT_EQ(Item(kFirstNormal)->GetSprite()->GetSequenceIndex(), 0);
    EXPECT_NE(Item(kFirstNormal)->GetSprite()->GetFlags() & 0x10, 0u) << "found items stay unpickable";

    ClickItem(kFirstNormal + 1);
    Pass();
    SpaceBar();
    Pass();
    EXPECT_FALSE(Item(kFirstNormal + 1)->IsFoundSequenceRunning()) << "the space bar ends it at once";
}

// Items found on an earlier visit (normal, special), and what the hunt shows on entry.
struct ReEntry {
    int32_t normal, special;
    std::vector<int32_t> findable;
    bool inactivity;
};

TEST_F(CollectionRules, ReEnteringContinuesWhereTheCountsLeftOff)
{
    const ReEntry cases[] = {
        {4, 0, {kFirstSpecial}, false},
        {5, 1, Range(kFirstNormal + 5, 11), true},
        {8, 1, {kFirstSpecial + 1}, false},
        {16, 4, {}, false},
    };
    for (const ReEntry& c : cases) {
        EnterFromThePouchHavingFound(c.normal, c.special);
        EXPECT_EQ(Findable(), c.findable) << c.normal << "+" << c.special;
        EXPECT_EQ(Scene()->GetInactivity()->IsArmed(), c.inactivity) << c.normal << "+" << c.special;
        Leave();
    }
}

// Finds from an earlier visit, the item found now, and what the end of its found sequence
// tells the scene: reveal the next special item, the normal items again, all found, or nothing.
struct FindEnd {
    int32_t normal, special;  // found before
    int32_t item;
    std::vector<PexaMessageID> told;
};

TEST_F(CollectionRules, TheEndOfAFindTellsTheSceneWhatComesNext)
{
    const FindEnd cases[] = {
        {3, 0, kFirstNormal + 3, {WorldMsgRevealSpecial}},
        {4, 0, kFirstSpecial, {WorldMsgRevealNormal}},
        {5, 1, kFirstNormal + 5, {}},
        {7, 1, kFirstNormal + 7, {WorldMsgRevealSpecial}},
        // Every special item is found already: a fourth normal find has none to reveal.
        {7, 4, kFirstNormal + 7, {}},
        {11, 4, kFirstNormal + 11, {}},
        {15, 4, kFirstNormal + 15, {WorldMsgAllFound}},
        {16, 3, kFirstSpecial + 3, {WorldMsgAllFound}},
    };
    for (const FindEnd& c : cases) {
        EnterFromThePouchHavingFound(c.normal, c.special);
        LxMessageLog log;
        Item(c.item)->AddListener(&log);
        SpaceBar();  // a revealed special item's hint ends, so that the click counts
        ClickItem(c.item);
        ASSERT_TRUE(Item(c.item)->Record().Collected) << c.normal << "+" << c.special;
        FinishFind(c.item);
        std::vector<PexaMessageID> told;
        for (PexaMessageID id : log.Ids())
            if (id == WorldMsgRevealSpecial || id == WorldMsgRevealNormal || id == WorldMsgAllFound)
                told.push_back(id);
        EXPECT_EQ(told, c.told) << c.normal << "+" << c.special << ", item " << c.item;
        Leave();
    }
}

TEST_F(CollectionRules, WithEverythingFoundTheIntroductionSaysSoAndNothingIsRevealed)
{
    std::vector<int32_t> all = Range(kFirstNormal, 20);
    Collected(all, false);
    Enter(0, "Garden");
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYNOMOREITEM_AQT");
    SpaceBar();
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_TRUE(Findable().empty());
    EXPECT_FALSE(Scene()->GetInactivity()->IsArmed());
}

TEST_F(CollectionRules, SomeFoundBeforeGivesTheSecondIntroduction)
{
    Collected({kFirstNormal + 7});
    Enter(0, "Garden");
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYMAGITEM2_AQT");
}

TEST_F(CollectionRules, AClickWhileThePrincessSpeaksIsIgnored)
{
    Enter(0, "Pouch");
    ASSERT_TRUE(Scene()->Guide().Play("EWNY_NYBLINK_AQT"));
    Scene()->GetInactivity()->Stop();
    ClickItem(kFirstNormal);
    EXPECT_FALSE(Item(kFirstNormal)->Record().Collected);
    EXPECT_FALSE(Scene()->GetInactivity()->IsArmed()) << "an ignored click does not restart the prompt";
}

TEST_F(CollectionRules, TheTalkElementPlaysOneOfThePrincessTalksWithThePointerOff)
{
    Enter(0, "Pouch");
    Click(Scene()->FindImage("EWNY_NYPRINCESS_IMG"));
    ASSERT_NE(Scene()->GetTalkIndex(), -1);
    EXPECT_EQ(Scene()->Guide().CurrentKey(), Scene()->TalkKeys()[Scene()->GetTalkIndex()]);
    EXPECT_TRUE(MouseOff());
    SpaceBar();
    EXPECT_FALSE(MouseOff());
    EXPECT_EQ(Scene()->GetTalkIndex(), -1);
}

}  // namespace
}  // namespace worlds_test
