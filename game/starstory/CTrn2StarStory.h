// The sticker book's screen module ("StarStory"): it opens the sticker book's data files,
// creates the drawing board, which owns everything else of the screen, runs it once per
// main-loop pass and, when deleted, deletes the board, which saves the book.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"

class CStarWindow;

class CTrn2StarStory : public LxModule, public PexaPeriodical, public PexaListener {
public:
    static constexpr int32_t kBudget = 5000000;

    CTrn2StarStory();
    ~CTrn2StarStory() override;

    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    static constexpr const char* kResourceFiles[] = {"Data\\StarStory\\StarStoryGI.pxt", "Data\\StarStory\\StarStorySFX.pxt",
                                                     "Data\\StarStory\\StarStoryVOF.pxt", "Data\\General\\LxData.pxt"};
    static constexpr const char* kScreenFile = "Data\\StarStory\\StarStoryGI.vdb";

    void DoPeriodical() override;
    void ListenToMessage(PexaMessageID id, void* data) override { LxModule::ListenToMessage(id, data); }

    CStarWindow* GetBoard() const { return fBoard; }
    LxDBInterface& GetBuilder() { return fBuilder; }
    // The module that runs now, or none.
    static CTrn2StarStory* GetCurrent() { return sCurrent; }

private:
    void OpenDataFiles();
    void CreateBoard();
    void RestoreViewport();

    LxDBInterface fBuilder;
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    CStarWindow* fBoard = nullptr;
    uint32_t fViewportFlags = 0;  // the viewport's first-pass flags before the sticker book

    static inline CTrn2StarStory* sCurrent = nullptr;
};
