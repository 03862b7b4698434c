/*
 * Hands out the program's one pointer record and clears those of its sprite pointers that match a
 * sprite.
 */
#include "LxToolsII/Sources/LxPointerState.h"

LxPointerState& LxPointerState::Get()
{
    static LxPointerState state;
    return state;
}

void LxPointerState::Forget(const LxSprite* sprite)
{
    if (hovered == sprite)
        hovered = nullptr;
    if (pressed == sprite)
        pressed = nullptr;
    if (dragged == sprite)
        dragged = nullptr;
}
