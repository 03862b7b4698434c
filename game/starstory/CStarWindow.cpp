/*
 * Runs the sticker-book screen: it owns the page objects, the selection frame, the guide and the
 * control panel, and keeps the pages of the whole book as records in fBook. Page turns store the
 * current objects and colour steps as records, clear the board and rebuild the next page from its
 * records. The object list runs from back to front, and smaller depths lie in front. Discarded
 * objects wait in a trash list that DoPeriodical empties, so nothing is deleted inside its own
 * message handler. Printing is likewise only requested at first and carried out in DoPeriodical.
 */
#include "game/starstory/CStarWindow.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPrintJob.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/World/PexaViewport.h"
#include "game/database/CTrn2Database.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObjBackground.h"
#include "game/starstory/CStarObjImage.h"
#include "game/starstory/CStarObjOutsideRect.h"

#include <algorithm>
#include <cstdio>

CStarWindow::CStarWindow(LxModule* module, LxDBInterface* builder) : CStarUndo(this)
{
    // The guide comes first because its princess code is part of the screen's name and of the
    // control panel's set-up.
    fGuide = new CStarGuide(builder);
    fMode = kStarModeDefaultColours;
    fModule = module;
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = new LxDlgUnknown;
    fDialog->Attach(app ? app->GetWorld() : nullptr, app ? app->GetViewport() : nullptr, nullptr, nullptr);
    fDialog->AddListener(this);
    fDialog->SetElementName("MAINWINDOW");
    if (app && app->GetViewport())
        app->GetViewport()->clearColour = PexaFloatColor{0.9f, 0.9f, 0.9f, 1.0f};
    fBuilder = builder;
    const std::string code = fGuide->GetPrincessCode();
    if (fBuilder)
        fBuilder->BuildScreen(fDialog, "STAR_" + code, -1);
    fDialog->SetElementName("MAINWINDOW");
    // Looks for the four elements numbered 2 to 5 and skips those the screen does not have.
    for (int n = 2; n <= 5; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "STAR_%sDRAWINGBOARD%d_BKG", code.c_str(), n);
        if (LxSprite* element = fDialog->FindChild(name))
            element->SetFlags(element->GetFlags() | kPexaCanvasElementPixelHit);
    }
    CreateControlPanel();
    // Hiding is counted, so the dialog is shown once for every time it was hidden.
    while (fDialog->GetHideCounter() > 0)
        fDialog->Hide(false);
    LoadBook();
    if (PageHasRecords(0))
        ShowPage(0);
    if (!sWelcomed)
        fGuide->PlayWelcomeFirst();
    else
        fGuide->PlayWelcomeAgain();
    sWelcomed = true;
    // The dialog takes no picks while the welcome plays. DoPeriodical lifts this once the guide is
    // no longer skippable.
    fBusy = true;
    fDialog->SetFlags(fDialog->GetFlags() | kPexaCanvasElementNoPick);
    if (fPanel)
        fPanel->GetDrawer()->OpenAtOnce(kStarBackground);
}

CStarWindow::~CStarWindow()
{
    // StorePage reads the live objects and the undo list, so it must run before ClearBoard deletes
    // both.
    StorePage();
    SaveBook();
    if (fDialog)
        fDialog->Hide(true);
    ClearBoard();
    fPaintColour.reset();
    delete fPanel;
    fPanel = nullptr;
    delete fGuide;
    fGuide = nullptr;
    delete fFrame;
    fFrame = nullptr;
    // Objects still in the trash go now, before the dialog that may hold them.
    EmptyTrash();
    delete fDialog;
    fDialog = nullptr;
    fObjects.clear();
    fBook.clear();
}

void CStarWindow::CreateControlPanel()
{
    fPanel = new CStarControlPanel(this, fDialog, fGuide->GetPrincessCode(), fBuilder);
    fPanel->AddListener(this);
}

// ------------------------------------------------------------------ objects and depth

void CStarWindow::AddObject(CStarObject* object)
{
    // The list holds an object at most once, which ClearBoard depends on when it deletes each
    // entry.
    if (object && std::find(fObjects.begin(), fObjects.end(), object) == fObjects.end())
        fObjects.push_back(object);
}

