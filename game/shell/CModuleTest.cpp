/*
 * Builds a screen from its own resource and screen databases and puts a dressed model on it. The
 * databases are opened first, because the builder makes the dialog from them, and ShowModel comes
 * last, because it adds the model to that dialog. ShowModel also notes the session's user and puts
 * the test user in its place; the destructor writes the old number back. Clicks are handled in the
 * dialog, whose broadcasts arrive in ListenToMessage.
 */
#include "game/shell/CModuleTest.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/shell/CModuleTestDlg.h"

#include <cstdio>
#include <exception>

namespace {
constexpr int32_t kMemoryBudget = 5000000;
constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";
constexpr int32_t kModelMessage = 1008;
}  // namespace

LxModule* CModuleTest::Create()
{
    return new CModuleTest;
}

CModuleTest::CModuleTest()
{
    if (PexaViewport* viewport = LxCApplication::GetInstance()->GetViewport())
        viewport->clearColour = PexaFloatColor{0.0f, 0.0f, 1.0f, 1.0f};
    OpenDatabases();
    CreateDialog();
}

CModuleTest::~CModuleTest()
{
    // The dialog goes first, while the world it is attached to and the builder it points to still
    // exist; the databases and the builder are members and outlive this body.
    delete fDialog;
    fDialog = nullptr;
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
    if (!fSessionChanged)
        return;
    try {
        CTrn2Database database(kGameDatabase, kLxSearchPath);
        // The session is read afresh and only its user replaced, so other changes made to it
        // meanwhile are kept. If it cannot be read, nothing is written.
        SessionRecord session;
        if (database.GetSession(session)) {
            session.IDUser = fSessionUser;
            database.SaveSession(session);
        }
    } catch (const PexaError& e) {
        std::fprintf(stderr, "TRN2: the module test could not give the session its user back (%d %s)\n",
                     static_cast<int>(e.code), e.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TRN2: the module test could not give the session its user back (%s)\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "TRN2: the module test could not give the session its user back\n");
    }
}

void CModuleTest::OpenDatabases()
{
    // This file must stay the first one opened: the dialog's SaveModel hands entry 0 of this list
    // to the database for its pictures.
    fResources.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kMemoryBudget);
    fResources.Open("Data\\SecretTower\\SecretTowerGI.pxt", kLxSearchPath, true, false, 1, kMemoryBudget);
    fResources.Open("Data\\ModuleTest\\Garments.pxt", kLxSearchPath, true, false, 1, kMemoryBudget);
    fScreens.Open("Data\\SecretTower\\SecretTowerGI.vdb", kLxSearchPath);
    // The builder gets pointers to members of this module, and both must be set before BuildScreen
    // is called.
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CModuleTest::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new CModuleTestDlg;
    fBuilder.BuildScreen(fDialog, "PORTRAITBOOK_DLG", -1);
    fDialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fDialog->SetDialogId(kDialogId);
    fDialog->AddListener(this);
    fDialog->SetBuilder(&fBuilder);
    ShowModel();
}

void CModuleTest::ShowModel()
{
    CTrn2Database database(kGameDatabase, kLxSearchPath);
    SessionRecord session;
    database.GetSession(session);
    // Noted before session.IDUser is overwritten below, as it is the only copy of the old number.
    fSessionUser = session.IDUser;
    // The module's own user: written (or rewritten) under its own number, never over a
    // player's user.
    UserRecord user;
    user.IDUser = kTestUser;
    user.IDPrincess = kTestPrincess;
    // The user's row is saved before the session names it, so the session never points to a user
    // without a row.
    database.SaveUserRow(user);
    session.IDUser = kTestUser;
    database.SaveSession(session);
    fSessionChanged = true;

    // The model is given the database but no user number, so the session must already name the
    // test user.
    auto* model = new CTrn2DolSprite(database);
    // SaveModel finds the model by this name; under another name its button would save nothing.
    model->SetElementName("Model");
    model->SetMessageNumber(kModelMessage);
    model->SetFrameIndex(0, 0);
    model->SetLoop(true);
    model->SetTimeBased(true);
    model->SetBlendFactors(6, 7);
    model->SetPosition(50.0f, -145.0f, -2.0f);
    model->Redress(0, 1, nullptr);
    fDialog->AddChild(model);
}

void CModuleTest::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == kDialogId)
        return;
    LxModule::ListenToMessage(id, data);
}
