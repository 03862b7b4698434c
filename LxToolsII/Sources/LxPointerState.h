// What the pointer is doing to the toolkit's sprites, one record for the program: the sprite
// under the pointer since the last pick, the sprite that took the last press, whether a button
// is held and the sprite being dragged. LxMouseEvents keeps it; a sprite's destructor takes
// itself out of it, so no message ever reaches a deleted sprite.
#pragma once

class LxSprite;

struct LxPointerState {
    LxSprite* hovered = nullptr;
    LxSprite* pressed = nullptr;
    bool buttonDown = false;
    LxSprite* dragged = nullptr;

    static LxPointerState& Get();
    // Clears every item that refers to the sprite.
    void Forget(const LxSprite* sprite);
};
