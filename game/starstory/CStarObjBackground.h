// The page's background: an image object with its picture names taken unchanged, always at
// full size, never dragged, placed at once behind everything.
#pragma once

#include "game/starstory/CStarObjImage.h"

class CStarObjBackground : public CStarObjImage {
public:
    CStarObjBackground();
    ~CStarObjBackground() override;

    void Enlarge() override {}
    void Reduce() override {}
    void Remove() override;
    void ApplySize() override {}
    void RestoreClipped() override {}
    void EndDrag() override { StayPut(); }
    void BeginDrag() override { StayPut(); }
    void AttachToPointer() override;
    void BringToFront() override {}
    // A background is never draggable.
    void SetDraggable(bool, bool) override {}

    void StayPut();
};
