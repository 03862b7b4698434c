// The sign-in screen on its sample data, driven by a player's hands.
#include "tests/game/hub/signin/HubScreenFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxImage.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/common/CCmnCtrlIdle.h"
#include "game/hub/signin/CSignIn.h"
#include "game/hub/signin/CSigninDlg.h"
#include "game/hub/signin/CSigninTimer.h"

#include <sqlite3.h>

#include <optional>
#include <utility>

namespace {

// Plays the sign-in screen at fixed places: twelve shelf objects, twelve globe slots, the delete
// button and the dragonfly that leads on. A test first writes users and the session through the
// database helpers, then starts the module, clicks, and reads back the voice, the slots and the
// stored rows. The slot number is the user's id throughout, so a globe in slot 8 belongs to user
// 8. Leaving has two stages: the click on the dragonfly writes the user and session, and the
// module switches about two seconds later.
class SignIn : public HubScreenFixture {
protected:
    // The fixture builds its data once, at the first SetUp, from this list. The name must
    // therefore be set for the suite and not in a test.
    static void SetUpTestSuite() { Modules() = {"signin"}; }
    void TearDown() override
    {
        // The screen must be gone before the base stops the database kit and takes drive G: away.
        module.reset();
        HubScreenFixture::TearDown();
    }

    CSigninDlg& Dlg() { return *module->GetDialog(); }
    void Start()
    {
        module = std::make_unique<CSignIn>();
        // The screen gets two passes to settle before a test looks at it or clicks.
        Passes(2);
    }
    // Centres of the screen's places, in scene coordinates.
    static std::pair<int, int> Object(int n) { return {-300 + (n - 1) * 51 + 22, -226 + 22}; }
    // Slots stand in two rows of six, 95 apart across and 105 between rows, and 40 leads from the
    // corner to the centre. Slot 8 has column 1 and row 1, so x is -275 + 95 + 40 = -140 and y is
    // 120 - 105 + 40 = 55.
    static std::pair<int, int> Slot(int s) { return {-275 + (s - 1) % 6 * 95 + 40, 120 - (s - 1) / 6 * 105 + 40}; }
    static constexpr std::pair<int, int> kDelete{-260, -125};
    static constexpr std::pair<int, int> kDragonfly{250, -128};
    void Click(std::pair<int, int> at) { ClickAt(at.first, at.second); }
    // A shelf object taken (press and release on it) and put into a slot (a press there).
    void Place(int object, int slot)
    {
        Click(Object(object));
        // The pointer travels to the slot first, so that the taken object has followed it there
        // when the press comes.
        MoveTo(Slot(slot).first, Slot(slot).second);
        Click(Slot(slot));
    }
    // Object numbers start at 1 and the list at 0. An object is hidden while its globe stands in a
    // slot.
    bool Hidden(int object) { return Dlg().Objects()[size_t(object - 1)].button->GetHideCounter() != 0; }
    std::string GlobeIn(int slot)
    {
        const SigninSlot& s = Dlg().Slots()[size_t(slot - 1)];
        // An occupant of -1 marks an empty slot, and the globe is asked for its name only when
        // there is one.
        return s.occupant == -1 ? std::string() : s.globe->GetElementName();
    }
    // Passes until the module has switched; the time it took.
    uint32_t SwitchTime()
    {
        uint32_t t = 0;
        // The limit of 10 s keeps a switch that does not come from hanging the test; the time
        // returned then fails the comparison.
        while (module->IsSwitchPending() && t < 10000) {
            Pass(100);
            t += 100;
        }
        return t;
    }
    static std::optional<UserRecord> User(int32_t id)
    {
        // The rows are read anew at each call, so the answer reflects what the screen has written
        // so far.
        for (const UserRecord& u : Users())
            if (u.IDUser == id)
                return u;
        return std::nullopt;
    }

