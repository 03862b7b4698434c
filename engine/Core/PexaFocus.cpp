/*
 * Keeps the focus in one file-wide pointer that SetFocus moves between objects, calling
 * FocusChanged on the loser before the winner.
 */
#include "engine/Core/PexaFocus.h"

namespace {
PexaFocus* gHolder = nullptr;
}

PexaFocus::~PexaFocus()
{
    if (gHolder == this)
        gHolder = nullptr;  // no hook: the derived part is gone already
}

void PexaFocus::SetFocus(bool take)
{
    if (!take) {
        if (gHolder == this) {
            gHolder = nullptr;
            FocusChanged(false);
        }
        return;
    }
    if ((mFlags & kPexaFocusRefused) || gHolder == this)
        return;
    if (PexaFocus* previous = gHolder) {
        // Emptied before the hook runs, so HasFocus is already false inside it.
        gHolder = nullptr;
        previous->FocusChanged(false);
    }
    gHolder = this;
    FocusChanged(true);
}

PexaFocus* PexaFocus::GetHolder()
{
    return gHolder;
}
