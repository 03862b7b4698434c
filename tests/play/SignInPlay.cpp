// The sign-in screen played in the whole game: a new child makes her snow globe, a returning
// child signs in with hers, a child is deleted.
#include "tests/play/PlayHarness.h"

#include <optional>

namespace {

// Plays the sign-in screen from start to finish and then checks what the game stored. Each test
// seeds any users it needs, names the start module, queues clicks, waits and frame checks on the
// shared script, and calls Play() to run them. Only after that do the checks on the modules run
// and the database rows mean anything. A place on the screen and a user's IDUser are the same
// number, so a click on Slot(5) picks user 5.
class SignInPlay : public PlayTest {
protected:
    // Places of the screen, as pixels of the frame.
    static std::pair<int, int> Px(int x, int y) { return {x + 320, 240 - y}; }
    // Counts from 1, in steps of 51: Object(4) is Px(-125, -204), frame pixel (195, 444).
    static std::pair<int, int> Object(int n) { return Px(-300 + (n - 1) * 51 + 22, -204); }
    // Counts from 1, six places to a row: Slot(3) lands on frame pixel (275, 80), while Slot(7)
    // starts the second row at (85, 185).
    static std::pair<int, int> Slot(int s) { return Px(-275 + (s - 1) % 6 * 95 + 40, 160 - (s - 1) / 6 * 105); }
    static std::pair<int, int> Delete() { return Px(-260, -125); }
    static std::pair<int, int> Dragonfly() { return Px(250, -128); }
    void Click(std::pair<int, int> at) { script.Click(at.first, at.second); }
    void MoveTo(std::pair<int, int> at) { script.MoveTo(at.first, at.second); }
    // After the sign-in: the next screen when it is built (the window is then closed), or the
    // end of the game.
    void LeaveFor(const std::string& next)
    {
        script.WaitForModuleToEnd("SignIn", 5000);
        if (IsBuilt(next))
            script.WaitForModule(next, 2000).CloseWindow();
    }
    // Must branch on IsBuilt just as LeaveFor does, and be given the same name, or the list won't
    // match the modules the script went through.
    std::vector<std::string> Expected(const std::string& next) const
    {
        if (IsBuilt(next))
            return {"SignIn", next};
        return {"SignIn"};
    }
    // Returns a copy, since the rows read die with the local vector; an id without a row gives
    // nullopt.
    static std::optional<UserRecord> Find(CTrn2Database& db, int32_t id)
    {
        std::vector<UserRecord> users;
        db.GetUsers(users);
        for (const UserRecord& u : users)
            if (u.IDUser == id)
                return u;
        return std::nullopt;
    }
    void AddUser(int32_t id, const std::string& globe, int32_t princess, bool generated)
    {
        WithDatabase([&](CTrn2Database& db) {
            UserRecord u;
            u.IDUser = id;
            u.IDPrincess = princess;
            u.SnowGlobe = globe;
            u.Generated = generated;
            u.WornOutfit.IDOutfit = -1;
            db.SaveUserRow(u);
        });
    }
};

TEST_F(SignInPlay, ANewChildMakesHerSnowGlobeAndGoesToThePrincessChooser)
{
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500).CheckFrame("twelve empty places");
    Click(Object(4));
    MoveTo(Px(0, 0));
    MoveTo(Slot(3));
    script.CheckFrame("treasure on the way");
    Click(Slot(3));
    script.Wait(300).CheckFrame("her snow globe");
    Click(Dragonfly());
    LeaveFor("ChoosePrincess");
    Play();
    EXPECT_EQ(ModulesRun(), Expected("ChoosePrincess"));
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([&](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        // The id comes from the place clicked, 3, and the globe's name below from the treasure
        // picked, 4.
        EXPECT_EQ(s.IDUser, 3);
        EXPECT_TRUE(s.NewUser);
        EXPECT_EQ(s.PrevModule, "SignIn");
        const std::optional<UserRecord> u = Find(db, 3);
        // Stops this lambda before an empty optional is dereferenced.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->SnowGlobe, "SIGN_SNOWGLOBE04");
        EXPECT_EQ(u->IDPrincess, -1);
    });
}

TEST_F(SignInPlay, AReturningChildWithHerLookGoesToTheGarden)
{
    AddUser(5, "SIGN_SNOWGLOBE07", 1, true);
    AddUser(9, "SIGN_SNOWGLOBE02", 0, false);
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500).CheckFrame("two snow globes");
    Click(Slot(5));
    script.Wait(300).CheckFrame("her globe chosen");
    Click(Dragonfly());
    LeaveFor("Garden");
    Play();
    EXPECT_EQ(ModulesRun(), Expected("Garden"));
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([&](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.IDUser, 5);
        EXPECT_FALSE(s.NewUser);
        // The garden, once built, stores its own name when it closes.
        EXPECT_EQ(s.PrevModule, IsBuilt("Garden") ? "Garden" : "SignIn");
    });
}

TEST_F(SignInPlay, ADeletedChildsPlaceIsEmpty)
{
    AddUser(5, "SIGN_SNOWGLOBE07", 1, true);
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500);
    Click(Slot(5));
    // Deleting takes two clicks on the same button, with a pause between them.
    Click(Delete());
    script.Wait(500);
    Click(Delete());
    script.Wait(300).CheckFrame("her place empty, her treasure back").CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"SignIn"}));
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([&](CTrn2Database& db) { EXPECT_FALSE(Find(db, 5)); });
}

}  // namespace
