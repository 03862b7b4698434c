// The world scene on the sample data: entering from the garden or from the pouch, scrolling
// with the pointer, the introduction and the space bar, leaving and what it writes.
#include "tests/game/worlds/WorldsFixture.h"

#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "game/worlds/CHint.h"
#include "game/worlds/CWorldIdle.h"
#include "game/worlds/CWorldInactivity.h"

namespace worlds_test {
namespace {

using WorldScene = WorldsTest;

TEST_F(WorldScene, FromTheGardenTheIntroductionPlaysWithThePointerOffAndTheSpaceBarStartsTheHunt)
{
    Enter(0, "Garden");
    EXPECT_EQ(Scene()->GetElementName(), "EWNY");
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYMAGITEM1_AQT");
    EXPECT_TRUE(MouseOff());
    EXPECT_FALSE(Scene()->IsHuntStarted());
    EXPECT_TRUE(Findable().empty());
    EXPECT_EQ(Panel()->Pouch()->GetSequenceIndex(), 0) << "the pouch stays as built";

    SpaceBar();
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_FALSE(MouseOff());
    EXPECT_EQ(Findable().size(), 16u) << "the sixteen normal items";
    EXPECT_TRUE(Scene()->GetInactivity()->IsArmed());
    EXPECT_TRUE(Scene()->GetIdle()->IsArmed());
}

TEST_F(WorldScene, TheIntroductionEndingByItselfStartsTheHunt)
{
    Enter(1, "Garden");
    EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWVR_VRMAGITEM1_AQT");
    for (int i = 0; i < 300 && !Scene()->IsHuntStarted(); ++i)
        Pass(50);
    EXPECT_TRUE(Scene()->IsHuntStarted()) << "the 3-second movie has ended";
    EXPECT_FALSE(MouseOff());
    EXPECT_TRUE(Scene()->Guide().CurrentKey().empty());
}

TEST_F(WorldScene, FromThePouchTheHuntStartsAtOnceAndThePouchCloses)
{
    Enter(2, "Pouch");
    EXPECT_TRUE(Scene()->IsHuntStarted());
    EXPECT_FALSE(MouseOff());
    EXPECT_TRUE(Scene()->Guide().CurrentKey().empty()) << "no introduction";
    EXPECT_EQ(Panel()->Pouch()->GetSequenceIndex(), 3);
    EXPECT_EQ(Findable().size(), 16u);
}

TEST_F(WorldScene, PrevModuleMustBePouchExactly)
{
    for (const char* prev : {"Pouches", "pouch", "Pouc"}) {
        Enter(0, prev);
        EXPECT_FALSE(Scene()->IsHuntStarted()) << prev;
        EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYMAGITEM1_AQT") << prev;
        EXPECT_NE(Panel()->Pouch()->GetSequenceIndex(), 3) << prev;
        Leave();
    }
}

// The pointer in scene coordinates, then one pass of the given length: where the scene is.
struct ScrollCase {
    int x, y;
    uint32_t passMs;
    int passes;
    float sceneX, sceneY;
};

TEST_F(WorldScene, TheSceneScrollsAgainstThePointerWithinItsLimits)
{
    const ScrollCase cases[] = {
        {315, 0, 20, 1, 0, 0},           // inside the zone
        {316, 0, 20, 1, -15, 0},         // 316 / 20 rounds toward zero
        {-319, 0, 20, 1, 15, 0},
        {318, 0, 450, 1, -45, 0},        // a 450 ms pass: three times the step
        {0, 239, 20, 1, 0, -11},
        {319, -239, 20, 40, -240, 135},  // stops exactly at both limits
        {319, 0, 60000, 1, -240, 0},     // a very long pass neither wraps nor passes the limit
        {-319, 239, 4000000, 1, 240, -135},
    };
    Enter(0, "Pouch");
    EXPECT_EQ(Scene()->GetLimitX(), 240);
    EXPECT_EQ(Scene()->GetLimitY(), 135);
    for (const ScrollCase& c : cases) {
        Scene()->SetPosition(0, 0, Scene()->GetPosition().z);
        MoveTo(c.x, c.y);  // one pass to let the scroll clock start from here
        Scene()->SetPosition(0, 0, Scene()->GetPosition().z);
        Passes(c.passes, c.passMs);
        EXPECT_EQ(Scene()->GetPosition().x, c.sceneX) << c.x << "," << c.y << " after " << c.passMs;
        EXPECT_EQ(Scene()->GetPosition().y, c.sceneY) << c.x << "," << c.y << " after " << c.passMs;
    }
}

TEST_F(WorldScene, TheSceneStopsAtTheLimitWithAShortenedStep)
{
    Enter(0, "Pouch");
    MoveTo(-319, 0);  // pushes the scene right by 15 a pass
    Scene()->SetPosition(-230, 0, Scene()->GetPosition().z);
    MoveTo(319, 0);
    EXPECT_EQ(Scene()->GetPosition().x, -240);
    Pass();
    EXPECT_EQ(Scene()->GetPosition().x, -240);
}

TEST_F(WorldScene, TheSceneScrollsWhileTheIntroductionHoldsThePointer)
{
    Enter(0, "Garden");
    ASSERT_TRUE(MouseOff());
    MoveTo(319, 0);
    Passes(2);
    EXPECT_LE(Scene()->GetPosition().x, -15.0f);
}

// The princess answers a find in her movie element wherever the scene has been scrolled to:
// all of the movie shows on the 640 x 480 screen, and where the scene leaves it on the screen
// it stays at its own place beside her. The sample scenes keep the movie on the left, above
// where the exit reaches, so the cases that would take it off the right and the top move its
// element up and right in the screen database first, and the one that would take it off the
// bottom moves it down.
TEST_F(WorldScene, ThePrincessAnswersAFindWhereTheChildCanSeeHerWhereverTheSceneIsScrolled)
{
    struct Case {
        float sceneX, sceneY;
        bool movedUpRight = false;  // the movie element at (100, 60) in the scene
        const char* heldAt = "";    // the screen edges the movie is held at: l, r, b, t
        bool movedDown = false;     // the movie element at (-200, -120) in the scene
    };
    const Case cases[] = {{0, 0},          {-240, 0, false, "l"}, {240, 0},       {-240, -135, false, "l"},
                          {240, 135},      {-100, 60},            {0, 0, true},   {240, 0, true, "r"},
                          {0, 135, true, "t"}, {240, 135, true, "rt"}, {-240, -135, true},
                          {-240, -135, false, "lb", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.sceneX)) + "," + std::to_string(int(c.sceneY)) +
                     (c.movedUpRight ? " moved" : c.movedDown ? " moved down" : ""));
        if (c.movedUpRight)
            Execute(kScreens, "UPDATE Sprites SET PosX = 100, PosY = 60 WHERE ElementName = ?", {"EWNY_NYEXPLORE_AQT"});
        if (c.movedDown)
            Execute(kScreens, "UPDATE Sprites SET PosX = -200, PosY = -120 WHERE ElementName = ?", {"EWNY_NYEXPLORE_AQT"});
        Enter(0, "Pouch");
        LxMovie* movie = Scene()->Guide().GetMovie();
        ASSERT_NE(movie, nullptr);
        const PexaVector3 home = movie->GetPosition();
        ASSERT_EQ(home.x, c.movedUpRight ? 100.0f : -200.0f);
        MoveTo(0, 0);
        Scene()->SetPosition(c.sceneX, c.sceneY, Scene()->GetPosition().z);
        Pass();
        ClickItem(kFirstNormal);
        ASSERT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYPEARL_AQT");
        Passes(3);
        ASSERT_GT(movie->GetWidth(), 0.0f);
        const PexaVector3 scene = Scene()->GetPosition();
        EXPECT_EQ(scene.x, c.sceneX) << "the scene itself stays where it was";
        EXPECT_EQ(scene.y, c.sceneY);
        const PexaVector3 at = movie->GetPosition();
        const float left = scene.x + at.x + movie->GetOffsetX(), bottom = scene.y + at.y + movie->GetOffsetY();
        EXPECT_GE(left, -320.0f);
        EXPECT_LE(left + movie->GetWidth(), 320.0f);
        EXPECT_GE(bottom, -240.0f);
        EXPECT_LE(bottom + movie->GetHeight(), 240.0f);
        // Held at an edge it sits on that edge, and keeps its own place along it.
        const std::string held = c.heldAt;
        const bool heldLeft = held.find('l') != std::string::npos, heldRight = held.find('r') != std::string::npos;
        const bool heldBottom = held.find('b') != std::string::npos, heldTop = held.find('t') != std::string::npos;
        EXPECT_EQ(left == -320.0f, heldLeft) << left;
        EXPECT_EQ(left + movie->GetWidth() == 320.0f, heldRight) << left + movie->GetWidth();
        EXPECT_EQ(bottom == -240.0f, heldBottom) << bottom;
        EXPECT_EQ(bottom + movie->GetHeight() == 240.0f, heldTop) << bottom + movie->GetHeight();
        if (!heldLeft && !heldRight) {
            EXPECT_EQ(at.x, home.x);
        }
        if (!heldBottom && !heldTop) {
            EXPECT_EQ(at.y, home.y);
        }
        Leave();
        if (c.movedUpRight || c.movedDown)
            Execute(kScreens, "UPDATE Sprites SET PosX = -200, PosY = -38 WHERE ElementName = ?", {"EWNY_NYEXPLORE_AQT"});
    }
}

