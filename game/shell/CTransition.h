// The fade between two screens ("Transition"). A screen that leaves with a transition asks the
// application for it first; the application takes a snapshot of the screen as it shows then,
// runs this module between the two screens, and deletes the snapshot afterwards. The module
// shows the snapshot full size over the picture GLOB_TRANSITION_BKG and fades it out, one step
// a main-loop pass, whatever the clock does: twelve passes from a fully opaque snapshot, then
// it leaves and the module the screen asked for runs. It builds no screen and takes no input.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaPeriodical.h"

#include <cstdint>

class LxDlgUnknown;
class LxImage;
class PexaCanvas;

class CTransition : public LxModule, public PexaPeriodical {
public:
    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    static constexpr const char* kResourceFiles[] = {"Data\\Main\\MainGI.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // Opens its databases and builds the dialog over the application's snapshot. A missing
    // database is a PexaError.
    CTransition();
    ~CTransition() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    // One fade step; false once the snapshot is fully transparent.
    bool FadeStep();
    // A fade step; the module leaves when there is none left.
    void DoPeriodical() override;

    LxDlgUnknown* GetDialog() const { return fDialog; }
    LxImage* GetBackground() const { return fBackground; }
    PexaCanvas* GetSnapshot() const { return fSnapshot; }

    static constexpr int32_t kFadeStep = 6553;  // on the 16-bit alpha scale 0-65535

private:
    void OpenDatabases();
    void CreateDialog();

    PexaCanvas* fSnapshot = nullptr;  // the application's, not owned
    LxDlgUnknown* fDialog = nullptr;  // owned
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    LxImage* fBackground = nullptr;  // a child of the dialog
};
