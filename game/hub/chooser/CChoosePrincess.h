// The module "ChoosePrincess": the screen on which a new child picks her princess. When the
// dialog has confirmed the choice, the module switches to the mirror more than 2000 ms later
// and writes "ChoosePrincess" as the session's previous module.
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

class CChoosePrincessDlg;
class CTrn2Database;

class CChoosePrincess : public LxModule, public PexaListener, public PexaPeriodical {
public:
    static constexpr uint32_t kSwitchDelayMs = 2000;

    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    static constexpr const char* kResourceFiles[] = {"Data\\Globals\\GlobalsSFX.pxt", "Data\\Main\\MainGI.pxt",
                                                     "Data\\ChoosePrincess\\ChooseVOF.pxt",
                                                     "Data\\ChoosePrincess\\ChooseSFX.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // A database that cannot be opened, or a screen that lacks a required element, is a
    // PexaError.
    CChoosePrincess();
    ~CChoosePrincess() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;
    void GoTo(const std::string& module);

    CChoosePrincessDlg* GetDialog() const { return fDialog; }
    bool IsSwitchPending() const { return fSwitchPending; }

private:
    void OpenDatabases();
    void CreateDialog();
    void DeleteDialog();

    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    std::unique_ptr<CTrn2Database> fDatabase;
    std::unique_ptr<Stopwatch> fWatch;
    LxDBInterface fBuilder;
    CChoosePrincessDlg* fDialog = nullptr;
    bool fSwitchPending = false;
    std::string fTarget;
};
