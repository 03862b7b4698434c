// The credits ("Credits"), reached from the garden: twelve full-screen pages one after the
// other, each fading in, staying three seconds and fading out, while the general ambience
// plays. A click on the page on show or the space bar ends them at once; at the end, or when
// ended, the game goes back to the garden.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"

class CCreditsDlg;

class CCredits : public LxModule, public PexaListener {
public:
    static LxModule* Create();
    // The music of the pages, from the application's list.
    static constexpr const char* kAmbience = "GLOB_GENERAL_AMB";
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    // The last holds the credits' pictures shared with other screens; it is opened for writing.
    static constexpr const char* kResourceFiles[] = {"Data\\Main\\MainGI.pxt", "Data\\Main\\MainVOF.pxt",
                                                     "Data\\General\\LxData.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    // White background, databases, the screen with its pages hidden, the ambience. A missing
    // database is a PexaError.
    CCredits();
    ~CCredits() override;

    // -100 (the dialog's end, or the window closed) leaves for the garden; the dialog's own id
    // is ignored.
    void ListenToMessage(PexaMessageID id, void* data) override;

    CCreditsDlg* GetDialog() const { return fDialog; }

    static constexpr int32_t kDialogId = 2001;

private:
    void LoadData();
    void CreateDialog();
    void DeleteDialog();

    CCreditsDlg* fDialog = nullptr;  // owned
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
};