// Only unlinks the object and does not delete it. The result tells the caller whether it was on
// the page.
bool CStarWindow::TakeOutObject(CStarObject* object)
{
    auto it = std::find(fObjects.begin(), fObjects.end(), object);
    if (it == fObjects.end())
        return false;
    fObjects.erase(it);
    return true;
}

CStarObject* CStarWindow::FindObject(int32_t id) const
{
    for (CStarObject* object : fObjects)
        if (object->GetObjectId() == id)
            return object;
    return nullptr;
}

void CStarWindow::AddObjectInFront(CStarObject* object)
{
    if (!object)
        return;
    // Each object gets a depth 2 smaller than the one before: with a front depth of 10 it gets 10
    // and the next one 8.
    object->SetZ(fFrontDepth);
    fFrontDepth -= 2;
    // Moving the object to the end of the list keeps the list running from back to front.
    TakeOutObject(object);
    fObjects.push_back(object);
    // Depths would keep sinking with each object brought forward, so below -100 they are dealt out
    // again from the start.
    if (fFrontDepth < -100)
        RenumberDepths();
}

void CStarWindow::RenumberDepths()
{
    // The list order alone decides the new depths: the first object gets the largest. Afterwards
    // fFrontDepth is ready for the next object in front.
    ResetDepth();
    for (CStarObject* object : fObjects) {
        object->SetZ(fFrontDepth);
        fFrontDepth -= 2;
    }
}

void CStarWindow::SortByDepth()
{
    std::vector<CStarObject*> sorted;
    std::vector<CStarObject*> rest = fObjects;
    while (!rest.empty()) {
        // Takes the largest remaining z each time, so depths 4, 8, 6 end up as 8, 6, 4. Because
        // the comparison is strict, objects of equal depth keep their order.
        auto deepest = rest.begin();
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if ((*it)->GetZ() > (*deepest)->GetZ())
                deepest = it;
        sorted.push_back(*deepest);
        rest.erase(deepest);
    }
    fObjects = std::move(sorted);
}

// Another object at the same depth does not count as being in front.
bool CStarWindow::IsInFront(CStarObject* object) const
{
    for (CStarObject* other : fObjects)
        if (other != object && other->GetZ() < object->GetZ())
            return false;
    return true;
}

void CStarWindow::PlaceObject(CStarObject* object, bool takeNewId, bool newDepth)
{
    if (!object)
        return;
    AddObject(object);
    object->SetDraggable(true, false);
    // Goes back to the depth saved before the drag lifted the object. It stays there only if the
    // caller asks for no new depth and nothing lies in front of it.
    object->SetZ(object->GetSavedDepth());
    if (newDepth || !IsInFront(object)) {
        object->SetZ(fFrontDepth);
        fFrontDepth -= 2;
    }
    if (takeNewId)
        object->SetBoard(this, true);
    Select(object, false);
}

void CStarWindow::SetAllDraggable(bool on)
{
    for (CStarObject* object : fObjects)
        object->SetDraggable(on, false);
}

// ------------------------------------------------------------------ background and trash

void CStarWindow::SetBackground(CStarObject* object, bool recordPrevious)
{
    // Without this test, setting the current background again would discard the very object being
    // set.
    if (object == fBackground)
        return;
    if (fBackground) {
        if (recordPrevious)
            RecordPreviousBackground(fBackground);
        fBackground->Hide(true);
        // fBackground must still point to the old object here, because DiscardObject accepts a
        // background even when it is not in the object list.
        DiscardObject(fBackground);
    }
    fBackground = nullptr;
    if (object) {
        // The new background is only placed here. Adding it to the object list is left to the
        // caller.
        object->SetPosition(kStarPageX, kStarPageY, kStarBackgroundDepth);
        fBackground = object;
    }
}

void CStarWindow::DiscardObject(CStarObject* object)
{
    // An object already in the trash is refused, since a second entry would lead to a second
    // delete.
    if (!object || std::find(fTrash.begin(), fTrash.end(), object) != fTrash.end())
        return;
    // The object stays alive until EmptyTrash, because callers such as OnDrop discard an object
    // from within its own method and go on using it.
    if (TakeOutObject(object) || object == fBackground)
        fTrash.push_back(object);
}

