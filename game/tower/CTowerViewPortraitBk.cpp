/*
 * Runs the dialog that shows one portrait at a time and prints portraits. Open attaches the
 * dialog, builds its screen and ties each of the five buttons to a message, which ListenToMessage
 * broadcasts when that button is clicked. The button order set in Open is shared with the methods
 * that disable buttons by index. ShowPortrait replaces the single picture the dialog owns, and
 * Unlink deletes it. Printing does not use that picture: PrintPortrait fetches its own canvases,
 * has MakePrintPage compose them and hands the page to the global print job.
 */
#include "game/tower/CTowerViewPortraitBk.h"

#include "LxToolsII/Sources/CPlanarImage.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/World/PexaViewport.h"
#include "LxToolsII/Sources/LxPrintJob.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "game/common/CCmnCtrlVORollOver.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/TowerMessage.h"

#include <memory>

CTowerViewPortraitBk::CTowerViewPortraitBk(LxDBInterface& builder, CTrn2Database& database)
    : fRollOver(std::make_unique<CCmnCtrlVORollOver>(CCmnCtrlVORollOver::kRollOverDelay)),
      fDatabase(database),
      fBuilder(builder)
{
}

CTowerViewPortraitBk::~CTowerViewPortraitBk()
{
    fRollOver.reset();
}

void CTowerViewPortraitBk::Open(PexaWorld* world, PexaViewport* viewport, LxDBInterface& builder)
{
    Attach(world, viewport, nullptr, nullptr);
    // Set before the screen is built, so that LinkToWorld leaves out the base linking from here
    // until Unlink clears the flag.
    fLinked = 1;
    builder.BuildScreen(this, "PORTRAITBOOK_DLG", -1);
    SetPosition(0.0f, 0.0f, -2500.0f);
    // Hiding is counted, so one Hide(false) may not be enough to bring the dialog up.
    while (GetHideCounter() > 0)
        Hide(false);
    // This order fixes the indices used elsewhere: 0 delete, 1 print, 2 close, 3 and 4 the arrows.
    // The ids below must follow it too, and SetArrowsDisabled takes everything from 3 up as an
    // arrow.
    const TowerNamePair buttons[] = {{"STOW_DELPICT", "STOW_??DELETE_VOF"},
                                     {"STOW_PRINTPICT", "STOW_??PRINT_VOF"},
                                     {"STOW_CLOSE", "STOW_??CLOSE_VOF"},
                                     {"STOW_NEXTPICTL", ""},
                                     {"STOW_NEXTPICTR", ""}};
    AddNamedButtons(this, fButtons, fRollOver.get(), buttons, 5);
    const PexaMessageID ids[] = {TowerMessage::kBookDelete, TowerMessage::kBookPrint, TowerMessage::kBookClose,
                                 TowerMessage::kBookLeft, TowerMessage::kBookRight};
    for (int32_t i = 0; i < 5; ++i) {
        const TowerMessagePair pair{fButtons[i], ids[i]};
        MapElementMessages(fMessages, &pair, 1);
    }
}

void CTowerViewPortraitBk::LinkToWorld(PexaElementContainer* world)
{
    if (!fLinked) {
        LxDlgUnknown::LinkToWorld(world);
        // The remembered viewport is joined only if the base linking left the dialog without one.
        if (fViewport && !GetViewport())
            JoinViewport(fViewport);
    }
    fLinked = 1;
}

void CTowerViewPortraitBk::Unlink()
{
    fLinked = 0;
    // The picture does not outlive the link, so ShowPortrait must be called again after relinking.
    // Clearing the pointer keeps a later call from deleting it twice.
    delete fPortrait;
    fPortrait = nullptr;
    LxDlgUnknown::Unlink();
}

