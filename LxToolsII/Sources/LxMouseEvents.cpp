/*
 * Tracks the sprite under the pointer and the sprite that was pressed, and turns pick and button
 * messages into calls on them. This state lives in the shared LxPointerState, not in this object,
 * and is read again after a sprite's reactions because they may delete the sprite. A button
 * message first makes the world pick, and the answer re-enters ListenToMessage and updates the
 * hover before the press or release is judged.
 */
#include "LxToolsII/Sources/LxMouseEvents.h"

#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Core/PexaBroadcaster.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaWorld.h"

LxMouseEvents::LxMouseEvents(PexaBroadcaster* world, PexaBroadcaster* pointerEvents)
    : fWorld(world), fPointerEvents(pointerEvents)
{
    // fDisabled starts as true, so this call counts as a change and attaches the listeners; with
    // false as the start value Enable would return at once.
    Enable(false);
}

LxMouseEvents::~LxMouseEvents() = default;

void LxMouseEvents::Attach()
{
    if (fWorld)
        fWorld->AddListener(this);
    if (fPointerEvents)
        fPointerEvents->AddListener(this);
}

void LxMouseEvents::Enable(bool off)
{
    if (off == fDisabled)
        return;
    if (off)
        DetachAll();
    else
        Attach();
    Reset();
    fDisabled = off;
}

void LxMouseEvents::Reset()
{
    // Goes through SetHovered, so the sprite under the pointer gets its leave reactions before the
    // pointers are cleared.
    SetHovered(nullptr);
    LxPointerState& pointer = LxPointerState::Get();
    pointer.hovered = nullptr;
    pointer.pressed = nullptr;
    pointer.buttonDown = false;
}

void LxMouseEvents::PickAtPointer()
{
    auto* world = dynamic_cast<PexaWorld*>(fWorld);
    if (world && world->GetPauseCounter() == 0)
        world->Pick();  // its answer comes back here as -602 and sets the hovered sprite
}

void LxMouseEvents::ListenToMessage(PexaMessageID id, void* data)
{
    LxPointerState& pointer = LxPointerState::Get();
    switch (id) {
    case PexaMsgPickResult: {
        const auto* record = static_cast<const PexaPickRecord*>(data);
        LxSprite* under = nullptr;
        if (record && record->kind == 1)
            under = dynamic_cast<LxSprite*>(record->result.element);
        // An element that is not an LxSprite casts to null and counts as empty space.
        if (under) {
            if (under != pointer.hovered) {
                SetHovered(under);
                // The old sprite's leave set this flag; clearing it lets the new sprite get a
                // MouseLeave of its own.
                fLeaveSent = false;
            }
        } else {
            SetHovered(nullptr);
        }
        if (pointer.dragged)
            pointer.dragged->FollowMouse();
        break;
    }
    case PexaMsgMouseDown:
        PickAtPointer();
        if (fDisabled)
            break;  // the hover reactions switched the pointer off
        // A second button pressed while the first is held keeps the pressed sprite and sends no
        // further MouseDown.
        if (!pointer.buttonDown) {
            // A press over empty space ends any earlier press.
            pointer.pressed = nullptr;
            if (pointer.hovered)
                ButtonDown(pointer.hovered);
        }
        // Set only after ButtonDown, which records the pressed sprite just while this flag is
        // still false.
        pointer.buttonDown = true;
        fLeaveSent = false;
        break;
    case PexaMsgMouseUp:
        PickAtPointer();
        if (fDisabled)
            break;
        if (pointer.buttonDown && pointer.hovered)
            ButtonUp(pointer.hovered);
        // A release anywhere ends the press.
        pointer.buttonDown = false;
        pointer.pressed = nullptr;
        fLeaveSent = false;
        break;
    default:
        break;
    }
}

void LxMouseEvents::CallAfterMouseLeave(LxSprite* sprite)
{
    sprite->AfterMouseLeave();
}

void LxMouseEvents::ButtonUp(LxSprite* sprite)
{
    LxPointerState& pointer = LxPointerState::Get();
    if (sprite == pointer.pressed)
        ClickSprite(sprite);
    // The click may have deleted the sprite (its destructor clears the pointer state).
    if (pointer.hovered)
        pointer.hovered->MouseUp();
    pointer.buttonDown = false;
    pointer.pressed = nullptr;
}

void LxMouseEvents::ButtonDown(LxSprite* sprite)
{
    LxPointerState& pointer = LxPointerState::Get();
    if (!pointer.buttonDown)
        pointer.pressed = sprite;
    sprite->MouseDown();
}

void LxMouseEvents::ClickSprite(LxSprite* sprite)
{
    sprite->Click();
}

void LxMouseEvents::SetHovered(LxSprite* sprite)
{
    LxPointerState& pointer = LxPointerState::Get();
    if (LxSprite* old = pointer.hovered) {
        LeaveSprite(old);
        // The leave reactions may delete the sprite.
        if (pointer.hovered == old)
            CallAfterMouseLeave(old);
    }
    // Set before MouseEnter, so that reaction already finds its sprite as the hovered one.
    pointer.hovered = sprite;
    if (sprite)
        sprite->MouseEnter();
}

void LxMouseEvents::LeaveSprite(LxSprite* sprite)
{
    // Guards MouseLeave alone: SetHovered calls CallAfterMouseLeave even when this returns early.
    if (fLeaveSent)
        return;
    fLeaveSent = true;
    sprite->MouseLeave();
}