void CStarWindow::DiscardObjectById(int32_t id)
{
    if (CStarObject* object = FindObject(id))
        DiscardObject(object);
}

void CStarWindow::EmptyTrash()
{
    if (fTrash.empty())
        return;
    std::vector<CStarObject*> trash;
    trash.swap(fTrash);
    for (CStarObject* object : trash) {
        // The selection frame points to its object, so it has to go before the object does.
        Select(nullptr, true);
        if (object == fBackground)
            fBackground = nullptr;
        delete object;
    }
}

void CStarWindow::ClearBoard()
{
    Select(nullptr, true);
    std::vector<CStarObject*> objects;
    objects.swap(fObjects);
    for (CStarObject* object : objects) {
        // An object found in both lists is taken out of the trash, so that it is deleted once
        // only.
        auto inTrash = std::find(fTrash.begin(), fTrash.end(), object);
        if (inTrash != fTrash.end())
            fTrash.erase(inTrash);
        delete object;
    }
    // The undo steps refer to the objects by id and mean nothing without them, so the list goes
    // too.
    Clear();
    fBackground = nullptr;
}

// ------------------------------------------------------------------ colour modes and paint

void CStarWindow::ShowOutline()
{
    fMode = kStarModeOutline;
    for (CStarObject* object : fObjects)
        object->ShowOutline(true);
}

void CStarWindow::ShowDefaultColors()
{
    fMode = kStarModeDefaultColours;
    for (CStarObject* object : fObjects)
        object->ShowDefaultColors();
}

void CStarWindow::SetPaintColour(bool on, const StarColorRecord* colour, int32_t)
{
    fGuide->SetHintMode(on);
    // A mouse press seen before this call must not count as a click beside the picture, which
    // would end paint mode in the next DoPeriodical.
    fPressSeen = false;
    fPaintMode = on;
    fPaintColour.reset();
    if (colour) {
        // The colour is copied, so the caller's record need not outlive the call.
        fPaintColour = std::make_unique<StarColorRecord>(*colour);
        LxCursorManager::SetPenCursor();
    } else {
        LxCursorManager::SetStdCursor();
    }
    SetAllDraggable(!on);
}

// ------------------------------------------------------------------ selection

void CStarWindow::Select(CStarObject* object, bool addInFront)
{
    // Each selection builds a new frame, and passing null just removes the old one. The second
    // argument matters only when there is an object.
    delete fFrame;
    fFrame = nullptr;
    if (!object)
        return;
    if (addInFront)
        AddObjectInFront(object);
    fFrame = new CStarObjOutsideRect(object, fBuilder, fDialog);
}

void CStarWindow::UpdateSelectionFrame()
{
    if (fFrame)
        fFrame->UpdateLayout();
}

// ------------------------------------------------------------------ messages and passes

void CStarWindow::RequestPrint()
{
    fPrintRequested = true;
    // The selection is dropped so that no frame remains around an object.
    Select(nullptr, true);
}

bool CStarWindow::IsGuideQuiet() const
{
    return fGuide->IsQuiet();
}

void CStarWindow::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != 0) {
        if (fModule)
            fModule->LxModule::ListenToMessage(id, data);
        return;
    }
    auto* callback = static_cast<LxDlgCallback*>(data);
    // A press on one of the frame's own buttons stops here. Otherwise the mouse-down branch below
    // would delete the frame while its button is being pressed.
    if (callback && fFrame && callback->element && callback->element->GetElementKind() == kLxElementButton &&
        fFrame->IsFrameButton(callback->element))
        return;
    if (callback && callback->messageId == LxMsgMouseDown) {
        Select(nullptr, true);
        fPressSeen = true;
    } else if (callback && callback->messageId == LxMsgDragStart) {
        Select(nullptr, true);
    }
    if (fModule)
        fModule->LxModule::ListenToMessage(0, data);
}