// The search path as the test's game folder gives it, noting every worlds file looked up.
class NotingSearchPath : public LxSearchPath {
public:
    explicit NotingSearchPath(std::vector<std::string>* noted) : fNoted(noted) { AddLocation(LxFileLocation("G:\\")); }
    std::string MakeFullPath(const std::string& relativePath) const override
    {
        if (relativePath.find("EnchantedWorld\\") != std::string::npos && relativePath.find("Movies") == std::string::npos)
            fNoted->push_back(relativePath);
        return LxSearchPath::MakeFullPath(relativePath);
    }

private:
    std::vector<std::string>* fNoted;
};

TEST_F(WorldScene, TheWorldsOpenThePicturesThenTheScreensThenTheSoundsAndVoices)
{
    std::vector<std::string> opened;
    LxLocationTable::Replace(kLxSearchPath, std::make_unique<NotingSearchPath>(&opened));
    Enter(0, "Garden");
    EXPECT_EQ(opened, (std::vector<std::string>{"Data\\EnchantedWorld\\EnchantedWorldGI.pxt",
                                                "Data\\EnchantedWorld\\EnchantedWorldGI.vdb",
                                                "Data\\EnchantedWorld\\EnchantedWorldSFX.pxt",
                                                "Data\\EnchantedWorld\\EnchantedWorldVOF.pxt"}));
}

