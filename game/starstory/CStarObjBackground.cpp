/*
 * Choosing a background places it and makes it the page's own in one go, then clears the
 * selection. Removing it leaves a record with the board before the board discards it.
 */
#include "game/starstory/CStarObjBackground.h"

#include "game/starstory/CStarWindow.h"

CStarObjBackground::CStarObjBackground()
{
    fSizePercent = 100;
    fPlainImages = true;
}

CStarObjBackground::~CStarObjBackground() = default;

void CStarObjBackground::Remove()
{
    CStarWindow* board = GetBoard();
    if (!board)
        return;
    board->RecordPreviousBackground(this);
    board->DiscardObject(this);
}

void CStarObjBackground::AttachToPointer()
{
    CStarWindow* board = GetBoard();
    if (!board)
        return;
    board->PlaceObject(this, false, false);
    board->SetBackground(this, true);
    board->RecordBackground(this);
    board->Select(nullptr, true);
}

void CStarObjBackground::StayPut()
{
    // Dropping the flags and the selection leaves the background as still scenery once placed.
    SetFlags(0);
    LxSprite::SetDraggable(false, false);
    SetFixedSize(false);
    if (CStarWindow* board = GetBoard())
        board->Select(nullptr, true);
}