    std::unique_ptr<CSignIn> module;
};

TEST_F(SignIn, ANewChildMakesHerGlobeAndGoesToTheChooser)
{
    // The fields are the user, Internet, NewUser and the previous module. Internet starts true and
    // NewUser false, so the checks after leaving can tell a kept value from a changed one.
    SetSession(*Database(), {0, true, false, "Opening"});
    Start();
    for (int s = 1; s <= 12; ++s)
        EXPECT_EQ(GlobeIn(s), "") << s;
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(Hidden(n)) << n;
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN1_VOF"));
    Pass();
    EXPECT_TRUE(Dlg().GetDeleteButton()->IsDisabled());
    EXPECT_TRUE(Dlg().GetDragonfly()->IsDisabled());

    // Taken from the shelf, the object follows the pointer, centred on it.
    Click(Object(4));
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDRAG_VOF"));
    MoveTo(0, 0);
    MoveTo(10, -20);
    // Object 4 is entry 3. Its position is its corner, 22 from the centre both ways, so the
    // pointer at (10, -20) puts it at (-12, -42).
    const PexaVector3 at = Dlg().Objects()[3].button->GetPosition();
    EXPECT_NEAR(at.x, 10 - 22, 1);
    EXPECT_NEAR(at.y, -20 - 22, 1);
    Click(Slot(3));
    EXPECT_EQ(GlobeIn(3), "SIGN_SNOWGLOBE04");
    EXPECT_TRUE(Hidden(4));
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDRAGONFLY_VOF"));
    EXPECT_FALSE(Dlg().GetDragonfly()->IsDisabled());

    // A second object dropped elsewhere takes the place of the first, which goes home.
    Place(6, 8);
    // Only one new globe can stand at a time, so placing object 6 empties slot 3 and shows object
    // 4 on the shelf again.
    EXPECT_EQ(GlobeIn(8), "SIGN_SNOWGLOBE06");
    EXPECT_EQ(GlobeIn(3), "");
    EXPECT_FALSE(Hidden(4));
    // Home is the corner where it began: -300 + 3 * 51 = -147.
    EXPECT_EQ(Dlg().Objects()[3].button->GetPosition().x, Object(4).first - 22);

    // A press away from every empty place puts a taken object back; the globe placed before
    // stays and is chosen again with a click.
    Click(Object(9));
    // This point lies between the lower slots and the shelf, touching neither.
    MoveTo(0, -60);
    Click({0, -60});
    EXPECT_FALSE(Hidden(9));
    EXPECT_EQ(Dlg().Objects()[8].button->GetPosition().y, Object(9).second - 22);
    EXPECT_EQ(GlobeIn(8), "SIGN_SNOWGLOBE06");
    // Taking object 9 gave up the selection, and putting it back does not restore it, although the
    // globe in slot 8 is still there.
    EXPECT_FALSE(Dlg().HasSelection());
    Click(Slot(8));
    EXPECT_TRUE(Dlg().HasSelection());

    Click(kDragonfly);
    ASSERT_TRUE(Dlg().IsLeaving());
    const SessionRecord s = Session();
    EXPECT_EQ(s.IDUser, 8);
    EXPECT_TRUE(s.NewUser);
    EXPECT_TRUE(s.Internet);  // written back as it was
    // The "Opening" seeded above is cleared when the child leaves; the screen's own name is
    // written only with the switch, as the last check shows.
    EXPECT_EQ(s.PrevModule, "");
    const std::optional<UserRecord> u = User(8);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->IDPrincess, -1);
    EXPECT_EQ(u->SnowGlobe, "SIGN_SNOWGLOBE06");
    EXPECT_FALSE(u->Generated);
    // The first try in slot 3 must have left no row behind.
    EXPECT_EQ(Users().size(), 1u);

    EXPECT_EQ(module->GetTargetModule(), "ChoosePrincess");
    // Time runs in steps of 100 ms. At 2000 the limit is reached but not passed, so the switch
    // comes at 2100.
    EXPECT_EQ(SwitchTime(), 2100u);  // more than 2000 ms
    EXPECT_TRUE(module->IsQuitting());
    EXPECT_EQ(Session().PrevModule, "SignIn");
}

