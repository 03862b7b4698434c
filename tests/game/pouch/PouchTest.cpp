// The magic pouch on the sample data: what it shows, what it says on arrival from the tower,
// where it leads back and what it writes.
#include "tests/game/worlds/WorldsFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/pouch/CPouch.h"

namespace worlds_test {
namespace {

// Opens CPouch on the sample data and checks its sprites, the voice it queues, the module it leads
// to and the rows it writes. A test first fills T_Collections, then calls Open(), which signs a
// princess in with the module she came from and creates the pouch. That module name steers both
// ends of a visit: "Tower" can bring a voice on arrival and takes her items out of the pouch on
// leaving, while other names do neither. The pouch and the voice player are reached through static
// accessors, so tests that open several pouches must release each one before the next.
int gMade = 0;
// Returns no module because only its address matters: the tests compare it with GetNextModule() to
// see which registered name was chosen.
LxModule* MakeTower()
{
    gMade += 1;
    return nullptr;
}
LxModule* MakeWorlds()
{
    gMade += 2;
    return nullptr;
}

class MagicPouch : public WorldsTest {
protected:
    void SetUp() override
    {
        WorldsTest::SetUp();
        app->RegisterModule(&MakeTower, "Tower");
        app->RegisterModule(&MakeWorlds, "Worlds");
    }
    void TearDown() override
    {
        // Undone before the base class's own teardown, the reverse of the order in SetUp().
        pouch.reset();
        if (CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Existing())
            voices->Clear();
        WorldsTest::TearDown();
    }
    // Call it only while no pouch is open. Create() returns the live pouch if there is one, and
    // reset() given the pointer it already holds would delete the pouch and keep a dangling
    // pointer.
    void Open(int32_t princess, const std::string& prevModule)
    {
        SignIn(princess, prevModule);
        pouch.reset(static_cast<CPouch*>(CPouch::Create()));
    }
    LxSprite* Element(const std::string& name) const { return pouch->Dialog()->FindChild(name); }
    LxButton* Knot() const { return pouch->Dialog()->FindButton("GLOB_KNOTSTRING"); }
    // Sends the click message directly, with no mouse position, so the knot's pixel test plays no
    // part.
    void ClickKnot() { Knot()->BroadcastMessage(LxMsgClick, static_cast<LxSprite*>(Knot())); }
    // The voice queued on arrival, if any.
    static std::string Queued()
    {
        CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Existing();
        if (!voices)
            return "";
        // A voice may still be waiting or may already have started, so the newest queue entry is
        // tried first and the playing voice second.
        if (!voices->GetQueue().empty())
            return voices->GetQueue().back()->name;
        return voices->IsPlaying() ? voices->GetCurrentName() : "";
    }
    // Gives one "item|flag" string a row, such as "2001|0", for the items of all princesses.
    std::vector<std::string> InPouch() const
    {
        return Dump(kGame, "SELECT IDItem, InPouch FROM T_Collections ORDER BY IDItem", {"IDItem", "InPouch"});
    }

