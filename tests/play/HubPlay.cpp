// The hub played from end to end: a new child signs in, chooses her princess, makes her look in
// the mirror and reaches the garden; a returning child goes straight to the garden with her
// look; a deleted child's place is empty and free for a new child.
#include "tests/play/PlayHarness.h"

#include <SDL2/SDL_keycode.h>

#include <optional>

namespace {

class HubPlay : public PlayTest {
protected:
    static std::pair<int, int> Px(int x, int y) { return {x + 320, 240 - y}; }
    // The sign-in screen's places.
    static std::pair<int, int> Treasure(int n) { return Px(-300 + (n - 1) * 51 + 22, -204); }
    static std::pair<int, int> Place(int s) { return Px(-275 + (s - 1) % 6 * 95 + 40, 160 - (s - 1) / 6 * 105); }
    static std::pair<int, int> Delete() { return Px(-260, -125); }
    static std::pair<int, int> SignInDragonfly() { return Px(250, -128); }
    // The chooser's.
    static std::pair<int, int> Princess(int i) { return Px(-210 + i * 210, -200); }
    static std::pair<int, int> Glass() { return Px(0, 90); }
    void Click(std::pair<int, int> at) { script.Click(at.first, at.second); }

    // A new child's globe from treasure n in place s, then the dragonfly.
    void NewChildSignsIn(int treasure, int place)
    {
        script.WaitForModule("SignIn").Wait(500);
        Click(Treasure(treasure));
        script.MoveTo(Place(place).first, Place(place).second);
        Click(Place(place));
        script.Wait(300);
        Click(SignInDragonfly());
        script.WaitForModuleToEnd("SignIn", 5000);
    }
    // The mirror on a first visit: one choice in each panel, the gemstone, the dragonfly home.
    void MakesHerLook()
    {
        auto choose = [this](int x, int y) { script.Click(x, y).Wait(400); };
        script.WaitForModule("Mirror", 3000).Wait(600);
        choose(108, 100);  // body: a shape, a skin tone
        choose(578, 118);
        choose(483, 277);
        choose(108, 150);  // hair: a style, a colour
        choose(530, 118);
        choose(575, 231);
        choose(108, 200);  // eyes: a shape, a colour
        choose(482, 168);
        choose(529, 231);
        script.Click(108, 320)  // the gemstone confirms; the pixie and the congratulation
            .Wait(2600)
            .Click(65, 446)
            .WaitForModuleToEnd("Mirror", 3000);
    }
    static std::optional<UserRecord> Find(CTrn2Database& db, int32_t id)
    {
        std::vector<UserRecord> users;
        db.GetUsers(users);
        for (const UserRecord& u : users)
            if (u.IDUser == id)
                return u;
        return std::nullopt;
    }
};

TEST_F(HubPlay, ANewChildSignsInChoosesHerPrincessMakesHerLookAndReachesTheGarden)
{
    if (!IsBuilt("Mirror"))
        GTEST_SKIP() << "the mirror is not built yet";
    StartAt("SignIn");
    NewChildSignsIn(11, 6);
    script.WaitForModule("ChoosePrincess", 3000).Wait(400);
    Click(Princess(2));
    script.Wait(300).Key(SDLK_SPACE).Wait(300);
    Click(Glass());
    script.WaitForModuleToEnd("ChoosePrincess", 5000);
    MakesHerLook();
    if (IsBuilt("Garden"))
        script.WaitForModule("Garden", 3000).Wait(1000).CheckFrame("her first garden").CloseWindow();
    Play();

    std::vector<std::string> expected = {"SignIn", "ChoosePrincess", "Mirror"};
    if (IsBuilt("Garden"))
        expected.insert(expected.end(), {"Transition", "Garden"});
    EXPECT_EQ(ModulesRun(), expected);
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.IDUser, 6);
        EXPECT_TRUE(s.NewUser);
        const std::optional<UserRecord> u = Find(db, 6);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->SnowGlobe, "SIGN_SNOWGLOBE11");
        EXPECT_EQ(u->IDPrincess, 2);
        EXPECT_TRUE(u->Generated);
        EXPECT_FALSE(u->Look[kLookBody].Ref.empty());
        EXPECT_FALSE(u->Look[kLookHair].Ref.empty());
        EXPECT_FALSE(u->Look[kLookEyes].Ref.empty());
        EXPECT_EQ(u->RefImage, "6P");
    });
}

TEST_F(HubPlay, AReturningChildLandsInTheGardenWithHerLook)
{
    if (!IsBuilt("Mirror") || !IsBuilt("Garden"))
        GTEST_SKIP() << "the mirror and the garden are not both built yet";
    // Her first game makes her look, the way a child makes it.
    StartAt("SignIn");
    NewChildSignsIn(3, 2);
    script.WaitForModule("ChoosePrincess", 3000).Wait(400);
    Click(Princess(0));
    script.Wait(300).Key(SDLK_SPACE).Wait(300);
    Click(Glass());
    script.WaitForModuleToEnd("ChoosePrincess", 5000);
    MakesHerLook();
    script.WaitForModule("Garden", 3000).CloseWindow();
    Play();
    ASSERT_TRUE(EndedCleanly());
    const size_t firstGame = ModulesRun().size();

    // The next game: her globe waits in its place; the dragonfly takes her to the garden, where
    // her model stands.
    script = PlayScript();
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500).CheckFrame("her globe waits");
    Click(Place(2));
    script.Wait(300);
    Click(SignInDragonfly());
    script.WaitForModule("Garden", 5000).Wait(1500).CheckFrame("her garden with her look").CloseWindow();
    Play();
    EXPECT_EQ(std::vector<std::string>(ModulesRun().begin() + ptrdiff_t(firstGame), ModulesRun().end()),
              (std::vector<std::string>{"SignIn", "Garden"}));
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.IDUser, 2);
        EXPECT_FALSE(s.NewUser);
        const std::optional<UserRecord> u = Find(db, 2);
        ASSERT_TRUE(u);
        EXPECT_TRUE(u->Generated);
        EXPECT_EQ(u->IDPrincess, 0);
        EXPECT_EQ(u->RefImage, "2P");
    });
}

TEST_F(HubPlay, ADeletedChildsPlaceIsEmptyAndANewChildStartsAfreshThere)
{
    WithDatabase([](CTrn2Database& db) {
        UserRecord u;
        u.IDUser = 4;
        u.IDPrincess = 1;
        u.SnowGlobe = "SIGN_SNOWGLOBE08";
        u.Generated = true;
        u.RefImage = "4P";
        u.WornOutfit.IDOutfit = -1;
        db.SaveUserRow(u);
    });
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500);
    Click(Place(4));
    Click(Delete());
    script.Wait(500);
    Click(Delete());
    script.Wait(500).CheckFrame("her place is empty");
    // A new child takes the place: she is new, so the chooser follows.
    Click(Treasure(8));
    script.MoveTo(Place(4).first, Place(4).second);
    Click(Place(4));
    script.Wait(300);
    Click(SignInDragonfly());
    script.WaitForModuleToEnd("SignIn", 5000).WaitForModule("ChoosePrincess", 3000).CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"SignIn", "ChoosePrincess"}));
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_TRUE(s.NewUser);
        const std::optional<UserRecord> u = Find(db, 4);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->IDPrincess, -1);
        EXPECT_FALSE(u->Generated);
        EXPECT_EQ(u->SnowGlobe, "SIGN_SNOWGLOBE08");
    });
}

}  // namespace