TEST_F(WorldScene, LeavingWritesTheFindsAndThenWorldsAsPrevModule)
{
    Enter(0, "Pouch");
    ClickItem(kFirstNormal + 3);
    Pass();
    ASSERT_TRUE(Item(kFirstNormal + 3)->IsFoundSequenceRunning());
    Leave();  // during the found sequence
    EXPECT_EQ(Dump(kGame, "SELECT * FROM T_Collections", {"IDUser", "IDItem", "InPouch", "WarnSTCollect"}),
              (std::vector<std::string>{"1|2004|1|1"}));
    EXPECT_EQ(Dump(kGame, "SELECT * FROM T_Sessions", {"IDUser", "PrevModule"}), (std::vector<std::string>{"1|Worlds"}));
}

TEST_F(WorldScene, LeavingDuringATalkGivesThePointerBackToTheNextScreen)
{
    Enter(0, "Pouch");
    Click(Scene()->FindImage("EWNY_NYPRINCESS_IMG"));
    ASSERT_TRUE(MouseOff());
    Leave();
    EXPECT_FALSE(MouseOff());
}

TEST_F(WorldScene, TheVillageAmbienceStartsAndStaysWhenTheWorldEnds)
{
    EXPECT_EQ(CWorlds::AmbienceKey("VR"), "EWVR_VRVILLESQUARE_AMB");
    EXPECT_EQ(CWorlds::AmbienceKey("NY"), "STAR_NYSTAR_AMB");
    EXPECT_EQ(CWorlds::AmbienceKey("KS"), "STAR_KSSTAR_AMB");
    EXPECT_EQ(CWorlds::AmbienceKey("ny"), "");
    Enter(1, "Garden");
    const auto ambience = [this] {
        for (int32_t channel : app->GetSoundEngine()->GetGroup(0))
            if (PexaSound* s = app->GetSoundEngine()->GetHeldSound(channel); s && s->GetChunk())
                return s->GetChunk()->name;
        return std::string();
    };
    EXPECT_EQ(ambience(), "EWVR_VRVILLESQUARE_AMB");
    Leave();
    EXPECT_EQ(ambience(), "EWVR_VRVILLESQUARE_AMB");
}

}  // namespace
}  // namespace worlds_test
