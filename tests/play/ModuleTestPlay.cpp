// The module-test screen as a developer uses it: the model of the screen's own user on a blue
// screen, a save, and the players' users left as they were.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Stream/Database/PexaDBObject.h"
#include "game/shell/CModuleTest.h"
#include "game/shell/CModuleTestDlg.h"

#include <filesystem>
#include <fstream>

namespace {

class ModuleTestPlay : public PlayTest {
protected:
    ModuleTestPlay() { StartAt("ModuleTest"); }

    static CModuleTestDlg* Dialog()
    {
        auto* module = dynamic_cast<CModuleTest*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
        return module ? module->GetDialog() : nullptr;
    }
    // A player signed in: user 1 with princess 1, the session's user.
    void APlayerSignedIn()
    {
        WithDatabase([](CTrn2Database& db) {
            UserRecord anna;
            anna.IDUser = 1;
            anna.IDPrincess = 1;
            anna.SnowGlobe = "Anna";
            db.SaveUserRow(anna);
            SessionRecord session;
            db.GetSession(session);
            session.IDUser = 1;
            db.SaveSession(session);
        });
    }
    UserRecord User(int32_t id)
    {
        UserRecord found;
        WithDatabase([&](CTrn2Database& db) {
            std::vector<UserRecord> users;
            db.GetUsers(users);
            for (const UserRecord& u : users)
                if (u.IDUser == id)
                    found = u;
        });
        return found;
    }
    int32_t SessionUser()
    {
        SessionRecord session;
        WithDatabase([&](CTrn2Database& db) { db.GetSession(session); });
        return session.IDUser;
    }
    size_t Portraits()
    {
        std::vector<PortraitRecord> portraits;
        WithDatabase([&](CTrn2Database& db) { db.GetUserPortraits(portraits); });
        return portraits.size();
    }
};

TEST_F(ModuleTestPlay, ItShowsItsOwnUsersModelAndLeavesThePlayersUserAlone)
{
    APlayerSignedIn();
    int32_t userDuring = 0;
    UserRecord ownUser;
    script.WaitForModule("ModuleTest", 200)
        .Wait(200)
        .Do([&] {
            userDuring = SessionUser();
            ownUser = User(CModuleTest::kTestUser);
            ASSERT_NE(Dialog(), nullptr);
            // The model of a user with no look yet: the dressed-model sprite with an empty
            // 240 x 390 model picture.
            LxSprite* model = Dialog()->FindChild("Model");
            ASSERT_NE(model, nullptr);
            EXPECT_TRUE(model->IsVisible());
            EXPECT_EQ(model->GetWidth(), 240.0f);
            EXPECT_EQ(model->GetHeight(), 390.0f);
        })
        .CloseWindow();
    Play();
    EXPECT_EQ(userDuring, CModuleTest::kTestUser);
    EXPECT_EQ(ownUser.IDPrincess, CModuleTest::kTestPrincess);
    const UserRecord anna = User(1);
    EXPECT_EQ(anna.IDPrincess, 1) << "the player's user is not overwritten";
    EXPECT_EQ(anna.SnowGlobe, "Anna");
    EXPECT_EQ(SessionUser(), 1) << "the session's user is given back";
    EXPECT_TRUE(EndedCleanly());
}

TEST_F(ModuleTestPlay, EachSaveAddsAPortraitOfItsOwnUserAndQuitEndsTheModule)
{
    APlayerSignedIn();
    size_t before = 0, afterOne = 0, afterTwo = 0;
    auto click = [](int32_t message) {
        LxSprite button;
        button.SetMessageNumber(message);
        Dialog()->Clicked(&button);
    };
    script.WaitForModule("ModuleTest", 200)
        .Do([&] { before = Portraits(); })
        .Do([&] { click(CModuleTestDlg::kSaveMessage); })
        .Do([&] { afterOne = Portraits(); })
        .Do([&] { click(CModuleTestDlg::kSaveMessage); })
        .Do([&] { afterTwo = Portraits(); })
        .Do([&] { click(CModuleTestDlg::kModelMessage); })
        .Do([&] { click(CModuleTestDlg::kQuitMessage); })
        .WaitForModuleToEnd("ModuleTest", 200);
    Play();
    EXPECT_EQ(afterOne, before + 1);
    EXPECT_EQ(afterTwo, before + 2);
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"ModuleTest"}));
    EXPECT_EQ(SessionUser(), 1);
    EXPECT_TRUE(EndedCleanly());
}

// The dialog is an element like any other: a save of it as a database object (as its database
// does on a commit or when it lets the object go) writes no model; only the save button does.
TEST_F(ModuleTestPlay, SavingTheDialogAsAnObjectWritesNoModel)
{
    APlayerSignedIn();
    size_t before = 0, after = 0;
    script.WaitForModule("ModuleTest", 200)
        .Do([&] { before = Portraits(); })
        .Do([&] {
            ASSERT_NE(Dialog(), nullptr);
            PexaDBObject* object = Dialog();
            object->Save();
        })
        .Do([&] { after = Portraits(); })
        .CloseWindow();
    Play();
    EXPECT_EQ(after, before) << "an object save added a portrait of the model";
    EXPECT_TRUE(EndedCleanly());
}

// The game database cannot be opened any more when the screen ends (here: replaced by a file
// that is no database): the screen reports that it could not give the session its user back,
// and the game still ends with its shutdown, without an alert.
TEST_F(ModuleTestPlay, ADatabaseThatFailsWhenTheScreenEndsIsReportedNotThrown)
{
    APlayerSignedIn();
    const std::filesystem::path file = folder / "Data" / "General" / "LxData.vdb";
    script.WaitForModule("ModuleTest", 200)
        .Do([&] {
            std::filesystem::rename(file, folder / "LxData.vdb.away");
            std::ofstream(file, std::ios::binary) << "not a database at all, but long enough to be read as one";
        })
        .CloseWindow();
    ::testing::internal::CaptureStderr();
    Play();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("could not give the session its user back"), std::string::npos) << errors;
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"ModuleTest"}));
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
