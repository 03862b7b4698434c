// The enchanted worlds and the magic pouch played in the whole game: Nerys's world scrolled
// with the pointer, her first group of treasures found, her last ones found through to the
// congratulation, the pouch opened and closed again with the collection kept, the pouch on the
// way back to the tower, and a find at the far right answered where it can be seen.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "game/pouch/CPouch.h"
#include "game/worlds/CCollectableItem.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsMainDlg.h"

#include <SDL2/SDL_keycode.h>

namespace {

class WorldsPlay : public PlayTest {
protected:
    // User 1 plays Nerys, coming from prevModule; found: items already collected.
    void Seed(const std::string& prevModule, const std::vector<std::pair<int32_t, bool>>& found = {})
    {
        ChildSignedIn(Child(1, 0, "SIGN_SNOWGLOBE01", true), prevModule);
        WithDatabase([&](CTrn2Database& db) {
            // Her treasures found on earlier visits.
            for (const auto& [id, inPouch] : found)
                db.Execute("INSERT INTO T_Collections (IDUser, IDItem, InPouch, WarnSTCollect) VALUES (1, ?, ?, 0)",
                           {id, inPouch ? 1 : 0});
        });
    }

    static CWorldsMainDlg* Scene()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        auto* worlds = dynamic_cast<CWorlds*>(app->GetWindow()->GetSupervisor());
        return worlds ? worlds->Scene() : nullptr;
    }
    static CCollectableItem* Item(int32_t id)
    {
        CWorldsMainDlg* scene = Scene();
        if (!scene)
            return nullptr;
        auto it = scene->Items().find(id);
        return it == scene->Items().end() ? nullptr : it->second;
    }
    // The item's middle in pixels of the frame (origin top left).
    static std::pair<int, int> OnScreen(int32_t id)
    {
        LxAnimation* sprite = Item(id)->GetSprite();
        float x = 0, y = 0, z = 0;
        int16_t p = 0, w = 0, r = 0;
        sprite->GetWorldPosition(x, y, z, p, w, r);
        return {int(x + sprite->GetWidth() / 2) + 320, 240 - int(y + sprite->GetHeight() / 2)};
    }
    // Scrolls the scene with the pointer at the edges until the item is well inside the
    // screen, waits for the princess to be quiet, then clicks the item and waits for its found
    // sequence to end.
    void FindItem(int32_t id)
    {
        const std::string name = "item " + std::to_string(id);
        script.WaitUntil(name + " in view", [id] {
            auto [x, y] = OnScreen(id);
            const CWorldsMainDlg* scene = Scene();
            const float sx = scene->GetPosition().x, sy = scene->GetPosition().y;
            const float lx = scene->GetLimitX(), ly = scene->GetLimitY();
            const bool underPanel = (x < 110 && y > 410) || (x > 526 && y > 370);
            const bool left = x > 580 || (underPanel && x > 320), right = x < 60 || (underPanel && x <= 320);
            const bool up = y > 440 || underPanel, down = y < 50;
            const int px = left && sx > -lx ? 639 : right && sx < lx ? 0 : 320;
            const int py = up && sy < ly ? 479 : down && sy > -ly ? 0 : 240;
            User32Test::MovePointer(PlayScript::Hwnd(), px, py);
            return px == 320 && py == 240;
        }, 20000);
        script.WaitUntil("the princess is quiet", [] { return !Scene()->Guide().IsPlaying(); }, 20000);
        script.Do([id] {
            auto [x, y] = OnScreen(id);
            User32Test::MovePointer(PlayScript::Hwnd(), x, y);
        });
        script.Do([] {});
        script.Do([id] {
            auto [x, y] = OnScreen(id);
            User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, true);
        });
        script.Do([id] {
            auto [x, y] = OnScreen(id);
            User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, false);
        });
        script.WaitUntil(name + " found", [id] { return Item(id) && Item(id)->Record().Collected; }, 1000);
        script.WaitUntil(name + " put away", [id] { return Item(id) && !Item(id)->IsFoundSequenceRunning(); }, 20000);
        script.Do([] { User32Test::MovePointer(PlayScript::Hwnd(), 320, 240); });
    }
    // A click that leaves for the next screen: when that screen is built the player closes the
    // game there, else the game ends by itself.
    void LeaveThrough(int x, int y, const std::string& next)
    {
        script.Click(x, y);
        if (IsBuilt(next))
            script.WaitForModule(next, 5000).CloseWindow();
    }
    std::vector<std::string> Collections()
    {
        std::vector<std::string> rows;
        WithDatabase([&](CTrn2Database& db) {
            VdbCursor c(db, "SELECT IDItem, InPouch FROM T_Collections ORDER BY IDItem", 1);
            for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
                c.GoTo(i);
                rows.push_back(c.FieldByName("IDItem")->GetString() + "|" + c.FieldByName("InPouch")->GetString());
            }
        });
        return rows;
    }
    std::string PrevModule()
    {
        std::string prev;
        WithDatabase([&](CTrn2Database& db) {
            SessionRecord s;
            db.GetSession(s);
            prev = s.PrevModule;
        });
        return prev;
    }
};

