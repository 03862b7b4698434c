/*
 * Runs the drag and drop of a page object and hides the part of its picture that hangs below the
 * board. A drag start sorts the object into one of three cases (new, moved or refused) and keeps
 * it in fDragState, and the drop reads that state to place, record or discard the object through
 * the board. BeginDrag undoes the clipping and lifts the object, and EndDrag clips it again at its
 * new place. The clipped rows' alpha values wait in fSavedAlpha while fClipped is set, so saving
 * and restoring must alternate.
 */
#include "game/starstory/CStarObject.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarWindow.h"

#include <algorithm>

CStarObject::CStarObject() = default;

CStarObject::~CStarObject() = default;

void CStarObject::SetBoard(CStarWindow* board, bool newId)
{
    fBoard = board;
    if (newId && board)
        fObjectId = board->TakeNextObjectId();
}

// Compares the world rectangle, cut to whole units, with fixed limits, and touching an edge counts
// as inside. A sprite 50 wide at x = -210 still counts, because -210 + 50 = -160, but at x = -211
// it does not.
bool CStarObject::IsOnBoard(PexaCanvasElement* sprite)
{
    if (!sprite)
        return false;
    float x = 0, y = 0, z = 0;
    int16_t pitch = 0, yaw = 0, roll = 0;
    sprite->GetWorldPosition(x, y, z, pitch, yaw, roll);
    float w = 0, h = 0;
    sprite->GetSize(w, h);
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
    return ix + iw >= -160 && ix <= 307 && iy + ih >= -123 && iy <= 223;
}

void CStarObject::ApplySize()
{
    ClipToBoard();
}

void CStarObject::RestoreClipped()
{
    if (!fClipped)
        return;
    if (PexaCanvas* canvas = GetCanvas(); canvas && canvas->GetWidth() > 0) {
        canvas->Lock(kPexaLockWrite);
        const size_t width = static_cast<size_t>(canvas->GetWidth());
        const size_t total = static_cast<size_t>(canvas->GetWidth()) * static_cast<size_t>(canvas->GetHeight());
        // The canvas may have another size than when the alpha was saved, so only as many whole
        // rows go back as both the saved data and the canvas hold.
        const size_t rows = std::min(fSavedAlpha.size() / width, total / width);
        uint8_t* pixels = canvas->GetPixels();
        const size_t first = total - rows * width;
        for (size_t i = 0; i < rows * width; ++i)
            pixels[(first + i) * 4 + 3] = fSavedAlpha[i];
        canvas->Unlock();
    }
    fSavedAlpha.clear();
    fClipped = false;
}

void CStarObject::ClipToBoard()
{
    // Clipping twice in a row would save the zeros of the first pass as if they were the picture's
    // alpha, so the old values go back first.
    if (fClipped)
        RestoreClipped();
    float x = 0, y = 0, z = 0;
    int16_t pitch = 0, yaw = 0, roll = 0;
    GetWorldPosition(x, y, z, pitch, yaw, roll);
    if (y >= kStarClipLine)
        return;
    PexaCanvas* canvas = GetCanvas();
    if (!canvas || canvas->GetWidth() <= 0 || canvas->GetHeight() <= 0)
        return;
    // One pixel row is hidden for each whole unit below the line, at most the full height: 10.6
    // units below hides 10 rows. They are the last rows of the pixel buffer.
    const size_t n = std::min<size_t>(static_cast<size_t>(kStarClipLine - y), static_cast<size_t>(canvas->GetHeight()));
    const size_t width = static_cast<size_t>(canvas->GetWidth());
    const size_t total = width * static_cast<size_t>(canvas->GetHeight());
    canvas->Lock(kPexaLockWrite);
    fSavedAlpha.assign(width * n, 0);
    uint8_t* pixels = canvas->GetPixels();
    const size_t first = total - width * n;
    for (size_t i = 0; i < width * n; ++i) {
        fSavedAlpha[i] = pixels[(first + i) * 4 + 3];
        pixels[(first + i) * 4 + 3] = 0;
    }
    canvas->Unlock();
    fClipped = true;
}

void CStarObject::BringToFront()
{
    // AttachToPointer and BeginDrag both lift the object. Without this test the second call would
    // overwrite the page depth with the lifted one, and PlaceObject could not return to it.
    if (mZ != kStarLiftedDepth)
        fSavedDepth = mZ;
    mZ = kStarLiftedDepth;
}

