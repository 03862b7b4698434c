/*
 * Keeps the undo list of a page and reverts its last step. Record methods append actions that name
 * their object by id, not by pointer, because a removed object is rebuilt as a new one under the
 * same id. Some steps are pairs, such as size before and after, drag start and move, or previous
 * and new background, and undoing the upper half uses up the lower one too. Fills point by id into
 * fColorChanges. When a colour mode is reverted or an object rebuilt, the remaining actions are
 * filtered into a script and played again.
 */
#include "game/starstory/CStarUndo.h"

#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarObjBackground.h"
#include "game/starstory/CStarObjImage.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/StarStoryTypes.h"

CStarUndo::CStarUndo(CStarWindow* board) : fUndoBoard(board) {}

CStarUndo::~CStarUndo() = default;

// Compares the pointer as well as the id, so an object that is being dragged, and is therefore out
// of the board's list, does not count.
bool CStarUndo::OnBoard(CStarObject* object) const
{
    return object && fUndoBoard->FindObject(object->GetObjectId()) == object;
}

// Positions are cut to whole units, so 40.7 is kept as 40. Without an object the id and position
// stay 0. The returned reference is good until the action is popped.
StarUndoAction& CStarUndo::Append(int32_t type, CStarObject* object)
{
    auto action = std::make_unique<StarUndoAction>();
    action->type = type;
    if (object) {
        action->objectId = object->GetObjectId();
        const PexaVector3 p = object->GetPosition();
        action->x = static_cast<int32_t>(p.x);
        action->y = static_cast<int32_t>(p.y);
        action->z = static_cast<int32_t>(p.z);
    }
    fActions.push_back(std::move(action));
    return *fActions.back();
}

void CStarUndo::PopLast()
{
    if (!fActions.empty())
        fActions.pop_back();
}

void CStarUndo::RecordOutline()
{
    Append(kStarUndoOutline, nullptr);
}

void CStarUndo::RecordDefaultColors()
{
    Append(kStarUndoDefaultColours, nullptr);
}

void CStarUndo::RecordPageLoaded()
{
    Append(kStarUndoPageLoaded, nullptr);
}

void CStarUndo::RecordFlip(CStarObject* object)
{
    if (OnBoard(object))
        Append(kStarUndoFlip, object);
}

void CStarUndo::RecordFill(CStarObject* object, uint32_t key, uint32_t previous, uint32_t colour)
{
    if (!OnBoard(object))
        return;
    auto change = std::make_unique<StarColorChange>();
    // Ids start at 1, so an action's default colorChangeId of 0 matches no change.
    change->id = fNextColorChangeId++;
    change->key = key;
    change->previous = previous;
    change->colour = colour;
    Append(kStarUndoFill, object).colorChangeId = change->id;
    fColorChanges.push_back(std::move(change));
}

void CStarUndo::RecordSizeBefore(CStarObject* object)
{
    if (!OnBoard(object))
        return;
    StarUndoAction& a = Append(kStarUndoSizeBefore, object);
    a.name = object->GetElementName();
    a.sizePercent = object->GetSizePercent();
}

void CStarUndo::RecordSizeAfter(CStarObject* object)
{
    if (!OnBoard(object))
        return;
    StarUndoAction& a = Append(kStarUndoSizeAfter, object);
    a.name = object->GetElementName();
    a.sizePercent = object->GetSizePercent();
}

void CStarUndo::RecordAdd(CStarObject* object)
{
    if (!object)
        return;
    // An added object can simply be discarded by id, so its element name is enough here.
    // RecordRemove stores the record name instead, since RestoreRemoved makes the pictures again
    // from it.
    Append(object->GetKind() == kStarPrincessPicture ? kStarUndoAddPicture : kStarUndoAdd, object).name =
        object->GetElementName();
}

void CStarUndo::RecordBackground(CStarObject* object)
{
    if (object)
        Append(kStarUndoBackground, object).name = object->GetElementName();
}

void CStarUndo::RecordRemove(CStarObject* object)
{
    if (!object)
        return;
    Append(object->GetKind() == kStarPrincessPicture ? kStarUndoRemovePicture : kStarUndoRemove, object).name =
        object->GetRecordName();
}

