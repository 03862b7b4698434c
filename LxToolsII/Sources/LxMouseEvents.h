// Turns the engine's pointer messages into the toolkit sprites' pointer reactions: hover from
// the world's pick of each pass (-602), press and release from the event source's mouse
// messages (-102, -103; left and right button alike), drag through the dragged sprite's
// FollowMouse. The application makes one with its world; screens switch it off and on while
// something must not be interrupted.
//
// A press and a release act on the sprite under the pointer where they happened: each first has
// the world pick again at the pointer of its message, so a press and release that both come
// between two passes (a quick tap), or right after the pointer jumped, still click what was
// under the pointer at the press.
//
// A click is a press and a release over the same sprite: its messages come as 3020 (or 3050),
// 3040, 3030. A release over another sprite sends that sprite only 3030. A press over empty
// space, or a release anywhere, ends the press, so a later release over the sprite pressed
// before does not click it.
#pragma once

#include "engine/Core/PexaListener.h"

class LxSprite;
class PexaBroadcaster;

class LxMouseEvents : public PexaListener {
public:
    // Listens to the world's pick results and the event source's mouse messages at once.
    LxMouseEvents(PexaBroadcaster* world, PexaBroadcaster* pointerEvents);
    ~LxMouseEvents() override;

    void ListenToMessage(PexaMessageID id, void* data) override;

    // true switches the pointer reactions off (detached from both broadcasters, state reset);
    // false switches them on again. Asking for the state in force changes nothing.
    void Enable(bool off);
    bool IsDisabled() const { return fDisabled; }
    // SetHovered(none), then hovered, pressed and the button-down flag are cleared; the
    // dragged sprite stays.
    void Reset();

    virtual void CallAfterMouseLeave(LxSprite* sprite);
    virtual void ButtonUp(LxSprite* sprite);
    // Remembers the sprite as pressed and calls its MouseDown.
    virtual void ButtonDown(LxSprite* sprite);
    virtual void ClickSprite(LxSprite* sprite);
    // The hovered sprite gets its leave reactions, the new one (if any) its MouseEnter.
    virtual void SetHovered(LxSprite* sprite);
    // MouseLeave, at most once per hover.
    virtual void LeaveSprite(LxSprite* sprite);

private:
    void Attach();
    // The world's pick at the pointer now (not while the world is paused).
    void PickAtPointer();

    PexaBroadcaster* fWorld;
    PexaBroadcaster* fPointerEvents;
    bool fLeaveSent = true;
    bool fDisabled = true;
};
