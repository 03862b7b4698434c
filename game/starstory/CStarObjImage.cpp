/*
 * The object paints on a private canvas copied from the master picture, while the master is loaded
 * again for each fill to tell which pixels form a region. CreateImages builds the copy and the
 * lines, ReleaseImages drops them, and a change of size runs both and then has the board replay
 * the fills. Master and copy must have the same size and the same mirroring, because pixels are
 * matched by index. Changes to the whole picture are made with the lower cut undone, and the cut
 * is applied again afterwards.
 */
#include "game/starstory/CStarObjImage.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaLayer.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObjImageOutline.h"
#include "game/starstory/CStarObjMaster.h"
#include "game/starstory/CStarWindow.h"

#include <cstring>

CStarObjImage::CStarObjImage() = default;

CStarObjImage::~CStarObjImage()
{
    ReleaseImages();
    delete fMaster;
    delete fOutline;
}

// Both helpers are made on first use. An object given only SetPictureName never gets a line image
// here, and the other methods accept a null fOutline.
void CStarObjImage::SetImageNames(const std::string& colour, const std::string& line)
{
    if (!fMaster)
        fMaster = new CStarObjMaster;
    fMaster->SetName(fCreator ? fCreator : fBoard, colour);
    if (!fOutline)
        fOutline = new CStarObjImageOutline;
    fOutline->SetName(line, fCreator ? fCreator : fBoard);
}

void CStarObjImage::SetPictureName(const std::string& name)
{
    if (!fMaster)
        fMaster = new CStarObjMaster;
    fMaster->SetName(fCreator ? fCreator : fBoard, name);
}

// A successful load must be followed by fMaster->Release(), since mirroring alters the picture in
// place and would otherwise stay in effect after this use.
bool CStarObjImage::LoadMaster()
{
    if (!fMaster)
        return false;
    const bool loaded = fPlainImages ? fMaster->LoadPlain() : fMaster->LoadSized(fSizePercent, fKind == kStarPrincessPicture);
    if (loaded)
        fMaster->SetFlipped(fFlipped);
    return loaded;
}

void CStarObjImage::FreeOwnCanvas()
{
    // The element must let go of the canvas before it is deleted, or it would go on pointing at
    // freed memory.
    if (GetCanvas() == fOwnCanvas)
        SetCanvas(nullptr);
    delete fOwnCanvas;
    fOwnCanvas = nullptr;
}

bool CStarObjImage::CreateImages()
{
    if (!LoadMaster())
        return false;
    if (fOutline) {
        const bool line = fPlainImages ? fOutline->LoadPlain() : fOutline->LoadSized(fSizePercent);
        if (!line) {
            // Without its lines the picture would be shown half-made: the object stays out.
            fMaster->Release();
            return false;
        }
        fOutline->SetFlipped(fFlipped);
    }
    PexaCanvas* master = fMaster->GetCanvas();
    fMasterWidth = master->GetWidth();
    fMasterHeight = master->GetHeight();
    FreeOwnCanvas();
    fOwnCanvas = new PexaCanvas;
    // The copy is taken after the master was mirrored, so it keeps the flipped pixels when the
    // master is released below.
    fOwnCanvas->SetSize(fMasterWidth, fMasterHeight, master);
    SetFixedSize(false);
    SetCanvas(fOwnCanvas);
    SetElementKind(kLxElementImage);
    SetBlendFactors(6, 7);
    SetElementName("SLAVE");
    SetFlags(GetFlags() | kPexaCanvasElementPixelHit);
    CStarWindow* board = fCreator ? fCreator : fBoard;
    if (board && board->GetDialog() && GetParent() != board->GetDialog())
        board->GetDialog()->AddChild(this);
    // Removing first keeps one registration however often the images are rebuilt.
    RemoveListener(this);
    AddListener(this);
    if (GetHideCounter() != 0) {
        mHide = 1;
        Hide(false);
    }
    if (fOutline) {
        if (fOutline->GetParent() != this)
            fOutline->LinkUnder(this);
        fOutline->SetPosition(0.0f, 0.0f, -1.0f);
    }
    fMaster->Release();
    // Set only on success, so ApplySize knows which size to fall back on.
    fMadeSize = fSizePercent;
    return true;
}

// The child's fills live only in the own canvas and are lost here. Names, size and flip state
// stay, so CreateImages can build the object again.
void CStarObjImage::ReleaseImages()
{
    RemoveListener(this);
    if (fOutline)
        fOutline->Release();
    FreeOwnCanvas();
}

PexaCanvas* CStarObjImage::GetLineCanvas() const
{
    return fOutline ? fOutline->GetCanvas() : nullptr;
}

