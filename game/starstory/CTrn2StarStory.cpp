#include "game/starstory/CTrn2StarStory.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "game/starstory/CStarWindow.h"

CTrn2StarStory::CTrn2StarStory()
{
    OpenDataFiles();
    CreateBoard();
    sCurrent = this;
}

CTrn2StarStory::~CTrn2StarStory()
{
    sCurrent = nullptr;
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    delete fBoard;
    fBoard = nullptr;
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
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
