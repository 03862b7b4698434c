/*
 * Shows the application's snapshot as the canvas of a dialog and lowers that dialog's alpha by a
 * fixed amount on each periodical call, so the background picture comes through. The constructor
 * takes the snapshot and opens the databases before it builds the dialog, which needs both. Once
 * the alpha is 0, the next call sends the module its quit message.
 */
#include "game/shell/CTransition.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

namespace {

constexpr const char* kBackgroundName = "GLOB_TRANSITION_BKG";
constexpr int32_t kMemoryBudget = 5000000;
constexpr int32_t kSourceAlpha = 6;
constexpr int32_t kOneMinusSourceAlpha = 7;
// Not picked, screen-fixed and unturned: the snapshot lies flat over the whole display.
constexpr uint32_t kSnapshotFlags = 0x350;

// The colour's channels on the 16-bit scale the fade counts in.
int32_t To16(float f)
{
    return static_cast<int32_t>(f * 65535.0f);
}
float From16(int32_t v)
{
    return static_cast<float>(v) / 65535.0f;
}

// Shown whatever hide count the element had.
void ShowElement(PexaElement* element)
{
    while (element->GetHideCounter() > 0)
        element->Hide(false);
    while (element->GetHideCounter() < 0)
        element->Hide(true);
}

}  // namespace

LxModule* CTransition::Create()
{
    return new CTransition;
}

CTransition::CTransition()
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        fSnapshot = app->GetTransitionSnapshot();
    OpenDatabases();
    CreateDialog();
}

CTransition::~CTransition()
{
    // The background is a child of the dialog, so it goes while its parent still exists.
    delete fBackground;
    fBackground = nullptr;
    if (fDialog) {
        // The canvas is the application's, so it is taken off the dialog before the dialog is
        // destroyed.
        fDialog->SetCanvas(nullptr);
        delete fDialog;
        fDialog = nullptr;
    }
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->ResetWorld();
}

void CTransition::OpenDatabases()
{
    for (const char* file : kResourceFiles)
        fResources.Open(file, kLxSearchPath, true, false, 1, kMemoryBudget);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetResourceList(&fResources);
}

void CTransition::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new LxDlgUnknown;
    fDialog->Attach(app->GetWorld(), app->GetViewport(), app->GetLayer(), app->GetWindow());
    fDialog->SetCanvas(fSnapshot);
    ShowElement(fDialog);
    fDialog->SetPosition(0.0f, 0.0f, 0.0f);
    // The source's alpha weighs the snapshot and the rest goes to what lies behind, so lowering
    // the alpha in FadeStep is enough to fade it.
    fDialog->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    fDialog->SetFlags(kSnapshotFlags);

    fBackground = new LxImage;
    fBuilder.SetupImage(fBackground, kBackgroundName, -1);
    fDialog->AddChild(fBackground);
    float width = 0.0f;
    float height = 0.0f;
    fBackground->GetSize(width, height);
    fBackground->SetDepth(1.0f);
    // The dialog sits at 0, 0 and the picture is placed by its corner, so half its size is taken
    // off to centre it: 800 x 600 would go to -400, -300.
    fBackground->SetPosition(-width / 2.0f, -height / 2.0f, 0.0f);
}

void CTransition::ListenToMessage(PexaMessageID id, void* data)
{
    LxModule::ListenToMessage(id, data);
}

bool CTransition::FadeStep()
{
    PexaFloatColor colour = fDialog->GetColour();
    int32_t alpha = To16(colour.alpha);
    // Tested before the step, so the pass that reaches 0 still returns true and the module leaves
    // one pass later.
    if (alpha == 0)
        return false;
    // From 65535, ten steps of 6553 leave 5; the eleventh would go below zero and is held at 0.
    alpha = alpha - kFadeStep >= 0 ? alpha - kFadeStep : 0;
    colour.red = From16(To16(colour.red));
    colour.green = From16(To16(colour.green));
    colour.blue = From16(To16(colour.blue));
    colour.alpha = From16(alpha);
    fDialog->SetColour(colour);
    return true;
}

void CTransition::DoPeriodical()
{
    if (!FadeStep())
        LxModule::ListenToMessage(PexaMsgQuit, nullptr);
}
