/*
 * Runs the drawer that offers backgrounds, characters, portraits, stickers and paint colours. The
 * lists are read once in the constructor; FillList copies the one for a category into fItems, and
 * Refresh turns it into previews on three buttons or pages the colour swatches instead. Open,
 * Close and SwitchCategory set the state that Update then carries out as a slide. Clicks come in
 * through ListenToMessage, become control ids and end in a page turn, a paint colour or a new
 * object on the pointer. The panel must already have its board and guide when the drawer is built.
 */
#include "game/starstory/CStarCPBottomToolbar.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObjBackground.h"
#include "game/starstory/CStarObjImage.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/StarStoryTypes.h"

#include <cstdio>

CStarCPBottomToolbar::CStarCPBottomToolbar(CStarControlPanel* panel, const std::string& code, LxDBInterface* builder)
    : fPanel(panel), fCode(code), fBuilder(builder)
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new LxDlgUnknown;
    fDialog->Attach(app ? app->GetWorld() : nullptr, app ? app->GetViewport() : nullptr, nullptr, nullptr);
    fDialog->AddListener(this);
    fDialog->SetElementName("DRAWERWINDOW");
    if (fBuilder)
        fBuilder->BuildScreen(fDialog, "DRAWER_" + code, -1);
    fDialog->SetElementName("DRAWERWINDOW");
    if (LxSprite* strip = fDialog->FindChild("STAR_" + code + "DRAWER_IMG"))
        strip->SetFlags(strip->GetFlags() | kPexaCanvasElementPixelHit);
    {
        // The database is open only while the five lists are read. This must come before Layout,
        // which looks at fPortraits.
        CTrn2Database db(CStarWindow::kGameDatabase, kLxSearchPath);
        db.GetStarColors(fColours);
        db.GetUserPortraits(fPortraits);
        db.GetStarStickers(fBackgrounds, 1);
        db.GetStarStickers(fCharacters, 2);
        db.GetStarStickers(fStickers, 3);
    }
    Layout();
    fSlide.Restart();
}

CStarCPBottomToolbar::~CStarCPBottomToolbar()
{
    // The previews are children of the dialog and are deleted first, while it still exists.
    ClearList();
    delete fDialog;
}

void CStarCPBottomToolbar::Layout()
{
    fLeft = fDialog->FindButton("STAR_DRAWARROWL");
    fRight = fDialog->FindButton("STAR_DRAWARROWR");
    for (LxButton* b : {fLeft, fRight})
        if (b)
            b->AddListener(this);
    char name[32];
    for (int k = 0; k < 3; ++k) {
        std::snprintf(name, sizeof name, "STAR_THUMBNAIL%02d", k + 1);
        fThumbnails[k] = fDialog->FindButton(name);
        if (fThumbnails[k]) {
            fThumbnails[k]->AddListener(this);
            fThumbnails[k]->SetFlags(0);
        }
    }
    for (int k = 0; k < kStarSwatchCount; ++k) {
        std::snprintf(name, sizeof name, "STAR_COLORSWATCH%02d", k + 1);
        fSwatches[k] = fDialog->FindButton(name);
        if (fSwatches[k]) {
            fSwatches[k]->AddListener(this);
            fSwatches[k]->SetFlags(0);
            fSwatches[k]->SetToggle(true);
        }
    }
    const bool hasPortraits = !fPortraits.empty();
    fPanel->SetHasPortraits(hasPortraits);
    fPanel->GetBoard()->GetGuide()->SetHasPortraits(hasPortraits);
    fPending = -1;
}

float CStarCPBottomToolbar::GetY() const
{
    return fDialog->GetPosition().y;
}

void CStarCPBottomToolbar::SetY(float y)
{
    const PexaVector3 p = fDialog->GetPosition();
    fDialog->SetPosition(p.x, y, p.z);
}

// Puts the drawer in its open place with no slide and no sound, and tells the panel and the guide
// the category, which Open does not do.
void CStarCPBottomToolbar::OpenAtOnce(int32_t category)
{
    if (category == kStarPrincessPicture && fPortraits.empty())
        return;
    if (category == kStarColour) {
        // Refresh flips between the two swatch pages before it draws, so starting from the second
        // makes FillList show the first.
        fView = kStarViewSwatches2;
    } else {
        fView = kStarViewThumbnails;
        fPanel->GetBoard()->SetPaintColour(false, nullptr, -1);
    }
    FillList(category);
    SetY(static_cast<float>(kOpenY));
    fState = kStarDrawerOpen;
    fPanel->SetCurrentCategory(category);
    fPanel->GetBoard()->GetGuide()->SetCategory(category);
}