TEST_F(SignIn, AReturningChildGoesWhereHerDataSays)
{
    const struct {
        int32_t princess;
        bool generated;
        const char* target;
    } cases[] = {{-1, false, "ChoosePrincess"}, {1, false, "Mirror"}, {2, true, "Garden"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The same id is saved in each round and replaces the row of the round before, so a single
        // user remains.
        AddUser(5, "SIGN_SNOWGLOBE07", c.princess, c.generated);
        Start();
        EXPECT_EQ(GlobeIn(5), "SIGN_SNOWGLOBE07");
        EXPECT_TRUE(Hidden(7));
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN2_VOF"));
        Click(Slot(5));
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSELECTION_VOF"));
        EXPECT_TRUE(Dlg().Slots()[4].globe->IsChecked());
        Click(kDragonfly);
        EXPECT_EQ(Session().IDUser, 5);
        EXPECT_FALSE(Session().NewUser);
        EXPECT_EQ(module->GetTargetModule(), c.target);
        EXPECT_EQ(Users().size(), 1u);
        // The old screen has to be gone before the next round writes its user and builds another.
        module.reset();
    }
}

TEST_F(SignIn, GlobeNamesTheScreenCannotShowLeaveTheirSlotsEmpty)
{
    // Only slot 1 can be shown. The others carry a number outside 1 to 12, a letter among the
    // digits, no name, a globe already in use, or an id beyond the twelve slots.
    AddUser(1, "SIGN_SNOWGLOBE01");
    AddUser(2, "SIGN_SNOWGLOBE13");
    AddUser(3, "SIGN_SNOWGLOBE00");
    AddUser(4, "SIGN_SNOWGLOBEx1");
    AddUser(6, "");
    AddUser(7, "SIGN_SNOWGLOBE01");  // the globe of slot 1 already
    AddUser(13, "SIGN_SNOWGLOBE05");
    Start();
    EXPECT_EQ(GlobeIn(1), "SIGN_SNOWGLOBE01");
    for (int s = 2; s <= 12; ++s)
        EXPECT_EQ(GlobeIn(s), "") << s;
    // Object 5 stays on the shelf as well, because user 13 has no slot to hold it.
    for (int n = 2; n <= 12; ++n)
        EXPECT_FALSE(Hidden(n)) << n;

    // The slot is free for a new child, whose row replaces the one the screen could not show.
    Place(2, 2);
    Click(kDragonfly);
    EXPECT_TRUE(Session().NewUser);
    EXPECT_EQ(User(2)->SnowGlobe, "SIGN_SNOWGLOBE02");
    EXPECT_EQ(module->GetTargetModule(), "ChoosePrincess");
}

TEST_F(SignIn, DeletingAChildTakesHerRowsAndPicturesAfterASecondClick)
{
    // Child 5 with a model picture, its e-mail copy, an outfit and a portrait; child 1 beside her.
    AddUser(1, "SIGN_SNOWGLOBE01", 0, true);
    // The outfit and the portrait are saved for the session's user, so child 5 has to be signed in
    // while they are made.
    SetSession(*Database(), {5, false, false, ""});
    AddUser(5, "SIGN_SNOWGLOBE07", 1, true);
    OutfitRecord outfit;
    PortraitRecord portrait;
    {
        auto db = Database();
        db->SaveOutfit(outfit, nullptr, nullptr);
        db->UpdatePortrait(portrait);
        // The full row is fetched and only its picture changed, so that saving it keeps the globe,
        // the princess and the flag.
        UserRecord five = db->CurrentUser();
        five.RefImage = "5P";
        db->SaveUserRow(five);
    }
    // The names are collected after the saves because the outfit's and portrait's names are read
    // from those records. The portrait's series has three pictures, ending in 50, 75 and 100.
    const std::vector<std::string> hers = {"5P", "5P_Email", outfit.RefThumb, portrait.RefImage,
                                           portrait.RefImageSS + "50", portrait.RefImageSS + "75",
                                           portrait.RefImageSS + "100", portrait.RefThumb};
    // With make set, each picture is created and stored first; in both modes the result tells
    // which names exist. The list is local, so the file is closed again before the screen uses it.
    auto pictures = [](const std::vector<std::string>& names, bool make) {
        LxPXTDatabase list;
        EXPECT_EQ(list.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget), 0);
        PexaDataBase* db = list.GetDatabase(0);
        std::vector<bool> there;
        for (const std::string& n : names) {
            if (make) {
                PexaCanvas* c = CTrn2Database::GetCanvas(n, db);
                c->SetSize(4, 4, nullptr);
                CTrn2Database::StoreCanvas(c, db, true);
            }
            there.push_back(db->ChunkExistsByName(kPexaCanvasClassID, n));
        }
        return there;
    };
    pictures(hers, true);
    pictures({"1P"}, true);
    // The session now names child 1, so the deletion has to go by the globe clicked and not by who
    // signed in last.
    SetSession(*Database(), {1, false, false, ""});

    Start();
    Click(Slot(5));
    Click(kDelete);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDELAGAIN_VOF"));
    EXPECT_TRUE(Dlg().GetDeleteTimer()->IsArmed());
    // The second click counts only while the timer runs. 5100 ms is past its end, so the next
    // click merely asks again and starts a new wait, within which 4000 ms still falls.
    Pass(5100);
    Click(kDelete);  // too late: asked again
    EXPECT_TRUE(User(5));
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDELAGAIN_VOF"));
    Pass(4000);
    Click(kDelete);
    EXPECT_FALSE(User(5));
    EXPECT_TRUE(User(1));
    EXPECT_EQ(GlobeIn(5), "");
    EXPECT_FALSE(Hidden(7));
    EXPECT_FALSE(Dlg().HasSelection());
    // The screen is deleted before the picture file is opened again to look for what is left.
    module.reset();
    EXPECT_EQ(pictures(hers, false), std::vector<bool>(hers.size(), false));
    // The neighbour's picture must survive, which shows that only the deleted child's names were
    // removed.
    EXPECT_EQ(pictures({"1P"}, false), std::vector<bool>{true});
    std::vector<OutfitRecord> outfits;
    std::vector<PortraitRecord> portraits;
    auto db = Database();
    // Outfits and portraits are listed for the session's user, so child 5 is signed in once more,
    // and the object that reads them is opened after the change.
    SetSession(*db, {5, false, false, ""});
    auto again = Database();
    again->GetUserOutfits(outfits);
    again->GetUserPortraits(portraits);
    EXPECT_TRUE(outfits.empty());
    EXPECT_TRUE(portraits.empty());
}