void CStarWindow::DoPeriodical()
{
    // A press that nothing marked as handled ends paint mode. If fPressHandled is set, the block
    // below clears both flags and painting goes on.
    if (fPressSeen && !fPressHandled && fPaintMode) {
        if (fPanel)
            fPanel->UncheckSwatches();
        SetPaintColour(false, nullptr, -1);
        fPressSeen = false;
    }
    if (fPressHandled) {
        fPressHandled = false;
        fPressSeen = false;
    }
    if (fBusy && !fGuide->IsSkippable()) {
        // Clears all flags, and with them the block on picking set at the end of the constructor.
        fDialog->SetFlags(0);
        fBusy = false;
        if (PageHasRecords(kStarPageCount - 1))
            fGuide->PlayMaxPictures();
    }
    if (fPanel) {
        fPanel->CheckHover();
        fPanel->Update();
    }
    if (fPrintRequested && !fPrinting)
        PrintPage();
    // Comes last, so that objects discarded during this pass are deleted outside their own
    // methods.
    EmptyTrash();
}

// ------------------------------------------------------------------ printing

PexaCanvas* CStarWindow::ComposePage() const
{
    // The canvas is handed to the caller, who must delete it.
    auto* page = new PexaCanvas;
    page->SetSize(kStarPageWidth, kStarPageHeight, nullptr);
    const PexaRGBColor white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const PexaRect whole{0, 0, kStarPageWidth, kStarPageHeight};
    page->FillRect(white, &whole, kPexaBlendOne, kPexaBlendZero, kPexaChannelMaskAll);
    auto worldXY = [](CStarObject* object, float& x, float& y) {
        float z = 0;
        int16_t pitch = 0, yaw = 0, roll = 0;
        object->GetWorldPosition(x, y, z, pitch, yaw, roll);
    };
    if (fBackground && fBackground->GetCanvas()) {
        float x = 0, y = 0;
        worldXY(fBackground, x, y);
        PexaCanvas* canvas = fBackground->GetCanvas();
        // Moves board coordinates to page pixels: a background at x = -169, y = -128 starts at
        // pixel 0, 0.
        const int32_t left = static_cast<int32_t>(x + 169), top = static_cast<int32_t>(y + 128);
        const PexaRect r{left, top, left + canvas->GetWidth(), top + canvas->GetHeight()};
        page->DrawStretched(canvas, r, kPexaBlendOne, kPexaBlendZero, kPexaChannelMaskAll);
        if (PexaCanvas* line = fBackground->GetLineCanvas())
            page->DrawStretched(line, r, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, kPexaChannelMaskAll);
    }
    // Objects are drawn in list order, later ones over earlier ones, each followed by its line
    // picture. The background is already on the page.
    for (CStarObject* object : fObjects) {
        if (object == fBackground || !object->GetCanvas())
            continue;
        float x = 0, y = 0, w = 0, h = 0;
        worldXY(object, x, y);
        object->GetSize(w, h);
        const int32_t left = static_cast<int32_t>(x + 169);
        // Board y points upwards from the lower edge while page rows run downwards, so the height
        // is subtracted. An object 40 high at y = -128 starts 40 rows above the bottom of the
        // page.
        const int32_t top = static_cast<int32_t>(static_cast<float>(kStarPageHeight) - (y + 128) - h);
        const PexaRect r{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
        page->DrawStretched(object->GetCanvas(), r, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, kPexaChannelMaskAll);
        if (PexaCanvas* line = object->GetLineCanvas())
            page->DrawStretched(line, r, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, kPexaChannelMaskAll);
    }
    page->Lock(kPexaLockWrite);
    uint8_t* p = page->GetPixels();
    for (int32_t y = 0; y < kStarPageHeight; ++y)
        for (int32_t x = 0; x < kStarPageWidth; ++x, p += 4)
            if (x <= 1 || x >= kStarPageWidth - 2 || y <= 1 || y >= kStarPageHeight - 2) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            }
    page->Unlock();
    return page;
}