void CStarUndo::RecordPreviousBackground(CStarObject* object)
{
    if (object)
        Append(kStarUndoPreviousBackground, object).name = object->GetRecordName();
}

void CStarUndo::RecordDragStart(CStarObject* object)
{
    if (object)
        Append(kStarUndoDragStart, object);
}

void CStarUndo::CancelDragStart(CStarObject* object)
{
    if (fActions.empty() || fActions.back()->type != kStarUndoDragStart || !object)
        return;
    // The reference points into the last action, so the position must be read before PopLast frees
    // it.
    const StarUndoAction& a = *fActions.back();
    object->SetPosition(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
    PopLast();
}

void CStarUndo::RecordMove(CStarObject* object)
{
    if (!object)
        return;
    const PexaVector3 p = object->GetPosition();
    const int32_t x = static_cast<int32_t>(p.x), y = static_cast<int32_t>(p.y);
    // Both sides are whole units: a drag from x = 40.2 to 40.9 compares 40 with 40 and is no move.
    // The drag start must still be on top of the list here.
    const bool moved = !fActions.empty() && (fActions.back()->x != x || fActions.back()->y != y);
    if (OnBoard(object) && moved) {
        Append(kStarUndoMove, object);
        return;
    }
    PopLast();
}

void CStarUndo::Undo()
{
    if (fActions.empty())
        return;
    // Only the upper half of a pair appears here. The handler for it deals with the lower half.
    switch (fActions.back()->type) {
    case kStarUndoOutline: UndoOutline(); break;
    case kStarUndoFlip: UndoFlip(); break;
    case kStarUndoFill: UndoFill(); break;
    case kStarUndoSizeAfter: UndoResize(); break;
    case kStarUndoAdd:
    case kStarUndoAddPicture: UndoAdd(); break;
    case kStarUndoBackground: UndoBackground(); break;
    case kStarUndoRemove: UndoRemoveSticker(); break;
    case kStarUndoRemovePicture: UndoRemovePicture(); break;
    case kStarUndoPreviousBackground: RestorePreviousBackground(); break;
    case kStarUndoMove: UndoMove(); break;
    case kStarUndoDefaultColours: UndoDefaultColors(); break;
    default: break;  // size before, drag start, page loaded: nothing to undo
    }
}

void CStarUndo::UndoOutline()
{
    // The outline step goes first, or ReplayColours would switch the outline on again. The fills
    // made before it are then painted back over the default colours.
    PopLast();
    fUndoBoard->ShowDefaultColors();
    ReplayColours();
    if (CStarControlPanel* panel = fUndoBoard->GetControlPanel())
        panel->SwapModeButtons();
    fUndoBoard->SetMode(kStarModeDefaultColours);
}

void CStarUndo::UndoDefaultColors()
{
    // With this step gone, ReplayColours no longer clears its script at it, so the outline and
    // fills from before it come back.
    PopLast();
    if (CStarControlPanel* panel = fUndoBoard->GetControlPanel())
        panel->SwapModeButtons();
    fUndoBoard->SetMode(kStarModeOutline);
    ReplayColours();
}

void CStarUndo::UndoFlip()
{
    const int32_t id = fActions.back()->objectId;
    PopLast();
    if (CStarObject* object = fUndoBoard->FindObject(id))
        object->Flip();
}

void CStarUndo::UndoFill()
{
    // A copy, because PopLast frees the action. The colour change itself stays in fColorChanges
    // and can still be looked up afterwards.
    const StarUndoAction a = *fActions.back();
    PopLast();
    StarColorChange* change = FindColorChange(a.colorChangeId);
    CStarObject* object = fUndoBoard->FindObject(a.objectId);
    if (change && object)
        object->FillRegion(change->key, change->previous);
}

void CStarUndo::UndoResize()
{
    // The size-after step is dropped and the size-before step under it supplies the percentage,
    // which is set directly instead of being walked to with Enlarge or Reduce.
    PopLast();
    if (fActions.empty())
        return;
    const StarUndoAction before = *fActions.back();
    if (before.type == kStarUndoSizeBefore)
        if (CStarObject* object = fUndoBoard->FindObject(before.objectId)) {
            object->SetSizePercent(before.sizePercent);
            object->ApplySize();
        }
    PopLast();
}

void CStarUndo::UndoAdd()
{
    const int32_t id = fActions.back()->objectId;
    PopLast();
    fUndoBoard->DiscardObjectById(id);
}

void CStarUndo::UndoBackground()
{
    // Passing false keeps the board from recording the background that is being undone. If that
    // one had replaced another, the replaced one is restored in the same undo, so one call swaps
    // them back.
    fUndoBoard->SetBackground(nullptr, false);
    PopLast();
    if (!fActions.empty() && fActions.back()->type == kStarUndoPreviousBackground)
        RestorePreviousBackground();
}

void CStarUndo::RestoreRemoved(bool picture)
{
    // The action stays on the list until the object is rebuilt, since the replay below skips its
    // type. The copy keeps its values at hand throughout.
    const StarUndoAction a = *fActions.back();
    auto* object = new CStarObjImage;
    object->SetCreatorBoard(fUndoBoard);
    object->SetRecordName(a.name);
    if (picture) {
        object->SetKind(kStarPrincessPicture);
        object->SetPictureName(a.name);
    } else {
        object->SetImageNames(a.name, a.name);
    }
    if (!object->CreateImages()) {
        // Its pictures are gone: the step cannot be undone and is dropped.
        delete object;
        PopLast();
        return;
    }
    object->SetDraggable(true, false);
    object->SetBoard(fUndoBoard, false);
    // The old id is given back so that earlier steps in the list find the new object.
    object->SetObjectId(a.objectId);
    object->SetPosition(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
    // RestoreSize and ReplayObject look the object up by id on the board, so it has to be added
    // before them.
    fUndoBoard->AddObject(object);
    RestoreSize(a.objectId);
    if (!picture && fUndoBoard->GetMode() == kStarModeOutline)
        object->ShowOutline(true);
    ReplayObject(a.objectId, true);
    PopLast();
}

void CStarUndo::UndoRemoveSticker()
{
    RestoreRemoved(false);
}

void CStarUndo::UndoRemovePicture()
{
    RestoreRemoved(true);
}

void CStarUndo::RestorePreviousBackground()
{
    const StarUndoAction a = *fActions.back();
    auto* object = new CStarObjBackground;
    object->SetCreatorBoard(fUndoBoard);
    object->SetKind(kStarBackground);
    object->SetRecordName(a.name);
    // The record name is only the stem of two picture names: a record named P loads PC_IMG and
    // PL_IMG.
    object->SetImageNames(a.name + "C_IMG", a.name + "L_IMG");
    if (!object->CreateImages()) {
        delete object;
        PopLast();
        return;
    }
    object->SetDraggable(true, false);
    object->SetBoard(fUndoBoard, false);
    object->SetObjectId(a.objectId);
    fUndoBoard->AddObject(object);
    fUndoBoard->SetBackground(object, true);
    if (fUndoBoard->GetMode() == kStarModeOutline)
        object->ShowOutline(true);
    ReplayObject(a.objectId, true);
    // SetBackground may have recorded the background it replaced: the restored step is the
    // one under it.
    for (auto it = fActions.end(); it != fActions.begin();) {
        // Searches from the newest action down and matches type, id and name, so a step just added
        // by SetBackground is passed over. Erasing ends the search because the iterator is no
        // longer valid.
        --it;
        if ((*it)->type == kStarUndoPreviousBackground && (*it)->objectId == a.objectId && (*it)->name == a.name) {
            fActions.erase(it);
            break;
        }
    }
}

void CStarUndo::UndoMove()
{
    PopLast();
    if (fActions.empty())
        return;
    // Below the move lies its drag start with the old place. For a drag from (10, 20) to (60, 20)
    // the object returns to (10, 20).
    const StarUndoAction start = *fActions.back();
    if (CStarObject* object = fUndoBoard->FindObject(start.objectId)) {
        object->SetPosition(static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z));
        object->ClipToBoard();
    }
    // The drop had given the object a front depth. Now that the old z is back, the list must be
    // put in order again.
    fUndoBoard->SortByDepth();
    PopLast();
}

// Two fills concern the same region when object and key agree. Callers use this before each fill
// they add, so the list holds at most one fill per region and one removal is enough.
bool CStarUndo::DropEarlierFill(std::vector<StarUndoAction>& list, const StarUndoAction& action)
{
    const StarColorChange* change = FindColorChange(action.colorChangeId);
    if (!change)
        return false;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->type != kStarUndoFill || it->objectId != action.objectId)
            continue;
        const StarColorChange* earlier = FindColorChange(it->colorChangeId);
        if (earlier && earlier->key == change->key) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

bool CStarUndo::DropEarlierFillRecord(std::vector<StarCollageRecord>& list, const StarCollageRecord& record)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->SprID == record.SprID && it->ulColorToChange == record.ulColorToChange) {
            list.erase(it);
            return true;
        }
    return false;
}