// Fills the list at once, so the contents are in place while Update slides the drawer to kOpenY.
void CStarCPBottomToolbar::Open(int32_t category)
{
    if (category == kStarPrincessPicture && fPortraits.empty())
        return;
    fPanel->GetBoard()->GetGuide()->Play(kStarSfxOpenDrawer);
    fState = kStarDrawerOpening;
    if (category == kStarColour) {
        fView = kStarViewSwatches2;
    } else {
        fView = kStarViewThumbnails;
        fPanel->GetBoard()->SetPaintColour(false, nullptr, -1);
    }
    FillList(category);
}

// The contents stay on the drawer as it slides away; with the view at nothing, Refresh and the
// arrows have no effect.
void CStarCPBottomToolbar::Close()
{
    fPanel->GetBoard()->GetGuide()->Play(kStarSfxCloseDrawer);
    fState = kStarDrawerClosing;
    fView = kStarViewNothing;
}

// The new category waits in fPending until Update finds the drawer closed. A second call before
// then replaces the first, and -1 means none is waiting.
void CStarCPBottomToolbar::SwitchCategory(int32_t category)
{
    Close();
    fPending = category;
}

void CStarCPBottomToolbar::Update()
{
    const int32_t dt = static_cast<int32_t>(fSlide.Elapsed());
    // Restarted in every state, so the first pass of a slide does not count the time the drawer
    // stood still.
    fSlide.Restart();
    // TakeThumbnail leaves the clicked button here; it gets its MouseLeave once, on the next pass,
    // outside the handling of the click itself.
    if (fThumbnailToReset) {
        fThumbnailToReset->MouseLeave();
        fThumbnailToReset = nullptr;
    }
    // The distance of a pass is 70 x dt / 1000 units; what a short pass does not move is
    // carried into the next, so the drawer keeps its speed at any pass length.
    auto step = [&] {
        // With a speed of 70, 16 ms give 1120: 1 unit now and 120 kept. The next 16 ms give 1240,
        // again 1 unit, with 240 kept.
        const int32_t travel = kSpeed * dt + fSlideRemainder;
        fSlideRemainder = travel % 1000;
        return travel / 1000;
    };
    switch (fState) {
    case kStarDrawerOpening: {
        float y = GetY() - static_cast<float>(step());
        // Closed is 0 and y falls as the drawer opens. An overshoot is cut to the end position,
        // and the remainder is dropped so that the next slide starts from zero.
        if (y <= kOpenY) {
            y = kOpenY;
            fState = kStarDrawerOpen;
            fSlideRemainder = 0;
        }
        SetY(y);
        break;
    }
    case kStarDrawerClosing: {
        float y = GetY() + static_cast<float>(step());
        if (y >= 0) {
            y = 0;
            fState = kStarDrawerClosed;
            fSlideRemainder = 0;
        }
        SetY(y);
        break;
    }
    case kStarDrawerClosed:
        if (fPending != -1) {
            const int32_t category = fPending;
            // Cleared before Open, so a category that Open refuses leaves the drawer closed and is
            // not tried again on every pass.
            fPending = -1;
            Open(category);
        }
        break;
    default:
        break;
    }
}

void CStarCPBottomToolbar::ClearList()
{
    // By reference, so that the slots themselves become null and Refresh or a second ClearList
    // does not delete the same image again.
    for (LxImage*& preview : fPreviews) {
        delete preview;
        preview = nullptr;
    }
    fItems.clear();
}

void CStarCPBottomToolbar::FillList(int32_t category)
{
    ClearList();
    fCategory = category;
    // The index of the item in the first slot, not a page number. Colours take the default case
    // below and leave fItems empty, since the swatches are fixed buttons.
    fPage = 0;
    switch (category) {
    case kStarBackground: fItems = fBackgrounds; break;
    case kStarCharacter: fItems = fCharacters; break;
    case kStarPrincessPicture:
        for (const PortraitRecord& p : fPortraits)
            fItems.push_back(p.RefImageSS);
        break;
    case kStarSticker: fItems = fStickers; break;
    default: break;
    }
    Refresh();
}