void CStarWindow::PrintPage()
{
    // The request is cleared before printing, so one request gives one print, and fPrinting keeps
    // DoPeriodical from starting another one meanwhile.
    fPrintRequested = false;
    fPrinting = true;
    PexaCanvas* page = ComposePage();
    PexaCanvas* picture = nullptr;
    {
        LxImage frame;
        char name[64];
        std::snprintf(name, sizeof name, "STAR_%sPRINTFRAME_IMG", fGuide->GetPrincessCode().c_str());
        if (fBuilder && fBuilder->SetupImage(&frame, name, -1) && frame.GetCanvas()) {
            PexaCanvas* source = frame.GetCanvas();
            picture = new PexaCanvas;
            picture->SetSize(source->GetWidth(), source->GetHeight(), source);
            const PexaRect r{69, 61, 70 + kStarPageWidth, 61 + kStarPageHeight};
            picture->DrawStretched(page, r, kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha, kPexaChannelMaskAll);
            picture->SetAlpha(255, &r);
        }
        frame.SetCanvas(nullptr);
    }
    // Without the princess's frame the page is printed alone rather than on a missing picture.
    LxPrintJob& job = LxPrintJob::Global();
    // The job works with a canvas owned by this method, so both canvases stay alive until after
    // FreePicture.
    job.SetPicture(picture ? picture : page);
    job.fOrientation = kLxPrintLandscape;
    job.SetCaption(kPrintCaption);
    job.fShowDialog = false;
    fLastPrintStatus = job.Print();
    if (fLastPrintStatus == kLxPrintNoPrinter) {
        std::string text;
        {
            // The inner block closes the database before the alert is shown.
            CTrn2Database db(kGameDatabase, kLxSearchPath);
            db.GetRessource("NoPrinterConnectedMsg", text);
        }
        LxSysAlert alert;
        alert.Show(text, 0x42031, false);
    }
    job.FreePicture();
    fPrinting = false;
    fGuide->RestartIdle();
    delete picture;
    delete page;
}

// ------------------------------------------------------------------ pages

void CStarWindow::LoadBook()
{
    std::vector<StarCollageRecord> rows;
    {
        CTrn2Database db(kGameDatabase, kLxSearchPath);
        db.GetStarCollages(rows);
    }
    fBook.clear();
    // A row whose page number is not one of the book's twenty pages is left out: it could be
    // neither shown nor turned to.
    for (StarCollageRecord& r : rows)
        if (r.IDCollage >= 0 && r.IDCollage < kStarPageCount)
            fBook.push_back(std::move(r));
}

void CStarWindow::SaveBook()
{
    CTrn2Database db(kGameDatabase, kLxSearchPath);
    if (fBook.empty()) {
        // The database's writer leaves the rows alone for an empty list: a book emptied on this
        // visit must not come back on the next one.
        SessionRecord session;
        // The rows are deleted by user id, so without a session nothing is removed.
        if (db.GetSession(session))
            db.RunInTransaction([&] { db.DeleteUserRows("T_StarCollages", session.IDUser); });
        return;
    }
    db.SaveStarCollages(fBook);
}

