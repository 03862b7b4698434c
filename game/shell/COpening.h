// The opening ("Opening"), the first screen of the game: the logo film, then the title picture
// with the title music, on the screen INTRO; at the end, or as soon as the player presses the
// space bar, the game goes on to the sign-in. The pointer is hidden while it shows.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"

class COpeningDlg;

class COpening : public LxModule, public PexaListener {
public:
    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    static constexpr const char* kResourceFiles[] = {"Data\\Main\\MainGI.pxt", "Data\\Intro\\IntroSFX.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // Opens the databases and builds the screen; a missing database is a PexaError.
    COpening();
    ~COpening() override;

    // IntroDone asks for the sign-in; the dialog's own id is ignored.
    void ListenToMessage(PexaMessageID id, void* data) override;
    // Asks the application for the module and leaves at the end of the pass.
    void GoToModule(const std::string& name);

    COpeningDlg* GetDialog() const { return fDialog; }

    static constexpr int32_t kDialogId = 2001;

private:
    void OpenDatabases();
    void CreateDialog();

    COpeningDlg* fDialog = nullptr;  // owned
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
};
