/*
 * Runs the sticker book's board as a screen module. The constructor changes the viewport's drawing
 * flags, opens the databases and then builds the board, which needs the builder already wired to
 * them. Each periodic call passes to the board, and the destructor undoes the setup.
 */
#include "game/starstory/CTrn2StarStory.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/World/PexaViewport.h"
#include "game/starstory/CStarWindow.h"

CTrn2StarStory::CTrn2StarStory()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app ? app->GetViewport() : nullptr) {
        // The drawer's dialog is added after the board's, yet a shut drawer lies behind the
        // board: the viewport draws the sticker book's pictures by depth while it shows.
        fViewportFlags = viewport->firstPassFlags;
        viewport->firstPassFlags |= kPexaViewBatch;
    }
    // A constructor that throws never gets its destructor run, so the viewport flags must be put
    // back here before the exception goes on.
    try {
        OpenDataFiles();
        CreateBoard();
    } catch (...) {
        RestoreViewport();
        throw;
    }
    // Set last, so GetCurrent() cannot return a module whose setup failed.
    sCurrent = this;
}

CTrn2StarStory::~CTrn2StarStory()
{
    sCurrent = nullptr;
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    // Deleted by hand because the board keeps a pointer to fBuilder, which is destroyed only after
    // this body ends.
    delete fBoard;
    fBoard = nullptr;
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
    RestoreViewport();
}

void CTrn2StarStory::RestoreViewport()
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (PexaViewport* viewport = app ? app->GetViewport() : nullptr)
        viewport->firstPassFlags = fViewportFlags;
}

LxModule* CTrn2StarStory::Create()
{
    return new CTrn2StarStory;
}

void CTrn2StarStory::OpenDataFiles()
{
    for (const char* file : kResourceFiles)
        fResources.Open(file, kLxSearchPath, true, false, 1, kBudget);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CTrn2StarStory::CreateBoard()
{
    fBoard = new CStarWindow(this, &fBuilder);
}

void CTrn2StarStory::DoPeriodical()
{
    if (fBoard)
        fBoard->DoPeriodical();
}