void CStarObjImage::RestoreClipped()
{
    CStarObject::RestoreClipped();
    if (fOutline)
        fOutline->RestoreClipped();
}

void CStarObjImage::ClipToBoard()
{
    CStarObject::ClipToBoard();
    if (fOutline)
        fOutline->ClipToBoard();
}

// Sizes step 50, 75, 100. At 100 the size stays as it is, but ApplySize still rebuilds the images.
void CStarObjImage::Enlarge()
{
    if (fSizePercent == 50)
        fSizePercent = 75;
    else if (fSizePercent == 75)
        fSizePercent = 100;
    ApplySize();
}

void CStarObjImage::Reduce()
{
    if (fSizePercent == 100)
        fSizePercent = 75;
    else if (fSizePercent == 75)
        fSizePercent = 50;
    ApplySize();
}

// Rebuilds the images at fSizePercent. If an object made at 75 is set to 100 and a picture for 100
// is missing, CreateImages fails, the size returns to 75 and the images are made again from there.
// The line image needs no restoring at the start because its Release undoes its own cut.
void CStarObjImage::ApplySize()
{
    CStarObject::RestoreClipped();
    ReleaseImages();
    if (!CreateImages() && fMadeSize != 0 && fMadeSize != fSizePercent) {
        // The pictures of the new size are missing: the object keeps the size it had.
        fSizePercent = fMadeSize;
        CreateImages();
    }
    CStarWindow* board = GetBoard();
    if (board) {
        // The fresh copy has the printed colours, so the fills are put back before the cut is
        // made.
        board->ReplayObjectColours(fObjectId);
        board->UpdateSelectionFrame();
    }
    CStarObject::ClipToBoard();
    if (fOutline)
        fOutline->ClipToBoard();
}

// Mirrors the shown canvas itself, so fills already made move with the picture. The new fFlipped
// makes later master loads mirror too, which keeps the regions aligned.
void CStarObjImage::Flip()
{
    RestoreClipped();
    fFlipped = !fFlipped;
    CStarObjMaster::MirrorRows(GetCanvas());
    if (fOutline)
        fOutline->Flip();
    ClipToBoard();
}

void CStarObjImage::ShowOutline(bool clipAfter)
{
    if (fKind == kStarPrincessPicture)
        return;
    CStarObjImage::RestoreClipped();
    if (PexaCanvas* canvas = GetCanvas()) {
        canvas->Lock(kPexaLockWrite);
        uint8_t* p = canvas->GetPixels();
        const size_t count = static_cast<size_t>(canvas->GetWidth()) * static_cast<size_t>(canvas->GetHeight());
        // Turns coloured pixels white and keeps their alpha: 200, 30, 90 becomes 255, 255, 255.
        // Black and fully transparent pixels are skipped. Regions can still be filled afterwards
        // because their keys come from the master, not from this canvas.
        for (size_t i = 0; i < count; ++i, p += 4)
            if (p[3] != 0 && (p[0] | p[1] | p[2]) != 0)
                p[0] = p[1] = p[2] = 255;
        canvas->Unlock();
    }
    if (clipAfter)
        ClipToBoard();
}

void CStarObjImage::ShowDefaultColors()
{
    if (fKind == kStarPrincessPicture)
        return;
    // Making the copy anew from the master is what discards the fills.
    ReleaseImages();
    CreateImages();
    ClipToBoard();
}

// Counts four bytes a pixel with no gap between rows: in a canvas 100 wide, column 3 of row 2 is
// pixel 203. Outside the canvas, or without pixels, the result is null.
uint32_t* CStarObjImage::GetPixelAddress(PexaCanvasElement* sprite, int32_t column, int32_t row)
{
    if (!sprite)
        return nullptr;
    PexaCanvas* canvas = sprite->GetCanvas();
    if (!canvas || !canvas->GetPixels() || column < 0 || row < 0 || column >= canvas->GetWidth() ||
        row >= canvas->GetHeight())
        return nullptr;
    return reinterpret_cast<uint32_t*>(canvas->GetPixels()) +
           static_cast<size_t>(row) * static_cast<size_t>(canvas->GetWidth()) + static_cast<size_t>(column);
}

