// The module-test screen ("ModuleTest"): a developer's screen for trying the dressed model and
// its save paths outside the game's own screens. No screen switches to it. It shows the model
// of a user of its own (never one of the players' users) on a blue screen; its dialog saves the
// model, the outfit and a portrait, or ends the module.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"

#include <cstdint>

class CModuleTestDlg;

class CModuleTest : public LxModule, public PexaListener {
public:
    static LxModule* Create();

    // Blue background, databases, the dialog with the model of the module's own user, who is
    // made the session's user meanwhile. A missing database is a PexaError.
    CModuleTest();
    // The session's user goes back to the one it had; a database error there is reported, not
    // thrown.
    ~CModuleTest() override;

    // The dialog's own broadcasts (5000) are ignored; the rest goes to the module.
    void ListenToMessage(PexaMessageID id, void* data) override;

    CModuleTestDlg* GetDialog() const { return fDialog; }

    static constexpr int32_t kDialogId = 5000;
    // The module's own user and her princess. Players' users are numbered by their sign-in
    // slot (1-12), so this one is none of theirs.
    static constexpr int32_t kTestUser = 1000;
    static constexpr int32_t kTestPrincess = 2;

private:
    void OpenDatabases();
    void CreateDialog();
    void ShowModel();

    CModuleTestDlg* fDialog = nullptr;  // owned
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    int32_t fSessionUser = 0;  // the session's user before the module
    bool fSessionChanged = false;
};
