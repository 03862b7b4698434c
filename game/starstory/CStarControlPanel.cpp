/*
 * Dispatches messages from the fixed controls to the board and the guide, and keeps the state that
 * must outlast one message: the armed clear, the pending exit, the hover timer and the open
 * category. Build subscribes to the dialog's controls and then creates the drawer and the toolbar,
 * which call back through this panel. Update expires the confirmation, finishes an exit and drives
 * both children. CheckHover is separate from Update and needs its own regular call for the spoken
 * prompts.
 */
#include "game/starstory/CStarControlPanel.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CStarCPLeftToolbar.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/StarStoryTypes.h"

CStarControlPanel::CStarControlPanel(CStarWindow* board, LxDlgUnknown* dialog, const std::string& code,
                                     LxDBInterface* builder)
    : fDialog(dialog), fCode(code), fBoard(board)
{
    fBoard->GetGuide()->SetCategory(-1);
    Build(builder);
}

CStarControlPanel::~CStarControlPanel()
{
    // Only the two children are deleted; the sprites found in the dialog are borrowed.
    delete fToolbar;
    delete fDrawer;
}

void CStarControlPanel::Build(LxDBInterface* builder)
{
    if (fDialog) {
        fClearAnim = fDialog->FindAnimation("STAR_CLEARPAGE_ANI");
        fPrint = fDialog->FindButton("STAR_PRINTPICT");
        fExit = fDialog->FindButton("GLOB_DRAGONFLY");
        fUndo = fDialog->FindButton("STAR_UNDO");
        fPrevious = fDialog->FindButton("STAR_NEXTLEFT");
        fNext = fDialog->FindButton("STAR_NEXTRIGHT");
    }
    for (LxSprite* s : {static_cast<LxSprite*>(fClearAnim), static_cast<LxSprite*>(fPrint),
                        static_cast<LxSprite*>(fExit), static_cast<LxSprite*>(fUndo),
                        static_cast<LxSprite*>(fPrevious), static_cast<LxSprite*>(fNext)})
        if (s)
            s->AddListener(this);
    SetClearAnimState(0);
    fDrawer = new CStarCPBottomToolbar(this, fCode, builder);
    // The toolbar reads HasPortraits while it is built to decide whether the princess-picture
    // button is a toggle. A later SetHasPortraits does not change that button, so the flag has to
    // be right by this point.
    fToolbar = new CStarCPLeftToolbar(this, fDialog, fCode);
}

int32_t CStarControlPanel::GetControlId(const LxSprite* element) const
{
    if (!element)
        return kStarNoControl;
    if (element == fClearAnim)
        return kStarCtlClear;
    if (element == fPrint)
        return kStarCtlPrint;
    if (element == fExit)
        return kStarCtlExit;
    if (element == fUndo)
        return kStarCtlUndo;
    if (element == fPrevious)
        return kStarCtlPreviousPage;
    if (element == fNext)
        return kStarCtlNextPage;
    return kStarNoControl;
}

void CStarControlPanel::ListenToMessage(PexaMessageID id, void* data)
{
    // Enter and leave are dropped as well, so the hovered control and its timer stay as they were.
    if (fBoard->IsBusy() || fBoard->IsObjectInHand())
        return;
    // The void pointer is cast without any check, so a sender must pass its LxSprite pointer and
    // nothing else.
    const int32_t control = GetControlId(static_cast<const LxSprite*>(data));
    switch (id) {
    case LxMsgClick: OnClick(control); break;
    case LxMsgMouseEnter: OnPointerEnter(control); break;
    case LxMsgMouseLeave: OnPointerLeave(control); break;
    case LxMsgAnimSequenceEnd: OnAnimationEnd(control); break;
    default: break;
    }
}