// Reduces the history to what still shows. If a region was filled red and then blue, only blue is
// painted, and a default-colours step cancels everything before it. Fills of objects no longer on
// the board are left out.
void CStarUndo::ReplayColours()
{
    std::vector<StarUndoAction> script;
    for (const auto& a : fActions) {
        if (a->type == kStarUndoOutline) {
            script.push_back(*a);
        } else if (a->type == kStarUndoFill && fUndoBoard->FindObject(a->objectId)) {
            DropEarlierFill(script, *a);
            script.push_back(*a);
        } else if (a->type == kStarUndoDefaultColours) {
            script.clear();
        }
    }
    for (const StarUndoAction& a : script) {
        if (a.type == kStarUndoOutline) {
            fUndoBoard->ShowOutline();
        } else if (CStarObject* object = fUndoBoard->FindObject(a.objectId)) {
            if (const StarColorChange* change = FindColorChange(a.colorChangeId))
                object->FillRegion(change->key, change->colour);
        }
    }
}

// Does for one object what ReplayColours does for the board, and can also repeat its flips.
// Outline steps belong to the whole board, so they are taken whatever id they carry.
void CStarUndo::ReplayObject(int32_t id, bool withFlips)
{
    std::vector<StarUndoAction> script;
    for (const auto& a : fActions) {
        if (a->type == kStarUndoOutline) {
            script.push_back(*a);
        } else if (a->type == kStarUndoFlip && withFlips && a->objectId == id) {
            script.push_back(*a);
        } else if (a->type == kStarUndoFill && a->objectId == id) {
            DropEarlierFill(script, *a);
            script.push_back(*a);
        } else if (a->type == kStarUndoDefaultColours) {
            script.clear();
        }
    }
    CStarObject* object = fUndoBoard->FindObject(id);
    if (!object)
        return;
    for (const StarUndoAction& a : script) {
        if (a.type == kStarUndoOutline)
            object->ShowOutline(true);
        else if (a.type == kStarUndoFlip)
            object->Flip();
        else if (const StarColorChange* change = FindColorChange(a.colorChangeId))
            object->FillRegion(change->key, change->colour);
    }
}

void CStarUndo::RestoreSize(int32_t id)
{
    CStarObject* object = fUndoBoard->FindObject(id);
    if (!object)
        return;
    // The latest size-after step is the size the object last had. Without one it keeps the size it
    // was created with.
    const StarUndoAction* last = nullptr;
    for (const auto& a : fActions)
        if (a->type == kStarUndoSizeAfter && a->objectId == id)
            last = a.get();
    if (!last)
        return;
    // At most three steps each way, so a percentage that the steps never hit exactly cannot loop
    // forever.
    for (int guard = 0; object->GetSizePercent() > last->sizePercent && guard < 3; ++guard)
        object->Reduce();
    for (int guard = 0; object->GetSizePercent() < last->sizePercent && guard < 3; ++guard)
        object->Enlarge();
}

StarColorChange* CStarUndo::FindColorChange(int32_t id)
{
    for (const auto& c : fColorChanges)
        if (c->id == id)
            return c.get();
    return nullptr;
}

void CStarUndo::Clear()
{
    // The id counter is not reset, so ids stay unique across pages.
    fActions.clear();
    fColorChanges.clear();
}
