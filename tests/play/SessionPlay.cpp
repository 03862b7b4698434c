// A whole session played on the data exactly as built: the opening, a new child signing in,
// choosing Nerys, making her look in the mirror, the garden, each activity and back to the
// garden (the tower, the sticker book, the worlds with the pouch, the sewing room against the
// bundled sample shop), the credits and the goodbye; then the next start, where the returning
// child lands in the garden with her look. The only change to the game folder is the parent's
// switch of the internet features (Internet.ini), and the shop is the bundled one, served on
// the address the data names.
#include "tests/play/GardenSteps.h"
#include "tests/game/web/LoopbackServer.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "game/dress/LxDolDressingRules.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "game/sewing/CSewingVO.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/tower/CTowerCtrlSecretTower.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

class SessionPlay : public GardenWalkTest {
protected:
    static CTrn2Sewing* Room()
    {
        return dynamic_cast<CTrn2Sewing*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
    }
    // Back in the garden: the greeting skipped, the garden takes the pointer.
    void InTheGarden(const std::string& checkpoint)
    {
        script.WaitForModule("Garden", 8000)
            .Wait(500)
            .Key(SDLK_SPACE)
            .WaitUntil("the garden takes the pointer", [] { return Garden() && Garden()->IsStarted(); }, 3000)
            .Wait(300)
            .CheckFrame(checkpoint);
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

TEST_F(SessionPlay, AFirstSessionThroughEveryActivityThenTheReturningChild)
{
    if (!IsBuilt("Sewing") || !IsBuilt("Worlds") || !IsBuilt("StarStory") || !IsBuilt("Tower"))
        GTEST_SKIP() << "not every screen is built";
    LxSoundEngine::ForgetMissingSounds();
    // The parent switches the internet features on; the bundled shop is served where the data
    // says it is.
    std::ofstream(folder / "Internet.ini", std::ios::binary | std::ios::trunc) << "1\r\n";
    std::optional<LoopbackServer> shop(std::in_place, kSampleShopPort);
    ASSERT_GT(shop->Port(), 0) << "the sample data's shop address, port " << kSampleShopPort << ", is taken";
    ASSERT_TRUE(shop->Server().set_mount_point("/DressShop", (folder / "DressShop").string()));

    // The opening: the logo film, the title, then the sign-in.
    script.WaitForModule("Opening", 200).Wait(1000).CheckFrame("opening: logo film").Wait(1500).CheckFrame("opening: title");
    script.WaitForModule("SignIn", 10000).Wait(500).CheckFrame("sign-in");
    MakeANewGlobe();
    // She chooses Nerys and confirms on the glass.
    script.WaitForModule("ChoosePrincess", 3000).Wait(400).CheckFrame("chooser");
    Click(Px(-210, -200));
    script.Wait(300).Key(SDLK_SPACE).Wait(300);
    Click(Px(0, 90));
    script.WaitForModuleToEnd("ChoosePrincess", 5000);
    // Her look in the mirror: a body shape and skin, a hair style and colour, eyes; the gem.
    script.WaitForModule("Mirror", 3000).Wait(600).CheckFrame("mirror: first visit");
    for (auto [x, y] : {std::pair{108, 100}, {578, 118}, {483, 277}, {108, 150}, {530, 118}, {575, 231}, {108, 200},
                        {482, 168}, {529, 231}})
        script.Click(x, y).Wait(400);
    script.CheckFrame("mirror: her look").Click(108, 320).Wait(2600).Click(65, 446).WaitForModuleToEnd("Mirror", 3000);
    InTheGarden("garden: her first visit");

    // The tower, and back through its dragonfly.
    ClickInTheGarden("MAIN_STOWER_ANI");
    script.WaitForModule("Tower", 5000).Wait(200).Key(SDLK_SPACE).WaitUntil("the tower's introduction is over", [] {
        return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
    });
    script.Wait(300).CheckFrame("tower").Click(600, 40).WaitForModuleToEnd("Tower", 8000);
    InTheGarden("garden: back from the tower");

    // The sticker book, and back through its exit.
    ClickInTheGarden("MAIN_SSTORY_ANI");
    script.WaitForModule("StarStory", 5000).Wait(300).Key(SDLK_SPACE).Wait(500).CheckFrame("sticker book");
    script.MoveTo(96, 325).Wait(100).Click(96, 325).WaitForModuleToEnd("StarStory", 8000);
    InTheGarden("garden: back from the sticker book");

    // The worlds, the pouch and back to the world, then the world's exit.
    ClickInTheGarden("MAIN_ENCHWORLD_ANI");
    script.WaitForModule("Worlds", 5000).MoveTo(320, 240).Wait(500).Key(SDLK_SPACE).Wait(500).CheckFrame("worlds");
    script.MoveTo(584, 428).Wait(200).Click(584, 428);
    script.WaitForModule("Pouch", 5000).Wait(300).CheckFrame("pouch");
    script.Click(65, 415);
    script.WaitForModule("Worlds", 5000).Wait(500).CheckFrame("worlds: back from the pouch");
    script.Click(52, 448).WaitForModuleToEnd("Worlds", 8000);
    InTheGarden("garden: back from the worlds");

    // The sewing room against the bundled shop: the first dress downloaded, then home.
    ClickInTheGarden("MAIN_DOWNLOAD");
    script.WaitForModule("Sewing", 5000)
        .WaitUntil("the previews are in", [] { return Room() && !Room()->IsFetchingPreviews(); }, 10000)
        .Wait(200)
        .CheckFrame("sewing room")
        .Key(SDLK_SPACE)
        .WaitUntil("the welcome is skipped", [] { return !Room()->Voice()->IsSkippable(); }, 2000)
        .Click(320, 78)
        .WaitUntil("the dresses are home", [] { return !Room()->IsDownloading(); }, 20000)
        .Wait(200)
        .CheckFrame("sewing room: downloaded")
        .Click(570, 368)
        .WaitForModuleToEnd("Sewing", 20000);
    InTheGarden("garden: back from the sewing room");

    // The credits, a click back to the garden, and the goodbye.
    script.Click(180, 450).WaitForModule("Credits", 5000).Wait(1500).CheckFrame("credits").Click(320, 240);
    InTheGarden("garden: back from the credits");
    script.Click(602, 448).Wait(1500).CheckFrame("garden: asked whether to quit").Click(602, 448).WaitForModuleToEnd("Garden", 10000);
    endLimitMs = 5000;
    Play();
    shop.reset();

    std::vector<std::string> seen;
    for (const std::string& m : ModulesRun())
        if (m != "Transition")
            seen.push_back(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"Opening", "SignIn", "ChoosePrincess", "Mirror", "Garden", "Tower", "Garden",
                                              "StarStory", "Garden", "Worlds", "Pouch", "Worlds", "Garden", "Sewing",
                                              "Garden", "Credits", "Garden"}));
    // The one message box of the session: the question before the download (answered yes).
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].text.rfind("New dresses will now be copied", 0), 0u) << Alerts()[0].text;
    User32Test::ClearMessageBoxCalls();
    EXPECT_TRUE(EndedCleanly());
    EXPECT_EQ(LxSoundEngine::MissingSounds(), std::vector<std::string>{}) << "sounds the game asked for and the data lacks";
    const size_t firstGame = ModulesRun().size();
    WithDatabase([](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.IDUser, 6);
        EXPECT_EQ(s.PrevModule, "Garden");
        const std::optional<UserRecord> u = Find(db, 6);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->IDPrincess, 0);
        EXPECT_TRUE(u->Generated);
        EXPECT_FALSE(u->Look[kLookBody].Ref.empty());
        EXPECT_FALSE(u->Look[kLookHair].Ref.empty());
        EXPECT_FALSE(u->Look[kLookEyes].Ref.empty());
        std::vector<DolRefRecord> dresses;
        db.GetDolRefs(dresses, kDolDresse, 0);
        EXPECT_TRUE(std::any_of(dresses.begin(), dresses.end(), [](const DolRefRecord& r) { return r.RefThumb == "SH01_thumb"; }))
            << "the shop's first dress is a garment of the game";
    });

    // The next start: her globe waits in its place; the dragonfly takes her to the garden.
    script = PlayScript();
    StartAt("Opening");
    script.WaitForModule("Opening", 200).Wait(500).Key(SDLK_SPACE);
    script.WaitForModule("SignIn", 5000).Wait(500).CheckFrame("next start: her globe waits");
    Click(Px(-275 + 5 * 95 + 40, 160));
    script.Wait(300);
    Click(Px(250, -128));
    InTheGarden("next start: her garden with her look");
    script.CloseWindow();
    Play();
    EXPECT_EQ(std::vector<std::string>(ModulesRun().begin() + ptrdiff_t(firstGame), ModulesRun().end()),
              (std::vector<std::string>{"Opening", "SignIn", "Garden"}));
    EXPECT_TRUE(EndedCleanly());
    EXPECT_EQ(LxSoundEngine::MissingSounds(), std::vector<std::string>{});
}

}  // namespace