void CStarControlPanel::OnClick(int32_t id)
{
    CStarGuide* guide = fBoard->GetGuide();
    guide->RestartIdle();
    switch (id) {
    case kStarCtlClear:
        // A stopped stopwatch means no click is waiting, so this one only asks. The page is
        // cleared by a second click that comes before Update stops the watch; in outline mode the
        // outline is then put back on the empty page.
        if (fClearConfirmation.stopped) {
            fClearConfirmation.Restart();
            guide->PlayClearAgain();
        } else {
            SetClearAnimState(2);
            guide->Play(kStarSfxClear);
            fClearConfirmation.Stop();
            fBoard->ClearBoard();
            if (fBoard->GetMode() == kStarModeOutline) {
                fBoard->ShowOutline();
                fBoard->RecordOutline();
            }
        }
        break;
    case kStarCtlPrint:
        guide->Play(kStarSfxPrint);
        fBoard->RequestPrint();
        break;
    case kStarCtlExit:
        guide->Play(kStarSfxDragonfly);
        if (LxCApplication* app = LxCApplication::GetInstance()) {
            app->GoToModule("Garden");
            app->SetTransition("Transition", 1);
        }
        // The module change is requested at once, but listeners hear of the exit only when Update
        // finds the guide quiet. Mute comes last because it would also have silenced the dragonfly
        // sound started above.
        fExitPending = true;
        guide->Mute();
        break;
    case kStarCtlUndo:
        guide->Play(kStarSfxUndo);
        fBoard->Undo();
        break;
    case kStarCtlPreviousPage:
        guide->Play(kStarSfxArrow);
        fBoard->PreviousPage();
        break;
    case kStarCtlNextPage:
        guide->Play(kStarSfxArrow);
        fBoard->NextPage();
        break;
    default:
        break;
    }
}

void CStarControlPanel::Update()
{
    if (fExitPending && fBoard->IsGuideQuiet()) {
        // Cleared before the broadcast, so the exit is announced once even if a listener calls
        // back into Update.
        fExitPending = false;
        BroadcastMessage(-100, nullptr);
    }
    if (!fClearConfirmation.stopped && fClearConfirmation.Elapsed() >= kStarConfirmMs)
        fClearConfirmation.Stop();
    if (fDrawer)
        fDrawer->Update();
    if (fToolbar)
        fToolbar->Update();
}

void CStarControlPanel::OnPointerEnter(int32_t id)
{
    fBoard->GetGuide()->RestartIdle();
    fHoveredControl = id;
    if (id == kStarCtlClear)
        SetClearAnimState(1);
    if (id != kStarNoControl) {
        fHovering = true;
        fHover.Restart();
    }
}

void CStarControlPanel::OnPointerLeave(int32_t id)
{
    fBoard->GetGuide()->RestartIdle();
    // State 2 marks a confirmed clear. Leaving from it runs sequence 3, after which OnAnimationEnd
    // returns to 0; leaving from the hover state 1 goes straight to 0.
    if (id == kStarCtlClear)
        SetClearAnimState(fClearAnimState == 2 ? 3 : 0);
    fHoveredControl = kStarNoControl;
    StopHover();
}

void CStarControlPanel::StopHover()
{
    fHovering = false;
    fHover.Stop();
}

void CStarControlPanel::CheckHover()
{
    if (fHovering && fHover.Elapsed() >= kStarHoverMs) {
        // Stopping the hover right after the prompt keeps it to one per visit; the pointer must
        // enter a control again to start the timer.
        fBoard->GetGuide()->PlayForEvent(fHoveredControl);
        StopHover();
    }
}

void CStarControlPanel::SetClearAnimState(int32_t state)
{
    fClearAnimState = state;
    if (!fClearAnim)
        return;
    fClearAnim->SetSequence(state, true);
    fClearAnim->Pause(false);
}

void CStarControlPanel::OnAnimationEnd(int32_t id)
{
    if (id == kStarCtlClear && fClearAnimState == 3)
        SetClearAnimState(0);
}

void CStarControlPanel::SelectCategory(int32_t category)
{
    CStarGuide* guide = fBoard->GetGuide();
    // Choosing the open category again closes it. From -1, the choices 2, 5, 5 give Open(2),
    // SwitchCategory(5) and Close, which leaves -1 again. The toolbar makes the same comparison
    // with its own fCurrentButton, so the two values must agree.
    if (category == fCurrentCategory) {
        fDrawer->Close();
        fCurrentCategory = -1;
        guide->SetCategory(-1);
        return;
    }
    const int32_t previous = fCurrentCategory;
    fCurrentCategory = category;
    guide->SetCategory(category);
    if (previous == -1)
        fDrawer->Open(category);
    else
        fDrawer->SwitchCategory(category);
}

void CStarControlPanel::SwapModeButtons()
{
    if (fToolbar)
        fToolbar->SwapModeButtons();
}

void CStarControlPanel::UncheckSwatches()
{
    if (fDrawer)
        fDrawer->UncheckSwatches();
}