TEST_F(SignIn, ButtonsWithNothingChosenExplainThemselves)
{
    Start();
    Pass();
    Click(kDelete);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDELETE_VOF"));
    // While its explanation plays, the button cannot be picked, so more clicks do not start the
    // voice over.
    EXPECT_NE(Dlg().GetDeleteButton()->GetFlags() & CSigninDlg::kNoPick, 0u);  // until its end
    Click(kDragonfly);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN2_VOF"));
    EXPECT_NE(Dlg().GetDragonfly()->GetFlags() & CSigninDlg::kNoPick, 0u);
    // The dragonfly's voice cuts off the delete button's, and that button is released at once.
    EXPECT_EQ(Dlg().GetDeleteButton()->GetFlags(), 0u);
    Passes(40, 500);  // the voice ends
    EXPECT_EQ(Dlg().GetDragonfly()->GetFlags(), 0u);
    EXPECT_FALSE(Dlg().IsLeaving());

    // A globe placed and never confirmed is simply taken away again.
    Place(3, 1);
    Click(kDelete);
    Click(kDelete);
    EXPECT_EQ(GlobeIn(1), "");
    EXPECT_FALSE(Hidden(3));
    // A new globe gets its row only when the dragonfly is clicked, so taking it away leaves the
    // table empty.
    EXPECT_TRUE(Users().empty());
}

TEST_F(SignIn, IdlePromptAndDeleteButtonHint)
{
    AddUser(2, "SIGN_SNOWGLOBE03");
    Start();
    // The greeting ends, then 30 s of nothing bring the prompt.
    uint32_t t = 0;
    while (CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN2_VOF") && t < 20000) {
        Pass(100);
        t += 100;
    }
    // Tells a greeting that ended from a loop that ran into its limit.
    ASSERT_LT(t, 20000u);
    // 299 passes of 100 ms make 29.9 s, just short of the prompt; two more bring 30.1 s and pass
    // it.
    Passes(299, 100);
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN2_VOF"));
    Passes(2, 100);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARSIGNIN2_VOF"));

    // With a globe chosen and its voice over, resting on the delete button brings its hint.
    Click(Slot(2));
    // The rest on the delete button is measured after this voice is over.
    for (t = 0; CGenVoiceOver::IsCurrentVoice("SIGN_ARSELECTION_VOF") && t < 20000; t += 100)
        Pass(100);
    MoveTo(kDelete.first, kDelete.second);
    // 25 passes of 200 ms make exactly 5 s, when the hint is still silent. It has to come within
    // the next 200 ms.
    Passes(25, 200);
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDELBTN_VOF"));
    Passes(2, 100);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("SIGN_ARDELBTN_VOF"));
}

TEST_F(SignIn, AScreenWithoutItsDeleteButtonIsReportedByName)
{
    sqlite3* db = nullptr;
    // The file is the test's own copy, so the data built for the whole program keeps its button.
    ASSERT_EQ(sqlite3_open((folder.Path() + "/Data/Main/MainGI.vdb").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM Sprites WHERE ElementName = 'SIGN_DELETE'", nullptr, nullptr, nullptr), SQLITE_OK);
    // The connection is closed before the screen is built and opens the same file.
    sqlite3_close(db);
    try {
        CSignIn screen;
        FAIL() << "built without its delete button";
    } catch (const PexaError& e) {
        EXPECT_NE(e.message.find("SIGN_DELETE"), std::string::npos) << e.message;
    }
}

}  // namespace