// Hiding acts only at counter 0, so repeated hides do not pile up and one show undoes them.
void CStarCPBottomToolbar::ShowElement(LxSprite* element, bool show)
{
    if (!element)
        return;
    if (show) {
        while (element->GetHideCounter() > 0)
            element->Hide(false);
    } else if (element->GetHideCounter() == 0) {
        element->Hide(true);
    }
}

void CStarCPBottomToolbar::Refresh()
{
    switch (fView) {
    case kStarViewThumbnails: {
        for (LxButton* t : fThumbnails)
            ShowElement(t, true);
        for (LxButton* s : fSwatches)
            ShowElement(s, false);
        // Up to three items fit at once, so there is nothing to turn to.
        const bool few = fItems.size() <= 3;
        for (LxButton* a : {fLeft, fRight})
            if (a)
                a->SetDisabled(few);
        const int32_t count = static_cast<int32_t>(fItems.size());
        for (int32_t k = 0; k < 3; ++k) {
            delete fPreviews[k];
            fPreviews[k] = nullptr;
            // This test also keeps the modulo below from running with a count of 0. With two items
            // the third slot stays empty.
            if (k >= count || !fThumbnails[k])
                continue;
            // The row wraps: with 5 items and fPage 4 the slots show items 4, 0 and 1.
            const std::string& item = fItems[static_cast<size_t>((fPage + k) % count)];
            auto* preview = new LxImage;
            if (fBuilder)
                fBuilder->SetupImage(preview, fCategory == kStarPrincessPicture ? item + "T" : item + "T_IMG", -1);
            preview->SetFlags(preview->GetFlags() | kPexaCanvasElementNoPick);
            const PexaVector3 p = fThumbnails[k]->GetPosition();
            const float extra = fPanel->GetCurrentCategory() == kStarPrincessPicture ? 18.0f : 0.0f;
            fDialog->AddChild(preview);
            preview->SetPosition(p.x + 2 + extra, p.y + 2, p.z - 1);
            fPreviews[k] = preview;
        }
        break;
    }
    case kStarViewSwatches1:
    case kStarViewSwatches2: {
        for (LxButton* a : {fLeft, fRight})
            if (a)
                a->SetDisabled(false);
        // Flipped here, so each Refresh in this view turns the page: the first 15 swatches on one,
        // the rest on the other.
        fView = fView == kStarViewSwatches1 ? kStarViewSwatches2 : kStarViewSwatches1;
        for (LxButton* t : fThumbnails)
            ShowElement(t, false);
        for (LxImage* p : fPreviews)
            ShowElement(p, false);
        for (int k = 0; k < kStarSwatchCount; ++k)
            ShowElement(fSwatches[k], fView == kStarViewSwatches1 ? k < 15 : k >= 15);
        break;
    }
    default:
        break;
    }
}

int32_t CStarCPBottomToolbar::GetControlId(const LxSprite* element) const
{
    // Must come first: a button the screen lacks is stored as null and would match a null element.
    if (!element)
        return kStarNoControl;
    // A disabled button counts as no control, so a click on a disabled arrow turns no page.
    if (auto* b = dynamic_cast<const LxButton*>(element); b && b->IsDisabled())
        return kStarNoControl;
    if (element == fRight)
        return kStarCtlDrawerRight;
    if (element == fLeft)
        return kStarCtlDrawerLeft;
    for (int k = 0; k < 3; ++k)
        if (element == fThumbnails[k])
            return kStarCtlThumbnail1 + k;
    for (int k = 0; k < kStarSwatchCount; ++k)
        if (element == fSwatches[k])
            return kStarCtlSwatch1 + k;
    return kStarNoControl;
}

void CStarCPBottomToolbar::ListenToMessage(PexaMessageID id, void* data)
{
    CStarWindow* board = fPanel->GetBoard();
    // While the board is busy or an object is in hand, the message is dropped for the drawer and
    // the board alike.
    if (board->IsBusy() || board->IsObjectInHand())
        return;
    // Id 0 is the drawer dialog's re-broadcast (its data a callback, not an element): it only
    // goes on to the board, which sees presses through it.
    const int32_t control = id == 0 ? kStarNoControl : GetControlId(static_cast<const LxSprite*>(data));
    switch (id) {
    case LxMsgMouseEnter: fPanel->OnPointerEnter(control); break;
    case LxMsgMouseLeave: fPanel->OnPointerLeave(control); break;
    case LxMsgClick: OnClick(control); break;
    default: break;
    }
    // The board hears the message after the drawer has acted, so on a thumbnail click the new
    // object is already set up.
    board->ListenToMessage(id, data);
}

