/*
 * Turns the pointer's calls into broadcasts and moves the sprite while it is dragged. MouseDown
 * enters a draggable sprite as the dragged one in the shared pointer state. FollowMouse, run on
 * later picks, either places it by the pointer or drops it and clears that entry.
 */
#include "LxToolsII/Sources/LxSprite.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxPointerState.h"

LxSprite::LxSprite() = default;

LxSprite::~LxSprite()
{
    // The pointer state holds plain sprite pointers, so a destroyed sprite must be taken out of
    // it.
    LxPointerState::Get().Forget(this);
}

void LxSprite::SetDraggable(bool draggable, bool clickToggle)
{
    fDraggable = draggable;
    fClickToggle = clickToggle;
    if (fDragging && !clickToggle)
        fDragging = false;
}

void LxSprite::MouseLeave()
{
    BroadcastMessage(LxMsgMouseLeave, this);
}

void LxSprite::AfterMouseLeave() {}

void LxSprite::MouseEnter()
{
    BroadcastMessage(LxMsgMouseEnter, this);
}

void LxSprite::MouseDown()
{
    if (!fDraggable) {
        BroadcastMessage(LxMsgMouseDown, this);
        return;
    }
    BroadcastMessage(LxMsgDragStart, this);
    LxPointerState::Get().dragged = this;
    if (fClickToggle)
        fDragging = !fDragging;
}

void LxSprite::MouseUp()
{
    BroadcastMessage(LxMsgMouseUp, this);
}

void LxSprite::Click()
{
    BroadcastMessage(LxMsgClick, this);
}

void LxSprite::FollowMouse()
{
    LxPointerState& pointer = LxPointerState::Get();
    // Without click-toggle the mouse button alone decides, so the first call after its release
    // drops the sprite. With click-toggle the flag flipped by MouseDown counts.
    if (!fClickToggle)
        fDragging = pointer.buttonDown;
    if (!fDragging) {
        fGrabX = 0;
        fGrabY = 0;
        if (pointer.dragged == this)
            pointer.dragged = nullptr;
        BroadcastMessage(LxMsgDrop, this);
        fDragging = false;
        return;
    }
    int16_t x = 0, y = 0;
    if (LxCApplication* application = LxCApplication::GetInstance())
        application->GetMousePosition(&x, &y);
    if (fKeepGrabOffset) {
        // A zero pair means the offset is not taken yet. Sprite at 100, pointer at 130: offset
        // -30, so a pointer at 150 puts the sprite at 120.
        if (fGrabX == 0 && fGrabY == 0) {
            fGrabX = static_cast<int32_t>(mX - x);
            fGrabY = static_cast<int32_t>(mY - y);
        }
    } else {
        float width = 0.0f, height = 0.0f;
        GetSize(width, height);
        fGrabX = static_cast<int32_t>(width * -0.5f);
        fGrabY = static_cast<int32_t>(height * -0.5f);
    }
    mX = static_cast<float>(x + fGrabX);
    mY = static_cast<float>(y + fGrabY);
}

void LxSprite::ListenToMessage(PexaMessageID, void*) {}
