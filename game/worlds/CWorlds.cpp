/*
 * Ties the worlds screens to their data for the life of one module object. The constructor opens
 * the databases and publishes the builder, then reads the current princess, session and items and
 * builds the scene and the panel from them. The two dialogs listen to each other, and the module
 * listens to both, so a panel's request to end the run arrives here. The destructor goes the other
 * way: sounds stop, finds are saved, the dialogs go, then the databases and last the builder.
 */
#include "game/worlds/CWorlds.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "game/database/CTrn2Database.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "game/worlds/CWorldsPanelDlg.h"
#include "game/worlds/WorldsMessages.h"
#include "game/worlds/WorldsSupport.h"

#include <iterator>
#include <vector>

namespace {

const char* const kGameDatabase = "Data\\General\\LxData.vdb";

void OpenResources(LxPXTDatabase* list, const char* file)
{
    list->Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget);
}

}  // namespace

LxModule* CWorlds::Create()
{
    return new CWorlds;
}

CWorlds::CWorlds()
{
    OpenData();
    Enter();
}

CWorlds::~CWorlds()
{
    LxCApplication* app = LxCApplication::GetInstance();
    // Sounds stop while the resource databases are still open; Close deletes them next.
    if (LxSoundEngine* sound = app ? app->GetSoundEngine() : nullptr)
        sound->StopAll(false);
    try {
        Close();
    } catch (const PexaError& e) {
        // A destructor cannot pass the error on: it is reported and the module still goes.
        WorldsReport("the found items could not be saved: " + e.message);
        // Close saves before it deletes, so a save that throws leaves all four pointers set. They
        // are released here in the same order.
        delete fScene;
        fScene = nullptr;
        delete fPanel;
        fPanel = nullptr;
        delete fResources;
        fResources = nullptr;
        delete fScreens;
        fScreens = nullptr;
    }
    if (fBuilder) {
        // Cleared only if it is still this module's builder, so a builder that another owner has
        // made current stays in place.
        if (LxDBInterface::GetCurrent() == fBuilder)
            LxDBInterface::SetCurrent(nullptr);
        delete fBuilder;
        fBuilder = nullptr;
    }
    if (app)
        app->ResetWorld();
}

void CWorlds::OpenData()
{
    fResources = new LxPXTDatabase;
    fScreens = new LxVDKDatabase;
    OpenResources(fResources, kResourceFiles[0]);
    fScreens->Open(kScreenFile, kLxSearchPath);
    // Starts at 1 because entry 0, the pictures, was opened above.
    for (size_t entry = 1; entry < std::size(kResourceFiles); ++entry)
        OpenResources(fResources, kResourceFiles[entry]);
    fBuilder = new LxDBInterface;
    fBuilder->SetScreenDatabase(fScreens);
    fBuilder->SetResourceList(fResources);
    // Must come before Enter: the scene's PlaceItems fetches the builder through GetCurrent, and
    // without it there would be no magic dust.
    LxDBInterface::SetCurrent(fBuilder);
}

void CWorlds::Enter()
{
    LxCApplication* app = LxCApplication::GetInstance();
    CTrn2Database database(kGameDatabase, kLxSearchPath);
    PrincessRecord princess;
    database.GetCurrentPrincess(princess);
    SessionRecord session;
    database.GetSession(session);
    std::vector<ItemRecord> items;
    database.GetItems(items, princess.IDPrincess);

    fScene = new CWorldsMainDlg;
    const std::string sceneName = "EW" + princess.Prefix;
    // A missing scene is reported, but the steps below still run on the dialog as it is.
    if (!fBuilder->BuildScreen(fScene, sceneName, -1))
        WorldsReport("the screen database has no scene \"" + sceneName + "\" (princess code \"" + princess.Prefix + "\")");
    fScene->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fScene->SetDialogId(WorldSceneDialogId);
    const PexaVector3 scenePosition = fScene->GetPosition();
    // Only the depth changes; x and y stay where the screen database put them.
    fScene->SetPosition(scenePosition.x, scenePosition.y, static_cast<float>(fSceneDepth));
    fScene->AddListener(this);
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(fScene);
    // Setup looks up the guide's movie and the item sprites among the elements that BuildScreen
    // made, so it cannot run earlier.
    fScene->Setup(items, princess, session);

    fPanel = new CWorldsPanelDlg;
    if (!fBuilder->BuildScreen(fPanel, "EW_NAVIG", -1))
        WorldsReport("the screen database has no panel \"EW_NAVIG\"");
    fPanel->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    fPanel->SetDialogId(WorldPanelDialogId);
    const PexaVector3 panelPosition = fPanel->GetPosition();
    fPanel->SetPosition(panelPosition.x, panelPosition.y, static_cast<float>(fPanelDepth));
    fPanel->AddListener(this);
    fPanel->SetPouchOpaquePick();

    // The scene tells the panel when the pouch receives an item, and the panel tells the scene
    // what the pointer enters.
    fScene->AddListener(fPanel);
    fPanel->AddListener(fScene);

    if (session.PrevModule == "Pouch")
        fPanel->SetPouchSequence(3, false);
    PlayAmbience(princess.Prefix);
}

std::string CWorlds::AmbienceKey(const std::string& code)
{
    if (code == "VR")
        return "EWVR_VRVILLESQUARE_AMB";
    if (code == "NY")
        return "STAR_NYSTAR_AMB";
    if (code == "KS")
        return "STAR_KSSTAR_AMB";
    return "";
}

void CWorlds::PlayAmbience(const std::string& code)
{
    const std::string key = AmbienceKey(code);
    LxCApplication* app = LxCApplication::GetInstance();
    LxSoundEngine* sound = app ? app->GetSoundEngine() : nullptr;
    if (key.empty() || !sound)
        return;
    if (!sound->PlaySound(kLxSoundAmbience, key, nullptr, -1, false, true))
        WorldsReport("no ambience \"" + key + "\"; the one playing goes on");
}

void CWorlds::Close()
{
    {
        // The inner block closes the game database before the dialogs and resource databases are
        // deleted.
        CTrn2Database database(kGameDatabase, kLxSearchPath);
        if (fScene) {
            std::vector<ItemRecord> items;
            fScene->GetItemRecords(items);
            database.SaveCollections(items);
        }
        SessionRecord session;
        database.GetSession(session);
        // Written after the items: if saving them throws, the session keeps its earlier
        // PrevModule. The session is read first so that its other fields are saved unchanged.
        session.PrevModule = "Worlds";
        database.SaveSession(session);
    }
    delete fScene;
    fScene = nullptr;
    delete fPanel;
    fPanel = nullptr;
    delete fResources;
    fResources = nullptr;
    delete fScreens;
    fScreens = nullptr;
}

void CWorlds::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == WorldSceneDialogId || id == WorldPanelDialogId)
        return;
    LxModule::ListenToMessage(id, data);
}