void CStarWindow::StorePage()
{
    // Object records and colour records are gathered apart, because ShowPage replays them in order
    // and a fill can only find an object that already exists.
    std::vector<StarCollageRecord> objects, colours;
    StarCollageRecord last;
    for (CStarObject* object : fObjects) {
        StarCollageRecord r;
        r.IDCollage = fCurrentPage;
        r.EventType = object->HasPlainImages() ? kStarEventBackground
                      : object->GetKind() == kStarPrincessPicture ? kStarEventPicture
                                                                   : kStarEventImage;
        r.SprName = object->GetRecordName();
        const PexaVector3 p = object->GetPosition();
        r.PosX = static_cast<int32_t>(p.x);
        r.PosY = static_cast<int32_t>(p.y);
        r.PosZ = static_cast<int32_t>(p.z);
        r.PercentSize = object->GetSizePercent();
        r.SprID = object->GetObjectId();
        objects.push_back(r);
        last = r;
        if (!object->HasPlainImages() && object->IsFlipped()) {
            // The flip record repeats the id and follows its object's record at once, so a flipped
            // object 4 is stored as the picture 4 and then a flip of 4.
            StarCollageRecord flip = r;
            flip.EventType = kStarEventFlip;
            objects.push_back(flip);
        }
    }
    // Outline and fill records carry no picture of their own; their other fields repeat the
    // record built before them.
    auto derived = [&](int32_t type) {
        StarCollageRecord r = last;
        r.IDCollage = fCurrentPage;
        r.EventType = type;
        r.Extra1 = 0;
        r.ulColorToChange = 0;
        r.ulColorAfter = 0;
        return r;
    };
    // Covers a page in outline mode whose undo list has no outline step. If there is one, the loop
    // below clears this record and writes its own, so only one remains.
    if (fMode == kStarModeOutline) {
        StarCollageRecord r = derived(kStarEventOutline);
        colours.push_back(r);
    }
    for (const auto& a : GetActions()) {
        if (a->type == kStarUndoOutline) {
            colours.clear();
            StarCollageRecord r = derived(kStarEventOutline);
            r.SprID = kStarOutlineRecordId;
            colours.push_back(r);
        } else if (a->type == kStarUndoFill && FindObject(a->objectId)) {
            StarCollageRecord r = derived(kStarEventFill);
            r.SprID = a->objectId;
            r.Extra1 = a->colorChangeId;
            if (const StarColorChange* change = FindColorChange(a->colorChangeId)) {
                r.ulColorToChange = static_cast<int32_t>(change->key);
                r.ulColorAfter = static_cast<int32_t>(change->colour);
            }
            // Only the last colour of a region is kept: filled red and then blue, it is stored as
            // blue.
            DropEarlierFillRecord(colours, r);
            colours.push_back(r);
        } else if (a->type == kStarUndoDefaultColours) {
            colours.clear();
        }
    }
    objects.insert(objects.end(), colours.begin(), colours.end());
    // The page's old records are replaced as a whole, so what is no longer on the board vanishes
    // from the book.
    RemovePageRecords(fCurrentPage);
    fBook.insert(fBook.end(), objects.begin(), objects.end());
}

void CStarWindow::StepSizeTo(CStarObject* object, int32_t percent)
{
    // Each step must change the size; a size the steps never reach (or an object that keeps
    // one size) ends the walk instead of looping on.
    while (object->GetSizePercent() < percent) {
        const int32_t before = object->GetSizePercent();
        object->Enlarge();
        if (object->GetSizePercent() == before)
            break;
    }
    // Also catches an overshoot from the first loop: with steps of 25, a target of 80 goes from 75
    // to 100 and then back to 75.
    while (object->GetSizePercent() > percent) {
        const int32_t before = object->GetSizePercent();
        object->Reduce();
        if (object->GetSizePercent() == before)
            break;
    }
}

void CStarWindow::CreateObject(const StarCollageRecord& record)
{
    CStarObjImage* object = nullptr;
    if (record.EventType == kStarEventImage || record.EventType == kStarEventPicture)
        object = new CStarObjImage;
    else if (record.EventType == kStarEventBackground)
        object = new CStarObjBackground;
    else
        return;
    object->SetCreatorBoard(this);
    object->SetRecordName(record.SprName);
    if (record.EventType == kStarEventPicture) {
        object->SetKind(kStarPrincessPicture);
        object->SetPictureName(record.SprName);
    } else if (record.EventType == kStarEventImage) {
        object->SetImageNames(record.SprName, record.SprName);
    } else {
        object->SetKind(kStarBackground);
        object->SetImageNames(record.SprName + "C_IMG", record.SprName + "L_IMG");
    }
    if (!object->CreateImages()) {
        // A record whose pictures cannot be made gives no object, so the next StorePage writes the
        // page without it.
        delete object;
        return;
    }
    object->SetDraggable(true, false);
    object->SetBoard(this, false);
    object->SetObjectId(record.SprID);
    // Keeps new ids clear of loaded ones: with a next id of 5, a record with id 7 raises it to 8.
    if (fNextObjectId <= record.SprID)
        fNextObjectId = record.SprID + 1;
    if (record.EventType == kStarEventBackground)
        SetBackground(object, true);
    else
        object->SetPosition(static_cast<float>(record.PosX), static_cast<float>(record.PosY),
                            static_cast<float>(record.PosZ));
    // The next object placed must lie in front of all those loaded: a record at depth 40 lowers a
    // front depth of 100 to 38, while one of 30 stays.
    if (fFrontDepth >= static_cast<float>(record.PosZ))
        fFrontDepth = static_cast<float>(record.PosZ - 2);
    StepSizeTo(object, record.PercentSize);
    // Clipping depends on the position and on the canvas at its final size, so it comes after
    // both.
    object->ClipToBoard();
    AddObject(object);
}