void CTowerViewPortraitBk::ShowPortrait(const PortraitRecord* portrait)
{
    // The old picture goes first in either case, so a null portrait simply empties the page.
    delete fPortrait;
    fPortrait = nullptr;
    if (!portrait)
        return;
    auto* picture = new LxImage;
    picture->SetElementName("PORTRAIT");
    picture->SetElementKind(kLxElementImage);
    picture->SetBlendFactors(kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
    picture->SetAlignment(kPexaAlignStart, kPexaAlignStart);
    if (PexaCanvas* canvas = fBuilder.GetCanvas(portrait->RefImage, -1)) {
        picture->SetCanvas(canvas);
        canvas->PexaDBObject::Unlock();  // the picture holds its own lock
    }
    AddChild(picture);
    while (picture->GetHideCounter() > 0)
        picture->Hide(false);
    picture->SetPosition(60.0f, -145.0f, -102.0f);
    TowerRestack(this);
    fPortrait = picture;
}

void CTowerViewPortraitBk::PlayIntroVoice(bool empty)
{
    TowerPlayVoice(PrincessKey(empty ? "STOW_??PBOOKUSE_VOF" : "STOW_??SELPICT_VOF"));
}

void CTowerViewPortraitBk::SetDeleteDisabled(bool disabled)
{
    // Before Open the button list is empty and this does nothing, so the state has to be set after
    // the screen is built.
    if (fButtons.size() > 0 && fButtons[0])
        fButtons[0]->SetDisabled(disabled);
}

void CTowerViewPortraitBk::SetPrintDisabled(bool disabled)
{
    if (fButtons.size() > 1 && fButtons[1])
        fButtons[1]->SetDisabled(disabled);
}

void CTowerViewPortraitBk::SetArrowsDisabled(bool disabled)
{
    for (size_t i = 3; i < fButtons.size(); ++i)
        if (fButtons[i])
            fButtons[i]->SetDisabled(disabled);
}

void CTowerViewPortraitBk::ListenToMessage(PexaMessageID id, void* data)
{
    // A click on a disabled button ends here. Of the other messages only clicks have an effect,
    // and none is passed on to the base dialog.
    if (IsDisabledButtonClick(id, data))
        return;
    if (id == LxMsgClick)
        BroadcastMappedClick(*this, fMessages, static_cast<LxSprite*>(data));
}

PexaCanvas* CTowerViewPortraitBk::MakePrintPage(PexaCanvas* frame, PexaCanvas* portrait)
{
    if (!portrait)
        return nullptr;
    // Held by a smart pointer until it is handed to the caller, so an exception while drawing
    // frees the page.
    auto page = std::make_unique<PexaCanvas>();
    if (frame) {
        page->SetSize(frame->GetWidth(), frame->GetHeight(), frame);
    } else {
        // Without its frame the portrait is printed on a plain white page of its own size.
        page->SetSize(kPrintWidth, kPrintHeight, nullptr);
        page->FillRect(PexaRGBColor{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, nullptr, kPexaBlendOne, kPexaBlendZero, 0xFFFFFFFFu);
    }
    PexaCanvas work;
    work.SetSize(portrait->GetWidth(), portrait->GetHeight(), portrait);
    {
        // The inner block destroys the planar image before work is drawn onto the page; keep that
        // order.
        CPlanarImage planes(&work);
        planes.Zoom(&CubicFilter, 2.0, kPrintWidth, kPrintHeight);
    }
    // Centres the portrait: on a frame 400 wide x is (400 - 300) / 2 = 50, and on the plain page
    // both offsets are 0. A frame narrower than 300 gives a negative x, so the portrait reaches
    // past both sides.
    const int32_t x = (page->GetWidth() - kPrintWidth) / 2;
    const int32_t y = (page->GetHeight() - kPrintHeight) / 2;
    const PexaRect at{x, y, x + kPrintWidth, y + kPrintHeight};
    page->DrawStretched(&work, at, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, 0xFFFFFFFFu);
    return page.release();
}

int32_t CTowerViewPortraitBk::PrintPortrait(const PortraitRecord* portrait)
{
    if (!portrait)
        return -1;
    PexaCanvas* frame = fBuilder.GetCanvas("STOW_PRINTFRAME_IMG", -1);
    PexaCanvas* picture = fBuilder.GetCanvas(portrait->RefImageSS + "100", -1);
    std::unique_ptr<PexaCanvas> page;
    // Each canvas fetched above holds a lock that must be given back once on either way out: here
    // before the exception goes on, or below once the page is made.
    try {
        page.reset(MakePrintPage(frame, picture));
    } catch (...) {
        if (frame)
            frame->PexaDBObject::Unlock();
        if (picture)
            picture->PexaDBObject::Unlock();
        throw;
    }
    if (frame)
        frame->PexaDBObject::Unlock();
    if (picture)
        picture->PexaDBObject::Unlock();
    // The page is null only when the portrait's canvas was not found; a missing frame still gives
    // a page.
    if (!page)
        return -1;
    LxPrintJob& job = LxPrintJob::Global();
    job.SetPicture(page.get());
    std::string caption;
    fDatabase.GetRessource("PrintPortraitString", caption);
    job.SetCaption(caption);
    job.fOrientation = 1;
    job.fShowDialog = false;
    const int32_t status = job.Print();
    job.FreePicture();  // nothing reads the printed page again
    // Only a missing printer is reported to the player here; any other status just goes back to
    // the caller.
    if (status == kLxPrintNoPrinter) {
        std::string message;
        fDatabase.GetRessource("NoPrinterConnectedMsg", message);
        LxSysAlert alert;
        alert.Show(message, kNoPrinterAlertFlags, false);
    }
    return status;
}