void CStarObject::BeginDrag()
{
    RestoreClipped();
    BringToFront();
    SetFlags(0);
    if (CStarWindow* board = GetBoard())
        board->GetGuide()->SetHintMode(true);
}

void CStarObject::EndDrag()
{
    fDragState = kStarDragIdle;
    ClipToBoard();
    SetFlags(GetFlags() | kPexaCanvasElementPixelHit);
    if (CStarWindow* board = GetBoard())
        board->GetGuide()->SetHintMode(false);
}

void CStarObject::AttachToPointer()
{
    BringToFront();
    SetDraggable(true, true);
    LxCApplication* app = LxCApplication::GetInstance();
    int16_t px = 0, py = 0;
    if (app)
        app->GetMousePosition(&px, &py);
    float w = 0, h = 0;
    GetSize(w, h);
    mX = static_cast<float>(px) - w * 0.5f;
    mY = static_cast<float>(py) - h * 0.5f;
    // Centred under the pointer, the object is handed to the mouse events as if it had been
    // pressed, after a reset of what they held.
    if (app && app->GetMouseEvents()) {
        app->GetMouseEvents()->Reset();
        app->GetMouseEvents()->ButtonDown(this);
    }
}

void CStarObject::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgDragStart && data == this) {
        OnDragStart();
        return;
    }
    if (id == LxMsgDrop && data == this) {
        OnDrop();
        return;
    }
    if (CStarWindow* board = GetBoard())
        board->ListenToMessage(id, data);
}

void CStarObject::OnDragStart()
{
    if (fDragState != kStarDragIdle)
        return;
    CStarWindow* board = GetBoard();
    if (!board)
        return;
    // Leaving the board's list tells a move from a new object: TakeOutObject succeeds only for an
    // object that was on the page.
    if (board->IsPaintMode()) {
        fDragState = kStarDragRefused;
    } else if (board->TakeOutObject(this)) {
        // Recorded before BeginDrag lifts the object, so that the step holds its depth on the
        // page.
        board->RecordDragStart(this);
        fDragState = kStarDragMove;
        BeginDrag();
    } else {
        fDragState = kStarDragNew;
        BeginDrag();
    }
    board->Select(nullptr, true);
}

void CStarObject::PlayNewObjectSound(bool placed)
{
    CStarWindow* board = GetBoard();
    int32_t sound = -1;
    switch (fKind) {
    case kStarCharacter: sound = placed ? kStarSfxInCharacter : kStarSfxOutCharacter; break;
    case kStarPrincessPicture: sound = kStarSfxDropObject; break;
    case kStarSticker: sound = placed ? kStarSfxInSticker : kStarSfxOutline; break;
    default: break;
    }
    if (sound >= 0 && board)
        board->GetGuide()->Play(sound);
}

void CStarObject::OnDrop()
{
    CStarWindow* board = GetBoard();
    if (!board)
        return;
    switch (fDragState) {
    case kStarDragNew:
        board->SetAllDraggable(true);
        board->SetObjectInHand(false);
        if (IsOnBoard(this)) {
            board->PlaceObject(this, false, true);
            board->RecordAdd(this);
            EndDrag();
            PlayNewObjectSound(true);
        } else {
            Hide(true);
            // DiscardObject takes only the background or an object in the board's list, so the new
            // object is placed first even though it is thrown away. It is deleted later, which
            // lets the sound call below still use it.
            board->PlaceObject(this, false, false);
            EndDrag();
            board->DiscardObject(this);
            PlayNewObjectSound(false);
        }
        break;
    case kStarDragMove:
        if (IsOnBoard(this)) {
            board->PlaceObject(this, false, true);
            // RecordMove looks the object up on the board, so PlaceObject must have put it back in
            // the list.
            board->RecordMove(this);
            SetDraggable(true, false);
            EndDrag();
            board->GetGuide()->Play(kStarSfxDropObject);
        } else {
            Hide(true);
            board->PlaceObject(this, false, false);
            // Takes the drag start off the undo list and returns the object to its old position
            // before Remove runs.
            board->CancelDragStart(this);
            Remove();
        }
        break;
    case kStarDragRefused:
        // The drag was refused in paint mode; the object can be picked up again later.
        fDragState = kStarDragIdle;
        break;
    default:
        break;
    }
}