void CStarWindow::ShowPage(int32_t page)
{
    fGuide->SetNextPageUsed(IsNextPageUsed());
    fGuide->SetPreviousPageUsed(IsPreviousPageUsed());
    // Depths and ids start afresh and CreateObject moves them past the loaded values. The board
    // must have been cleared by the caller.
    ResetDepth();
    ResetObjectIds();
    std::vector<StarCollageRecord> records;
    GetPageRecords(page, records);
    // Starts from default colours with the panel's buttons to match, so that the page's own
    // records alone decide on outline mode.
    if (fMode == kStarModeOutline) {
        ShowDefaultColors();
        if (fPanel)
            fPanel->SwapModeButtons();
    }
    for (const StarCollageRecord& r : records) {
        switch (r.EventType) {
        case kStarEventOutline:
            if (fMode != kStarModeOutline) {
                ShowOutline();
                RecordOutline();
                if (fPanel)
                    fPanel->SwapModeButtons();
            }
            break;
        case kStarEventFlip:
            if (CStarObject* object = FindObject(r.SprID)) {
                object->Flip();
                RecordFlip(object);
            }
            break;
        case kStarEventFill:
            if (CStarObject* object = FindObject(r.SprID)) {
                object->FillRegion(static_cast<uint32_t>(r.ulColorToChange), static_cast<uint32_t>(r.ulColorAfter));
                // The records do not hold the colour from before the fill, so the new colour
                // stands in for it. Undo stops at the page-loaded step and never needs it, while
                // replays use only the new one.
                RecordFill(object, static_cast<uint32_t>(r.ulColorToChange), static_cast<uint32_t>(r.ulColorAfter),
                           static_cast<uint32_t>(r.ulColorAfter));
            }
            break;
        case kStarEventImage:
        case kStarEventPicture:
        case kStarEventBackground:
            CreateObject(r);
            break;
        case kStarEventDefaultColours:
            ShowDefaultColors();
            RecordDefaultColors();
            if (fPanel)
                fPanel->SwapModeButtons();
            break;
        default:
            break;
        }
    }
    // Undo does nothing once this step is on top, but replays still read the steps beneath it.
    RecordPageLoaded();
    fGuide->RestartIdle();
}

void CStarWindow::RemovePageRecords(int32_t page)
{
    fBook.erase(std::remove_if(fBook.begin(), fBook.end(), [page](const StarCollageRecord& r) { return r.IDCollage == page; }),
                fBook.end());
}

void CStarWindow::GetPageRecords(int32_t page, std::vector<StarCollageRecord>& out) const
{
    for (const StarCollageRecord& r : fBook)
        if (r.IDCollage == page)
            out.push_back(r);
}

bool CStarWindow::PageHasRecords(int32_t page) const
{
    return std::any_of(fBook.begin(), fBook.end(), [page](const StarCollageRecord& r) { return r.IDCollage == page; });
}

int32_t CStarWindow::LastUsedPage() const
{
    // An empty book gives 0 too, the same as a book with only its first page in use.
    int32_t last = 0;
    for (const StarCollageRecord& r : fBook)
        last = std::max(last, r.IDCollage);
    return last;
}

// The records keep their order, which ShowPage relies on. The target page must be empty, or the
// two pages would be merged.
void CStarWindow::RenumberPage(int32_t source, int32_t target)
{
    std::vector<StarCollageRecord> moved;
    GetPageRecords(source, moved);
    RemovePageRecords(source);
    for (StarCollageRecord& r : moved) {
        r.IDCollage = target;
        fBook.push_back(r);
    }
}

