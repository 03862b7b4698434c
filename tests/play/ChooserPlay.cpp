// The princess chooser played in the whole game: a new child watches the snow globe take her to
// a princess, meets her guide and confirms with a click on the glass.
#include "tests/play/PlayHarness.h"

#include <SDL2/SDL_keycode.h>

namespace {

class ChooserPlay : public PlayTest {
protected:
    // Turns coordinates with the origin at the centre and y upwards into window pixels from the
    // top left: Px(0, 90) is (320, 150).
    static std::pair<int, int> Px(int x, int y) { return {x + 320, 240 - y}; }
    // For i from 0 to 2 the pixel x is 110, 320 or 530, with y at 440.
    static std::pair<int, int> Princess(int i) { return Px(-210 + i * 210, -200); }
    static std::pair<int, int> Glass() { return Px(0, 90); }
    void Click(std::pair<int, int> at) { script.Click(at.first, at.second); }
    // Stores a signed-in session for user 4 and a user row with -1 for both princess and outfit,
    // so a princess found later was written by the game.
    void NewChild()
    {
        WithDatabase([](CTrn2Database& db) {
            SessionRecord s{4, false, true, "SignIn"};
            db.SaveSession(s);
            UserRecord u;
            u.IDUser = 4;
            u.IDPrincess = -1;
            u.SnowGlobe = "SIGN_SNOWGLOBE10";
            u.WornOutfit.IDOutfit = -1;
            db.SaveUserRow(u);
        });
    }
    int32_t Princess()
    {
        // Stays -99 if user 4 has no row, which keeps that apart from the stored -1 of a child
        // without a princess.
        int32_t princess = -99;
        WithDatabase([&](CTrn2Database& db) {
            std::vector<UserRecord> users;
            db.GetUsers(users);
            for (const UserRecord& u : users)
                if (u.IDUser == 4)
                    princess = u.IDPrincess;
        });
        return princess;
    }
    void ThenTheMirror()
    {
        script.WaitForModuleToEnd("ChoosePrincess", 5000);
        if (IsBuilt("Mirror"))
            script.WaitForModule("Mirror", 2000).CloseWindow();
    }
    // Must follow the same IsBuilt condition as ThenTheMirror, or the list of modules would not
    // match the script.
    std::vector<std::string> Expected() const
    {
        if (IsBuilt("Mirror"))
            return {"ChoosePrincess", "Mirror"};
        return {"ChoosePrincess"};
    }
};

TEST_F(ChooserPlay, ANewChildMeetsVirraAndConfirmsOnTheGlass)
{
    NewChild();
    StartAt("ChoosePrincess");
    script.WaitForModule("ChoosePrincess").Wait(400).CheckFrame("three princesses");
    Click(Princess(1));
    script.Wait(500).CheckFrame("the globe leaves");
    script.Wait(1000).CheckFrame("the globe arrives");
    script.Wait(1500).CheckFrame("her guide");
    // The movies run unskipped here: 500 + 1000 + 1500 + 3000 = 6000 of waiting separates the
    // choice from the click on the glass.
    script.Wait(3000).CheckFrame("virra in the globe");
    Click(Glass());
    ThenTheMirror();
    // The calls above only build the script; Play runs the game through it, so the database is
    // checked afterwards.
    Play();
    EXPECT_EQ(ModulesRun(), Expected());
    EXPECT_TRUE(EndedCleanly());
    EXPECT_EQ(Princess(), 1);
    WithDatabase([](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.PrevModule, "ChoosePrincess");
        EXPECT_EQ(s.IDUser, 4);
    });
}

TEST_F(ChooserPlay, SpaceSkipsTheMoviesAndTheLastChoiceIsKept)
{
    NewChild();
    StartAt("ChoosePrincess");
    script.WaitForModule("ChoosePrincess").Wait(400);
    Click(Princess(0));
    // Space comes 300 after the click, while the movies still run, and the globe is checked only
    // 200 later.
    script.Wait(300).Key(SDLK_SPACE).Wait(200).CheckFrame("nerys in the globe");
    Click(Princess(2));
    script.Wait(300);
    Click(Glass());  // skips the movies of the second choice and confirms it
    ThenTheMirror();
    Play();
    EXPECT_EQ(ModulesRun(), Expected());
    EXPECT_TRUE(EndedCleanly());
    // The first choice, 0, must have been replaced by the second.
    EXPECT_EQ(Princess(), 2);
}

}  // namespace