// Compares the whole word, alpha included, and always against the master, so a region can be
// recoloured any number of times. The loop stops at the smaller pixel count to stay inside both
// canvases.
void CStarObjImage::ReplaceKeyColour(PexaCanvasElement* master, PexaCanvasElement* object, uint32_t key, uint32_t colour)
{
    PexaCanvas* m = master ? master->GetCanvas() : nullptr;
    PexaCanvas* o = object ? object->GetCanvas() : nullptr;
    if (!m || !o)
        return;
    m->Lock(kPexaLockWrite);
    o->Lock(kPexaLockWrite);
    const size_t count = static_cast<size_t>(o->GetWidth()) * static_cast<size_t>(o->GetHeight());
    const size_t masterCount = static_cast<size_t>(m->GetWidth()) * static_cast<size_t>(m->GetHeight());
    const uint32_t* mp = reinterpret_cast<const uint32_t*>(m->GetPixels());
    uint32_t* op = reinterpret_cast<uint32_t*>(o->GetPixels());
    for (size_t i = 0; i < count && i < masterCount; ++i)
        if (mp[i] == key)
            op[i] = colour;
    o->Unlock();
    m->Unlock();
}

void CStarObjImage::FillAtPointer(int32_t)
{
    if (!LoadMaster())
        return;
    LxCApplication* app = LxCApplication::GetInstance();
    int16_t px = 0, py = 0;
    int32_t hw = 0, hh = 0;
    if (app) {
        app->GetMousePosition(&px, &py);
        if (PexaLayer* layer = app->GetLayer()) {
            hw = layer->GetRectangle().Width() / 2;
            hh = layer->GetRectangle().Height() / 2;
        }
    }
    float x = 0, y = 0, z = 0;
    int16_t pitch = 0, yaw = 0, roll = 0;
    GetWorldPosition(x, y, z, pitch, yaw, roll);
    float w = 0, h = 0;
    GetSize(w, h);
    // The pointer and the object's lower left corner are measured from the screen centre with y
    // upward, while canvas rows count down from the top. With half sizes 320 and 240, object at
    // 10, -20, height 100 and pointer at 35, 50, the column is 355 - 330 = 25 and the row is 190 -
    // 160 = 30.
    const int32_t column = static_cast<int32_t>(static_cast<float>(static_cast<int16_t>(px + hw)) - (static_cast<float>(hw) + x));
    const int32_t row =
        static_cast<int32_t>(static_cast<float>(static_cast<int16_t>(hh - py)) - (static_cast<float>(hh) - (y + h)));
    CStarWindow* board = GetBoard();
    fMaster->GetCanvas()->Lock(kPexaLockRead);
    if (GetCanvas())
        GetCanvas()->Lock(kPexaLockRead);
    const uint32_t* m = GetPixelAddress(fMaster, column, row);
    const uint32_t* c = GetPixelAddress(this, column, row);
    // Black and transparent master pixels are no region, and without a chosen paint nothing is
    // filled.
    const bool fill = m && c && IsFillable(*m) && board && board->GetPaintColour();
    // The shown colour is read before the fill overwrites it, because RecordFill needs it as well
    // as the new one.
    const uint32_t key = m ? *m : 0, previous = c ? *c : 0;
    if (GetCanvas())
        GetCanvas()->Unlock();
    fMaster->GetCanvas()->Unlock();
    if (fill) {
        const StarColorRecord* paint = board->GetPaintColour();
        // Red 255, green 128, blue 0 gives 0xFF0080FF, as red is the lowest byte.
        const uint32_t colour = PixelValue(uint8_t(paint->R), uint8_t(paint->G), uint8_t(paint->B), 255);
        board->RecordFill(this, key, previous, colour);
        ReplaceKeyColour(fMaster, this, key, colour);
    }
    fMaster->Release();
}

// Repeats a fill from its key alone, with no pointer involved. The cut is undone first so the
// whole region is painted, then made again.
void CStarObjImage::FillRegion(uint32_t key, uint32_t colour)
{
    RestoreClipped();
    if (LoadMaster()) {
        ReplaceKeyColour(fMaster, this, key, colour);
        fMaster->Release();
    }
    ClipToBoard();
}

void CStarObjImage::Remove()
{
    CStarWindow* board = GetBoard();
    if (!board)
        return;
    // The record needs the object, so it comes before the discard.
    board->RecordRemove(this);
    board->DiscardObject(this);
}

void CStarObjImage::ListenToMessage(PexaMessageID id, void* data)
{
    CStarWindow* board = fCreator ? fCreator : fBoard;
    if (id == LxMsgMouseDown && data == this && board && board->IsPaintMode() && fKind != kStarPrincessPicture) {
        FillAtPointer(0);
        // The fill writes opaque pixels over the whole region, including any part below the
        // board's edge, so the cut has to be applied again.
        ClipToBoard();
        board->MarkPressHandled();
        board->GetGuide()->Play(kStarSfxColour);
        board->GetGuide()->RestartIdle();
    }
    CStarObject::ListenToMessage(id, data);
}
