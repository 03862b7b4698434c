// The undo list of the current sticker-book page: every step the child takes, oldest first,
// with the colour fills kept apart by id. Undo reverts the last step; the same list replays an
// object's outline mode, flips and fills when the object is rebuilt, and a page store reads
// the outline switch and the surviving fills from it. A page load ends with a marker below
// which undo never goes. It is the second base of the drawing board.
#pragma once

#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CStarObject;
class CStarWindow;

struct StarUndoAction {
    int32_t type = 0;
    std::string name;
    int32_t x = 0, y = 0, z = 0;
    int32_t sizePercent = 0;
    int32_t colorChangeId = 0;
    int32_t objectId = 0;
};

struct StarColorChange {
    int32_t id = 0;
    uint32_t key = 0;
    uint32_t previous = 0;
    uint32_t colour = 0;
};

class CStarUndo {
public:
    explicit CStarUndo(CStarWindow* board);
    virtual ~CStarUndo();

    void RecordOutline();
    void RecordDefaultColors();
    void RecordPageLoaded();
    void RecordFlip(CStarObject* object);
    void RecordFill(CStarObject* object, uint32_t key, uint32_t previous, uint32_t colour);
    void RecordSizeBefore(CStarObject* object);
    void RecordSizeAfter(CStarObject* object);
    void RecordAdd(CStarObject* object);
    void RecordBackground(CStarObject* object);
    void RecordRemove(CStarObject* object);
    void RecordPreviousBackground(CStarObject* object);
    void RecordDragStart(CStarObject* object);
    void CancelDragStart(CStarObject* object);
    // After a drop: a move step when the object lies on the board at another place than the
    // drag start on top of the list; otherwise that drag start goes and nothing is recorded.
    // Only x and y count: every drop puts the object down in front, so a drag that ends
    // where it started changes its depth but is not a step of its own.
    void RecordMove(CStarObject* object);

    void Undo();
    void ReplayColours();
    void ReplayObject(int32_t id, bool withFlips);
    void RestoreSize(int32_t id);
    StarColorChange* FindColorChange(int32_t id);
    bool DropEarlierFill(std::vector<StarUndoAction>& list, const StarUndoAction& action);
    static bool DropEarlierFillRecord(std::vector<StarCollageRecord>& list, const StarCollageRecord& record);
    void Clear();

    const std::vector<std::unique_ptr<StarUndoAction>>& GetActions() const { return fActions; }
    const std::vector<std::unique_ptr<StarColorChange>>& GetColorChanges() const { return fColorChanges; }

protected:
    void UndoOutline();
    void UndoDefaultColors();
    void UndoFlip();
    void UndoFill();
    void UndoResize();
    void UndoAdd();
    void UndoBackground();
    void UndoRemoveSticker();
    void UndoRemovePicture();
    void RestorePreviousBackground();
    void UndoMove();

private:
    StarUndoAction& Append(int32_t type, CStarObject* object);
    void PopLast();
    void RestoreRemoved(bool picture);
    bool OnBoard(CStarObject* object) const;

    std::vector<std::unique_ptr<StarUndoAction>> fActions;
    std::vector<std::unique_ptr<StarColorChange>> fColorChanges;
    CStarWindow* fUndoBoard;
    int32_t fNextColorChangeId = 1;
};