void CStarCPBottomToolbar::OnClick(int32_t id)
{
    CStarWindow* board = fPanel->GetBoard();
    if (id == kStarCtlDrawerRight || id == kStarCtlDrawerLeft) {
        // There are two swatch pages, so both arrows do the same flip.
        if (fView == kStarViewSwatches1 || fView == kStarViewSwatches2) {
            Refresh();
        } else if (fView == kStarViewThumbnails && !fItems.empty()) {
            const int32_t count = static_cast<int32_t>(fItems.size());
            // Moves by one item and wraps at both ends: with 5 items, right goes from 4 to 0 and
            // left from 0 to 4.
            if (id == kStarCtlDrawerRight)
                fPage = fPage + 1 >= count ? 0 : fPage + 1;
            else
                fPage = fPage == 0 ? count - 1 : fPage - 1;
            Refresh();
        }
        return;
    }
    if (id >= kStarCtlThumbnail1 && id < kStarCtlThumbnail1 + 3) {
        TakeThumbnail(id - kStarCtlThumbnail1);
        return;
    }
    if (id >= kStarCtlSwatch1 && id < kStarCtlSwatch1 + kStarSwatchCount) {
        const int32_t k = id - kStarCtlSwatch1;  // 0-based row
        // A swatch without a colour row picks nothing.
        if (k >= static_cast<int32_t>(fColours.size()))
            return;
        // All are unchecked first, so that the clicked swatch ends up as the only one checked. The
        // board gets a pointer into fColours, and the colour's number counted from 1.
        UncheckSwatches();
        board->SetPaintColour(true, &fColours[static_cast<size_t>(k)], k + 1);
        CheckSwatch(id);
    }
}

void CStarCPBottomToolbar::TakeThumbnail(int32_t slot)
{
    if (fItems.empty())
        return;
    const int32_t count = static_cast<int32_t>(fItems.size());
    int32_t i = fPage + slot;
    // The same wrap as in Refresh: 5 items, fPage 4 and slot 2 give 6, so item 1. One subtraction
    // is enough, as fPage is below count and slot is at most 2. With three items or fewer, an
    // index past the end is an empty slot.
    if (i >= count) {
        if (count <= 3)
            return;
        i -= count;
    }
    const std::string item = fItems[static_cast<size_t>(i)];
    CStarWindow* board = fPanel->GetBoard();
    CStarGuide* guide = board->GetGuide();
    guide->SetHintMode(true);
    CStarObjImage* object = nullptr;
    // A background leaves the draggable and in-hand flags alone. For the other kinds the in-hand
    // flag also makes ListenToMessage ignore the drawer until it is cleared.
    if (fCategory == kStarBackground) {
        guide->Play(kStarSfxBackground);
        object = new CStarObjBackground;
    } else {
        object = new CStarObjImage;
        board->SetAllDraggable(false);
        board->SetObjectInHand(true);
    }
    // Kind, board and names are set before CreateImages, which takes no arguments and works from
    // them. A background X uses XC_IMG and XL_IMG.
    object->SetKind(fCategory);
    object->SetCreatorBoard(board);
    object->SetRecordName(item);
    object->SetBoard(board, true);
    if (fCategory == kStarPrincessPicture)
        object->SetPictureName(item);
    else if (fCategory == kStarBackground)
        object->SetImageNames(item + "C_IMG", item + "L_IMG");
    else
        object->SetImageNames(item, item);
    if (!object->CreateImages()) {
        // Nothing to hold: the object goes and the board is as before the click.
        delete object;
        guide->SetHintMode(false);
        if (fCategory != kStarBackground) {
            board->SetObjectInHand(false);
            // Paint mode keeps objects undraggable, so dragging comes back only outside it.
            board->SetAllDraggable(!board->IsPaintMode());
        }
        return;
    }
    object->AttachToPointer();
    if (board->GetMode() == kStarModeOutline)
        object->ShowOutline(false);
    fThumbnailToReset = fThumbnails[slot];
}

void CStarCPBottomToolbar::UncheckSwatches()
{
    for (LxButton* s : fSwatches)
        if (s)
            s->SetChecked(false);
}

void CStarCPBottomToolbar::CheckSwatch(int32_t id)
{
    const int32_t k = id - kStarCtlSwatch1;
    // An id outside the swatches, or a swatch the screen lacks, is ignored.
    if (k >= 0 && k < kStarSwatchCount && fSwatches[k])
        fSwatches[k]->SetChecked(true);
}