void CStarWindow::ClosePageGaps()
{
    // The used pages in order become 0, 1, 2, ...: a gap of any width closes at once.
    int32_t next = 0;
    for (int32_t page = 0; page < kStarPageCount; ++page) {
        if (!PageHasRecords(page))
            continue;
        // Used pages 0, 2 and 5 become 0, 1 and 2. As next never runs ahead of page, the target
        // has already been emptied or was never used.
        if (page != next)
            RenumberPage(page, next);
        ++next;
    }
}

bool CStarWindow::IsNextPageUsed() const
{
    // The last page counts as followed by a used one, since turning on from it leads back to page
    // 0.
    return fCurrentPage == kStarPageCount - 1 || PageHasRecords(fCurrentPage + 1);
}

bool CStarWindow::IsPreviousPageUsed() const
{
    return fCurrentPage != 0 && PageHasRecords(fCurrentPage - 1);
}

void CStarWindow::NextPage()
{
    if (IsPageEmpty()) {
        ClearBoard();
        RemovePageRecords(fCurrentPage);
        // An emptied page is taken out of the book. If page 1 of 0 to 3 is empty, pages 2 and 3
        // become 1 and 2, and the current number then shows the former page 2. If nothing follows,
        // the book goes back to page 0.
        ClosePageGaps();
        if (PageHasRecords(fCurrentPage)) {
            ShowPage(fCurrentPage);
        } else {
            fCurrentPage = 0;
            if (PageHasRecords(0)) {
                ShowPage(0);
            } else {
                ResetObjectIds();
                if (fMode == kStarModeOutline)
                    RecordOutline();
            }
        }
    } else {
        // Must come before ClearBoard, which deletes the objects and the undo steps the records
        // are made from.
        StorePage();
        ClearBoard();
        if (fCurrentPage == kStarPageCount - 1) {
            fCurrentPage = 0;
            ShowPage(0);
        } else if (!IsNextPageUsed()) {
            fGuide->SetNextPageUsed(true);
            fGuide->SetPreviousPageUsed(true);
            ++fCurrentPage;
            ClearBoard();
            ResetObjectIds();
            // A fresh page stays in outline mode. Recording the step lets replays and StorePage
            // know of it.
            if (fMode == kStarModeOutline)
                RecordOutline();
        } else {
            ++fCurrentPage;
            ClearBoard();
            ShowPage(fCurrentPage);
        }
    }
    if (fCurrentPage == kStarPageCount - 1 && IsPageEmpty())
        fGuide->PlayLastPage();
}

void CStarWindow::PreviousPage()
{
    if (IsPageEmpty()) {
        RemovePageRecords(fCurrentPage);
        ClearBoard();
        ClosePageGaps();
        // The number is worked out after the gaps have closed, so LastUsedPage already gives the
        // new numbering.
        fCurrentPage = fCurrentPage == 0 ? LastUsedPage() : fCurrentPage - 1;
        if (PageHasRecords(fCurrentPage)) {
            ShowPage(fCurrentPage);
        } else {
            ResetObjectIds();
            if (fMode == kStarModeOutline)
                RecordOutline();
        }
    } else {
        StorePage();
        ClearBoard();
        fGuide->SetNextPageUsed(true);
        fGuide->SetPreviousPageUsed(true);
        if (fCurrentPage == 0) {
            // Turning back from page 0 leads to a fresh page behind the last used one: with pages
            // 0 to 3 in use it opens page 4. If the book's last page is in use, that page is shown
            // instead.
            fCurrentPage = LastUsedPage();
            if (fCurrentPage != kStarPageCount - 1)
                ++fCurrentPage;
        } else {
            --fCurrentPage;
        }
        if (PageHasRecords(fCurrentPage)) {
            ShowPage(fCurrentPage);
        } else {
            if (fMode == kStarModeOutline)
                RecordOutline();
            ResetObjectIds();
        }
    }
    // The guide speaks only when the last page is reached and still empty.
    if (fCurrentPage == kStarPageCount - 1 && IsPageEmpty())
        fGuide->PlayLastPage();
}
