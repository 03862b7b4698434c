/*
 * Runs the portrait book: view clicks move through, print or delete portraits in the model, and
 * kPortraitChanged brings the new current portrait back to the view. The constructor opens the
 * view and loads the portraits, kShowBook links the book to the world, and kBookClose unlinks it
 * and reports kBookClosed. The controller deletes itself in DoPeriodical, so it has to be created
 * with new.
 */
#include "game/tower/CTowerCtrlPortraitBk.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/tower/CTowerViewPortraitBk.h"
#include "game/tower/TowerFunctions.h"
#include "game/tower/TowerMessage.h"

#include "engine/World/PexaWorld.h"

CTowerCtrlPortraitBk::CTowerCtrlPortraitBk(LxDBInterface& builder, CTrn2Database& database, LxPXTDatabase& resources)
    : fModel(new CTowerModPortraitBk(database, resources)), fView(new CTowerViewPortraitBk(builder, database))
{
    SetStopped(true);
    CCmnCtrlDelayVO::Instance()->Clear();
    LxCApplication* app = LxCApplication::GetInstance();
    fView->Open(app->GetWorld(), app->GetViewport(), builder);
    AddListener(fView);
    fView->AddListener(this);
    // Listening starts before Load, so a portrait change announced during loading already reaches
    // ShowPortrait.
    fModel->AddListener(this);
    fModel->Load();
    UpdateButtons();
    fView->PlayIntroVoice(fModel->GetCurrent() == nullptr);
    fDeleteWatch.Restart(0);
    // In front of the tower screen and everything on it, within the depth range the scene's
    // viewport picks in (0 to -3200), so that the book's own buttons take the clicks.
    fView->SetPosition(fView->GetPosition().x, fView->GetPosition().y, kBookDepth);
}

CTowerCtrlPortraitBk::~CTowerCtrlPortraitBk()
{
    CCmnCtrlDelayVO::Instance()->Clear();
    if (!fView->IsLinked())
        delete fView;  // a linked book belongs to the world
}

void CTowerCtrlPortraitBk::UpdateButtons()
{
    // An empty book disables print, delete and arrows. One portrait allows print and delete; the
    // arrows need two.
    const int32_t n = fModel->Count();
    fView->SetPrintDisabled(n == 0);
    fView->SetDeleteDisabled(n == 0);
    fView->SetArrowsDisabled(n < 2);
}

void CTowerCtrlPortraitBk::DeleteCurrent()
{
    const uint32_t now = fDeleteWatch.Elapsed();
    // The second click counts up to and including kConfirmMs after the first: armed at 3000 ms, it
    // deletes until 10000. A later click arms the wait anew.
    if (fFirstDelete != 0 && now <= fFirstDelete + kConfirmMs) {
        TowerCancelVoice("STOW_??DELAGAINP_VOF");
        TowerPlayVoice("STOW_DELETE_SFX");
        fModel->DeleteCurrent();
        // The deletion may have left one portrait or none, so the buttons are set from the new
        // count.
        UpdateButtons();
        fFirstDelete = 0;
    } else {
        TowerPlayVoice("STOW_??DELAGAINP_VOF");
        fFirstDelete = now != 0 ? now : 1;
    }
}

void CTowerCtrlPortraitBk::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    case TowerMessage::kShowBook:
        fView->LinkToWorld(LxCApplication::GetInstance()->GetWorld());
        return;
    case TowerMessage::kBookDelete:
        DeleteCurrent();
        return;
    case TowerMessage::kBookPrint:
        fView->PrintPortrait(fModel->GetCurrent());
        return;
    case TowerMessage::kBookClose:
        // Once unlinked, the view no longer belongs to the world, and the destructor becomes
        // responsible for deleting it.
        fView->Unlink();
        BroadcastMessage(TowerMessage::kBookClosed, this);
        return;
    case TowerMessage::kBookLeft:
        fModel->Previous();
        return;
    case TowerMessage::kBookRight:
        fModel->Next();
        return;
    case TowerMessage::kPortraitChanged:
        fView->ShowPortrait(fModel->GetCurrent());
        return;
    default:
        BroadcastMessage(id, data);
        return;
    }
}

void CTowerCtrlPortraitBk::DoPeriodical()
{
    // No member may be touched after this, and the caller must not use the object again.
    delete this;
}