    std::unique_ptr<CPouch> pouch;
};

// Range(2201, 20) gives 2201 to 2220; a count of 0 gives an empty list.
std::vector<int32_t> Range(int32_t first, int32_t count)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

TEST_F(MagicPouch, ItShowsTheCurrentPrincessAndOnlyTheItemsInThePouch)
{
    Collected({2101, 2117}, true);
    Collected({2102}, false);
    Open(1, "Worlds");
    EXPECT_EQ(CPouch::Live(), pouch.get());
    EXPECT_EQ(CPouch::Create(), pouch.get()) << "one pouch at a time";
    EXPECT_FALSE(Element("GLOB_NYPRINCESS")->IsVisible());
    EXPECT_TRUE(Element("GLOB_VRPRINCESS")->IsVisible());
    EXPECT_FALSE(Element("GLOB_KSPRINCESS")->IsVisible());
    EXPECT_EQ(pouch->PouchNames(), (std::vector<std::string>{"GLOB_POUCHVRROSEPIN", "GLOB_POUCHVRTIARA"}));
    int shown = 0;
    // Walks all children rather than PouchNames(), so a pouch picture shown by mistake is counted
    // too. The rfind() from position 0 is a prefix test, which leaves MAGICPOUCH_BKG out.
    for (PexaElement* child : pouch->Dialog()->GetChildren())
        if (auto* s = dynamic_cast<LxSprite*>(child); s && s->GetElementName().rfind("GLOB_POUCH", 0) == 0 && s->IsVisible())
            ++shown;
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Element("GLOB_POUCHVRTIARA")->IsVisible());
    EXPECT_FALSE(Element("GLOB_POUCHVRBUTTONBOX")->IsVisible()) << "collected and taken out";
    EXPECT_TRUE(Element("MAGICPOUCH_BKG")->IsVisible());
    EXPECT_NE(Knot()->GetFlags() & 0x20, 0u) << "only the knot's own pixels take the click";
    EXPECT_EQ(Queued(), "") << "no voice from the worlds";
    pouch.reset();
    EXPECT_EQ(CPouch::Live(), nullptr);
}

// Arrival from the tower: what is in the pouch and how many are collected, and the voice.
struct Arrival {
    std::vector<int32_t> inPouch, outOfPouch;
    const char* voice;
};

TEST_F(MagicPouch, FromTheTowerThePrincessSaysWhatToDoWithThePouch)
{
    // One item in the pouch is enough for the put-away voice, however few are collected. With an
    // empty pouch the collected count decides: 19 bring the collect voice, 20 bring silence.
    const Arrival cases[] = {
        {{}, Range(2201, 20), ""},
        {{}, Range(2201, 19), "STOW_KSCOLLECT_VOF"},
        {{2205}, {}, "STOW_KSPUTAWAY_VOF"},
        {Range(2201, 20), {}, "STOW_KSPUTAWAY_VOF"},
    };
    for (const Arrival& c : cases) {
        Execute(kGame, "DELETE FROM T_Collections");
        Collected(c.inPouch, true);
        Collected(c.outOfPouch, false);
        Open(2, "Tower");
        EXPECT_EQ(Queued(), c.voice) << c.inPouch.size() << " in, " << c.outOfPouch.size() << " out";
        pouch.reset();
        // The voice player is shared between the cases, so it is emptied to let Queued() report
        // only the next case's voice.
        CCmnCtrlDelayVO::Instance()->Clear();
    }
}

TEST_F(MagicPouch, BackToTheTowerEveryItemLeavesThePouch)
{
    Collected({2001, 2005}, true);
    Collected({2003}, false);
    Collected({2101}, true);  // another princess's
    Open(0, "Tower");
    ClickKnot();
    EXPECT_TRUE(pouch->IsClosing());
    EXPECT_TRUE(pouch->IsQuitting());
    EXPECT_EQ(app->GetNextModule(), &MakeTower);
    // Item 2003 was already out and stays 0; 2101 keeps its 1 because only the current princess's
    // items are changed.
    EXPECT_EQ(InPouch(), (std::vector<std::string>{"2001|0", "2003|0", "2005|0", "2101|1"}));
    EXPECT_EQ(Dump(kGame, "SELECT * FROM T_Sessions", {"PrevModule"}), std::vector<std::string>{"Pouch"});
    // Overwrites the "Pouch" written by the first click, so a second write would show.
    Execute(kGame, "UPDATE T_Sessions SET PrevModule = 'Tower'");
    ClickKnot();
    EXPECT_EQ(Dump(kGame, "SELECT * FROM T_Sessions", {"PrevModule"}), std::vector<std::string>{"Tower"})
        << "a second click does nothing";
}

TEST_F(MagicPouch, BackToTheWorldsTheItemsStayInThePouch)
{
    Collected({2001, 2005}, true);
    Open(0, "Worlds");
    ClickKnot();
    EXPECT_EQ(app->GetNextModule(), &MakeWorlds);
    EXPECT_EQ(InPouch(), (std::vector<std::string>{"2001|1", "2005|1"}));
    EXPECT_EQ(Dump(kGame, "SELECT * FROM T_Sessions", {"PrevModule"}), std::vector<std::string>{"Pouch"});
}

TEST_F(MagicPouch, OnlyTowerExactlyIsTheTower)
{
    // A different case, a longer name and a shorter one, to catch a comparison that ignores case
    // or matches only a prefix.
    for (const char* prev : {"tower", "Towers", "Towe"}) {
        Execute(kGame, "DELETE FROM T_Collections");
        Collected({2001}, true);
        Open(0, prev);
        EXPECT_EQ(Queued(), "") << prev;
        ClickKnot();
        EXPECT_EQ(InPouch(), std::vector<std::string>{"2001|1"}) << prev;
        EXPECT_EQ(app->GetNextModule(), nullptr) << prev << " names no module: the game ends";
        pouch.reset();
    }
}

TEST_F(MagicPouch, APrincessWithoutItemsWritesNothingWhenLeavingForTheTower)
{
    Insert(kGame, "T_Princess", {{{"IDPrincess", 5}, {"Name", "Nobody"}, {"Prefix", "XX"}}});
    ::testing::internal::CaptureStderr();
    Open(5, "Tower");
    ClickKnot();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("princess 5"), std::string::npos) << said;
    EXPECT_TRUE(InPouch().empty());
    EXPECT_EQ(app->GetNextModule(), &MakeTower);
}

TEST_F(MagicPouch, NoVoiceLooksItsSoundUpInAPouchThatIsGone)
{
    Collected({2001}, true);
    Open(0, "Tower");
    CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Instance();
    // Kept only to be compared after the pouch is gone; it must not be dereferenced then.
    LxPXTDatabase* pouchList = voices->resourceList;
    ASSERT_NE(pouchList, nullptr);
    pouch.reset();
    EXPECT_NE(voices->resourceList, pouchList);
    voices->Queue("STOW_NYPUTAWAY_VOF", -1, 0, true, 0);
    Passes(3);  // plays from the application's list, or nothing
}

TEST_F(MagicPouch, SharedOrUnprefixedPouchPicturesAreReportedAndStillShow)
{
    // Both updates come before Open(), since the reports are captured while the pouch is being
    // created.
    Execute(kGame, "UPDATE T_Items SET RefPouch = 'GLOB_POUCHNYPEARL' WHERE IDItem = 2002");
    Execute(kGame, "UPDATE T_Items SET RefPouch = 'MAGICPOUCH_BKG' WHERE IDItem = 2003");
    Collected({2001, 2002, 2003}, true);
    ::testing::internal::CaptureStderr();
    Open(0, "Worlds");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("items 2001 and 2002 both have the pouch picture \"GLOB_POUCHNYPEARL\""), std::string::npos) << said;
    EXPECT_NE(said.find("item 2003 has the pouch picture \"MAGICPOUCH_BKG\", which does not begin with GLOB_POUCH"),
              std::string::npos)
        << said;
    EXPECT_TRUE(Element("GLOB_POUCHNYPEARL")->IsVisible()) << "named twice, shown once";
    EXPECT_TRUE(Element("MAGICPOUCH_BKG")->IsVisible());
}

}  // namespace
}  // namespace worlds_test