TEST_F(WorldsPlay, NerysScrollsHerWorldAndFindsHerFirstGroupOfTreasures)
{
    Seed("Garden");
    StartAt("Worlds");
    script.WaitForModule("Worlds").MoveTo(320, 240).Wait(500).CheckFrame("introduction");
    script.Key(SDLK_SPACE).Wait(300).CheckFrame("the hunt begins");
    script.MoveTo(639, 240).Wait(1000).MoveTo(320, 240).CheckFrame("scrolled to the right");
    for (int32_t id = 2001; id <= 2004; ++id)
        FindItem(id);
    script.Wait(300).CheckFrame("the first special item is revealed");
    script.Do([] {
        EXPECT_EQ(Scene()->Guide().CurrentKey(), "EWNY_NYHINTTRIDENT1_AQT");
        EXPECT_EQ(Item(2017)->GetSprite()->GetSequenceIndex(), 1);
    });
    FindItem(2017);
    script.Do([] { EXPECT_EQ(Item(2005)->GetSprite()->GetSequenceIndex(), 1) << "the normal items again"; });
    LeaveThrough(52, 448, "Garden");  // the exit
    Play();
    ASSERT_FALSE(ModulesRun().empty());
    EXPECT_EQ(ModulesRun().front(), "Worlds");
    EXPECT_EQ(Collections(), (std::vector<std::string>{"2001|1", "2002|1", "2003|1", "2004|1", "2017|1"}));
    // The garden, once built, stores its own name when it closes.
    EXPECT_EQ(PrevModule(), IsBuilt("Garden") ? "Garden" : "Worlds");
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(WorldsPlay, TheLastTreasuresBringTheCongratulationAndThePouchKeepsThemAll)
{
    std::vector<std::pair<int32_t, bool>> found;
    for (int32_t id = 2001; id <= 2012; ++id)
        found.push_back({id, false});
    for (int32_t id = 2017; id <= 2019; ++id)
        found.push_back({id, false});
    Seed("Garden", found);
    StartAt("Worlds");
    script.WaitForModule("Worlds").MoveTo(320, 240).Wait(300).Key(SDLK_SPACE);
    for (int32_t id = 2013; id <= 2016; ++id)
        FindItem(id);
    FindItem(2020);
    script.WaitUntil("the congratulation", [] { return Scene()->Guide().CurrentKey() == "EWNY_NYCONGRALL_AQT"; }, 2000)
        .Wait(500)
        .CheckFrame("all found");
    // Into the pouch and back.
    script.MoveTo(584, 428).Wait(200).Click(584, 428);
    script.WaitForModule("Pouch", 5000).Wait(300).CheckFrame("the last five in the pouch");
    script.Click(65, 415);  // the knot string
    script.WaitForModule("Worlds", 5000).Wait(300).CheckFrame("back in the world");
    script.Do([] {
        EXPECT_TRUE(Scene()->IsHuntStarted()) << "no introduction after the pouch";
        EXPECT_TRUE(Scene()->Guide().CurrentKey().empty());
        for (const auto& [id, item] : Scene()->Items())
            EXPECT_TRUE(item->Record().Collected) << id;
    });
    LeaveThrough(52, 448, "Garden");
    Play();
    const std::vector<std::string> modules = ModulesRun();
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(modules.begin(), modules.begin() + 3),
              (std::vector<std::string>{"Worlds", "Pouch", "Worlds"}));
    std::vector<std::string> expected;
    for (int32_t id = 2001; id <= 2020; ++id)
        expected.push_back(std::to_string(id) + ((id >= 2013 && id <= 2016) || id == 2020 ? "|1" : "|0"));
    EXPECT_EQ(Collections(), expected) << "the earlier finds out of the pouch, the new ones in it";
    // The garden, once built, stores its own name when it closes.
    EXPECT_EQ(PrevModule(), IsBuilt("Garden") ? "Garden" : "Worlds");
    EXPECT_TRUE(EndedCleanly());
}

