// The module "SignIn": the screen on which a child says who is playing. It opens its resource
// and screen databases, builds the sign-in dialog and, when the dialog has signed a child in,
// switches more than 2000 ms later to the princess chooser, the mirror or the garden, and
// writes "SignIn" as the session's previous module.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <memory>
#include <string>

class CSigninDlg;
class CTrn2Database;

class CSignIn : public LxModule, public PexaListener, public PexaPeriodical {
public:
    static constexpr uint32_t kSwitchDelayMs = 2000;

    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    // Entry 0 holds the children's own pictures; the screen deletes them with a child, so it
    // is opened for writing too.
    static constexpr const char* kResourceFiles[] = {"Data\\General\\LxData.pxt", "Data\\Main\\MainGI.pxt",
                                                     "Data\\SignIn\\SignInVOF.pxt", "Data\\SignIn\\SignInSFX.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // A resource or screen database that cannot be opened, or a screen that lacks a required
    // element, is a PexaError.
    CSignIn();
    ~CSignIn() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    // The switch to that module waits for the delay; a later request replaces it.
    void RequestModule(const std::string& name);

    CSigninDlg* GetDialog() const { return fDialog; }
    bool IsSwitchPending() const { return fSwitchPending; }
    const std::string& GetTargetModule() const { return fTarget; }

private:
    void OpenDatabases();
    void CreateDialog();
    void DeleteDialog();

    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    CSigninDlg* fDialog = nullptr;
    std::unique_ptr<Stopwatch> fSwitchWatch;
    std::unique_ptr<CTrn2Database> fDatabase;
    bool fSwitchPending = false;
    std::string fTarget;
};
