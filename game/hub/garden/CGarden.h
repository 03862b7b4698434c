// The garden module ("Garden"): opens the garden's resource files and screen database, builds
// the screen "GARDEN" and switches to the activity the player chose. An activity click plays
// its sound and switches 1500 ms later through the transition; until then every message is
// ignored, except that closing the window still ends the game. The credits and the sewing room
// (after a successful connection test) are switched to at once.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <string>

class CGardenDlg;

class CGarden : public LxModule, public PexaListener, public PexaPeriodical {
public:
    static constexpr uint32_t kSwitchDelay = 1500;  // ms

    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    static constexpr const char* kResourceFiles[] = {"Data\\Main\\MainGI.pxt", "Data\\Main\\MainVOF.pxt",
                                                     "Data\\Main\\MainSFX.pxt", "Data\\General\\LxData.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // The screen is complete when the constructor returns. Throws PexaError when a file or a
    // required element of the screen is missing.
    CGarden();
    ~CGarden() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    void PlayClickSound(const std::string& key);
    // Effects and voices stop (the ambience plays on), the transition and then the module are
    // asked for, and the garden ends.
    void GoTo(const std::string& module);

    CGardenDlg* GetDialog() const { return fDialog; }
    const std::string& GetTarget() const { return fTarget; }
    LxDBInterface& GetBuilder() { return fBuilder; }

private:
    void OpenDatabases();
    void CreateDialog();
    void DeleteDialog();
    void RestoreViewport();
    void OpenSewing();

    CGardenDlg* fDialog = nullptr;
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    std::string fTarget;
    Stopwatch fStopwatch;
    uint32_t fViewportFlags = 0;  // the viewport's first-pass flags before the garden
};
