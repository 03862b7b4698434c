// Plain text between a moveable memory block and the Windows clipboard. The clipboard is opened
// with the foreground engine window and closed again around each edit command.
#pragma once

#include <cstdint>

class PexaWinMoveableMem;

enum : int32_t {
    kPexaClipboardText = 1,
};

void PexaClipboardOpen();
int32_t PexaClipboardClose();
void PexaClipboardEmpty();
bool PexaClipboardHasText(int32_t kind);
// Sizes the block to the clipboard's text (no terminating zero); empty when there is none.
void PexaClipboardGetText(int32_t kind, PexaWinMoveableMem& block);
// Puts the block's bytes on the clipboard as text; 0 on failure.
intptr_t PexaClipboardSetText(int32_t kind, PexaWinMoveableMem& block);
