// What the worlds do with data they cannot use: an unknown princess, missing movie rows, find
// movies that cannot play, item ids that the scene's own elements answer to.
#include "tests/game/worlds/WorldsFixture.h"

namespace worlds_test {
namespace {

using WorldsData = WorldsTest;

// The extra princess has a T_Princess row but no scene or talks under her prefix, so entering her
// world has to survive each failed lookup and still start the hunt.
TEST_F(WorldsData, AnUnknownPrincessLeavesTheScreenUsableAndSaysWhatIsMissing)
{
    Insert(kGame, "T_Princess", {{{"IDPrincess", 3}, {"Name", "Nobody"}, {"Prefix", "XX"}}});
    ::testing::internal::CaptureStderr();
    Enter(3, "Garden");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The missing names are built from the row's Prefix: "XX" gives the screen EWXX and the
    // element EWXX_XXEXPLORE_AQT.
    EXPECT_NE(said.find("no scene \"EWXX\""), std::string::npos) << said;
    EXPECT_NE(said.find("no movie element \"EWXX_XXEXPLORE_AQT\""), std::string::npos) << said;
    EXPECT_NE(said.find("no talks"), std::string::npos) << said;
    EXPECT_FALSE(MouseOff()) << "no introduction to wait for";
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_TRUE(Scene()->GetAmbient()->GetEntries().empty());
    EXPECT_NE(Panel()->Pouch(), nullptr) << "the panel still leads out";
}

TEST_F(WorldsData, AMissingIntroductionOrTalkRowNeverLeavesThePointerOff)
{
    // The rows must go before Enter brings up the scene. SetUp copies the pristine screen database
    // back, so the deletion does not reach other tests.
    Execute(kScreens, "DELETE FROM Movies WHERE ElementName IN (?, ?, ?, ?, ?, ?)",
            {"EWVR_VRMAGITEM1_AQT", "EWVR_VRTAZZO_AQT", "EWVR_VRREDROSES_AQT", "EWVR_VRBOOK_AQT", "EWVR_VRBUTTERFLY_AQT",
             "EWVR_VRFROG_AQT"});
    ::testing::internal::CaptureStderr();
    Enter(1, "Garden");
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_FALSE(MouseOff());
    // With the talk movies' rows gone, the click must end with the pointer on and the talk index
    // back at -1, not in a talk waiting for its end.
    Click(Scene()->FindImage("EWVR_VRPRINCESS_IMG"));
    EXPECT_FALSE(MouseOff()) << "a talk that cannot play gives the pointer back";
    EXPECT_EQ(Scene()->GetTalkIndex(), -1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no movie row \"EWVR_VRMAGITEM1_AQT\""), std::string::npos) << said;
}

TEST_F(WorldsData, AMovieFileThatCannotBeOpenedPlaysNothingAndTheHuntGoesOn)
{
    const fs::path file = BuiltFolder() / "Data/EnchantedWorld/Movies/EWKS_KSMAGITEM1_AQT.mov";
    // BuiltFolder is shared by the whole test program and SetUp restores only the two databases,
    // so this file has to be moved back by hand.
    fs::rename(file, file.string() + ".away");
    ::testing::internal::CaptureStderr();
    Enter(2, "Garden");
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Put back before the expectations, so that a failing check cannot leave later tests without
    // the movie.
    fs::rename(file.string() + ".away", file);
    EXPECT_NE(said.find("\"EWKS_KSMAGITEM1_AQT\" at"), std::string::npos) << said;
    EXPECT_FALSE(Scene()->Guide().IsPlaying());
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_FALSE(MouseOff());
}

TEST_F(WorldsData, AFindMovieThatCannotPlayDoesNotStallTheHunt)
{
    // Two ways of being unplayable: 2001 and 2002 have an empty key, 2003 and 2004 a key that
    // leads to no movie.
    Execute(kGame, "UPDATE T_Items SET QTWorlds = '' WHERE IDItem IN (2001, 2002)");
    Execute(kGame, "UPDATE T_Items SET QTWorlds = 'EWNY_NYNOSUCH_AQT' WHERE IDItem IN (2003, 2004)");
    Enter(0, "Pouch");
    ::testing::internal::CaptureStderr();
    for (int32_t id = 2001; id <= 2004; ++id) {
        ClickItem(id);
        EXPECT_FALSE(Item(id)->IsWaitingForMovie()) << id;
        // 24 passes of 200 ms make 4.8 seconds, just short of the five; the two passes below bring
        // it to 5.2.
        Passes(24, 200);
        EXPECT_TRUE(Item(id)->IsFoundSequenceRunning()) << id << ": the five seconds still run";
        Passes(2, 200);
        EXPECT_FALSE(Item(id)->IsFoundSequenceRunning()) << id;
    }
    ::testing::internal::GetCapturedStderr();
    // The comparison is exact, so the twelve normal items not yet found must not be findable at
    // this point either.
    EXPECT_EQ(Findable(), std::vector<int32_t>{kFirstSpecial}) << "the fourth find still reveals the special item";
}

TEST_F(WorldsData, AnEmptyFindMovieKeyMatchesNoOtherMovie)
{
    Execute(kGame, "UPDATE T_Items SET QTWorlds = '' WHERE IDItem = 2001");
    Enter(0, "Pouch");
    ::testing::internal::CaptureStderr();
    // The order matters: 2002's movie must be playing when 2001, whose key is empty, is clicked.
    ClickItem(2002);
    ClickItem(2001);  // while 2002's movie plays
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Item(2002)->IsWaitingForMovie());
    SpaceBar();  // stops 2002's movie
    EXPECT_FALSE(Item(2002)->IsWaitingForMovie());
    EXPECT_FALSE(Item(2001)->IsWaitingForMovie());
}

TEST_F(WorldsData, ItemIdsTheScenesElementsAnswerToAreRefused)
{
    // 1001 is the background's (nothing hidden), 1002 the princess's (talk), 0 every plain element's.
    Execute(kGame, "UPDATE T_Items SET IDItem = 1001 WHERE IDItem = 2001");
    // The ids are changed before Enter, because the scene's items come from these rows.
    Execute(kGame, "UPDATE T_Items SET IDItem = 1002 WHERE IDItem = 2002");
    Execute(kGame, "UPDATE T_Items SET IDItem = 0 WHERE IDItem = 2003");
    ::testing::internal::CaptureStderr();
    Enter(0, "Pouch");
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (int32_t id : {1001, 1002, 0}) {
        // An assertion, since the next line dereferences the item.
        ASSERT_NE(Item(id), nullptr) << id;
        EXPECT_EQ(Item(id)->GetSprite(), nullptr) << id;
        EXPECT_NE(said.find("item " + std::to_string(id) + " ("), std::string::npos) << said;
    }
    // Of the 16 normal items three are refused and have no sprite, which leaves 13; the four
    // special ones are not findable yet.
    EXPECT_EQ(Findable().size(), 13u);
    Click(Scene()->FindImage("EWNY_BACK_BKG"));
    EXPECT_FALSE(Item(1001)->Record().Collected) << "the background finds nothing";
    std::vector<ItemRecord> records;
    // The records still number 20, the three refused included, although those have no sprite.
    Scene()->GetItemRecords(records);
    EXPECT_EQ(records.size(), 20u) << "refused rows are kept as they are";
}

}  // namespace
}  // namespace worlds_test