// Scrolled to its right end, the world still shows the princess answering a find: her movie
// is held at the screen's left edge, all of it in view.
TEST_F(WorldsPlay, ScrolledToTheFarRightThePrincessAnswersAFindInView)
{
    Seed("Pouch");
    StartAt("Worlds");
    script.WaitForModule("Worlds").MoveTo(639, 240).Wait(1500).MoveTo(320, 240).Wait(100);
    script.Do([] { EXPECT_EQ(Scene()->GetPosition().x, -Scene()->GetLimitX()) << "at the right end"; });
    // The scene's right edge meets the screen's: the last columns show the sea as it is a little
    // further in, no frame of another colour.
    script.Do([] {
        const User32Test::Frame frame = User32Test::ShownFrame(PlayScript::Hwnd());
        ASSERT_EQ(frame.width, 640);
        for (int32_t y = 220; y <= 260; y += 10)
            for (int32_t x = 630; x < 640; ++x)
                EXPECT_EQ(frame.Pixel(x, y), frame.Pixel(620, y)) << "column " << x << ", row " << y;
    });
    const int32_t fins = 2014;  // near the scene's right edge
    script.Do([fins] {
        auto [x, y] = OnScreen(fins);
        User32Test::MovePointer(PlayScript::Hwnd(), x, y);
    });
    script.Do([fins] {
        auto [x, y] = OnScreen(fins);
        User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, true);
    });
    script.Do([fins] {
        auto [x, y] = OnScreen(fins);
        User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, false);
    });
    script.WaitUntil("the princess answers", [] { return Scene()->Guide().CurrentKey() == "EWNY_NYFINBRUSH_AQT"; }, 1000)
        .Wait(500)
        .CheckFrame("the answer at the left edge");
    script.Do([] {
        const LxMovie* movie = Scene()->Guide().GetMovie();
        float x = 0, y = 0, z = 0;
        int16_t p = 0, w = 0, r = 0;
        const_cast<LxMovie*>(movie)->GetWorldPosition(x, y, z, p, w, r);
        const float left = x + movie->GetOffsetX(), bottom = y + movie->GetOffsetY();
        EXPECT_GE(left, -320.0f);
        EXPECT_LE(left + movie->GetWidth(), 320.0f);
        EXPECT_GE(bottom, -240.0f);
        EXPECT_LE(bottom + movie->GetHeight(), 240.0f);
    });
    script.WaitUntil("put away", [fins] { return !Item(fins)->IsFoundSequenceRunning(); }, 20000);
    LeaveThrough(52, 448, "Garden");
    Play();
    EXPECT_EQ(Collections(), (std::vector<std::string>{"2014|1"}));
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(WorldsPlay, ThePouchOnTheWayBackToTheTowerPutsEverythingAway)
{
    Seed("Tower", {{2001, true}, {2002, true}, {2003, false}});
    StartAt("Pouch");
    script.WaitForModule("Pouch").Wait(500).CheckFrame("two items in the pouch");
    LeaveThrough(65, 415, "Tower");  // the knot string
    Play();
    EXPECT_EQ(Collections(), (std::vector<std::string>{"2001|0", "2002|0", "2003|0"}));
    // The tower the pouch led back to writes its own name when the game ends in it.
    EXPECT_EQ(PrevModule(), "Tower");
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
